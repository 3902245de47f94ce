#pragma once

// The transcoding engine of one task: its settings and the options that
// change them. The input and output set-up, the run set-up, the transcode
// loop and the engine's side of the audio and video paths build on this
// class in files of their own. The paths themselves are classes of their
// own, one per encoded output stream (TAudioPath, TVideoPath), beside the
// task's picture pre-processing (TVideoPreprocessor) and preview
// (TVideoPreview); decoding, scaling and resampling are the media binding's
// shared pieces (TDecoder, TPictureConverter, TAudioConverter).

#include "engine/EngineLog.h"
#include "engine/FFmpegSettings.h"
#include "engine/FFmpegStreams.h"
#include "engine/GenericOptions.h"
#include "engine/OutputFile.h"
#include "engine/Previewer.h"
#include "engine/VideoPreprocessor.h"
#include "engine/VideoPreview.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The phase an option belongs to; option text is applied one phase at a time.
enum TOptionPhase {
    opNewStreams = 0,  // "newvideo", "newaudio", "newsubtitle": after the output file opened
    opPresets = 1,     // "apre", "vpre", "spre": after the output record's fields
    opGeneral = 2,     // everything else
};

class TCustomFFmpeg;

// The progress values of one report (milliseconds, bytes, kbit/s).
struct TProgressValues {
    int FrameNumber = -1;
    int FPS = -1;
    int CurrentDuration = 0;
    float Quality = -1.0f;
    float BitRate = 0.0f;
    int64_t CurrentSize = 0;
    int TotalOutputDuration = -1;
};

// What a decoded picture looks like to a preview or custom hook: BGR24 rows.
struct TFramePicture {
    int Width = 0;
    int Height = 0;
    int Stride = 0;
    uint8_t* Bits = nullptr;
};

// The callback slots a host fills: each gets the engine as the sender.
struct TEngineCallbacks {
    std::function<void(TCustomFFmpeg& sender, const TProgressValues& values)> Progress;
    std::function<void(TCustomFFmpeg& sender)> Terminate;
    std::function<void(TCustomFFmpeg& sender, const TFramePicture& picture, int frameNumber, int64_t pts)>
        PreviewBitmap;
    std::function<void(TCustomFFmpeg& sender, int64_t pts, int& hookAction)> BeforeHook;
    std::function<void(TCustomFFmpeg& sender, TFramePicture& picture, int frameNumber, int64_t pts, bool& update,
                       bool& stopHook)>
        CustomHook;
};

class TCustomFFmpeg {
public:
    TCustomFFmpeg();
    virtual ~TCustomFFmpeg();
    TCustomFFmpeg(const TCustomFFmpeg&) = delete;
    TCustomFFmpeg& operator=(const TCustomFFmpeg&) = delete;

    // Every setting back to its default, with a fresh generic option store
    // (the store needs the engine's media libraries loaded).
    void Reset();

    // One option per line, "name=value"; only the options of `phase`.
    void ApplyOptionText(const std::string& text, TOptionPhase phase);
    // Raises FFmpegException (or EAssertionFailed for codec tags).
    void SetOption(const std::string& name, const std::string& value);
    // A media-library option; false when no option context knows the name
    // or the value was refused. Never raises.
    bool SetGenericOption(const std::string& name, const std::string& value);
    // Copies the recorded generic options of one of the store's option
    // contexts into a codec, container or scaler being set up.
    void ApplyGenericOptions(void* target, void* optionContext, int flags) const;
    void ApplyPreset(const std::string& option, const std::string& preset);
    // type "vcd", "svcd", "dvd", "dv", "dv50"; norm and fallback "pal",
    // "ntsc", "film" ("auto" or anything else: decide from the frame rates).
    void SetTarget(const std::string& type, const std::string& norm, const std::string& fallbackNorm);

    // The records' forced formats.
    void SetInputFormat(const std::string& name);
    void SetOutputFormat(const std::string& name);
    // Pad colour from red, green and blue (0..255 each).
    void SetPadColor(int red, int green, int blue);
    // The log level by name ("quiet" ... "debug") or library number.
    void SetLogLevelByName(const std::string& text);

