#pragma once

// The file one output context writes.
//
// A result appears under its name only when it is complete: the muxer writes
// a temporary file beside the final name ("NAME.xxxxxx.part"), created anew
// (never an existing file, never through a link), which takes the final name
// when the run ends well and is removed otherwise. So a failed or stopped
// task leaves nothing that looks like a result, and an existing file is
// replaced only by a complete new one.
//
// The final step replaces a regular file or a link at the name (the link
// itself, never its target) unless nothing may be replaced (eoKeep); a
// folder, FIFO or device at the name by then is never replaced. Otherwise the
// result takes the name only if it is still free, in one step, or else the
// next free one by TFileUtils::FirstFreeName. FileName() then tells the name
// written.
//
// The temporary file stays locked (an advisory lock) while it is written, so
// that RemoveAbandonedTemporaries can tell the leftovers of a process that
// died from the files of a conversion still running.
//
// The library's protocol addresses ("pipe:1", "udp://...") are written as
// they are, and so is a FIFO, socket or device at a plain name that a host
// gave (eoAsLibrary). For the outputs of a run such a name is refused:
// opening one for writing may wait for ever.
//
// Every write, flush and close is checked; a failure carries the system's
// reason as a library error code.

#include "engine/OutputOptions.h"
#include "media/MediaHeaders.h"

#include <functional>
#include <string>
#include <sys/types.h>

// The system calls the output files go through. Tests put their own in to
// make a disk fill up or a close fail; the defaults are the system's.
struct TOutputFileCalls {
    ssize_t (*Write)(int fd, const void* data, size_t size);
    int (*Close)(int fd);
    // The second descriptor of a new file that keeps its lock until the
    // rename; -1 with errno set when there is none to be had.
    int (*KeepLock)(int fd) = nullptr;
};
// Replaces the calls for every output file opened from now on; a null entry
// takes the system's own.
void SetOutputFileCalls(const TOutputFileCalls& calls);
// Called with the planned final name after a file is complete and before it
// takes its name, on the task's thread; tests put files in its way there.
// An empty function removes the hook.
void SetBeforeFinalNameHook(std::function<void(const std::string& finalName)> hook);

// Removes the temporary files of our naming pattern in `folder` whose writer
// is gone (their lock can be taken); the number removed. A file that a
// conversion of this or another process still writes is left alone.
int RemoveAbandonedTemporaries(const std::string& folder);
// Removes the temporary files that this process is writing now: for a
// process that must end at once, without waiting for its tasks.
void RemoveTemporariesInProgress();

class TOutputFile {
public:
    // `libName`: the name as the library takes it (ToLibFileName).
    explicit TOutputFile(std::string libName);
    ~TOutputFile();
    TOutputFile(TOutputFile&& other) noexcept;
    TOutputFile& operator=(TOutputFile&&) = delete;
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // What the output may do to what stands at its name (eoAsLibrary unless
    // set).
    void SetExistingOutput(TExistingOutput value) { FExistingOutput = value; }

    // The final name, as a file name and as the library takes it; after
    // Commit, the name the file was given.
    const std::string& FileName() const { return FFileName; }
    const std::string& LibName() const { return FLibName; }
    // The temporary file being written; empty when none.
    const std::string& TempName() const { return FTempName; }

    // Creates the file and gives the context an I/O context writing it; 0 or
    // a negative library error code.
    int Open(AVFormatContext* context);
    // Flushes and closes what the context wrote and gives the file its final
    // name; 0 or a negative error code. The file is closed in any case.
    int Commit(AVFormatContext* context);
    // Closes the file and removes what was written (a protocol address is
    // only closed). Nothing after Commit.
    void Discard(AVFormatContext* context);

private:
    int CloseIO(AVFormatContext* context);
    int CreateTemporary();
    int GiveFinalName();
    void DropTemporary(bool remove);

    std::string FLibName;
    std::string FFileName;
    std::string FTempName;
    int FFd = -1;
    int FLockFd = -1;  // holds the temporary's lock from its creation until it is renamed or removed
    TExistingOutput FExistingOutput = eoAsLibrary;
    bool FInPlace = false;
    bool FOpen = false;
};
