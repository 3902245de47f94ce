// The option table of the engine: option text, every option name the engine
// knows with its handler, and the handlers of the simpler values.

#include "engine/OptionHandlers.h"

#include "engine/FFmpegException.h"
#include "engine/OptionValues.h"
#include "media/EntryPoints.h"
#include "util/Assert.h"

#include <cmath>
#include <utility>

using namespace TOptionValues;

namespace {

// Codec tags are four characters read as a little-endian number; any other
// length is a programming error of the profile, reported as an assertion
// of the engine unit at a fixed place.
uint32_t ParseCodecTag(const std::string& value, const char* message, int line)
{
    if (value.size() != 4)
        RaiseAssertion(message, "FFmpeg", line);
    const auto byte = [&value](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(value[i])); };
    return byte(0) | (byte(1) << 8) | (byte(2) << 16) | (byte(3) << 24);
}

}  // namespace

TOptionPhase TOptionHandlers::PhaseOf(const std::string& name)
{
    if (name == "apre" || name == "vpre" || name == "spre")
        return opPresets;
    if (name == "newvideo" || name == "newaudio" || name == "newsubtitle")
        return opNewStreams;
    return opGeneral;
}

TOptionHandlers::TOptionHandlers(TCustomFFmpeg& engine, TFFmpegSettings& settings, TEngineLogFunction log)
    : FEngine(engine), FSettings(settings), FLog(std::move(log))
{
}

void TOptionHandlers::ApplyText(const std::string& text, TOptionPhase phase)
{
    for (const std::string& line : SplitLines(text)) {
        const size_t equals = line.find('=');
        const std::string name = line.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
        if (PhaseOf(name) == phase)
            Set(name, value);
    }
}

TStringList TOptionHandlers::Names()
{
    TStringList names;
    for (const TEntry& entry : Table())
        names.emplace_back(entry.Name);
    return names;
}

void TOptionHandlers::Set(const std::string& name, const std::string& value)
{
    for (const TEntry& entry : Table())
        if (name == entry.Name) {
            entry.Handler(*this, name, value);
            return;
        }
    // Neither the engine nor the libraries know the name: dropped.
    FEngine.SetGenericOption(name, value);
}

