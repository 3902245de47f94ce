#pragma once

#include <mutex>
#include <string>

// Holds one file for a read-change-write: other threads of this process and
// other processes that lock the same file wait until the lock goes. Between
// processes this is an advisory lock on the file itself (created empty when
// missing); it is taken again when another writer has replaced the file in
// the meantime, so that the holder always has the file that the name stands
// for. A symbolic link locks its target. When the file cannot be opened (its
// folder is missing or read-only) only the threads of this process wait: the
// write that follows fails anyway.
class TFileLock {
public:
    explicit TFileLock(const std::string& fileName);
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

private:
    std::unique_lock<std::mutex> FThreadLock;
    int FFileDescriptor = -1;
};
