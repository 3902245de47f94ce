// Targets: the settings a VCD, SVCD, DVD or DV player expects.

#include "engine/CustomFFmpeg.h"

#include "engine/FFmpegException.h"

#include <cmath>
#include <utility>

namespace {

// The values index NormFrameRates, so both lists must keep the same order; -1 stands outside them
// for no norm.
enum TNorm { nmPAL, nmNTSC, nmFilm };

constexpr const char* NormFrameRates[] = {"25", "30000/1001", "24000/1001"};

// PAL or NTSC from a frame rate, or none (-1).
int NormOfFrameRate(AVRational rate)
{
    // A rate with a zero denominator counts as not set, and the division below needs the check.
    if (rate.den == 0)
        return -1;
    // Rounding to thousandths lets fractional rates compare as integers: 30000/1001 gives 29970
    // and 24000/1001 gives 23976, while a plain 30/1 gives 30000 and matches no norm.
    const long long milliFps = std::llround(rate.num * 1000.0 / rate.den);
    if (milliFps == 25000)
        return nmPAL;
    // Film's rate yields NTSC here, not nmFilm, so a 23.976 source gets a 29.97 target unless film
    // is asked for by name.
    if (milliFps == 29970 || milliFps == 23976)
        return nmNTSC;
    return -1;
}

// The settings of the target types, for one norm.
class TTargetSetter {
public:
    // The norm is used as an index without a check, so it must be one of the three TNorm values,
    // never the -1 of NormOfFrameRate.
    TTargetSetter(TCustomFFmpeg& engine, TFFmpegSettings& settings, TEngineLogFunction log, int norm)
        : FEngine(engine), FSettings(settings), FLog(std::move(log)), FPal(norm == nmPAL),
          FFrameRate(NormFrameRates[norm])
    {
    }

    void VCD();
    void SVCD();
    void DVD();
    void DV(bool dv50);

private:
    // The codecs, the container, the norm's picture size, frame rate and
    // group of pictures.
    void SetDiscVideo(const char* videoCodec, const char* audioCodec, const char* format, const char* palSize,
                      const char* ntscSize);
    // Only where no aspect ratio is set.
    void AssumeAspect(const char* aspect);

    TCustomFFmpeg& FEngine;
    TFFmpegSettings& FSettings;
    TEngineLogFunction FLog;
    const bool FPal;  // film takes the NTSC values, but its own rate
    const char* const FFrameRate;
};

// Runs before a target's other options: the generic option store looks for private names in the
// codecs and format named so far, and a muxer's "muxrate" is found only once its format is known.
void TTargetSetter::SetDiscVideo(const char* videoCodec, const char* audioCodec, const char* format,
                                 const char* palSize, const char* ntscSize)
{
    FEngine.SetOption("vcodec", videoCodec);
    FEngine.SetOption("acodec", audioCodec);
    FEngine.SetOption("f", format);
    FEngine.SetOption("s", FPal ? palSize : ntscSize);
    FEngine.SetOption("r", FFrameRate);
    // At the norm's own rate both lengths last about 0.6 seconds: 15 pictures at 25 per second, 18
    // at 29.97.
    FEngine.SetGenericOption("g", FPal ? "15" : "18");
}

// Zero means no ratio was chosen; a ratio set before the target is kept.
void TTargetSetter::AssumeAspect(const char* aspect)
{
    if (FSettings.FrameAspectRatio != 0.0)
        return;
    FLog(elInfo, FormatText("Assuming %s for aspect ratio", aspect));
    FEngine.SetOption("aspect", aspect);
}

// Equal b, maxrate and minrate hold the video at a constant rate. The buffer is given in bits,
// 327680 being 40 KiB, and the preload comes to 39600 / 90000 = 0.44 seconds. Sample rate and
// channel count replace whatever was set before.
void TTargetSetter::VCD()
{
    SetDiscVideo("mpeg1video", "mp2", "vcd", "352x288", "352x240");
    FEngine.SetGenericOption("b", "1150000");
    FEngine.SetGenericOption("maxrate", "1150000");
    FEngine.SetGenericOption("minrate", "1150000");
    FEngine.SetGenericOption("bufsize", "327680");
    FEngine.SetGenericOption("ab", "224000");
    FSettings.AudioSampleRate = 44100;
    FSettings.AudioChannels = 2;
    FEngine.SetGenericOption("packetsize", "2324");
    // A private option of the MPEG program stream muxers.
    FEngine.SetGenericOption("muxrate", "1411200");
    // Two sectors of lead-in plus the decoder's delay at 90 kHz.
    FSettings.MuxPreload = (36000 + 3 * 1200) / 90000.0;
    AssumeAspect("4:3");
}

void TTargetSetter::SVCD()
{
    SetDiscVideo("mpeg2video", "mp2", "svcd", "480x576", "480x480");
    // Unlike VCD, the rate may vary: it averages 2040000, may peak at 2516000 and has no lower
    // bound.
    FEngine.SetGenericOption("b", "2040000");
    FEngine.SetGenericOption("maxrate", "2516000");
    FEngine.SetGenericOption("minrate", "0");
    FEngine.SetGenericOption("bufsize", "1835008");
    // Once the codec flag "+scan_offset", now an option of the MPEG-2 encoder.
    FEngine.SetGenericOption("scan_offset", "1");
    FEngine.SetGenericOption("ab", "224000");
    FSettings.AudioSampleRate = 44100;
    FEngine.SetGenericOption("packetsize", "2324");
    // Only mono is raised to stereo; any other channel count stays as it was set.
    if (FSettings.AudioChannels == 1)
        FSettings.AudioChannels = 2;
    AssumeAspect("4:3");
}

// Works like SVCD with a variable rate and the same 224 KiB buffer, but takes 48 kHz sound and
// assumes a wide picture when no aspect ratio is set.
void TTargetSetter::DVD()
{
    SetDiscVideo("mpeg2video", "ac3", "dvd", "720x576", "720x480");
    FEngine.SetGenericOption("b", "6000000");
    FEngine.SetGenericOption("maxrate", "9000000");
    FEngine.SetGenericOption("minrate", "0");
    FEngine.SetGenericOption("bufsize", "1835008");
    FEngine.SetGenericOption("packetsize", "2048");
    FEngine.SetGenericOption("muxrate", "10080000");
    FEngine.SetGenericOption("ab", "448000");
    FSettings.AudioSampleRate = 48000;
    if (FSettings.AudioChannels == 1)
        FSettings.AudioChannels = 2;
    AssumeAspect("16:9");
}

// Names no codecs, bit rates or aspect ratio, so those settings stay as they were.
void TTargetSetter::DV(bool dv50)
{
    FEngine.SetOption("f", "dv");
    FEngine.SetOption("s", FPal ? "720x576" : "720x480");
    // The 50 variant uses 4:2:2 colour for every norm; otherwise PAL takes 4:2:0, and NTSC and
    // film take 4:1:1.
    FEngine.SetOption("pix_fmt", dv50 ? "yuv422p" : FPal ? "yuv420p" : "yuv411p");
    FEngine.SetOption("r", FFrameRate);
    FSettings.AudioSampleRate = 48000;
    FSettings.AudioChannels = 2;
}

}  // namespace

