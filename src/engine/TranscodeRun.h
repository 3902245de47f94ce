#pragma once

// One run of a task's engine: the run set-up, the loop that reads the
// inputs, decodes, pushes the pictures and the sound through their paths
// (TAudioPath, TVideoPath) and encodes or copies them, the write path to the
// output files, the flush, the trailers and the progress reports.
// TCustomFFmpeg::Transcode builds a run on the engine's settings and media
// set-up, runs it and drops it; this header is the engine's own.
//
// Threads: a run lives on the thread that called Transcode (the task's
// worker, or the caller's own), and everything it owns is touched there
// only. The settings, the generic options and the media set-up are the
// engine's, made before the run and not changed by anyone else while it
// runs. Other threads reach a run only through the run control (stop and
// pause) and the preview flags, both made for that. The callbacks are
// called on the run's thread; the preview window is shown on the main
// thread while the run waits (TVideoPreview).

#include "engine/AudioPath.h"
#include "engine/EngineLog.h"
#include "engine/FailureCause.h"
#include "engine/FFmpegSettings.h"
#include "engine/FFmpegStreams.h"
#include "engine/LoudnessFilter.h"
#include "engine/RunControl.h"
#include "engine/VideoPath.h"
#include "media/MediaHandles.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class TCustomFFmpeg;
class TGenericOptions;
class TVideoPreprocessor;
class TVideoPreview;
struct TEngineCallbacks;

// A C stream of the run's own files (pass logs, statistics).
struct TStdFileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using TStdFilePtr = std::unique_ptr<std::FILE, TStdFileClose>;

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
    int64_t MediaPackets = 0;  // packets with content written (TRunState::MediaPackets)
    float LastQuality = -1.0f;   // of the last encoded frame, lambda units
    std::array<uint64_t, 3> LastErrors{};  // of the last encoded frame, per plane (PSNR)
    int LastPictureType = 0;     // of the last encoded frame

    // The path of an encoded audio or video stream.
    std::unique_ptr<TAudioPath> Audio;
    std::unique_ptr<TVideoPath> Video;
    // Loudness normalisation: the samples pass it before the audio path.
    std::unique_ptr<TLoudnessFilter> Loudness;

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
    // The source was measured first: progress counts that pass as the first
    // half of the task.
    bool MeasuredFirst = false;
    std::vector<std::vector<char>> PassLogBuffers;
    std::vector<uint8_t> SubtitleBuffer;  // allocated at the first subtitle
    TPacketPtr Packet;     // read from the inputs
    TPacketPtr OutPacket;  // from the encoders
    TFramePtr Frame;       // from the decoders
    TStdFilePtr StatsFile; // the "vstats" file, opened at the first line
};

// What a run works with, from the engine that owns it; what it refers to
// outlives the run.
struct TRunParts {
    TCustomFFmpeg& Sender;  // handed to the progress callback
    const TEngineCallbacks& Callbacks;
    const TFFmpegSettings& Settings;
    const TGenericOptions& GenericOptions;
    TMediaSetup& Media;
    // The task-long picture pre-processing and preview; the run releases
    // what it used of them when it ends.
    TVideoPreprocessor& Preprocessor;
    TVideoPreview& Preview;
    const std::atomic<int>& PreviewFlags;  // bit 0: preview window, bit 1: preview bitmaps
    TRunControl& Control;
    std::string& LastErrMsg;  // the last video filter error
    int64_t ProgressInterval = 0;     // microseconds between two progress reports
    int64_t TotalOutputDuration = 0;  // milliseconds, -1 when not known
    TEngineLogFunction Log;
};

class TTranscodeRun {
public:
    explicit TTranscodeRun(TRunParts parts);
    ~TTranscodeRun();
    TTranscodeRun(const TTranscodeRun&) = delete;
    TTranscodeRun& operator=(const TTranscodeRun&) = delete;