#define CONVOY_OPTION(optionName) \
    {optionName, []([[maybe_unused]] TOptionHandlers& e, [[maybe_unused]] const std::string& n, [[maybe_unused]] const std::string& v)

const std::vector<TOptionHandlers::TEntry>& TOptionHandlers::Table()
{
    static const std::vector<TEntry> table = {
        // Options that change nothing here, and one that is not supported.
        CONVOY_OPTION("L") { e.Log(elInfo, "Do nothing: option - " + n); }},
        CONVOY_OPTION("h") { e.Log(elInfo, "Do nothing: option - " + n); }},
        CONVOY_OPTION("version") { e.Log(elInfo, "Do nothing: option - " + n); }},
        CONVOY_OPTION("formats") { e.Log(elInfo, "Do nothing: option - " + n); }},
        CONVOY_OPTION("i") { e.Log(elInfo, "Do nothing: option - " + n); }},
        CONVOY_OPTION("y") { e.Log(elInfo, "Do nothing: option - " + n); }},
        CONVOY_OPTION("benchmark") { e.Log(elInfo, "Do nothing: option - " + n); }},
        CONVOY_OPTION("threads") { throw FFmpegException("TODO: option - " + n); }},

        // Files, formats and timing
        CONVOY_OPTION("f") { e.SetFormat(v); }},
        CONVOY_OPTION("map") { e.AddStreamMap(v); }},
        CONVOY_OPTION("map_meta_data") { e.AddMetaDataMap(v); }},
        CONVOY_OPTION("t") {
            e.SetDuration(e.FSettings.RecordingTime, n, v);
            e.FEngine.SetTotalOutputDuration(e.FSettings.RecordingTime / 1000);
        }},
        CONVOY_OPTION("fs") { e.FSettings.LimitFileSize = ParseInt64(v); }},
        CONVOY_OPTION("ss") { e.SetDuration(e.FSettings.StartTime, n, v); }},
        CONVOY_OPTION("itsoffset") { e.SetDuration(e.FSettings.InputTSOffset, n, v); }},
        CONVOY_OPTION("itsscale") { e.SetTimestampScale(v); }},
        CONVOY_OPTION("timestamp") { e.SetDate(n, v); }},
        CONVOY_OPTION("metadata") { e.AddMetadata(v); }},
        CONVOY_OPTION("target") { e.SetTargetOption(v); }},
        CONVOY_OPTION("programid") { e.FSettings.OptProgramID = ParseInt(v); }},
        CONVOY_OPTION("loop_input") { e.FSettings.LoopInput = ParseFlag(v); }},
        CONVOY_OPTION("loop_output") { e.FSettings.LoopOutput = ParseInt(v); }},
        CONVOY_OPTION("copyts") { e.FSettings.CopyTS = true; }},
        CONVOY_OPTION("shortest") { e.FSettings.OptShortest = ParseFlag(v); }},
        CONVOY_OPTION("dts_delta_threshold") { e.FSettings.DtsDeltaThreshold = ParseFloat(v); }},
        CONVOY_OPTION("vsync") { e.FSettings.VideoSyncMethod = ParseInt(v); }},
        CONVOY_OPTION("async") { e.FSettings.AudioSyncMethod = ParseInt(v); }},
        CONVOY_OPTION("adrift_threshold") { e.FSettings.AudioDriftThreshold = ParseFloat(v); }},
        CONVOY_OPTION("isync") { e.FSettings.InputSync = ParseFlag(v); }},
        CONVOY_OPTION("muxdelay") { e.FSettings.MuxMaxDelay = ParseFloat(v); }},
        CONVOY_OPTION("muxpreload") { e.FSettings.MuxPreload = ParseFloat(v); }},
        CONVOY_OPTION("re") { e.FSettings.RateEmu = ParseFlag(v); }},
        CONVOY_OPTION("xerror") { e.FSettings.ExitOnError = true; }},
        CONVOY_OPTION("copyinkf") { e.FSettings.CopyInitialNonKeyFrames = ParseInt(v); }},
        CONVOY_OPTION("dump") { e.FSettings.DoPktDump = ParseFlag(v); }},
        CONVOY_OPTION("hex") { e.FSettings.DoHexDump = ParseFlag(v); }},
        CONVOY_OPTION("v") { e.FSettings.Verbose = ParseInt(v); }},
        CONVOY_OPTION("loglevel") { e.FEngine.SetLogLevelByName(v); }},
        CONVOY_OPTION("vglobal") { e.FSettings.VideoGlobalHeader = ParseInt(v); }},

        // Video
        CONVOY_OPTION("vframes") { e.FSettings.MaxFrames[fkVideo] = ParseInt(v); }},
        CONVOY_OPTION("dframes") { e.FSettings.MaxFrames[fkData] = ParseInt(v); }},
        CONVOY_OPTION("b") { e.SetBitRate(n, v, AVMEDIA_TYPE_VIDEO); }},
        CONVOY_OPTION("vb") { e.SetBitRate(n, v, AVMEDIA_TYPE_VIDEO); }},
        CONVOY_OPTION("r") { e.SetFrameRate(v); }},
        CONVOY_OPTION("s") { e.SetFrameSize(v); }},
        CONVOY_OPTION("aspect") { e.SetAspectRatio(v); }},
        CONVOY_OPTION("pix_fmt") { e.SetPixelFormat(v); }},
        CONVOY_OPTION("croptop") { e.SetCrop(e.FSettings.FrameTopBand, true, v); }},
        CONVOY_OPTION("cropbottom") { e.SetCrop(e.FSettings.FrameBottomBand, true, v); }},
        CONVOY_OPTION("cropleft") { e.SetCrop(e.FSettings.FrameLeftBand, false, v); }},
        CONVOY_OPTION("cropright") { e.SetCrop(e.FSettings.FrameRightBand, false, v); }},
        CONVOY_OPTION("padtop") { if (const int p = ParseInt(v); p >= 0) e.FSettings.FramePadTop = p; }},
        CONVOY_OPTION("padbottom") { if (const int p = ParseInt(v); p >= 0) e.FSettings.FramePadBottom = p; }},
        CONVOY_OPTION("padleft") { if (const int p = ParseInt(v); p >= 0) e.FSettings.FramePadLeft = p; }},
        CONVOY_OPTION("padright") { if (const int p = ParseInt(v); p >= 0) e.FSettings.FramePadRight = p; }},
        CONVOY_OPTION("padcolor") {
            const int color = ParseInt(v);  // 0x00BBGGRR
            e.FEngine.SetPadColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
        }},
        CONVOY_OPTION("intra") { e.FSettings.IntraOnly = ParseFlag(v); }},
        CONVOY_OPTION("vn") { e.FSettings.VideoDisable = ParseFlag(v); }},
        CONVOY_OPTION("vdt") { e.FSettings.VideoDiscard = ParseInt(v); }},
        CONVOY_OPTION("qscale") { e.SetQScale(v); }},
        CONVOY_OPTION("rc_override") { e.FSettings.VideoRCOverrideString = v; }},
        CONVOY_OPTION("vcodec") { e.SetCodecName(AVMEDIA_TYPE_VIDEO, v); }},
        CONVOY_OPTION("me_threshold") { e.FSettings.METhreshold = ParseInt(v); }},
        CONVOY_OPTION("sameq") { e.FSettings.SameQuality = ParseFlag(v); }},
        CONVOY_OPTION("pass") { e.SetPass(v); }},
        CONVOY_OPTION("passlogfile") { e.FSettings.PassLogFileName = v; }},
        CONVOY_OPTION("deinterlace") { e.FSettings.DoDeinterlace = ParseFlag(v); }},
        CONVOY_OPTION("psnr") { e.FSettings.DoPSNR = ParseFlag(v); }},
        CONVOY_OPTION("vstats") { e.SetVStats(); }},
        CONVOY_OPTION("vstats_file") { e.FSettings.VStatsFilename = v; }},
        CONVOY_OPTION("vhook") { e.AddVHook(v); }},
        CONVOY_OPTION("vfilters") { if (!v.empty()) e.FSettings.VFilters = v; }},
        CONVOY_OPTION("intra_matrix") { e.SetQuantMatrix(e.FSettings.IntraMatrix, v); }},
        CONVOY_OPTION("inter_matrix") { e.SetQuantMatrix(e.FSettings.InterMatrix, v); }},
        CONVOY_OPTION("top") { e.FSettings.TopFieldFirst = ParseInt(v); }},
        CONVOY_OPTION("dc") { e.FSettings.IntraDCPrecision = ParseInt(v); }},
        CONVOY_OPTION("vtag") { e.FSettings.VideoCodecTag = ParseCodecTag(v, "video tag parameter must be 4 chars", 4959); }},
        CONVOY_OPTION("newvideo") { e.FEngine.AddNewStream(AVMEDIA_TYPE_VIDEO); }},
        CONVOY_OPTION("qphist") { e.FSettings.QPHist = ParseFlag(v); }},
        CONVOY_OPTION("force_fps") { e.FSettings.ForceFPS = ParseFlag(v); }},
        CONVOY_OPTION("vc") { e.FSettings.VideoChannel = ParseInt(v); }},
        CONVOY_OPTION("tvstd") { e.FSettings.VideoStandard = v; }},

        // Audio
        CONVOY_OPTION("ab") { e.SetBitRate(n, v, AVMEDIA_TYPE_AUDIO); }},
        CONVOY_OPTION("aframes") { e.FSettings.MaxFrames[fkAudio] = ParseInt(v); }},
        CONVOY_OPTION("aq") { e.FSettings.AudioQScale = static_cast<float>(ParseFloat(v)); }},
        CONVOY_OPTION("ar") {
            if (const int rate = ParseInt(v); rate > 0) {
                e.FSettings.AudioSampleRate = rate;
                e.FSettings.AudioRateFromSource = false;
            }
        }},
        CONVOY_OPTION("ac") {
            if (const int count = ParseInt(v); count > 0) {
                e.FSettings.AudioChannels = count;
                e.FSettings.AudioChannelsFromSource = false;
            }
        }},
        CONVOY_OPTION("an") { e.FSettings.AudioDisable = ParseFlag(v); }},
        CONVOY_OPTION("acodec") { e.SetCodecName(AVMEDIA_TYPE_AUDIO, v); }},
        CONVOY_OPTION("atag") { e.FSettings.AudioCodecTag = ParseCodecTag(v, "audio tag parameter must be 4 chars", 4943); }},
        CONVOY_OPTION("vol") { e.FSettings.AudioVolume = ParseInt(v); }},
        CONVOY_OPTION("newaudio") { e.FEngine.AddNewStream(AVMEDIA_TYPE_AUDIO); }},
        CONVOY_OPTION("alang") { e.FSettings.AudioLanguage = v; }},
        CONVOY_OPTION("sample_fmt") { e.SetSampleFormat(v); }},

        // Subtitles, bitstream filters and presets
        CONVOY_OPTION("sn") { e.FSettings.SubtitleDisable = ParseFlag(v); }},
        CONVOY_OPTION("scodec") { e.SetCodecName(AVMEDIA_TYPE_SUBTITLE, v); }},
        CONVOY_OPTION("newsubtitle") { e.FEngine.AddNewStream(AVMEDIA_TYPE_SUBTITLE); }},
        CONVOY_OPTION("slang") { e.FSettings.SubtitleLanguage = v; }},
        CONVOY_OPTION("stag") { e.FSettings.SubtitleCodecTag = ParseCodecTag(v, "subtitle tag parameter must be 4 chars", 5028); }},
        CONVOY_OPTION("absf") { e.AddBitstreamFilter(e.FSettings.AudioBitstreamFilters, v); }},
        CONVOY_OPTION("vbsf") { e.AddBitstreamFilter(e.FSettings.VideoBitstreamFilters, v); }},
        CONVOY_OPTION("sbsf") { e.AddBitstreamFilter(e.FSettings.SubtitleBitstreamFilters, v); }},
        CONVOY_OPTION("apre") { e.ApplyPreset(n, v); }},
        CONVOY_OPTION("vpre") { e.ApplyPreset(n, v); }},
        CONVOY_OPTION("spre") { e.ApplyPreset(n, v); }},
    };
    return table;
}

