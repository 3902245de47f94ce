#pragma once

// The settings of one transcoding task, each with its default. The options
// (OptionHandlers.h) change them; the input and output set-up and the run read
// them. Assigning a fresh value resets every setting.

#include "media/MediaHeaders.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// An output stream's source (file and stream of the input) and the input
// stream whose timestamps pace it.
struct TStreamMap {
    int FileIndex = 0;
    int StreamIndex = 0;
    int SyncFileIndex = 0;
    int SyncStreamIndex = 0;
};

// Output file OutFile takes the metadata of input file InFile.
struct TMetaDataMap {
    int OutFile = 0;
    int InFile = 0;
};

// One bitstream filter of a chain: the library's filter name and the text
// after the first "=" as its arguments.
struct TBitstreamFilterEntry {
    std::string Name;
    std::string Args;
};
using TBitstreamFilterChain = std::vector<TBitstreamFilterEntry>;

// Frame-limit slots, in the library's media type order.
enum TFrameLimitKind { fkVideo, fkAudio, fkData, fkSubtitle };

inline constexpr int MaxOutputFiles = 20;
inline constexpr int MaxStreams = 20;
inline constexpr int MaxStreamMaps = 400;
inline constexpr int MaxMetaDataMaps = 20;
inline constexpr int DefaultBitBufferSize = 262144;
// The largest jump of a stream's timestamps taken as a real gap in a format
// whose timestamps run on (and the longest one video picture is repeated to
// fill a gap). A longer jump is mostly a damaged timestamp, a flipped byte
// that moves a packet by days, and is taken out as a discontinuity.
inline constexpr double MaxTimestampJumpSeconds = 60.0;

struct TFFmpegSettings {
    // Files, formats and timing
    const AVInputFormat* FileIFormat = nullptr;
    const AVOutputFormat* FileOFormat = nullptr;
    bool PGMYUVCompatMode = false;
    std::vector<TStreamMap> StreamMaps;
    std::vector<TMetaDataMap> MetaDataMaps;
    int64_t RecordingTime = INT64_MAX;  // microseconds, no limit
    int64_t StartTime = 0;              // microseconds
    int64_t RecTimestamp = 0;           // creation time, seconds since 1970
    int64_t InputTSOffset = 0;          // microseconds
    std::array<double, MaxStreams> InputTSScale{};  // of the input being added; 0: none
    int64_t LimitFileSize = 0;          // bytes, 0: none
    std::vector<std::pair<std::string, std::string>> Metadata;
    int OptProgramID = 0;
    bool LoopInput = false;
    int LoopOutput = -1;
    bool CopyTS = false;
    bool OptShortest = false;
    double DtsDeltaThreshold = 10.0;    // seconds
    int VideoSyncMethod = -1;
    int AudioSyncMethod = 0;
    double AudioDriftThreshold = 0.1;   // seconds
    bool InputSync = false;
    double MuxMaxDelay = 0.7;           // seconds
    double MuxPreload = 0.5;            // seconds
    bool RateEmu = false;
    bool ExitOnError = false;
    int CopyInitialNonKeyFrames = 0;
    bool DoPktDump = false;
    bool DoHexDump = false;
    int Verbose = 1;
    int VideoGlobalHeader = 0;  // bit 0: global header, bit 1: local header

    // Video
    int FrameWidth = 0;
    int FrameHeight = 0;
    bool FrameSizeFromSource = false;  // the size is an input's, not given by "s"
    double FrameAspectRatio = 0.0;
    int FramePixFmt = AV_PIX_FMT_NONE;
    bool FramePixFmtFromSource = false;  // an input's, not given by "pix_fmt"
    AVRational FrameRate{0, 0};
    std::array<int, 4> MaxFrames{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
    int FrameTopBand = 0;     // crop bands
    int FrameBottomBand = 0;
    int FrameLeftBand = 0;
    int FrameRightBand = 0;
    int FramePadTop = 0;
    int FramePadBottom = 0;
    int FramePadLeft = 0;
    int FramePadRight = 0;
    std::array<int, 3> PadColor{16, 128, 128};  // Y, U, V
    float VideoQScale = 0.0f;                   // 0: none
    std::vector<uint16_t> IntraMatrix;          // empty: none, else 64 entries
    std::vector<uint16_t> InterMatrix;
    std::string VideoRCOverrideString;          // empty: none
    bool VideoDisable = false;
    int VideoDiscard = 0;
    std::string VideoCodecName;                 // empty: none
    uint32_t VideoCodecTag = 0;
    bool VideoStreamCopy = false;
    bool SameQuality = false;
    bool DoDeinterlace = false;
    bool IntraOnly = false;
    bool QPHist = false;
    bool ForceFPS = false;
    int TopFieldFirst = -1;
    int METhreshold = 0;
    int IntraDCPrecision = 8;
    std::string VFilters;
    int DoPass = 0;                             // 0: one pass
    std::string PassLogFileName;                // empty: "ffmpeg2pass"
    bool DoPSNR = false;
    std::string VStatsFilename;                 // empty: none
    int VideoChannel = 0;
    std::string VideoStandard;                  // empty: none
    bool UsingVHook = false;
    int SwsFlags = SWS_BICUBIC;

    // Audio
    int AudioSampleRate = 44100;
    int AudioChannels = 2;
    int64_t AudioChannelLayout = 0;
    // The channels and the sample rate are an input's, not given by "ac" and
    // "ar": an encoder that cannot take them gets the nearest it can.
    bool AudioChannelsFromSource = false;
    bool AudioRateFromSource = false;
    int AudioSampleFmt = AV_SAMPLE_FMT_NONE;
    float AudioQScale = -99999.0f;              // -99999: none
    bool AudioDisable = false;
    std::string AudioCodecName;
    uint32_t AudioCodecTag = 0;
    bool AudioStreamCopy = false;
    std::string AudioLanguage;
    int AudioVolume = 256;                      // unchanged
    bool NormalizeLoudness = false;             // two passes, TLoudnessFilter

    // Subtitles
    bool SubtitleDisable = false;
    std::string SubtitleCodecName;
    uint32_t SubtitleCodecTag = 0;
    bool SubtitleStreamCopy = false;
    std::string SubtitleLanguage;

    // Bitstream filter chains, handed to the next output stream of each kind.
    TBitstreamFilterChain VideoBitstreamFilters;
    TBitstreamFilterChain AudioBitstreamFilters;
    TBitstreamFilterChain SubtitleBitstreamFilters;

    // Run
    int ThreadCount = 1;  // codec threads (0: the libraries choose); set by the conversion run, not by option text
    int BitBufferSize = DefaultBitBufferSize;  // encoder output buffer, bytes
};