    const TFFmpegSettings& Settings() const { return FSettings; }
    const TGenericOptions& GenericOptions() const { return FGenericOptions; }
    TEngineLogLevel LogLevel() const { return FLogLevel; }
    // Milliseconds, -1 until known.
    int64_t TotalOutputDuration() const { return FTotalOutputDuration; }
    void SetTotalOutputDuration(int64_t value) { FTotalOutputDuration = value; }

    // The input and output set-up (called by the component's thread).
    // False / -1 with LastErrMsg for the expected failures; raises
    // FFmpegException for the others.
    bool OpenInputFile(const std::string& fileName);
    int OpenOutputFile(const std::string& fileName);
    void CheckInputStreams(bool firstOnly, bool& hasVideo, bool& hasAudio, bool& hasSubtitle) const;
    // An empty name: id 0 and true.
    bool FindCodec(const std::string& name, AVMediaType type, bool encoder, AVCodecID& id);
    // Everything of the media set-up; removes what an incomplete run wrote.
    void FreeMediaResources();
    const std::string& LastErrMsg() const { return FLastErrMsg; }
    int InputFileCount() const { return static_cast<int>(FInputFiles.size()); }
    int OutputFileCount() const { return static_cast<int>(FOutputFiles.size()); }
    AVFormatContext* InputContext(int index) const { return FInputFiles.at(static_cast<size_t>(index)).Context.get(); }
    AVFormatContext* OutputContext(int index) const { return FOutputFiles.at(static_cast<size_t>(index)).get(); }

    // The run: run set-up, loop, flush, trailers and the final report.
    // Raises FFmpegException. Returns whether the run reached its end
    // without a stop request.
    bool Transcode();
    // Ends the transcode loop at its next packet (any thread).
    void RequestStop();
    bool StopRequested() const { return FStopRequested; }
    void ClearStopRequest() { FStopRequested = false; }
    // A paused run waits at its next packet (a run not yet begun: before its
    // set-up), writing nothing, until resumed or stopped (any thread).
    void SetPaused(bool paused);
    bool Paused() const;
    // Closes the encoders, then the decoders, each under CodecLock.
    void CloseCodecs();

    // Microseconds between two progress reports.
    void SetProgressInterval(int64_t microseconds) { FProgressInterval = microseconds; }
    // Codec threads of decoders and encoders (the run-level setting); 0
    // lets the libraries choose.
    void SetThreadCount(int count) { FSettings.ThreadCount = count < 0 ? 0 : count; }

    TEngineCallbacks Callbacks;

    // Video path
    // Time ranges of the "vhook" frame hooks: "start-end" pairs in
    // milliseconds, separated by ","; kept sorted by their end.
    void SetHookRanges(const std::string& text) { FPreprocessor.SetHookRanges(text); }
    const std::vector<THookRange>& HookRanges() const { return FPreprocessor.HookRanges(); }
    // Bit 0: preview window, bit 1: preview bitmaps (any thread).
    void SetPreviewFlags(int flags) { FPreviewFlags = flags; }
    int PreviewFlags() const { return FPreviewFlags; }
    // The decoded video pictures of the run so far.
    int DecodedFrameCount() const { return FPreprocessor.DecodedFrames(); }
    // The host's preview window (used with preview flag bit 0).
    TPreviewWindow PreviewWindow;

    // The words of a "vhook" text: split at "|" when it has one, else at
    // blanks; at most 64.
    static TStringList SplitHookArguments(const std::string& text);
    // The option names the engine itself knows, in table order.
    static TStringList OptionNames();
    // The names of the built-in presets, in table order.
    static TStringList BuiltInPresetNames();

protected:
    // The engine's own log lines; the host connects them to the log sink.
    virtual void Log(TEngineLogLevel level, const std::string& text);
    // The frame rates of the video streams of the opened inputs, in order;
    // the automatic target norm falls back on them.
    virtual std::vector<AVRational> InputVideoFrameRates() const;

