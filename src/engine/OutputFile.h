#pragma once

// The file one output context writes.
//
// A result appears under its name only when it is complete: the muxer writes
// a temporary file beside the final name, created anew (never an existing
// file, never through a link), which takes the final name when the run ends
// well and is removed otherwise. So a failed or stopped task leaves nothing
// that looks like a result, an existing file is replaced only by a complete
// new one, and a link at the final name is itself replaced, never followed.
//
// Names the temporary scheme cannot serve are written in place, as the
// library would: addresses of the library's protocols and existing files
// that are not regular files or links (devices, pipes).
//
// Every write, flush and close is checked; a failure carries the system's
// reason as a library error code.

#include "media/MediaHeaders.h"

#include <string>
#include <sys/types.h>

// The system calls the output files go through. Tests put their own in to
// make a disk fill up or a close fail; the defaults are the system's.
struct TOutputFileCalls {
    ssize_t (*Write)(int fd, const void* data, size_t size);
    int (*Close)(int fd);
};
// Replaces the calls for every output file opened from now on; a null entry
// takes the system's own.
void SetOutputFileCalls(const TOutputFileCalls& calls);

class TOutputFile {
public:
    // `libName`: the name as the library takes it (ToLibFileName).
    explicit TOutputFile(std::string libName);
    ~TOutputFile();
    TOutputFile(TOutputFile&& other) noexcept;
    TOutputFile& operator=(TOutputFile&&) = delete;
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // The final name, as a file name and as the library takes it.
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
    // Closes the file and removes what was written (a file written in place
    // only when it stayed empty). Nothing after Commit.
    void Discard(AVFormatContext* context);

private:
    int CloseIO(AVFormatContext* context);
    int CreateTemporary();

    std::string FLibName;
    std::string FFileName;
    std::string FTempName;
    int FFd = -1;
    bool FInPlace = false;
    bool FOpen = false;
};
