// A task's input and output records as settings: the record's option text,
// then its fields, each as the option it names or, where no option names
// it, straight into the settings.

#include "engine/FFmpeg.h"

#include "util/StrUtils.h"

#include <cmath>
#include <ctime>
#include <utility>

namespace {

std::string Number(int64_t value)
{
    return std::to_string(value);
}

// Option text writes numbers with "." whatever the locale says.
std::string Decimal(double value)
{
    // Under a locale with a decimal comma 0.7 is first written "0,700000" and leaves here as
    // "0.700000".
    std::string text = FormatText("%.6f", value);
    for (char& c : text)
        if (c == ',')
            c = '.';
    return text;
}

// The fields of an output record, applied in this order: the container,
// the sound, the picture, its coding, the subtitles, the timing and what
// the output says about itself.
class TOutputFieldSetter {
public:
    // Keeps references only, so engine, settings and record must outlive the setter.
    // ApplyOutputRecord builds and uses it in one expression.
    TOutputFieldSetter(TCustomFFmpeg& engine, TFFmpegSettings& settings, const TOutputOptions& options)
        : FEngine(engine), FSettings(settings), FRecord(options)
    {
    }

    void Apply()
    {
        Container();
        Audio();
        Picture();
        VideoCoding();
        Subtitles();
        Timing();
        Info(FRecord.Info);
    }

private:
    void Set(const char* name, const std::string& value) { FEngine.SetOption(name, value); }
    void Container();
    void Audio();
    void Picture();
    void VideoCoding();
    void Subtitles();
    void Timing();
    void Info(const TStreamInfo& info);

    TCustomFFmpeg& FEngine;
    TFFmpegSettings& FSettings;
    const TOutputOptions& FRecord;
};

// Zero, negative or empty fields count as not given here, which leaves in place what the target or
// the option text has set.
void TOutputFieldSetter::Container()
{
    if (!FRecord.FileFormat.empty())
        FEngine.SetOutputFormat(FRecord.FileFormat);
    if (FRecord.PacketSize > 0)
        FEngine.SetGenericOption("packetsize", Number(FRecord.PacketSize));
    if (FRecord.MuxRate > 0)
        FEngine.SetGenericOption("muxrate", Number(FRecord.MuxRate));
    if (FRecord.MuxDelay > 0)
        Set("muxdelay", Decimal(FRecord.MuxDelay));
    if (FRecord.MuxPreload > 0)
        Set("muxpreload", Decimal(FRecord.MuxPreload));
}

void TOutputFieldSetter::Audio()
{
    if (!FRecord.AudioCodec.empty())
        Set("acodec", FRecord.AudioCodec);
    // Passed on for false as well as true, so the field replaces an "an" from the option text
    // applied before it. The language and the sync method below are written unconditionally too.
    Set("an", FRecord.DisableAudio ? "1" : "0");
    // Zero is a real volume and is passed on; only a negative value means not given.
    if (FRecord.AudioVolume >= 0)
        Set("vol", Number(FRecord.AudioVolume));
    if (FRecord.AudioChannels > 0)
        Set("ac", Number(FRecord.AudioChannels));
    if (FRecord.AudioSampleRate > 0)
        Set("ar", Number(FRecord.AudioSampleRate));
    if (FRecord.AudioBitrate > 0)
        FEngine.SetGenericOption("ab", Number(FRecord.AudioBitrate));
    if (FRecord.AudioBitrateTolerance > 0)
        FEngine.SetGenericOption("abt", Number(FRecord.AudioBitrateTolerance));
    FSettings.NormalizeLoudness = FRecord.NormalizeLoudness;
    Set("alang", FRecord.AudioLanguage);
    Set("async", Number(FRecord.AudioSyncMethod));
    if (!FRecord.AudioTag.empty())
        Set("atag", FRecord.AudioTag);
}

void TOutputFieldSetter::Picture()
{
    if (!FRecord.VideoCodec.empty())
        Set("vcodec", FRecord.VideoCodec);
    Set("vn", FRecord.DisableVideo ? "1" : "0");
    if (!FRecord.FrameRate.empty())
        Set("r", FRecord.FrameRate);
    if (!FRecord.FrameSize.empty())
        Set("s", FRecord.FrameSize);
    if (!FRecord.FrameAspectRatio.empty())
        Set("aspect", FRecord.FrameAspectRatio);
    const std::pair<const char*, int32_t> bands[] = {
        {"croptop", FRecord.CropTop}, {"cropbottom", FRecord.CropBottom},
        {"cropleft", FRecord.CropLeft}, {"cropright", FRecord.CropRight},
        {"padtop", FRecord.PadTop}, {"padbottom", FRecord.PadBottom},
        {"padleft", FRecord.PadLeft}, {"padright", FRecord.PadRight}};
    // Zero is a valid band and overrides an earlier value, while a negative one leaves that band
    // as it was.
    for (const auto& band : bands)
        if (band.second >= 0)
            Set(band.first, Number(band.second));
    // The lowest byte is the first component: 0xFF8040 is passed as 64, 128, 255. The top byte is
    // ignored.
    const uint32_t color = FRecord.PadColor;
    FEngine.SetPadColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                        static_cast<int>((color >> 16) & 0xFF));
}

