#include "media/FFmpegLoader.h"

#include "media/EntryPoints.h"
#include "media/LibraryBinding.h"
#include "util/Assert.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"
#include "util/SyncCall.h"

#include <cfenv>
#include <dlfcn.h>

namespace {

struct TLibraryItem {
    const char* Name;
    int Version;  // -1: none in the file name
    void (*BindProc)(const std::string& fileName, void* module);
    void (*ClearProc)();
};

// Indexed by TFFLibrary.
const TLibraryItem LibraryItems[FFLibraryCount] = {
    {"avcodec", LIBAVCODEC_VERSION_MAJOR, BindAVCodec, ClearAVCodec},
    {"avdevice", LIBAVDEVICE_VERSION_MAJOR, BindAVDevice, ClearAVDevice},
    {"avfilter", LIBAVFILTER_VERSION_MAJOR, BindAVFilter, ClearAVFilter},
    {"avformat", LIBAVFORMAT_VERSION_MAJOR, BindAVFormat, ClearAVFormat},
    {"avutil", LIBAVUTIL_VERSION_MAJOR, BindAVUtil, ClearAVUtil},
    {"swscale", LIBSWSCALE_VERSION_MAJOR, BindSwScale, ClearSwScale},
    {"c", 6, BindMyUtil, ClearMyUtil},
    {"SDL2-2.0", 0, BindSDL, ClearSDL},
    {"swresample", LIBSWRESAMPLE_VERSION_MAJOR, BindSwResample, ClearSwResample},
};

// Loads `fileName` from `folder` when the file is there (its dependencies
// then resolve through the folder's own copies first), else by plain name
// through the system's search.
void* LoadLibraryInFolder(const std::string& folder, const std::string& fileName)
{
    if (!folder.empty() && TFileUtils::FileExists(folder + fileName))
        return dlopen((folder + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    return dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// Floating-point faults inside the media libraries (division by zero, invalid
// operation, overflow) must never trap, for the whole run: the process's
// floating-point environment is saved at start and every exception masked,
// and the saved environment comes back at the end. Linux starts with all
// exceptions masked already; the seam matters where a host unmasks them.
class TFloatingPointMask {
public:
    TFloatingPointMask() { feholdexcept(&FSaved); }
    ~TFloatingPointMask() { fesetenv(&FSaved); }
    TFloatingPointMask(const TFloatingPointMask&) = delete;
    TFloatingPointMask& operator=(const TFloatingPointMask&) = delete;

private:
    fenv_t FSaved{};
};

const TFloatingPointMask FloatingPointMask;

}  // namespace

void TFFmpegLoader::SetLibraryPath(const std::string& folder)
{
    std::lock_guard guard(FLock);
    FLibraryPath = folder;
}

std::string TFFmpegLoader::LibraryPath() const
{
    std::lock_guard guard(FLock);
    return FLibraryPath;
}

std::string TFFmpegLoader::LibFileName(TFFLibrary lib)
{
    const TLibraryItem& item = LibraryItems[lib];
    return item.Version >= 0 ? FormatText("lib%s.so.%d", item.Name, item.Version)
                             : FormatText("lib%s.so", item.Name);
}

std::string TFFmpegLoader::LastErrMsg() const
{
    std::lock_guard guard(FLock);
    return FLastErrMsg;
}

bool TFFmpegLoader::LoadLib(TFFLibrary lib)
{
    std::lock_guard guard(FLock);
    return LoadLibLocked(lib);
}

bool TFFmpegLoader::LoadLibLocked(TFFLibrary lib)
{
    TLibraryStatus& status = FStatus[lib];
    const TLibraryItem& item = LibraryItems[lib];
    const std::string fileName = LibFileName(lib);
    if (!status.Module) {
        const std::string folder = FLibraryPath.empty() ? std::string()
                                                        : TFileUtils::IncludeTrailingPathDelimiter(FLibraryPath);
        dlerror();
        status.Module = LoadLibraryInFolder(folder, fileName);
        if (!status.Module) {
            const char* reason = dlerror();
            FLastErrMsg = FormatText("Load library %s error: %s", (folder + fileName).c_str(),
                                     reason ? reason : "unknown error");
            return false;
        }
    }
    if (!status.Bound) {
        try {
            item.BindProc(fileName, status.Module);
            status.Bound = true;
        } catch (const EBindError& e) {
            FLastErrMsg = e.what();
        }
    }
    if (!status.Bound) {
        // No slot of a released module may stay set, also those bound before
        // the missing one.
        item.ClearProc();
        UnloadLibLocked(lib);
        return false;
    }
    AfterBind(lib);
    return true;
}

bool TFFmpegLoader::LibLoaded(TFFLibrary lib) const
{
    std::lock_guard guard(FLock);
    return FStatus[lib].Module && FStatus[lib].Bound;
}

void TFFmpegLoader::UnloadLib(TFFLibrary lib)
{
    std::lock_guard guard(FLock);
    UnloadLibLocked(lib);
}

void TFFmpegLoader::UnloadLibLocked(TFFLibrary lib)
{
    TLibraryStatus& status = FStatus[lib];
    if (status.Bound) {
        LibraryItems[lib].ClearProc();
        status.Bound = false;
    }
    if (status.Module) {
        dlclose(status.Module);
        status.Module = nullptr;
    }
    status.Requests = 0;
}

bool TFFmpegLoader::LoadLibs(TFFLibraries libs)
{
    CONVOY_ASSERT(!libs.Empty());
    std::lock_guard guard(FLock);
    for (int i = 0; i < FFLibraryCount; ++i) {
        const auto lib = static_cast<TFFLibrary>(i);
        if (!libs.Contains(lib) || LoadLibLocked(lib))
            continue;
        // Release what this request brought in; libraries that other
        // components asked for stay, since they may be in use right now.
        for (int j = 0; j < FFLibraryCount; ++j) {
            const auto other = static_cast<TFFLibrary>(j);
            if (libs.Contains(other) && FStatus[other].Requests == 0)
                UnloadLibLocked(other);
        }
        return false;
    }
    for (int i = 0; i < FFLibraryCount; ++i) {
        if (libs.Contains(static_cast<TFFLibrary>(i)))
            ++FStatus[i].Requests;
    }
    return true;
}

bool TFFmpegLoader::LibsLoaded(TFFLibraries libs) const
{
    CONVOY_ASSERT(!libs.Empty());
    std::lock_guard guard(FLock);
    for (int i = 0; i < FFLibraryCount; ++i) {
        if (libs.Contains(static_cast<TFFLibrary>(i)) && !(FStatus[i].Module && FStatus[i].Bound))
            return false;
    }
    return true;
}

void TFFmpegLoader::UnloadLibs(TFFLibraries libs)
{
    CONVOY_ASSERT(!libs.Empty());
    std::lock_guard guard(FLock);
    for (int i = 0; i < FFLibraryCount; ++i) {
        const auto lib = static_cast<TFFLibrary>(i);
        if (!libs.Contains(lib))
            continue;
        if (FStatus[i].Requests > 1)
            --FStatus[i].Requests;
        else
            UnloadLibLocked(lib);
    }
}

TFFmpegLoader& FFLoader()
{
    static TFFmpegLoader loader;
    return loader;
}

std::mutex& CodecLock()
{
    static std::mutex lock;
    return lock;
}

TCodecLock::~TCodecLock()
{
    if (!FLock.owns_lock())
        return;
    FLock.unlock();
    TSyncCall::NotifyWaiters();
}

TCodecLock LockCodecs()
{
    std::unique_lock lock(CodecLock(), std::defer_lock);
    if (TSyncCall::IsMainThread())
        TSyncCall::WaitWhileServing([&] { return lock.try_lock(); });
    else
        lock.lock();
    return TCodecLock(std::move(lock));
}