    void SetLogLevel(TEngineLogLevel level);
    // Returns at once unless paused; then when resumed or stopped.
    void WaitWhilePaused();

    // The output set-up: a stream of the current settings for an output file.
    void AddVideoStream(AVFormatContext* file);
    void AddAudioStream(AVFormatContext* file);
    void AddSubtitleStream(AVFormatContext* file);
    // The nearest channel layout and sample rate the encoder takes, where
    // they are the source's.
    void FitAudioToEncoder(const AVCodec* encoder, AVCodecContext* codec);
    // A copied cover picture stream.
    void AddCoverStream(AVFormatContext* file);
    // The video path: loads a frame hook; 0 on success.
    int AddFrameHook(const TStringList& arguments) { return FPreprocessor.AddHook(arguments); }

    TFFmpegSettings FSettings;
    TGenericOptions FGenericOptions;
    TEngineLogLevel FLogLevel = elInfo;
    int64_t FTotalOutputDuration = -1;
    std::string FLastErrMsg;
    std::vector<TInputFileSetup> FInputFiles;
    std::vector<TOutputContextPtr> FOutputFiles;
    // Per output file, the file it writes: created when the run starts and
    // given its name when the run completes.
    std::vector<TOutputFile> FOutputTargets;
    // Per output file, its streams in creation order.
    std::vector<std::vector<TOutputStreamSetup>> FOutputStreams;
    TRunState FRun;
    int64_t FProgressInterval = 500000;
    std::atomic<bool> FStopRequested{false};
    // Bit 0: preview window, bit 1: preview bitmaps. Changed by the host's
    // thread without a lock, read once per preview step.
    std::atomic<int> FPreviewFlags{0};

private:
    // Set-up (FFmpegSetup.cpp, FFmpegStreams.cpp)
    void ClearInputSettings();
    void SetUpInputStream(TInputFileSetup& file, AVStream* stream);
    int FailOutput(const std::string& text);
    bool CheckFilterOptions();
    // Which streams a new output file of the format gets; false with
    // LastErrMsg when the inputs cannot tell.
    bool ChooseOutputStreams(const AVOutputFormat* format, bool& video, bool& audio, bool& subtitle);
    // Whether an input has a cover picture and the format keeps one.
    bool TakesCoverPicture(const AVOutputFormat* format) const;
    void SetOutputMetadata(AVFormatContext* file);
    TOutputStreamSetup& NewOutputStream(AVFormatContext* file, AVMediaType type, AVStream*& stream);
    void SetUpVideoEncoding(AVFormatContext* file, AVStream* stream, TOutputStreamSetup& setup);
    void ApplyRCOverride(AVCodecContext* codec);
    const AVCodec* EncoderByNameOrGuess(AVFormatContext* file, const std::string& name, AVMediaType type);

    // Run set-up (FFmpegRun.cpp)
    void PrepareRun();
    void BuildInputTables();
    void CountOutputStreams();
    void MapStreams();
    int FindSource(const TOutputStream& ost, AVMediaType type) const;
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
    void ReleaseRun();
    std::string DumpAndFail(int outputFile, const std::string& text);