    // Set-up, loop, flush, trailers and the final report; the outputs take
    // their names when all of it reached the disk. Raises FFmpegException.
    // Returns whether the run reached its end without a stop request.
    bool Run();

private:
    // Set-up (TranscodeRunSetup.cpp)
    void Prepare();
    void BuildInputTables();
    void CountOutputStreams();
    void MapStreams();
    // The input stream an output stream takes where no map names one: the
    // best free one it can take, else the last one it can take.
    int FindSource(const TOutputStream& ost, AVMediaType type) const;
    TStreamFlaw Flaw(int index) const;
    // The source's language, disposition and codec parameters for each
    // output stream; the pass logs of the encoded ones.
    void SetUpOutputStreams();
    void SetCopyParameters(TOutputStream& ost, const TInputStream& ist);
    void SetEncodingParameters(TOutputStream& ost, TInputStream& ist);
    void OpenPassLog(TOutputStream& ost, int position);
    void OpenEncoders();
    void SetSubtitleHeader(TOutputStream& ost);
    void OpenDecoders();
    void SetUpBitstreamFilters(TOutputStream& ost);
    void MapMetadata();
    // Creates the files the outputs write (before their headers).
    void OpenOutputTargets();
    // "<output file name>: <the system's reason>".
    std::string WriteFailure(size_t fileIndex, int code) const;
    void WriteHeaders();
    void ReportMapping();
    std::string DumpAndFail(int outputFile, const std::string& text, TFailureCause cause = TFailureCause::Other);
    // What the run used of the engine's pre-processing and preview, and the
    // run's own state.
    void Release();
    // The encoders' pass-2 statistics are the run's: the encoders let go of
    // them before the run does.
    void DetachPassStatistics();

    // Loop (TranscodeRun.cpp)
    void Loop();
    // Reads one packet and hands it on; false when the loop ends.
    bool Turn();
    // No input chosen: true (after a short wait) when some only had no
    // packet ready, false when all have ended.
    bool RetryWaitingInputs();
    bool OutputSizeLimitReached() const;
    // The packet to its input stream; false when decoding it failed and the
    // run goes on without it. Unreferences the packet.
    bool DeliverPacket(int fileIndex, AVPacket* packet);
    void ReportWhenDue();
    int ChooseInputFile(bool& limitReached);
    void AdjustTimestamps(int fileIndex, TInputStream& ist, AVPacket* packet);
    int ProcessPacket(TInputStream& ist, const AVPacket* packet);
    void ProcessDecodedFrame(TInputStream& ist, AVFrame* frame);
    void CopyPacket(TOutputStream& ost, TInputStream& ist, const AVPacket* packet);
    void EmulateRate(const TInputStream& ist) const;
    // The decoders' last pictures and sound, through to the encoders; sound
    // that the pictures carry ends after all of them.
    void FlushDecoders();
    // The first write failure, empty when none; `code` gets its library
    // error code.
    std::string WriteTrailers(int& code);
    std::string CommitOutputs(int& code);
    // An output stream of sound or moving pictures that got no packet: the
    // source's stream gave nothing that decodes. Empty when there is none.
    std::string EmptyStreamFailure() const;

