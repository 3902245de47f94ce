#include "media/EntryPoints.h"
#include "media/FFmpegLoader.h"
#include "support/TempFolder.h"
#include "util/Assert.h"
#include "util/FileUtils.h"
#include "util/SyncCall.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <atomic>
#include <filesystem>
#include <thread>
#include <link.h>
#include <unistd.h>

TEST(FFmpegLoader, FileNamesOfTheLibraryGeneration)
{
    EXPECT_EQ(TFFmpegLoader::LibFileName(flAVCodec), "libavcodec.so.59");
    EXPECT_EQ(TFFmpegLoader::LibFileName(flAVFormat), "libavformat.so.59");
    EXPECT_EQ(TFFmpegLoader::LibFileName(flAVUtil), "libavutil.so.57");
    EXPECT_EQ(TFFmpegLoader::LibFileName(flSwScale), "libswscale.so.6");
    EXPECT_EQ(TFFmpegLoader::LibFileName(flAVFilter), "libavfilter.so.8");
    EXPECT_EQ(TFFmpegLoader::LibFileName(flSwResample), "libswresample.so.4");
    EXPECT_EQ(TFFmpegLoader::LibFileName(flMyUtil), "libc.so.6");
    EXPECT_EQ(TFFmpegLoader::LibFileName(flSDL), "libSDL2-2.0.so.0");
}

TEST(FFmpegLoader, LoadsTheSystemLibrariesAndBindsEveryEntryPoint)
{
    FFLoader().SetLibraryPath("/nonexistent/LibAV");
    ASSERT_TRUE(FFLoader().LoadLibs(EngineLibraries)) << FFLoader().LastErrMsg();
    EXPECT_TRUE(FFLoader().LibsLoaded(EngineLibraries));
    ASSERT_TRUE(FFLoader().LoadLibs(PlayerLibraries)) << FFLoader().LastErrMsg();
    EXPECT_NE(AVFormatLib.avformat_open_input, nullptr);
    EXPECT_NE(AVCodecLib.avcodec_open2, nullptr);
    EXPECT_NE(SDLLib.SDL_Init, nullptr);
    EXPECT_STREQ(AVUtilLib.av_get_sample_fmt_name(AV_SAMPLE_FMT_S16), "s16");
    EXPECT_EQ(AVErrorText(AVERROR(ENOENT)), "No such file or directory");
    const AVRational r = DoubleToRational(29.97, 100000);
    EXPECT_EQ(r.num, 2997);
    EXPECT_EQ(r.den, 100);
}

TEST(FFmpegLoader, EmptySetsAreProgrammingErrors)
{
    EXPECT_THROW(FFLoader().LoadLibs({}), EAssertionFailed);
    EXPECT_THROW(FFLoader().LibsLoaded({}), EAssertionFailed);
    EXPECT_THROW(FFLoader().UnloadLibs({}), EAssertionFailed);
}

TEST(FFmpegLoader, TheMainThreadServesWhileItWaitsForTheCodecLock)
{
    // A worker holds the lock while the library logs, and the log line waits
    // for the main thread, which itself waits for the lock.
    TSyncCall::RegisterMainThread(nullptr);
    std::atomic<bool> holding = false;
    bool served = false;
    std::thread worker([&] {
        std::lock_guard guard(CodecLock());
        holding = true;
        SyncCall([&] { served = true; });
    });
    while (!holding)
        std::this_thread::yield();
    {
        const auto codecs = LockCodecs();
        EXPECT_TRUE(codecs.Held());
    }
    worker.join();
    TSyncCall::UnregisterMainThread();
    EXPECT_TRUE(served);
}

// Loading from a library folder. Each case starts from the system's libraries
// and releases what it asked for, so the cases do not depend on each other.
namespace {

// The file the system's search finds for a library of the loaded generation.
std::string SystemLibraryPath(TFFLibrary lib)
{
    void* handle = dlopen(TFFmpegLoader::LibFileName(lib).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return {};
    link_map* map = nullptr;
    std::string path;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map)
        path = map->l_name;
    dlclose(handle);
    return path;
}

bool AnySwScaleSlotSet()
{
    return SwScaleLib.sws_freeContext || SwScaleLib.sws_getCachedContext || SwScaleLib.sws_getContext ||
           SwScaleLib.sws_get_class || SwScaleLib.sws_scale;
}

class FFmpegLoaderFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Nothing of the probe's set may be loaded yet, so that the folder's
        // files are the ones that load.
        FFLoader().SetLibraryPath("");
        for (TFFLibrary lib : {flAVCodec, flAVFormat, flAVUtil, flSwScale, flMyUtil})
            FFLoader().UnloadLib(lib);
    }
    void TearDown() override { FFLoader().SetLibraryPath(""); }

    TempFolder folder;
};

}  // namespace

