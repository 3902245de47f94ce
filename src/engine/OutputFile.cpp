#include "engine/OutputFile.h"

#include "media/EntryPoints.h"
#include "media/UnicodeProtocol.h"
#include "util/FileUtils.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<ssize_t (*)(int, const void*, size_t)> WriteCall{&::write};
std::atomic<int (*)(int)> CloseCall{&::close};

constexpr int IOBufferSize = 32768;
constexpr char TempSuffix[] = ".part";
constexpr size_t RandomLength = 6;

struct TFileIO {
    int Fd;
    ssize_t (*Write)(int, const void*, size_t);
};

int WriteBytes(void* opaque, uint8_t* data, int size)
{
    const TFileIO& io = *static_cast<const TFileIO*>(opaque);
    const int failed = TFileUtils::WriteAll(io.Fd, data, static_cast<size_t>(size), io.Write);
    return failed ? AVERROR(failed) : size;
}

int64_t SeekBytes(void* opaque, int64_t offset, int whence)
{
    const TFileIO& io = *static_cast<const TFileIO*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        return fstat(io.Fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
    }
    const off_t position = lseek(io.Fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : static_cast<int64_t>(position);
}

std::string RandomText()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    std::string text;
    for (size_t i = 0; i < RandomLength; ++i)
        text += letters[pick(generator)];
    return text;
}

// The file name part, shortened at a character boundary so that the
// temporary name stays within the system's limit.
std::string TempStem(const std::string& name)
{
    const size_t room = NAME_MAX - RandomLength - 1 - (sizeof TempSuffix - 1);
    if (name.size() <= room)
        return name;
    size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

void SetURL(AVFormatContext* context, const std::string& url)
{
    char* copy = AVUtilLib.av_strdup(url.c_str());
    if (!copy)
        return;
    AVUtilLib.av_free(context->url);
    context->url = copy;
}

}  // namespace

void SetOutputFileCalls(const TOutputFileCalls& calls)
{
    WriteCall = calls.Write ? calls.Write : &::write;
    CloseCall = calls.Close ? calls.Close : &::close;
}

TOutputFile::TOutputFile(std::string libName)
    : FLibName(std::move(libName)), FFileName(FromLibFileName(FLibName))
{
}

TOutputFile::TOutputFile(TOutputFile&& other) noexcept
    : FLibName(std::move(other.FLibName)),
      FFileName(std::move(other.FFileName)),
      FTempName(std::move(other.FTempName)),
      FFd(other.FFd),
      FInPlace(other.FInPlace),
      FOpen(other.FOpen)
{
    other.FFd = -1;
    other.FOpen = false;
    other.FTempName.clear();
}

TOutputFile::~TOutputFile()
{
    // The context's I/O is gone with its owner; what is left is the file.
    if (FFd >= 0)
        CloseCall.load()(FFd);
    if (!FTempName.empty())
        std::remove(FTempName.c_str());
}

int TOutputFile::CreateTemporary()
{
    namespace fs = std::filesystem;
    const fs::path final(FFileName);
    const std::string stem = TempStem(final.filename().string());
    const int fd = TFileUtils::CreateNewFile(
        [&] { return (final.parent_path() / (stem + "." + RandomText() + TempSuffix)).string(); }, O_NOFOLLOW,
        FTempName);
    if (fd < 0)
        return AVERROR(errno);
    FFd = fd;
    return 0;
}

int TOutputFile::Open(AVFormatContext* context)
{
    if (FOpen)
        return 0;
    // Only a plain file name gets the temporary scheme: the library's other
    // protocols and special files are written as they are.
    const bool address = FFileName == FLibName && IsLibraryAddress(FLibName);
    struct stat info {};
    const bool special = lstat(FFileName.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode);
    FInPlace = address || special;
    if (FInPlace) {
        const int opened = OpenFileIO(&context->pb, FLibName, AVIO_FLAG_WRITE, nullptr, nullptr);
        FOpen = opened >= 0;
        return opened < 0 ? opened : 0;
    }

    if (const int created = CreateTemporary(); created < 0)
        return created;
    auto* buffer = static_cast<uint8_t*>(AVUtilLib.av_malloc(IOBufferSize));
    auto* io = new TFileIO{FFd, WriteCall.load()};
    AVIOContext* pb =
        buffer ? AVFormatLib.avio_alloc_context(buffer, IOBufferSize, 1, io, nullptr, &WriteBytes, &SeekBytes) : nullptr;
    if (!pb) {
        AVUtilLib.av_free(buffer);
        delete io;
        return AVERROR(ENOMEM);
    }
    context->pb = pb;
    // A muxer that reads back what it wrote (moving an index to the front)
    // opens the file by the context's name.
    SetURL(context, ToLibFileName(FTempName));
    FOpen = true;
    return 0;
}

int TOutputFile::CloseIO(AVFormatContext* context)
{
    AVIOContext* pb = context->pb;
    context->pb = nullptr;
    int result = 0;
    if (pb) {
        AVFormatLib.avio_flush(pb);
        result = pb->error;
    }
    if (FInPlace) {
        const int closed = pb ? AVFormatLib.avio_closep(&pb) : 0;
        return result < 0 ? result : (closed < 0 ? closed : 0);
    }
    if (pb) {
        delete static_cast<TFileIO*>(pb->opaque);
        AVUtilLib.av_freep(&pb->buffer);
        AVFormatLib.avio_context_free(&pb);
    }
    SetURL(context, FLibName);
    if (FFd >= 0) {
        const int closed = CloseCall.load()(FFd);
        FFd = -1;
        if (closed != 0 && result >= 0)
            result = AVERROR(errno);
    }
    return result < 0 ? result : 0;
}

int TOutputFile::Commit(AVFormatContext* context)
{
    if (!FOpen)
        return 0;
    FOpen = false;
    int result = CloseIO(context);
    if (FInPlace)
        return result;
    if (result >= 0 && std::rename(FTempName.c_str(), FFileName.c_str()) != 0)
        result = AVERROR(errno);
    if (result < 0)
        std::remove(FTempName.c_str());
    FTempName.clear();
    return result;
}

void TOutputFile::Discard(AVFormatContext* context)
{
    if (!FOpen)
        return;
    FOpen = false;
    CloseIO(context);
    if (FInPlace) {
        // Only ever a special file or another protocol's address.
        return;
    }
    std::remove(FTempName.c_str());
    FTempName.clear();
}