    // Audio path (TranscodeRunAudio.cpp)
    // Where the output stream's sync input stream is: seconds since the start.
    double SyncIpts(const TOutputStream& ost) const;
    // Where the pictures of the audio stream's output file start, seconds
    // from the start, when its format cannot keep an offset between sound
    // and pictures; negative when the sound need not start with them (the
    // format keeps the offset, or the file has no pictures).
    double PictureStart(const TOutputStream& audio) const;
    // The output stream of moving pictures (no cover) beside the audio
    // stream in its output file; null when the file has none.
    const TOutputStream* PicturesBeside(const TOutputStream& audio) const;
    // The pictures that carry the audio stream's sound, each picture its
    // share, when its output format writes them so (DV): the sound must
    // last as long as they do. Null for the other formats.
    const TOutputStream* PicturesCarryingSound(const TOutputStream& audio) const;
    // Where the pictures carry the sound: its end, once every picture is
    // written, filled with silence to theirs.
    void EndSoundWithPictures(TOutputStream& audio);
    void SetUpAudioOutput(TOutputStream& ost);
    void AudioOut(TOutputStream& ost, TInputStream& ist, AVFrame* frame);
    void EncodeAudioQueue(TOutputStream& ost, bool flushing);
    // Loudness normalisation: the first pass over the source, before the
    // loop; then what the filter gives, into the audio path.
    void MeasureLoudness();
    void DrainLoudness(TOutputStream& ost, bool& isStart);
    // A progress report of the first pass.
    void ReportMeasuring(int64_t positionMs);

    // Video path (TranscodeRunVideo.cpp; the parts in VideoPath,
    // VideoPreprocessor and VideoPreview)
    int ScalerFlags() const;
    void SetUpVideoOutput(TOutputStream& ost, TInputStream& ist);
    void VideoOut(TOutputStream& ost, TInputStream& ist, AVFrame* frame);
    void FlushVideoFilters(TOutputStream& ost, TInputStream& ist);
    void DrainFilters(TOutputStream& ost, TInputStream& ist);
    void VideoOutFrame(TOutputStream& ost, TInputStream& ist, AVFrame* in);
    void WriteVideoStats(TOutputStream& ost, int bytes);
    // The dropped and duplicated pictures of the run so far.
    void CountDupDrop(int& duplicated, int& dropped) const;

    // Write path and reports (TranscodeRunWrite.cpp)
    void SubtitleOut(TOutputStream& ost, TInputStream& ist, AVSubtitle* subtitle, int64_t pts);
    // Encodes one frame (null: flushes the encoder) and writes the packets;
    // the bytes the encoder gave.
    int EncodeFrame(TOutputStream& ost, AVFrame* frame);
    // Takes the encoder's quality and per-plane errors from a packet's
    // statistics into the stream; answers the picture type, or -1 when the
    // packet carries no statistics.
    static int TakeEncoderStats(TOutputStream& ost, const AVPacket* packet);
    void WritePacket(TOutputStream& ost, AVPacket* packet);
    // The packets through one bitstream filter.
    std::vector<TPacketPtr> FilterPackets(TOutputStream& ost, AVBSFContext* filter, std::vector<TPacketPtr> packets);
    void WriteOnePacket(TOutputStream& ost, AVPacket* packet);
    void Report(bool isLast);
    // Bytes written to the first output file so far.
    int64_t FirstOutputSize() const;
    // The bytes of each kind and the muxing overhead, at the end.
    void LogTotals(int64_t size) const;
    static std::string QPHistogramText(float quality);
    std::string PSNRText(const TOutputStream& ost, bool isLast) const;
    double OutputPosition(const TOutputStream& ost) const;
    // Audio or video with a position at every moment: what progress and the
    // "t" limit are measured by.
    bool IsContinuouslyTimed(const TOutputStream& ost) const;

    void Log(TEngineLogLevel level, const std::string& text) const { FLog(level, text); }
    AVFormatContext* OutputContext(int index) const
    {
        return FMedia.OutputFiles.at(static_cast<size_t>(index)).get();
    }

    TCustomFFmpeg& FSender;
    const TEngineCallbacks& FCallbacks;
    const TFFmpegSettings& FSettings;
    const TGenericOptions& FGenericOptions;
    TMediaSetup& FMedia;
    TVideoPreprocessor& FPreprocessor;
    TVideoPreview& FPreview;
    const std::atomic<int>& FPreviewFlags;
    TRunControl& FControl;
    std::string& FLastErrMsg;
    const int64_t FProgressInterval;
    const int64_t FTotalOutputDuration;
    const TEngineLogFunction FLog;
    TRunState FRun;
};
