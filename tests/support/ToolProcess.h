#pragma once

#include <string>
#include <vector>

// Runs a command-line tool (ffmpeg, ffprobe) to its end and collects what it
// wrote. The child is started with posix_spawn, which the thread checker
// follows; QProcess starts its children in the parent's memory (vfork
// semantics) and leaves the checker with a wrong picture of the parent's
// locks, so tests that run under it use this.
struct TToolResult {
    int ExitCode = -1;  // -1 when the tool could not be started or was killed
    std::string Output;
    std::string Errors;
};

TToolResult RunTool(const std::string& program, const std::vector<std::string>& arguments);
