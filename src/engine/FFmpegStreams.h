#pragma once

// The records of a task's media: what the input and output set-up creates,
// kept until the task's media resources are freed. What one run builds on
// them is the run's own (TranscodeRun.h).

#include "engine/FFmpegSettings.h"
#include "engine/OutputFile.h"
#include "engine/StreamChoice.h"
#include "media/CodecContext.h"
#include "media/Decoder.h"
#include "media/MediaHandles.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// "Video", "Audio", "Data", "Subtitle", "Attachment", else "Unknown".
std::string MediaTypeName(int type);

// One opened input file.
struct TInputFileSetup {
    TInputContextPtr Context;
    int64_t TSOffset = 0;  // microseconds
    std::array<double, MaxStreams> TSScale{};
    // Per stream: a decoder holding the stream's parameters, for the decoder
    // named by the codec-name setting of its type or else the library's;
    // opened when a run needs it.
    std::vector<TDecoder> Decoders;
    // Per stream: the clockwise turn that shows its pictures upright (the
    // container's, or a photo's own).
    std::vector<int> Rotations;
    // Per stream: what keeps the engine's own choice from taking it.
    std::vector<TStreamFlaw> Flaws;
};

// One created output stream: its codec context (the encoder's, or the
// copied parameters), the encoder found by name and its filter chain.
struct TOutputStreamSetup {
    TCodecContext Codec;
    const AVCodec* Encoder = nullptr;
    bool Copy = false;
    bool Cover = false;  // a copied cover picture
    TBitstreamFilterChain Filters;
    float Quality = 0.0f;  // fixed quality, in the library's lambda units
};

// What the input and output set-up made for a task, kept until its media
// resources are freed; a run works on it (TranscodeRun.h).
struct TMediaSetup {
    std::vector<TInputFileSetup> InputFiles;
    std::vector<TOutputContextPtr> OutputFiles;
    // Per output file, the file it writes: created when the run starts and
    // given its name when the run completes.
    std::vector<TOutputFile> OutputTargets;
    // Per output file, its streams in creation order.
    std::vector<std::vector<TOutputStreamSetup>> OutputStreams;

    // Closes the encoders, then the decoders, each under CodecLock.
    void CloseCodecs();
};
