#include "cli/CliCommand.h"
#include "util/OSUtils.h"
#include "util/SyncCall.h"

#include <csignal>
#include <iostream>

int main(int argc, char* argv[])
{
    // A batch holds many files open at a time.
    TOSUtils::RaiseOpenFileLimit();
    // A reader that goes away ("| head -1") makes writes fail, which stops a
    // run in order, rather than ending the program in the middle of one.
    std::signal(SIGPIPE, SIG_IGN);
    // Everything runs on this thread; hand-overs from other threads are served
    // while it waits for them.
    TSyncCall::RegisterMainThread(nullptr);
    const int exitCode = RunCli(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr);
    TSyncCall::UnregisterMainThread();
    return exitCode;
}
