#include "cli/CliCommand.h"
#include "util/OSUtils.h"
#include "util/SyncCall.h"

#include <iostream>

int main(int argc, char* argv[])
{
    // A batch holds many files open at a time.
    TOSUtils::RaiseOpenFileLimit();
    // Everything runs on this thread; hand-overs from other threads are served
    // while it waits for them.
    TSyncCall::RegisterMainThread(nullptr);
    const int exitCode = RunCli(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr);
    TSyncCall::UnregisterMainThread();
    return exitCode;
}
