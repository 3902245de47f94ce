#pragma once

#include <cstdint>
#include <string>

// What a host says about one input of an encoding task.
struct TInputOptions {
    std::string FileName;     // taken from QueueInput's argument when empty
    std::string FileFormat;   // forced input format
    int32_t StartTimeMs = -1; // used when > 0
    int64_t StartTime = -1;   // microseconds; used when > 0, after StartTimeMs, so it wins
    int32_t ProgramID = -1;   // used when >= 0
    std::string ExtOptions;   // option text, applied before the input opens
};