    // Loop and audio path (FFmpegTranscode.cpp, FFmpegAudio.cpp)
    int ChooseInputFile(bool& limitReached);
    void AdjustTimestamps(int fileIndex, TInputStream& ist, AVPacket* packet);
    int ProcessPacket(TInputStream& ist, const AVPacket* packet);
    void ProcessDecodedFrame(TInputStream& ist, AVFrame* frame);
    void CopyPacket(TOutputStream& ost, TInputStream& ist, const AVPacket* packet);
    void EmulateRate(const TInputStream& ist) const;
    // Where the output stream's sync input stream is: seconds since the start.
    double SyncIpts(const TOutputStream& ost) const;
    void SetUpAudioOutput(TOutputStream& ost);
    void AudioOut(TOutputStream& ost, TInputStream& ist, AVFrame* frame);
    void EncodeAudioQueue(TOutputStream& ost, bool flushing);
    void SubtitleOut(TOutputStream& ost, TInputStream& ist, AVSubtitle* subtitle, int64_t pts);
    // Encodes one frame (null: flushes the encoder) and writes the packets;
    // the bytes the encoder gave.
    int EncodeFrame(TOutputStream& ost, AVFrame* frame);
    // Takes the encoder's quality and per-plane errors from a packet's
    // statistics into the stream; answers the picture type, or -1 when the
    // packet carries no statistics.
    static int TakeEncoderStats(TOutputStream& ost, const AVPacket* packet);
    void FlushEncoders();
    void WritePacket(TOutputStream& ost, AVPacket* packet);
    // The packets through one bitstream filter.
    std::vector<TPacketPtr> FilterPackets(TOutputStream& ost, AVBSFContext* filter, std::vector<TPacketPtr> packets);
    void WriteOnePacket(TOutputStream& ost, AVPacket* packet);
    void Report(bool isLast);
    static std::string QPHistogramText(float quality);
    std::string PSNRText(const TOutputStream& ost, bool isLast) const;
    double OutputPosition(const TOutputStream& ost) const;
    // Audio or video with a position at every moment: what progress and the
    // "t" limit are measured by.
    bool IsContinuouslyTimed(const TOutputStream& ost) const;

    // Video path (FFmpegVideo.cpp; the parts in VideoPath, VideoPreprocessor
    // and VideoPreview)
    TEngineLogFunction LogFunction();
    int ScalerFlags() const;
    void SetUpVideoOutput(TOutputStream& ost, TInputStream& ist);
    void VideoOut(TOutputStream& ost, TInputStream& ist, AVFrame* frame);
    void FlushVideoFilters(TOutputStream& ost, TInputStream& ist);
    void DrainFilters(TOutputStream& ost, TInputStream& ist);
    void VideoOutFrame(TOutputStream& ost, TInputStream& ist, AVFrame* in);
    void WriteVideoStats(TOutputStream& ost, int bytes);
    // The dropped and duplicated pictures of the run so far.
    void CountDupDrop(int& duplicated, int& dropped) const;
    TVideoPreprocessor FPreprocessor;
    TVideoPreview FPreview;

    mutable std::mutex FPauseLock;
    std::condition_variable FPauseChanged;
    bool FPaused = false;

    using TOptionHandler = void (*)(TCustomFFmpeg& engine, const std::string& name, const std::string& value);
    struct TOptionEntry {
        const char* Name;
        TOptionHandler Handler;
    };
    static const std::vector<TOptionEntry>& OptionTable();
    static TOptionPhase PhaseOf(const std::string& name);

    TPrivateOptionOwners PrivateOptionOwners() const;
    void SetBitRate(const std::string& name, const std::string& value, AVMediaType type);
    void SetFormat(const std::string& value);
    void SetCodecName(AVMediaType type, const std::string& value);
    void SetDuration(int64_t& target, const std::string& name, const std::string& value);
    void SetDate(const std::string& name, const std::string& value);
    void SetFrameRate(const std::string& value);
    void SetFrameSize(const std::string& value);
    void SetAspectRatio(const std::string& value);
    void SetPixelFormat(const std::string& value);
    void SetSampleFormat(const std::string& value);
    void SetCrop(int& band, bool vertical, const std::string& value);
    void SetQuantMatrix(std::vector<uint16_t>& matrix, const std::string& value);
    void AddBitstreamFilter(TBitstreamFilterChain& chain, const std::string& value);
    void AddStreamMap(const std::string& value);
    void AddMetaDataMap(const std::string& value);
    void SetTimestampScale(const std::string& value);
    void AddMetadata(const std::string& value);
    void SetTargetOption(const std::string& value);
    void SetVStats();
    void AddVHook(const std::string& value);
    void AddNewStream(AVMediaType type);
    void SetQScale(const std::string& value);
    void SetPass(const std::string& value);
    std::string FindPresetText(const std::string& option, const std::string& preset, std::string& usedName) const;
    void ApplyPresetLine(const std::string& presetName, const std::string& line);
};