#undef CONVOY_OPTION

void TOptionHandlers::SetFormat(const std::string& value)
{
    std::string name = value;
    if (name == "pgmyuv") {
        name = "image2";
        FSettings.PGMYUVCompatMode = true;
        Log(elInfo, "pgmyuv format is deprecated, use image2");
    }
    FSettings.FileIFormat = AVFormatLib.av_find_input_format(name.c_str());
    FSettings.FileOFormat = AVFormatLib.av_guess_format(name.c_str(), nullptr, nullptr);
    if (!FSettings.FileIFormat && !FSettings.FileOFormat)
        throw FFmpegException(FormatText("Unknown input or output format: %s", name.c_str()));
}

void TOptionHandlers::SetCodecName(AVMediaType type, const std::string& value)
{
    if (value.empty())
        return;
    std::string& name = type == AVMEDIA_TYPE_VIDEO   ? FSettings.VideoCodecName
                        : type == AVMEDIA_TYPE_AUDIO ? FSettings.AudioCodecName
                                                     : FSettings.SubtitleCodecName;
    bool& copy = type == AVMEDIA_TYPE_VIDEO   ? FSettings.VideoStreamCopy
                 : type == AVMEDIA_TYPE_AUDIO ? FSettings.AudioStreamCopy
                                              : FSettings.SubtitleStreamCopy;
    name.clear();
    if (value == "copy")
        copy = true;
    else
        name = value;
}

void TOptionHandlers::SetBitRate(const std::string& name, const std::string& value, AVMediaType type)
{
    if (!FEngine.SetGenericOption(name, value))
        return;
    // 0 asks the encoder for no target rate at all (constant quality), which
    // is no mistake of units.
    const int64_t rate = FEngine.GenericOptions().CodecOptions(type)->bit_rate;
    if (rate > 0 && rate < 1000)
        Log(elWarning, "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
}

void TOptionHandlers::SetQScale(const std::string& value)
{
    const double scale = ParseFloat(value);
    if (scale <= 0.0 || scale > 255.0)
        throw FFmpegException("qscale must be > 0.0 and <= 255");
    FSettings.VideoQScale = static_cast<float>(scale);
}

void TOptionHandlers::SetPass(const std::string& value)
{
    const int pass = ParseInt(value);
    if (pass != 1 && pass != 2)
        throw FFmpegException("pass number can be only 1 or 2");
    FSettings.DoPass = pass;
}

void TOptionHandlers::AddVHook(const std::string& value)
{
    if (FEngine.AddFrameHook(TCustomFFmpeg::SplitHookArguments(value)) != 0)
        throw FFmpegException("Failed to add video hook function: " + value);
    FSettings.UsingVHook = true;
}
