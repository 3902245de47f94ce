/*
 * Holds one task's settings and passes the work on to helper parts. Option calls go through a
 * short-lived TOptionHandlers, library options into the generic store, and Transcode hands
 * references to this state to a TTranscodeRun built for that run. Reset discards earlier options
 * and makes the store when the libraries are loaded, so it belongs after their loading and before
 * the options.
 */
#include "engine/CustomFFmpeg.h"

#include "engine/FFmpegException.h"
#include "engine/OptionHandlers.h"
#include "engine/OptionValues.h"
#include "engine/TranscodeRun.h"
#include "media/EntryPoints.h"
#include "media/FFmpegLoader.h"

TCustomFFmpeg::TCustomFFmpeg()
    : FPreprocessor(*this, Callbacks, FSettings, LogFunction()),
      FPreview(*this, Callbacks, PreviewWindow, FPreviewFlags, LogFunction())
{
    Reset();
}

// The function captures this object, so it must not be called after the engine is gone. While the
// base class is being built or destroyed, the call reaches the empty Log here.
TEngineLogFunction TCustomFFmpeg::LogFunction()
{
    // Log is virtual: the host's override gets the lines of every part.
    return [this](TEngineLogLevel level, const std::string& text) { Log(level, text); };
}

TCustomFFmpeg::~TCustomFFmpeg()
{
    FreeMediaResources();
}

TOptionHandlers TCustomFFmpeg::OptionHandlers()
{
    return TOptionHandlers(*this, FSettings, LogFunction());
}

void TCustomFFmpeg::ApplyOptionText(const std::string& text, TOptionPhase phase)
{
    OptionHandlers().ApplyText(text, phase);
}

void TCustomFFmpeg::SetOption(const std::string& name, const std::string& value)
{
    OptionHandlers().Set(name, value);
}

void TCustomFFmpeg::ApplyPreset(const std::string& option, const std::string& preset)
{
    OptionHandlers().ApplyPreset(option, preset);
}

TStringList TCustomFFmpeg::OptionNames()
{
    return TOptionHandlers::Names();
}

TStringList TCustomFFmpeg::BuiltInPresetNames()
{
    return TOptionHandlers::BuiltInPresetNames();
}

bool TCustomFFmpeg::Transcode()
{
    // A run started while its component is paused waits before it writes
    // anything; stopped meanwhile, it leaves nothing behind.
    FControl.WaitWhilePaused();
    // The wait also ends on a stop. A stop requested before the call and not cleared ends the run
    // here too.
    if (FControl.StopRequested())
        return false;
    TTranscodeRun run(TRunParts{*this, Callbacks, FSettings, FGenericOptions, FMedia, FPreprocessor, FPreview,
                                FPreviewFlags, FControl, FLastErrMsg, FProgressInterval, FTotalOutputDuration,
                                LogFunction()});
    return run.Run();
}

void TCustomFFmpeg::Reset()
{
    FGenericOptions.Free();
    // Assigned in place, so references to the settings stay valid; the store created below takes
    // its scaler flags from these fresh defaults. The log level, callbacks and open media are not
    // touched.
    FSettings = TFFmpegSettings{};
    FTotalOutputDuration = -1;
    if (FFLoader().LibsLoaded(EngineLibraries))
        FGenericOptions.Create(FSettings.SwsFlags);
}

void TCustomFFmpeg::Log(TEngineLogLevel /*level*/, const std::string& /*text*/)
{
}

std::vector<AVRational> TCustomFFmpeg::InputVideoFrameRates() const
{
    return {};
}

void TCustomFFmpeg::SetLogLevel(TEngineLogLevel level)
{
    // Remembered even when the library entry point is missing. The library's own level holds for
    // the whole process, other engines included.
    FLogLevel = level;
    if (AVUtilLib.av_log_set_level)
        AVUtilLib.av_log_set_level(EngineLogLevelToAV(level));
}

void TCustomFFmpeg::SetLogLevelByName(const std::string& text)
{
    // The index becomes the TEngineLogLevel value, so the names must stay in that enum's order.
    // Other text is read as a library number, such as 32 for info.
    static const char* const names[] = {"quiet", "panic", "fatal", "error", "warning", "info", "verbose", "debug"};
    for (int i = 0; i < 8; ++i)
        if (TStrUtils::SameText(text, names[i])) {
            SetLogLevel(static_cast<TEngineLogLevel>(i));
            return;
        }
    SetLogLevel(AVToEngineLogLevel(TOptionValues::ParseInt(text)));
}

