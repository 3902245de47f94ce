#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// A program run in the background under a time limit, for tests that must
// fail rather than hang when it does not end: its standard output and error
// are collected as they come, it can be signalled, its standard output can be
// closed as a reader that goes away does, and Wait kills it once the limit
// has passed. Started with posix_spawn (fork and exec when it runs as another
// user), with standard input from /dev/null.
struct TChildOptions {
    // Added to (or replacing in) this process's environment.
    std::vector<std::pair<std::string, std::string>> Environment;
    // Run as this user and group (root only); -1: as this process.
    uid_t User = static_cast<uid_t>(-1);
    gid_t Group = static_cast<gid_t>(-1);
};

struct TChildResult {
    bool TimedOut = false;  // killed at the time limit
    int ExitCode = -1;      // -1 when it did not exit (signalled)
    int Signal = 0;         // the signal that ended it
    std::string Output;
    std::string Errors;
};

class TChildProcess {
public:
    TChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                  const TChildOptions& options = {});
    // A program still running is killed.
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    bool Started() const { return FPid > 0; }
    pid_t Pid() const { return FPid; }

    // Collects output until standard output holds `text` (true), it ends,
    // or `limit` passes (false).
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit);
    const std::string& Output() const { return FOutput; }

    // Closes this end of standard output: the program's next write fails.
    void CloseOutput();
    void Signal(int signal);
    // Collects the rest and waits for the end, at most `limit`; a program
    // still running then is killed (TimedOut).
    TChildResult Wait(std::chrono::milliseconds limit);

private:
    // Reads what is there, waiting until `deadline` for something; false
    // when both streams have ended.
    bool Collect(std::chrono::steady_clock::time_point deadline);

    pid_t FPid = -1;
    int FOut = -1;
    int FErr = -1;
    std::string FOutput;
    std::string FErrors;
};
