#pragma once

// The transcoding engine of one task: its settings and the options that
// change them. The input and output set-up, the run set-up, the transcode
// loop and the video path build on this class in files of their own.

#include "engine/EngineLog.h"
#include "engine/FFmpegSettings.h"
#include "engine/GenericOptions.h"

#include <string>
#include <vector>

// The phase an option belongs to; option text is applied one phase at a time.
enum TOptionPhase {
    opNewStreams = 0,  // "newvideo", "newaudio", "newsubtitle": after the output file opened
    opPresets = 1,     // "apre", "vpre", "spre": after the output record's fields
    opGeneral = 2,     // everything else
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
    int OutputFileCount() const { return static_cast<int>(FOutputFiles.size()); }

    // The output set-up: a stream of the current settings for an output file.
    void AddVideoStream(AVFormatContext* file);
    void AddAudioStream(AVFormatContext* file);
    void AddSubtitleStream(AVFormatContext* file);
    // The video path: loads a frame hook; 0 on success.
    int AddFrameHook(const TStringList& arguments);

    TFFmpegSettings FSettings;
    TGenericOptions FGenericOptions;
    TEngineLogLevel FLogLevel = elInfo;
    int64_t FTotalOutputDuration = -1;
    std::vector<AVFormatContext*> FOutputFiles;

private:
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
