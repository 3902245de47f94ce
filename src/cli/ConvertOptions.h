#pragma once

#include <string>
#include <vector>

inline constexpr const char* ConvertUsage =
    "[--profile NAME] [--output DIR] [--overwrite] [--jobs N] [--dry-run] [--verify] [--json] FILE...";

// The command line of `convoy-cli convert`.
struct TConvertOptions {
    std::string ProfileName;   // a display name or a profile file; empty: the default
    std::string OutputFolder;  // empty: the OutputPath setting
    bool Overwrite = false;    // existing outputs are replaced, for this run only
    int Jobs = 0;              // 0: as many as cores, at most one per file
    bool DryRun = false;       // say what a run would do, and write nothing
    bool Verify = false;       // decode every output to its end and check it
    bool Json = false;         // one JSON object per line instead of text
    std::vector<std::string> Files;
};

// "--name value" and "--name=value"; "--" ends the options; file and folder
// names are made absolute. False with `problem` set on wrong usage.
bool ParseConvertOptions(const std::vector<std::string>& args, TConvertOptions& options, std::string& problem);
