#pragma once

// The transcoding engine of one task: its settings, the options that change
// them, the input and output set-up and the run. The options are applied by
// TOptionHandlers (OptionHandlers.h, beside the option table); the input and
// output set-up is this class's (FFmpegSetup.cpp, FFmpegStreams.cpp); each
// run is a TTranscodeRun (TranscodeRun.h) that Transcode builds, runs and
// drops, with the encoded streams' paths (TAudioPath, TVideoPath) beside
// the task's picture pre-processing (TVideoPreprocessor) and preview
// (TVideoPreview). Decoding, scaling and resampling are the media binding's
// shared pieces (TDecoder, TPictureConverter, TAudioConverter).
//
// Threads: the settings, the options and the input and output set-up
// belong to the thread that sets the task up, and a run to the thread that
// calls Transcode; the two never overlap. Stop and pause (RequestStop,
// SetPaused) and the preview flags may be changed by any thread while a run
// is on.

#include "engine/EngineLog.h"
#include "engine/FailureCause.h"
#include "engine/FFmpegSettings.h"
#include "engine/FFmpegStreams.h"
#include "engine/GenericOptions.h"
#include "engine/Previewer.h"
#include "engine/RunControl.h"
#include "engine/VideoPreprocessor.h"
#include "engine/VideoPreview.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// The phase an option belongs to; option text is applied one phase at a time.
enum TOptionPhase {
    opNewStreams = 0,  // "newvideo", "newaudio", "newsubtitle": after the output file opened
    opPresets = 1,     // "apre", "vpre", "spre": after the output record's fields
    opGeneral = 2,     // everything else
};

class TCustomFFmpeg;
class TOptionHandlers;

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
    // A stream of the current settings for the last output file (the
    // "newvideo" family).
    void AddNewStream(AVMediaType type);
    void CheckInputStreams(bool firstOnly, bool& hasVideo, bool& hasAudio, bool& hasSubtitle) const;
    // An empty name: id 0 and true.
    bool FindCodec(const std::string& name, AVMediaType type, bool encoder, AVCodecID& id);
    // Everything of the media set-up; removes what an incomplete run wrote.
    void FreeMediaResources();
    const std::string& LastErrMsg() const { return FLastErrMsg; }
    // What kind of failure LastErrMsg is.
    TFailureCause LastErrCause() const { return FLastErrCause; }
    int InputFileCount() const { return static_cast<int>(FMedia.InputFiles.size()); }
    int OutputFileCount() const { return static_cast<int>(FMedia.OutputFiles.size()); }
    AVFormatContext* InputContext(int index) const
    {
        return FMedia.InputFiles.at(static_cast<size_t>(index)).Context.get();
    }
    AVFormatContext* OutputContext(int index) const { return FMedia.OutputFiles.at(static_cast<size_t>(index)).get(); }
    // What the outputs opened so far may do to what stands at their names.
    void SetExistingOutput(TExistingOutput value)
    {
        for (TOutputFile& target : FMedia.OutputTargets)
            target.SetExistingOutput(value);
    }
    // The first output's name: once the run completed, the one it was
    // written under (TOutputFile); empty without an output.
    std::string FirstOutputFileName() const
    {
        return FMedia.OutputTargets.empty() ? std::string() : FMedia.OutputTargets.front().FileName();
    }

    // The run: run set-up, loop, flush, trailers and the final report.
    // Raises FFmpegException. Returns whether the run reached its end
    // without a stop request.
    bool Transcode();
    // Ends the transcode loop at its next packet (any thread).
    void RequestStop() { FControl.RequestStop(); }
    bool StopRequested() const { return FControl.StopRequested(); }
    void ClearStopRequest() { FControl.ClearStopRequest(); }
    // A paused run waits at its next packet (a run not yet begun: before its
    // set-up), writing nothing, until resumed or stopped (any thread).
    void SetPaused(bool paused) { FControl.SetPaused(paused); }
    bool Paused() const { return FControl.Paused(); }
    // Closes the encoders, then the decoders, each under CodecLock.
    void CloseCodecs() { FMedia.CloseCodecs(); }

    // Microseconds between two progress reports.
    void SetProgressInterval(int64_t microseconds) { FProgressInterval = microseconds; }
    // Codec threads of decoders and encoders (the run-level setting); 0
    // lets the libraries choose.
    void SetThreadCount(int count) { FSettings.ThreadCount = count < 0 ? 0 : count; }

    // The host's slots, called on the thread of the run.
    TEngineCallbacks Callbacks;

    // Video path
    // Time ranges of the "vhook" frame hooks: "start-end" pairs in
    // milliseconds, separated by ","; kept sorted by their end.
    void SetHookRanges(const std::string& text) { FPreprocessor.SetHookRanges(text); }
    const std::vector<THookRange>& HookRanges() const { return FPreprocessor.HookRanges(); }
    // Loads a frame hook; 0 on success.
    int AddFrameHook(const TStringList& arguments) { return FPreprocessor.AddHook(arguments); }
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
    void WaitWhilePaused() { FControl.WaitWhilePaused(); }
    // The settings, for a host that sets what no option text names (the
    // fields of its input and output records).
    TFFmpegSettings& MutableSettings() { return FSettings; }

