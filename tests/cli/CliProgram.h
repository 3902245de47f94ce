#pragma once

#include "support/TempFolder.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QProcess;

// What a run of convoy-cli left behind.
struct TCliRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Runs of the program with a home of the test's own, so that settings and
// user profiles start fresh, and English messages.
class TCli {
public:
    QProcess* Start(const std::vector<std::string>& args, const char* command = "convert");
    // Waits up to five minutes for the run's end; a run that does not end
    // or that crashed fails the test.
    static TCliRun Finish(QProcess* process);
    TCliRun Run(const std::vector<std::string>& args) { return Finish(Start(args)); }
    const std::string& Home() const { return FHome.Path(); }

    // `count` runs, `start(i)` starting the i-th, at most two at a time;
    // each ended run goes to `ended(i, run)`, in the order they started.
    void RunTwoAtATime(size_t count, const std::function<QProcess*(size_t)>& start,
                       const std::function<void(size_t, const TCliRun&)>& ended);

private:
    TempFolder FHome;
};
