#pragma once

#include "conversion/ConversionEncoder.h"
#include "conversion/ConversionSettings.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

// What `convoy-cli convert` converts with: the encoding component (a
// stand-in in tests), the profile mapping, the number of processor cores
// that the default job count and the codec threads are taken from, and the
// free space of a folder (bytes, -1 when unknown) that a dry run compares
// its estimate with, and the grace time of a stop.
struct TConvertEnvironment {
    std::function<std::unique_ptr<IConversionEncoder>()> CreateEncoder;
    TOutputOptionsFiller FillOutputOptions = TConversionSettings::ProfileOutputOptions;
    int Cores = 1;
    std::function<int64_t(const std::string& folder)> FreeSpace;
    // How long a stopped run may take to end before the program ends
    // without it.
    std::chrono::milliseconds StopGrace{5000};
};

// convoy-cli convert [--profile NAME] [--output DIR] [--overwrite] [--jobs N]
//                    [--dry-run] [--verify] [--json] FILE...
// Runs on the calling thread, which must be TSyncCall's main thread.
int RunConvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const TConvertEnvironment& environment);
