#pragma once

// The records of a task's media: what the input and output set-up creates
// (kept until the task's media resources are freed) and what the run set-up
// builds for one run (released when the transcode leaves).

#include "engine/AudioPath.h"
#include "engine/FFmpegSettings.h"
#include "engine/VideoPath.h"
#include "media/CodecContext.h"
#include "media/Decoder.h"
#include "media/MediaHandles.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// "Video", "Audio", "Data", "Subtitle", "Attachment", else "Unknown".
std::string MediaTypeName(int type);

// A C stream of the engine's own files (pass logs, statistics).
struct TStdFileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using TStdFilePtr = std::unique_ptr<std::FILE, TStdFileClose>;

// One opened input file.
struct TInputFileSetup {
    TInputContextPtr Context;
    int64_t TSOffset = 0;  // microseconds
    std::array<double, MaxStreams> TSScale{};
    // Per stream: a decoder holding the stream's parameters, for the decoder
    // named by the codec-name setting of its type or else the library's;
    // opened when a run needs it.
    std::vector<TDecoder> Decoders;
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

struct TInputFileRecord {
    bool EOFReached = false;
    int FirstStream = 0;
    int StreamCount = 0;
    int64_t Clock = AV_NOPTS_VALUE;  // the last audio or video dts read, microseconds
};

struct TInputStream {
    int FileIndex = 0;
    int StreamIndex = 0;
    AVStream* Stream = nullptr;
    TDecoder* Decoder = nullptr;  // the input file's
    bool Free = true;
    bool DecodingNeeded = false;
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
    AVCodecContext* Codec = nullptr;  // the setup's
    bool EncodingNeeded = false;
    int FrameNumber = 0;
    int64_t SyncOpts = 0;        // in the encoder's time base
    int64_t LastDts = AV_NOPTS_VALUE;  // end of the last written packet, stream time base
    float LastQuality = -1.0f;   // of the last encoded frame, lambda units
    std::array<uint64_t, 3> LastErrors{};  // of the last encoded frame, per plane (PSNR)
    int LastPictureType = 0;     // of the last encoded frame

    // The path of an encoded audio or video stream.
    std::unique_ptr<TAudioPath> Audio;
    std::unique_ptr<TVideoPath> Video;

    std::vector<TBitstreamFilterPtr> Filters;
    TStdFilePtr LogFile;  // pass 1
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
    int64_t MediaPackets = 0;  // audio, video and subtitle packets handed to the muxers
    std::vector<std::vector<char>> PassLogBuffers;
    std::vector<uint8_t> SubtitleBuffer;  // allocated at the first subtitle
    TPacketPtr Packet;     // read from the inputs
    TPacketPtr OutPacket;  // from the encoders
    TFramePtr Frame;       // from the decoders
    TStdFilePtr StatsFile; // the "vstats" file, opened at the first line
};
