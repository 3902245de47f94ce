#pragma once

#include "support/TempFolder.h"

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

private:
    TempFolder FHome;
};