TEST_F(FFmpegLoaderFolder, LoadsLinkedLibrariesFromTheFolder)
{
    for (TFFLibrary lib : {flAVCodec, flAVFormat, flAVUtil, flSwScale, flMyUtil}) {
        const std::string target = SystemLibraryPath(lib);
        ASSERT_FALSE(target.empty());
        ASSERT_EQ(symlink(target.c_str(), (folder.Path() + TFFmpegLoader::LibFileName(lib)).c_str()), 0);
    }
    FFLoader().SetLibraryPath(TFileUtils::ExcludeTrailingPathDelimiter(folder.Path()));
    ASSERT_TRUE(FFLoader().LoadLibs(ProbeLibraries)) << FFLoader().LastErrMsg();
    EXPECT_TRUE(FFLoader().LibsLoaded(ProbeLibraries));
    EXPECT_STREQ(AVUtilLib.av_get_sample_fmt_name(AV_SAMPLE_FMT_FLT), "flt");
    // A second request binds nothing anew.
    const auto bound = AVFormatLib.avformat_open_input;
    ASSERT_TRUE(FFLoader().LoadLibs(ProbeLibraries));
    EXPECT_EQ(AVFormatLib.avformat_open_input, bound);
    FFLoader().UnloadLibs(ProbeLibraries);
    EXPECT_TRUE(FFLoader().LibsLoaded(ProbeLibraries));  // one request is left
    FFLoader().UnloadLibs(ProbeLibraries);
    EXPECT_FALSE(FFLoader().LibLoaded(flAVFormat));
    EXPECT_EQ(AVFormatLib.avformat_open_input, nullptr);
}

TEST_F(FFmpegLoaderFolder, AMissingExportUnbindsTheWholeLibrary)
{
    // The engine's libraries, asked for by another component, stay loaded.
    ASSERT_TRUE(FFLoader().LoadLibs({flAVCodec, flAVUtil, flMyUtil})) << FFLoader().LastErrMsg();
    FFLoader().UnloadLib(flSwScale);
    const std::string stub = folder.Path() + TFFmpegLoader::LibFileName(flSwScale);
    ASSERT_TRUE(std::filesystem::copy_file(CONVOY_SWSCALE_STUB, stub));
    FFLoader().SetLibraryPath(folder.Path());

    EXPECT_FALSE(FFLoader().LoadLibs(ProbeLibraries));
    const std::string prefix = "Load function sws_get_class@libswscale.so.6 error: ";
    EXPECT_EQ(FFLoader().LastErrMsg().substr(0, prefix.size()), prefix) << FFLoader().LastErrMsg();
    EXPECT_GT(FFLoader().LastErrMsg().size(), prefix.size());  // the system's message
    EXPECT_FALSE(AnySwScaleSlotSet());
    EXPECT_FALSE(FFLoader().LibLoaded(flSwScale));
    EXPECT_FALSE(FFLoader().LibLoaded(flAVFormat));  // this request's own
    EXPECT_TRUE(FFLoader().LibLoaded(flAVCodec));    // the other component's
    EXPECT_NE(AVCodecLib.avcodec_open2, nullptr);
    FFLoader().UnloadLibs({flAVCodec, flAVUtil, flMyUtil});
}

TEST_F(FFmpegLoaderFolder, AFileThatCannotLoadUnloadsTheSet)
{
    folder.Write(TFFmpegLoader::LibFileName(flSwScale), "not a library");
    FFLoader().SetLibraryPath(folder.Path());
    EXPECT_FALSE(FFLoader().LoadLibs(ProbeLibraries));
    const std::string prefix = "Load library " + folder.Path() + "libswscale.so.6 error: ";
    EXPECT_EQ(FFLoader().LastErrMsg().substr(0, prefix.size()), prefix) << FFLoader().LastErrMsg();
    EXPECT_GT(FFLoader().LastErrMsg().size(), prefix.size());
    for (TFFLibrary lib : {flAVCodec, flAVFormat, flAVUtil, flSwScale, flMyUtil})
        EXPECT_FALSE(FFLoader().LibLoaded(lib)) << lib;
    EXPECT_EQ(AVCodecLib.avcodec_open2, nullptr);
    EXPECT_EQ(AVFormatLib.avformat_open_input, nullptr);
    EXPECT_FALSE(AnySwScaleSlotSet());

    // A later request without the folder loads the set anew; the failure
    // text stays until the next failure.
    const std::string failure = FFLoader().LastErrMsg();
    FFLoader().SetLibraryPath("");
    ASSERT_TRUE(FFLoader().LoadLibs(ProbeLibraries)) << FFLoader().LastErrMsg();
    EXPECT_EQ(FFLoader().LastErrMsg(), failure);
    FFLoader().UnloadLibs(ProbeLibraries);
}