private:
    // The engine's Log, for the parts that log on its behalf.
    TEngineLogFunction LogFunction();
    TOptionHandlers OptionHandlers();

    // Input set-up (FFmpegSetup.cpp)
    void ClearInputSettings();
    // The recorded format options and the forced decoders; false with
    // LastErrMsg.
    bool PrepareInputContext(AVFormatContext* context);
    // The stream parameters; false with LastErrMsg.
    bool FindStreamInfo(AVFormatContext* context, const std::string& fileName);
    // Seeks to the start time; the timestamp sought.
    int64_t SeekToStart(AVFormatContext* context);
    void AddInputFile(TInputContextPtr context, int64_t startTimestamp, const std::string& libName);
    void SetUpInputStream(TInputFileSetup& file, AVStream* stream);
    // The stream of the kind whose facts the settings take: the best one the
    // engine's own choice can take (StreamChoice.h); -1 when there is none.
    static int ChosenStream(const TInputFileSetup& file, const AVFormatContext* context, AVMediaType type);
    // The chosen video and audio streams' facts become the settings'.
    void TakeSourceSettings(const TInputFileSetup& file, const AVFormatContext* context);
    // A moving picture's size, shape, pixel format and frame rate become
    // the settings', upright after the clockwise turn `rotation`.
    void TakeVideoSettings(AVStream* stream, const AVCodecContext* context, int rotation);
    void TakePictureShape(const AVStream* stream, const AVCodecContext* context, int rotation);
    void TakeFrameRate(AVStream* stream, const AVCodecContext* context);

    // Output set-up (FFmpegSetup.cpp, FFmpegStreams.cpp)
    int FailOutput(const std::string& text, TFailureCause cause = TFailureCause::Other);
    bool CheckFilterOptions();
    // Which streams a new output file of the format gets; false with
    // LastErrMsg when the inputs cannot tell.
    bool ChooseOutputStreams(const AVOutputFormat* format, bool& video, bool& audio, bool& subtitle);
    // The streams of the type (no covers) that the engine's own choice may
    // take for an encoded or a copied output stream; the others are logged
    // as left out.
    int TakenInputs(AVMediaType type, bool copied);
    // Whether an input has a cover picture and the format keeps one.
    bool TakesCoverPicture(const AVOutputFormat* format) const;
    void SetOutputMetadata(AVFormatContext* file);
    // The streams a new output file gets; the failure's text (its cause in
    // LastErrCause), empty when none.
    std::string AddOutputStreams(AVFormatContext* file, bool video, bool audio, bool subtitle, bool cover);
    // Takes the output file being set up out again; -1 with LastErrMsg.
    int DropNewOutput(const std::string& text, TFailureCause cause = TFailureCause::Other);
    // The muxer's delay, preload, loop count and recorded options.
    void SetMuxerOptions(AVFormatContext* file);
    // A stream of the current settings for an output file.
    void AddVideoStream(AVFormatContext* file);
    void AddAudioStream(AVFormatContext* file);
    void AddSubtitleStream(AVFormatContext* file);
    // A copied cover picture stream.
    void AddCoverStream(AVFormatContext* file);
    // The nearest channel layout and sample rate the encoder takes, where
    // they are the source's; then the nearest bit rate it takes at them.
    void FitAudioToEncoder(const AVCodec* encoder, AVCodecContext* codec);
    // The rate nearest to `rate` whose fraction the encoder can write.
    AVRational FitFrameRateToEncoder(const AVCodec* encoder, AVRational rate);
    TOutputStreamSetup& NewOutputStream(AVFormatContext* file, AVMediaType type, AVStream*& stream);
    void SetUpVideoEncoding(AVFormatContext* file, AVStream* stream, TOutputStreamSetup& setup);
    void ApplyRCOverride(AVCodecContext* codec);
    const AVCodec* EncoderByNameOrGuess(AVFormatContext* file, const std::string& name, AVMediaType type);

    TPrivateOptionOwners PrivateOptionOwners() const;
    // The norm a target takes (FFmpegTarget.cpp).
    int TargetNorm(const std::string& norm, const std::string& fallbackNorm);

    TFFmpegSettings FSettings;
    TGenericOptions FGenericOptions;
    TEngineLogLevel FLogLevel = elInfo;
    int64_t FTotalOutputDuration = -1;
    std::string FLastErrMsg;
    TFailureCause FLastErrCause = TFailureCause::None;
    TMediaSetup FMedia;
    int64_t FProgressInterval = 500000;
    TRunControl FControl;
    // Bit 0: preview window, bit 1: preview bitmaps. Changed by the host's
    // thread without a lock, read once per preview step.
    std::atomic<int> FPreviewFlags{0};
    TVideoPreprocessor FPreprocessor;
    TVideoPreview FPreview;
};
