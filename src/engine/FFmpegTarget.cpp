// Targets: the settings a VCD, SVCD, DVD or DV player expects.

#include "engine/CustomFFmpeg.h"

#include "engine/FFmpegException.h"

#include <cmath>

namespace {

enum TNorm { nmPAL, nmNTSC, nmFilm };

constexpr const char* NormFrameRates[] = {"25", "30000/1001", "24000/1001"};

// PAL or NTSC from a frame rate, or none (-1).
int NormOfFrameRate(AVRational rate)
{
    if (rate.den == 0)
        return -1;
    const long long milliFps = std::llround(rate.num * 1000.0 / rate.den);
    if (milliFps == 25000)
        return nmPAL;
    if (milliFps == 29970 || milliFps == 23976)
        return nmNTSC;
    return -1;
}

}  // namespace

void TCustomFFmpeg::SetTarget(const std::string& type, const std::string& norm, const std::string& fallbackNorm)
{
    int chosen;
    if (norm == "pal") {
        chosen = nmPAL;
    } else if (norm == "ntsc") {
        chosen = nmNTSC;
    } else if (norm == "film") {
        chosen = nmFilm;
    } else {
        if (FSettings.FrameRate.den == 0)
            throw FFmpegException("frame_rate is invalid.");
        chosen = NormOfFrameRate(FSettings.FrameRate);
        if (chosen < 0)
            for (const AVRational& rate : InputVideoFrameRates()) {
                chosen = NormOfFrameRate(rate);
                if (chosen >= 0)
                    break;
            }
        if (chosen < 0)
            chosen = fallbackNorm == "film" ? nmFilm : fallbackNorm == "ntsc" ? nmNTSC : nmPAL;
        if (FSettings.Verbose > 0)
            Log(elVerbose, FormatText("Assuming %s for target.", chosen == nmPAL ? "PAL" : "NTSC"));
    }
    const bool pal = chosen == nmPAL;  // film takes the NTSC values, but its own rate
    const char* const frameRate = NormFrameRates[chosen];
    const auto assumeAspect = [this](const char* aspect) {
        if (FSettings.FrameAspectRatio != 0.0)
            return;
        Log(elInfo, FormatText("Assuming %s for aspect ratio", aspect));
        SetOption("aspect", aspect);
    };

    if (type == "vcd") {
        SetOption("vcodec", "mpeg1video");
        SetOption("acodec", "mp2");
        SetOption("f", "vcd");
        SetOption("s", pal ? "352x288" : "352x240");
        SetOption("r", frameRate);
        SetGenericOption("g", pal ? "15" : "18");
        SetGenericOption("b", "1150000");
        SetGenericOption("maxrate", "1150000");
        SetGenericOption("minrate", "1150000");
        SetGenericOption("bufsize", "327680");
        SetGenericOption("ab", "224000");
        FSettings.AudioSampleRate = 44100;
        FSettings.AudioChannels = 2;
        SetGenericOption("packetsize", "2324");
        // A private option of the MPEG program stream muxers.
        SetGenericOption("muxrate", "1411200");
        // Two sectors of lead-in plus the decoder's delay at 90 kHz.
        FSettings.MuxPreload = (36000 + 3 * 1200) / 90000.0;
        assumeAspect("4:3");
    } else if (type == "svcd") {
        SetOption("vcodec", "mpeg2video");
        SetOption("acodec", "mp2");
        SetOption("f", "svcd");
        SetOption("s", pal ? "480x576" : "480x480");
        SetOption("r", frameRate);
        SetGenericOption("g", pal ? "15" : "18");
        SetGenericOption("b", "2040000");
        SetGenericOption("maxrate", "2516000");
        SetGenericOption("minrate", "0");
        SetGenericOption("bufsize", "1835008");
        // Once the codec flag "+scan_offset", now an option of the MPEG-2 encoder.
        SetGenericOption("scan_offset", "1");
        SetGenericOption("ab", "224000");
        FSettings.AudioSampleRate = 44100;
        SetGenericOption("packetsize", "2324");
        if (FSettings.AudioChannels == 1)
            FSettings.AudioChannels = 2;
        assumeAspect("4:3");
    } else if (type == "dvd") {
        SetOption("vcodec", "mpeg2video");
        SetOption("acodec", "ac3");
        SetOption("f", "dvd");
        SetOption("s", pal ? "720x576" : "720x480");
        SetOption("r", frameRate);
        SetGenericOption("g", pal ? "15" : "18");
        SetGenericOption("b", "6000000");
        SetGenericOption("maxrate", "9000000");
        SetGenericOption("minrate", "0");
        SetGenericOption("bufsize", "1835008");
        SetGenericOption("packetsize", "2048");
        SetGenericOption("muxrate", "10080000");
        SetGenericOption("ab", "448000");
        FSettings.AudioSampleRate = 48000;
        if (FSettings.AudioChannels == 1)
            FSettings.AudioChannels = 2;
        assumeAspect("16:9");
    } else if (type == "dv" || type == "dv50") {
        SetOption("f", "dv");
        SetOption("s", pal ? "720x576" : "720x480");
        SetOption("pix_fmt", type == "dv50" ? "yuv422p" : pal ? "yuv420p" : "yuv411p");
        SetOption("r", frameRate);
        FSettings.AudioSampleRate = 48000;
        FSettings.AudioChannels = 2;
    } else {
        throw FFmpegException("Unknown target type");
    }
}
