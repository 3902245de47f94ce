#include "util/FileLock.h"

#include "util/FileUtils.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One mutex per file, kept for the life of the process (a program writes a
// handful of files).
std::mutex& ThreadLockOf(const std::string& fileName)
{
    static std::mutex tableLock;
    static std::map<std::string, std::unique_ptr<std::mutex>> table;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(fileName, error);
    const std::string key = (error ? std::filesystem::path(fileName) : absolute).lexically_normal().string();
    std::lock_guard guard(tableLock);
    std::unique_ptr<std::mutex>& entry = table[key];
    if (!entry)
        entry = std::make_unique<std::mutex>();
    return *entry;
}

bool SameFile(int fd, const std::string& fileName)
{
    struct stat held {};
    struct stat named {};
    return fstat(fd, &held) == 0 && stat(fileName.c_str(), &named) == 0 && held.st_dev == named.st_dev
           && held.st_ino == named.st_ino;
}

}  // namespace

TFileLock::TFileLock(const std::string& fileName)
{
    const std::string target = TFileUtils::ResolveLinks(fileName);
    FThreadLock = std::unique_lock(ThreadLockOf(target));
    // A writer renames a new file over the name, so the file locked may have
    // been replaced while this one waited; then the new one is locked.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = open(target.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            return;
        int result;
        do
            result = flock(fd, LOCK_EX);
        while (result != 0 && errno == EINTR);
        if (result != 0) {
            close(fd);  // no advisory locks on this file system
            return;
        }
        if (SameFile(fd, target)) {
            FFileDescriptor = fd;
            return;
        }
        close(fd);
    }
}

TFileLock::~TFileLock()
{
    if (FFileDescriptor >= 0)
        close(FFileDescriptor);  // releases the advisory lock
}
