#pragma once

#include "media/MediaHandles.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class TRunControl;

// The loudness of a stream as the second pass of normalisation needs it.
struct TLoudness {
    double Integrated = -70;  // LUFS
    double TruePeak = -99;    // dBTP
    double Range = 0;         // LU
    double Threshold = -80;   // LUFS, the relative gate of the integrated value
};

// The first pass of loudness normalisation: reads one audio stream of a
// file to its end and measures it (EBU R128, through the libraries' ebur128
// filter). Runs on the task's worker thread; a stop request ends it, a pause
// holds it.
class TLoudnessScan {
public:
    // Position reached, in milliseconds of the stream.
    using TProgress = std::function<void(int64_t positionMs)>;

    // Stream `streamIndex` of the file `libName` (as the libraries take it),
    // read a second time from its start. Nothing when the file cannot be
    // read twice (no regular file), when the stream does not decode, when
    // it holds no samples or when the run was stopped; `failure` then says
    // why.
    static std::optional<TLoudness> Measure(const std::string& libName, const AVInputFormat* format,
                                            int streamIndex, TRunControl& control, const TProgress& progress,
                                            std::string& failure);
};
