#pragma once

#include "engine/LoudnessScan.h"
#include "media/AudioFilterGraph.h"

#include <optional>
#include <string>

// The second pass of loudness normalisation for one audio output: the
// decoded samples through the libraries' loudnorm filter towards -16 LUFS
// integrated with a true-peak ceiling of -1 dBTP. With the first pass's
// measure the filter scales the samples linearly where that keeps the peaks
// under the ceiling, and else adjusts them as it goes; without one (the
// source could not be read twice) it can only do the latter. The filter
// holds samples back, so what it gives carries its own position. Runs on the
// task's worker thread.
class TLoudnessFilter {
public:
    static constexpr double TargetIntegrated = -16;
    static constexpr double TargetTruePeak = -1;

    explicit TLoudnessFilter(std::optional<TLoudness> measured) : FMeasured(measured) {}

    // The loudnorm filter with its targets and the measure, if any.
    static std::string FilterText(const std::optional<TLoudness>& measured);

    // Samples that belong `position` seconds after the start; the frame is
    // left as it is. Raises FFmpegException when the filter refuses them.
    void Push(const AVFrame* frame, double position);
    // The end of the stream: the filter gives up what it holds.
    void Finish();
    // The next filtered samples and their position in seconds; null when
    // none are ready.
    TFramePtr Take(double& position);

private:
    std::optional<TLoudness> FMeasured;
    TAudioFilterGraph FGraph;
    bool FFinished = false;
};