// Decides in a fixed order: a norm given by name, the frame rate setting, the first input rate
// that fits, then the fallback. Any other name, an empty one included, leads to guessing from the
// rates.
int TCustomFFmpeg::TargetNorm(const std::string& norm, const std::string& fallbackNorm)
{
    if (norm == "pal")
        return nmPAL;
    if (norm == "ntsc")
        return nmNTSC;
    if (norm == "film")
        return nmFilm;
    if (FSettings.FrameRate.den == 0) {
        // Without a rate, most often there are no pictures: a sound-only source.
        bool video = false, audio = false, subtitle = false;
        CheckInputStreams(false, video, audio, subtitle);
        // With no input file open, missing video proves nothing about the source, so the cause
        // stays Other.
        const bool soundOnly = InputFileCount() > 0 && !video;
        throw FFmpegException("frame_rate is invalid.", soundOnly ? TFailureCause::NoVideo : TFailureCause::Other);
    }
    int chosen = NormOfFrameRate(FSettings.FrameRate);
    // Inputs count only when the setting's own rate fits no norm. With inputs at 30/1 and then
    // 25/1, the first is passed over and the second gives PAL.
    if (chosen < 0)
        for (const AVRational& rate : InputVideoFrameRates()) {
            chosen = NormOfFrameRate(rate);
            if (chosen >= 0)
                break;
        }
    // An unknown or empty fallback name ends as PAL, so from here on the norm is always a valid
    // index.
    if (chosen < 0)
        chosen = fallbackNorm == "film" ? nmFilm : fallbackNorm == "ntsc" ? nmNTSC : nmPAL;
    if (FSettings.Verbose > 0)
        Log(elVerbose, FormatText("Assuming %s for target.", chosen == nmPAL ? "PAL" : "NTSC"));
    return chosen;
}

void TCustomFFmpeg::SetTarget(const std::string& type, const std::string& norm, const std::string& fallbackNorm)
{
    // The norm is settled before the type is looked at, so an undecidable norm throws first. An
    // unknown type throws before any target option has been set.
    TTargetSetter target(*this, FSettings, LogFunction(), TargetNorm(norm, fallbackNorm));
    if (type == "vcd")
        target.VCD();
    else if (type == "svcd")
        target.SVCD();
    else if (type == "dvd")
        target.DVD();
    else if (type == "dv" || type == "dv50")
        target.DV(type == "dv50");
    else
        throw FFmpegException("Unknown target type");
}
