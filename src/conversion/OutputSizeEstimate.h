#pragma once

#include "engine/OutputOptions.h"
#include "profiles/VideoQuality.h"

#include <cstdint>

class TCustomAVProbe;

// What the size estimate of an output needs to know about its source.
struct TSourceFacts {
    int64_t Duration = -1;  // microseconds; -1 when unknown
    int64_t BitRate = -1;   // of the whole file, bit/s
    bool HasAudio = false;
    int AudioSampleRate = -1;
    int AudioChannels = -1;
    int AudioBitsPerSample = -1;  // of the decoded samples
    int64_t AudioBitRate = -1;
    bool HasVideo = false;  // moving pictures; a cover picture is none
    int Width = -1;
    int Height = -1;
    double FrameRate = -1;
    int64_t VideoBitRate = -1;

    // The facts of the file the probe has open.
    static TSourceFacts Of(TCustomAVProbe& probe);
};

// Bytes an output of `options` made from `source` will take, roughly: the
// bit rates that the output record asks for (else the source's, else the
// encoder's usual rate) times the duration, plus a little for the container.
// Uncompressed audio is counted exactly from its sample rate, channels and
// sample size; lossless audio is counted as the uncompressed samples it
// stores, an upper bound (such files usually come to half or two thirds of
// it). 0 when the source's duration is unknown.
int64_t EstimateOutputSize(const TOutputOptions& options, const TSourceFacts& source);

// True when the output's video asks for a constant quality at `level`: its
// size then depends on the pictures, and only a rough guess can be made.
bool IsQualityBased(const TOutputOptions& options, const TSourceFacts& source, TQualityLevel level);

// The same for an output whose profile asks for `level`: a quality-based
// video is counted at the level's usual rate for a 640x360 picture, scaled
// to the output's picture area (the frame size asked for, else the
// source's) by its power 0.75, as such rates grow slower than the area.
int64_t EstimateOutputSize(const TOutputOptions& options, const TSourceFacts& source, TQualityLevel level);