void TOutputFieldSetter::VideoCoding()
{
    // The library calls the GOP size "g".
    if (FRecord.GOPSize > 0)
        FEngine.SetGenericOption("g", Number(FRecord.GOPSize));
    const std::pair<const char*, int32_t> rates[] = {{"vb", FRecord.VideoBitrate},
                                                     {"maxrate", FRecord.VideoMaxRate},
                                                     {"minrate", FRecord.VideoMinRate},
                                                     {"bt", FRecord.VideoBitrateTolerance},
                                                     {"bufsize", FRecord.VideoBufSize}};
    // A rate of zero or less is skipped, so the option text or the target keeps its say over that
    // rate.
    for (const auto& rate : rates)
        if (rate.second > 0)
            FEngine.SetGenericOption(rate.first, Number(rate.second));
    Set("vsync", Number(FRecord.VideoSyncMethod));
    if (!FRecord.VideoTag.empty())
        Set("vtag", FRecord.VideoTag);
    if (!FRecord.VideoFilters.empty())
        Set("vfilters", FRecord.VideoFilters);
}

void TOutputFieldSetter::Subtitles()
{
    if (!FRecord.SubtitleCodec.empty())
        Set("scodec", FRecord.SubtitleCodec);
    Set("sn", FRecord.DisableSubtitle ? "1" : "0");
    Set("slang", FRecord.SubtitleLanguage);
}

// Times come in milliseconds and in microseconds. The microsecond field is read second and wins
// when both are set. Settings hold microseconds, whereas the total output duration is in
// milliseconds: a RecordingTime of 2500000 gives a duration of 2500.
void TOutputFieldSetter::Timing()
{
    if (FRecord.CopyTimestamps)
        Set("copyts", "1");
    else
        FSettings.CopyTS = false;
    // Widened before the multiplication so that the product is formed in 64 bits.
    if (FRecord.StartTimeMs > 0)
        FSettings.StartTime = static_cast<int64_t>(FRecord.StartTimeMs) * 1000;
    if (FRecord.StartTime > 0)
        FSettings.StartTime = FRecord.StartTime;
    if (FRecord.RecordingTimeMs > 0) {
        FSettings.RecordingTime = static_cast<int64_t>(FRecord.RecordingTimeMs) * 1000;
        FEngine.SetTotalOutputDuration(FRecord.RecordingTimeMs);
    }
    if (FRecord.RecordingTime > 0) {
        FSettings.RecordingTime = FRecord.RecordingTime;
        FEngine.SetTotalOutputDuration(FRecord.RecordingTime / 1000);
    }
}

// A Timestamp of zero means now, a positive one is a local date in days, and a negative one leaves
// RecTimestamp untouched.
void TOutputFieldSetter::Info(const TStreamInfo& info)
{
    if (info.Timestamp == 0.0) {
        FSettings.RecTimestamp = static_cast<int64_t>(std::time(nullptr));
    } else if (info.Timestamp > 0.0) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // Minutes to add to local standard time to reach UTC, with the daylight hour taken back
        // out. One hour east of UTC gives -60 in winter (offset 3600) and also in summer (offset
        // 7200: -120 + 60).
        const double bias = -static_cast<double>(local.tm_gmtoff) / 60.0 + (local.tm_isdst > 0 ? 60.0 : 0.0);
        // Day 25569 is 1 January 1970. With a bias of -60, day 25570.5 becomes (1.5 - 60 / 1440) *
        // 86400 = 126000 seconds.
        FSettings.RecTimestamp = std::llround((info.Timestamp - 25569.0 + bias / 1440.0) * 86400.0);
    }
    const std::pair<const char*, std::string> metadata[] = {
        {"year", info.Year > 0 ? Number(info.Year) : ""},
        {"track", info.Track > 0 ? Number(info.Track) : ""},
        {"title", info.Title},
        {"author", info.Author},
        {"copyright", info.Copyright},
        {"comment", info.Comment},
        {"album", info.Album},
        {"genre", info.Genre}};
    // Empty texts are skipped, and a year or track of zero or less has become one, so no blank tag
    // is written.
    for (const auto& entry : metadata)
        if (!entry.second.empty())
            FSettings.Metadata.emplace_back(entry.first, entry.second);
}

}  // namespace

// The fields follow the option text and so override it. StartTime in microseconds beats
// StartTimeMs when both are positive. A ProgramID of 0 is stored too and makes FindStreamInfo keep
// all programs; a negative one changes nothing.
void TFFmpeg::ApplyInputRecord(const TInputOptions& options)
{
    ApplyOptionText(options.ExtOptions, opGeneral);
    if (!options.FileFormat.empty())
        SetInputFormat(options.FileFormat);
    TFFmpegSettings& settings = MutableSettings();
    if (options.StartTimeMs > 0)
        settings.StartTime = static_cast<int64_t>(options.StartTimeMs) * 1000;
    if (options.StartTime > 0)
        settings.StartTime = options.StartTime;
    if (options.ProgramID >= 0)
        settings.OptProgramID = options.ProgramID;
}

// The order sets the precedence: target first, then the general option text, then the record's
// fields, and the presets of the same text last.
void TFFmpeg::ApplyOutputRecord(const TOutputOptions& options)
{
    static const char* const targets[] = {"vcd", "svcd", "dvd"};
    // Values outside 1 to 3 choose no target. TargetType 2 with NormType 1 gives "svcd" and "pal";
    // a NormType other than 1 or 2 gives "auto", with FallbackNorm supplying the norm to fall back
    // on.
    if (options.TargetType >= 1 && options.TargetType <= 3)
        SetTarget(targets[options.TargetType - 1],
                  options.NormType == 1 ? "pal" : (options.NormType == 2 ? "ntsc" : "auto"),
                  options.FallbackNorm == 1 ? "pal" : "ntsc");
    ApplyOptionText(options.ExtOptions, opGeneral);
    TOutputFieldSetter(*this, MutableSettings(), options).Apply();
    ApplyOptionText(options.ExtOptions, opPresets);
}
