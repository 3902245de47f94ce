#include "util/FileLock.h"

#include "util/FileUtils.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// A lock whose wait can end at a time: std::timed_mutex would do, but its
// timed wait is a call the thread checker does not follow, which then
// reports every unlock as wrong.
class TWaitableLock {
public:
    void lock()
    {
        std::unique_lock guard(FState);
        FFreed.wait(guard, [this] { return !FHeld; });
        FHeld = true;
    }
    bool try_lock_until(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock guard(FState);
        if (!FFreed.wait_until(guard, deadline, [this] { return !FHeld; }))
            return false;
        FHeld = true;
        return true;
    }
    void unlock()
    {
        {
            std::lock_guard guard(FState);
            FHeld = false;
        }
        FFreed.notify_one();
    }

private:
    std::mutex FState;
    std::condition_variable FFreed;
    bool FHeld = false;
};

namespace {

std::atomic<std::chrono::milliseconds::rep> WaitLimitMs{10000};

// One mutex per file, kept for the life of the process (a program writes a
// handful of files).
TWaitableLock& ThreadLockOf(const std::string& fileName)
{
    static std::mutex tableLock;
    static std::map<std::string, std::unique_ptr<TWaitableLock>> table;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(fileName, error);
    const std::string key = (error ? std::filesystem::path(fileName) : absolute).lexically_normal().string();
    std::lock_guard guard(tableLock);
    std::unique_ptr<TWaitableLock>& entry = table[key];
    if (!entry)
        entry = std::make_unique<TWaitableLock>();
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

void TFileLock::SetWaitLimit(std::chrono::milliseconds limit)
{
    WaitLimitMs = limit.count();
}

TFileLock::TFileLock(const std::string& fileName)
{
    const std::string target = TFileUtils::ResolveLinks(fileName);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitLimitMs.load());
    FThreadLock = std::unique_lock(ThreadLockOf(target), std::defer_lock);
    if (!FThreadLock.try_lock_until(deadline)) {
        FProblem = "another writer of this program holds the file";
        return;
    }
    LockFile(target, deadline);
    if (!FProblem.empty())
        FThreadLock.unlock();
}

void TFileLock::LockFile(const std::string& target, std::chrono::steady_clock::time_point deadline)
{
    // A writer renames a new file over the name, so the file locked may have
    // been replaced while this one waited; then the new one is locked. The
    // lock is asked for without blocking, so that the wait can end.
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        // Not blocking: a FIFO at the name must not keep the writer waiting.
        const int fd = open(target.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            FProblem = std::strerror(errno);
            return;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (SameFile(fd, target)) {
                FFileDescriptor = fd;
                return;
            }
            close(fd);
            if (std::chrono::steady_clock::now() < deadline)
                continue;
            FProblem = "the file is replaced again and again";
            return;
        }
        const int error = errno;
        close(fd);
        if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS)
            return;  // no advisory locks on this file system: the threads' lock must do
        if (error != EWOULDBLOCK && error != EINTR) {
            FProblem = std::strerror(error);
            return;
        }
        if (std::chrono::steady_clock::now() + pause > deadline) {
            FProblem = "another program holds the file locked";
            return;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

TFileLock::~TFileLock()
{
    if (FFileDescriptor >= 0)
        close(FFileDescriptor);  // releases the advisory lock
}
