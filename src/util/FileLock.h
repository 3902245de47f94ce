#pragma once

#include <chrono>
#include <mutex>
#include <string>

class TWaitableLock;

// Holds one file for a read-change-write: other threads of this process and
// other processes that lock the same file wait until the lock goes. Between
// processes this is an advisory lock on the file itself (created empty when
// missing); it is taken again when another writer has replaced the file in
// the meantime, so that the holder always has the file that the name stands
// for. A symbolic link locks its target.
//
// The wait is bounded (WaitLimit in all): a lock that cannot be had in that
// time, or a file that cannot be opened, leaves Held() false with the reason,
// and the caller must not write. Only a file system without advisory locks
// is written under the threads' lock alone.
class TFileLock {
public:
    explicit TFileLock(const std::string& fileName);
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    bool Held() const { return FProblem.empty(); }
    // Why the lock is not held; empty when it is.
    const std::string& Problem() const { return FProblem; }

    // The longest time a lock is waited for, threads and processes together
    // (10 s unless set; tests shorten it).
    static void SetWaitLimit(std::chrono::milliseconds limit);

private:
    void LockFile(const std::string& target, std::chrono::steady_clock::time_point deadline);

    std::unique_lock<TWaitableLock> FThreadLock;
    int FFileDescriptor = -1;
    std::string FProblem;
};