TPrivateOptionOwners TCustomFFmpeg::PrivateOptionOwners() const
{
    return {FSettings.VideoCodecName, FSettings.AudioCodecName, FSettings.SubtitleCodecName, FSettings.FileOFormat};
}

bool TCustomFFmpeg::SetGenericOption(const std::string& name, const std::string& value)
{
    if (TOptionValues::TrimBlanks(name).empty() || TOptionValues::TrimBlanks(value).empty())
        return false;
    switch (FGenericOptions.Set(name, value, PrivateOptionOwners())) {
    case TGenericOptions::srNotFound:
        return false;
    case TGenericOptions::srInvalid:
        AVUtilLib.av_log(nullptr, AV_LOG_ERROR, "Invalid value \"%s\" for option \"%s\"\n", value.c_str(),
                         name.c_str());
        return false;
    case TGenericOptions::srSet:
        break;
    }
    // Looks at the stored values, not at this option's name, so while debug is non-zero each
    // successful call sets the log level to debug again.
    if (FGenericOptions.CodecOptions(AVMEDIA_TYPE_VIDEO)->debug != 0 || FGenericOptions.FormatOptions()->debug != 0)
        SetLogLevel(elDebug);
    return true;
}

void TCustomFFmpeg::ApplyGenericOptions(void* target, void* optionContext, int flags) const
{
    FGenericOptions.Apply(target, optionContext, flags);
}

void TCustomFFmpeg::SetPadColor(int red, int green, int blue)
{
    // Integer BT.601 with arithmetic shifts, full range in, video range out.
    FSettings.PadColor[0] = (307 * red + 602 * green + 117 * blue + 512) >> 10;
    // The weights of each chroma line add up to -1, so a grey stays at 128: for 255, (-255 + 511)
    // >> 10 is 0.
    FSettings.PadColor[1] = ((-173 * red - 340 * green + 512 * blue + 511) >> 10) + 128;
    FSettings.PadColor[2] = ((512 * red - 429 * green - 84 * blue + 511) >> 10) + 128;
}

void TCustomFFmpeg::SetInputFormat(const std::string& name)
{
    std::string formatName = name;
    if (formatName == "pgmyuv") {
        formatName = "image2";
        FSettings.PGMYUVCompatMode = true;
        Log(elInfo, "pgmyuv format is deprecated, use image2");
    }
    // Stored before the check, so an unknown name leaves no format set rather than the former one.
    // The compatibility flag stays on when another format is named later.
    FSettings.FileIFormat = AVFormatLib.av_find_input_format(formatName.c_str());
    if (!FSettings.FileIFormat)
        throw FFmpegException(FormatText("Unknown input format: %s", formatName.c_str()));
}

void TCustomFFmpeg::SetOutputFormat(const std::string& name)
{
    std::string formatName = name;
    if (formatName == "pgmyuv") {
        formatName = "image2";
        FSettings.PGMYUVCompatMode = true;
        Log(elInfo, "pgmyuv format is deprecated, use image2");
    }
    // Given a name alone, the lookup does not guess from a file name or MIME type.
    FSettings.FileOFormat = AVFormatLib.av_guess_format(formatName.c_str(), nullptr, nullptr);
    if (!FSettings.FileOFormat)
        throw FFmpegException(FormatText("Unknown output format: %s", formatName.c_str()));
}

TStringList TCustomFFmpeg::SplitHookArguments(const std::string& text)
{
    constexpr size_t maxWords = 64;
    // One bar anywhere makes blanks part of the words: "a|b c||d" gives "a", "b c" and "d", while
    // "a b" splits at the blank. Words after the 64th are dropped.
    const char separator = text.find('|') != std::string::npos ? '|' : ' ';
    TStringList words;
    for (std::string& word : TStrUtils::Split(text, std::string(1, separator)))
        if (!word.empty() && words.size() < maxWords)
            words.push_back(std::move(word));
    return words;
}
