#pragma once

#include "engine/StreamInfo.h"

#include <cstdint>
#include <string>

// What an output may do to what stands at its name (TOutputFile).
enum TExistingOutput {
    // As the library would: a device or FIFO is written in place, anything
    // else replaced. For a host that names its output itself.
    eoAsLibrary = 0,
    // A regular file (or a link) is replaced; a folder, FIFO or device is
    // neither opened nor replaced, and the output takes the next free name.
    eoReplaceFile = 1,
    // Nothing is replaced: the output takes its name only while it is free,
    // else the next free one.
    eoKeep = 2,
};

// What a host says about the output of an encoding task. Numbers left at -1
// and empty texts are not applied; the comments name the option each field
// becomes.
struct TOutputOptions {
    std::string FileName;  // taken from AssignOutput's argument when empty
    std::string FileExt;   // for the host only
    std::string FileFormat;

    int32_t PacketSize = -1;    // "packetsize"
    int32_t MuxRate = -1;       // "muxrate"
    float MuxDelay = -1.0f;     // "muxdelay", seconds
    float MuxPreload = -1.0f;   // "muxpreload", seconds

    std::string AudioCodec;     // "acodec"
    std::string AudioPreset;    // "apre"
    bool DisableAudio = false;  // "an"
    int32_t AudioVolume = -1;   // "vol", 256 = unchanged
    int32_t AudioChannels = -1;
    int32_t AudioSampleRate = -1;
    int32_t AudioBitrate = -1;  // bit/s
    int32_t AudioBitrateTolerance = -1;
    std::string AudioLanguage;
    int32_t AudioSyncMethod = 0;
    std::string AudioTag;
    bool NormalizeLoudness = false;  // two passes: measured, then brought to -16 LUFS

    std::string VideoCodec;     // "vcodec"
    std::string VideoPreset;    // "vpre"
    bool DisableVideo = false;  // "vn"
    std::string FrameRate;
    std::string FrameSize;
    std::string FrameAspectRatio;
    int32_t CropTop = -1;
    int32_t CropBottom = -1;
    int32_t CropLeft = -1;
    int32_t CropRight = -1;
    int32_t PadTop = -1;
    int32_t PadBottom = -1;
    int32_t PadLeft = -1;
    int32_t PadRight = -1;
    // 0x00BBGGRR, or a system colour (top byte 0xFF) resolved by the host.
    uint32_t PadColor = 0;
    int32_t GOPSize = -1;
    int32_t VideoBitrate = -1;  // bit/s
    int32_t VideoMaxRate = -1;
    int32_t VideoMinRate = -1;
    int32_t VideoBitrateTolerance = -1;
    int32_t VideoBufSize = -1;
    int32_t VideoSyncMethod = -1;
    std::string VideoTag;
    std::string VideoFilters;

    std::string SubtitleCodec;
    std::string SubtitlePreset;
    bool DisableSubtitle = false;
    std::string SubtitleLanguage;

    bool CopyTimestamps = false;
    int32_t StartTimeMs = -1;
    int64_t StartTime = -1;        // microseconds, wins over StartTimeMs
    int32_t RecordingTimeMs = -1;
    int64_t RecordingTime = -1;    // microseconds, wins over RecordingTimeMs

    TStreamInfo Info;

    int32_t TargetType = 0;    // 0 none, 1 "vcd", 2 "svcd", 3 "dvd"
    int32_t NormType = 0;      // 0 "auto", 1 "pal", 2 "ntsc", other "auto"
    int32_t FallbackNorm = 1;  // 1 "pal", other "ntsc"

    bool CustomHook = false;
    bool BeforeHook = false;
    std::string HookRanges;
    bool Join = false;  // a task has one input, so this changes nothing
    TExistingOutput ExistingOutput = eoAsLibrary;

    std::string ExtOptions;
};
