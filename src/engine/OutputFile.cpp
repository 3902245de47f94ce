#include "engine/OutputFile.h"

#include "media/EntryPoints.h"
#include "media/UnicodeProtocol.h"
#include "util/FileUtils.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<ssize_t (*)(int, const void*, size_t)> WriteCall{&::write};
std::atomic<int (*)(int)> CloseCall{&::close};

int DuplicateForLock(int fd)
{
    return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

std::atomic<int (*)(int)> KeepLockCall{&DuplicateForLock};

constexpr int IOBufferSize = 32768;
constexpr char TempSuffix[] = ".part";
constexpr size_t RandomLength = 6;
constexpr char RandomLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// The hook before the final rename, which task threads read.
std::mutex HookLock;
std::function<void(const std::string&)> BeforeFinalName;

// The temporary files this process writes now, of every task thread.
std::mutex InProgressLock;
std::set<std::string> InProgress;

void SetInProgress(const std::string& name, bool writing)
{
    std::lock_guard guard(InProgressLock);
    if (writing)
        InProgress.insert(name);
    else
        InProgress.erase(name);
}

// Whether a directory entry is named like our temporary files:
// "NAME.xxxxxx.part" with six of the random letters.
bool IsTemporaryName(const std::string& name)
{
    const size_t suffix = sizeof TempSuffix - 1;
    if (name.size() < suffix + RandomLength + 2 || name.compare(name.size() - suffix, suffix, TempSuffix) != 0)
        return false;
    const size_t random = name.size() - suffix - RandomLength;
    return name[random - 1] == '.'
           && name.find_first_not_of(RandomLetters, random) == name.size() - suffix;
}

// Whether the name still stands for the open regular file.
bool NamesFile(const std::string& fileName, int fd)
{
    struct stat held {};
    struct stat named {};
    return fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && lstat(fileName.c_str(), &named) == 0
           && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Removes one temporary file when nobody holds its lock: a writer holds it
// from the file's creation on, so a file that can be locked is a leftover.
bool RemoveIfAbandoned(const std::string& fileName)
{
    const int fd = open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool removed =
        flock(fd, LOCK_EX | LOCK_NB) == 0 && NamesFile(fileName, fd) && unlink(fileName.c_str()) == 0;
    close(fd);
    return removed;
}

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
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof RandomLetters - 2);
    std::string text;
    for (size_t i = 0; i < RandomLength; ++i)
        text += RandomLetters[pick(generator)];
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
    KeepLockCall = calls.KeepLock ? calls.KeepLock : &DuplicateForLock;
}

void SetBeforeFinalNameHook(std::function<void(const std::string&)> hook)
{
    std::lock_guard guard(HookLock);
    BeforeFinalName = std::move(hook);
}

int RemoveAbandonedTemporaries(const std::string& folder)
{
    const std::string base = TFileUtils::IncludeTrailingPathDelimiter(folder);
    DIR* dir = opendir(base.c_str());
    if (!dir)
        return 0;
    std::vector<std::string> candidates;
    while (const dirent* entry = readdir(dir))
        if (IsTemporaryName(entry->d_name))
            candidates.push_back(base + entry->d_name);
    closedir(dir);
    int removed = 0;
    for (const std::string& candidate : candidates)
        removed += RemoveIfAbandoned(candidate) ? 1 : 0;
    return removed;
}

void RemoveTemporariesInProgress()
{
    std::lock_guard guard(InProgressLock);
    for (const std::string& name : InProgress)
        unlink(name.c_str());
    InProgress.clear();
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
      FLockFd(other.FLockFd),
      FExistingOutput(other.FExistingOutput),
      FInPlace(other.FInPlace),
      FOpen(other.FOpen)
{
    other.FFd = -1;
    other.FLockFd = -1;
    other.FOpen = false;
    other.FTempName.clear();
}

TOutputFile::~TOutputFile()
{
    // The context's I/O is gone with its owner; what is left is the file.
    if (FFd >= 0)
        CloseCall.load()(FFd);
    DropTemporary(true);
}

int TOutputFile::CreateTemporary()
{
    namespace fs = std::filesystem;
    const fs::path final(FFileName);
    const std::string stem = TempStem(final.filename().string());
    const auto nextName = [&] { return (final.parent_path() / (stem + "." + RandomText() + TempSuffix)).string(); };
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = TFileUtils::CreateNewFile(nextName, O_NOFOLLOW, FTempName);
        if (fd < 0)
            return AVERROR(errno);
        // A cleaner of another run may have locked the new file before this
        // writer could (or even removed it already): then this writer takes
        // another name. A file system without advisory locks leaves the file
        // unlocked.
        const bool lockedByOther = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (lockedByOther || !NamesFile(FTempName, fd)) {
            CloseCall.load()(fd);
            FTempName.clear();
            continue;
        }
        // The lock lives as long as one descriptor of the file is open; this
        // one stays open after the writing one is closed, until the rename.
        // Without it the finished file would lie unlocked for a moment, and
        // the clean-up of another run could take it: the output fails.
        FLockFd = KeepLockCall.load()(fd);
        if (FLockFd < 0) {
            const int error = errno;
            CloseCall.load()(fd);
            unlink(FTempName.c_str());
            FTempName.clear();
            return AVERROR(error);
        }
        FFd = fd;
        SetInProgress(FTempName, true);
        return 0;
    }
    return AVERROR(EEXIST);
}

void TOutputFile::DropTemporary(bool remove)
{
    if (FTempName.empty())
        return;
    if (remove)
        unlink(FTempName.c_str());
    SetInProgress(FTempName, false);
    FTempName.clear();
    if (FLockFd >= 0)
        close(FLockFd);
    FLockFd = -1;
}

int TOutputFile::Open(AVFormatContext* context)
{
    if (FOpen)
        return 0;
    // The library's protocol addresses are written as they are, and so is a
    // FIFO or device at a name that a host gave; a run's output refuses one:
    // opening it may wait for ever.
    const bool address = FFileName == FLibName && IsLibraryAddress(FLibName);
    struct stat info {};
    const bool special = lstat(FFileName.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)
                         && !S_ISDIR(info.st_mode);
    if (special && FExistingOutput != eoAsLibrary)
        return AVERROR(EEXIST);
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
    if (result >= 0)
        result = GiveFinalName();
    DropTemporary(result < 0);
    return result;
}

int TOutputFile::GiveFinalName()
{
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard guard(HookLock);
        hook = BeforeFinalName;
    }
    if (hook)
        hook(FFileName);
    struct stat info {};
    const bool exists = lstat(FFileName.c_str(), &info) == 0;
    if (FExistingOutput != eoKeep && (!exists || S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
        return std::rename(FTempName.c_str(), FFileName.c_str()) == 0 ? 0 : AVERROR(errno);
    // The name is taken only while it is free, in one step: a file that
    // another program (or another run) put there meanwhile stays.
    int error = TFileUtils::RenameNoReplace(FTempName, FFileName);
    if (error == EEXIST) {
        const std::string written = TFileUtils::FirstFreeName(FFileName, [&](const std::string& name) {
            error = TFileUtils::RenameNoReplace(FTempName, name);
            return error == EEXIST;
        });
        if (error == 0) {
            FFileName = written;
            FLibName = ToLibFileName(written);
        }
    }
    return error == 0 ? 0 : AVERROR(error);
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
    DropTemporary(true);
}
