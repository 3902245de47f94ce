#pragma once

// The records of a task's media: what the input and output set-up creates
// (kept until the task's media resources are freed) and what the run set-up
// builds for one run (released when the transcode leaves).

#include "engine/FFmpegSettings.h"
#include "media/MediaHeaders.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// "Video", "Audio", "Data", "Subtitle", "Attachment", else "Unknown".
std::string MediaTypeName(int type);

// One opened input file.
struct TInputFileSetup {
    AVFormatContext* Context = nullptr;
    int64_t TSOffset = 0;  // microseconds
    std::array<double, MaxStreams> TSScale{};
    // Per stream: the preselected decoder (none for data streams or when no
    // name was set) and a decoder context holding the stream's parameters.
    std::vector<const AVCodec*> DecoderSlots;
    std::vector<AVCodecContext*> Decoders;
};

// One created output stream: its codec context (the encoder's, or the
// copied parameters), the encoder found by name and its filter chain.
struct TOutputStreamSetup {
    AVCodecContext* Codec = nullptr;
    const AVCodec* Encoder = nullptr;
    bool Copy = false;
    TBitstreamFilterChain Filters;
    float Quality = 0.0f;  // fixed quality, in the library's lambda units
};

struct TInputFileRecord {
    bool EOFReached = false;
    int FirstStream = 0;
    int StreamCount = 0;
};

struct TInputStream {
    int FileIndex = 0;
    int StreamIndex = 0;
    AVStream* Stream = nullptr;
    AVCodecContext* Decoder = nullptr;
    const AVCodec* DecoderSlot = nullptr;
    bool Free = true;
    bool DecodingNeeded = false;
    bool DecoderOpen = false;
    int64_t Start = 0;                   // microseconds, rate emulation
    int64_t NextPts = AV_NOPTS_VALUE;    // microseconds
    int64_t Pts = 0;                     // microseconds
    bool IsStart = true;
    float Quality = 0.0f;
};

struct TOutputStream {
    int FileIndex = 0;
    int StreamIndex = 0;
    int SourceIndex = 0;
    int SyncIndex = 0;
    AVStream* Stream = nullptr;
    TOutputStreamSetup* Setup = nullptr;
    AVCodecContext* Codec = nullptr;
    bool EncodingNeeded = false;
    bool EncoderOpen = false;
    int FrameNumber = 0;
    int64_t SyncOpts = 0;        // in the encoder's time base
    int64_t NextFramePts = 0;    // audio: pts of the next frame to encode
    int64_t LastDts = AV_NOPTS_VALUE;  // end of the last written packet, stream time base
    float LastQuality = -1.0f;   // of the last encoded frame, lambda units
    std::array<uint64_t, 3> LastErrors{};  // of the last encoded frame, per plane (PSNR)

    // Video
    SwsContext* Scaler = nullptr;
    AVFrame* Picture = nullptr;  // the scaled picture handed to the encoder
    int ResampleWidth = 0;
    int ResampleHeight = 0;
    int ResamplePixFmt = AV_PIX_FMT_NONE;

    // Audio
    SwrContext* Resampler = nullptr;
    AVAudioFifo* Fifo = nullptr;
    int InSampleFmt = AV_SAMPLE_FMT_NONE;  // what the resampler was made for
    int InSampleRate = 0;
    int InChannels = 0;

    AVFilterGraph* FilterGraph = nullptr;  // with video filters
    AVFilterContext* FilterSource = nullptr;
    AVFilterContext* FilterSink = nullptr;

    std::vector<AVBSFContext*> Filters;
    std::FILE* LogFile = nullptr;
};

struct TRunState {
    std::vector<TInputFileRecord> Files;
    std::vector<TInputStream> InputStreams;
    std::vector<TOutputStream> OutputStreams;
    int64_t TimerStart = 0;
    int64_t LastReportTime = 0;
    std::array<bool, MaxOutputFiles> NoPacket{};
    int NoPacketCount = 0;
    int64_t VideoSize = 0;
    int64_t AudioSize = 0;
    int64_t ExtraSize = 0;
    int DupFrames = 0;
    int DropFrames = 0;
    std::vector<std::vector<char>> PassLogBuffers;
    std::vector<uint8_t> SubtitleBuffer;  // allocated at the first subtitle
    AVPacket* Packet = nullptr;    // read from the inputs
    AVPacket* OutPacket = nullptr; // from the encoders
    AVFrame* Frame = nullptr;      // from the decoders
};
