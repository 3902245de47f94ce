/*
 * Translates an encoding profile, whose settings are mostly texts, into the option record the
 * engine takes. FillOutputOptions drives it: it resets the record, settles the container and the
 * raw H.263 question, then the video encoder with its rates and quality, then the sound. The
 * getters of rates, channels and picture shape return -1 or an empty text for a setting to be left
 * alone, and the record then keeps its default. Encoder names go first through the tables here and
 * then through AvailableEncoder, which asks the library. The probe is consulted for bit rates
 * only.
 */
#include "profiles/FFmpegProfile.h"

#include "media/EntryPoints.h"
#include "profiles/VideoQuality.h"
#include "util/IniFile.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <initializer_list>

namespace {

// Profile texts compare without regard to case, by the locale's rules.
bool ContainsText(const std::string& text, const char* part)
{
    return QString::fromStdString(text).contains(QLatin1String(part), Qt::CaseInsensitive);
}

bool IsOneOf(const std::string& text, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return TStrUtils::SameText(text, name); });
}

// Parses in 64 bits so that a number beyond the int32 range is refused instead of wrapped. `value`
// is left untouched on failure.
bool TryParseInt32(const std::string& text, int32_t& value)
{
    int64_t wide = 0;
    if (!TIniFile::TryParseInteger(text, wide) || wide < INT32_MIN || wide > INT32_MAX)
        return false;
    value = static_cast<int32_t>(wide);
    return true;
}

struct TNamePair {
    const char* From;
    const char* To;
};

// Profile codec names and the engine's encoders for them; names not listed
// go to the engine as written.
constexpr TNamePair VideoEncoders[] = {
    {"h264", "libx264"},
    {"wmv1x", "wmv1"},
    {"wmv2x", "wmv2"},
};

constexpr TNamePair AudioEncoders[] = {
    {"mpeg4aac", "libfaac"},
    {"mp3", "libmp3lame"},
    {"wma7x", "wmav1"},
    {"wma8x", "wmav2"},
    {"libamr_nb", "libopencore_amrnb"},
};

// Encoders that libraries of today may lack, and the encoder that does the
// same job there. Asked only when the named encoder is missing.
constexpr TNamePair SuccessorEncoders[] = {
    {"libaacplus", "aac"},
    {"libfaac", "aac"},
    {"libfdk_aac", "aac"},
    {"libopenjpeg", "jpeg2000"},
    {"libsvtav1", "libaom-av1"},
    {"libvo_aacenc", "aac"},
    {"libxvid", "mpeg4"},
};

const char* FindPair(const TNamePair* begin, const TNamePair* end, const std::string& name)
{
    const TNamePair* found =
        std::find_if(begin, end, [&](const TNamePair& pair) { return TStrUtils::SameText(name, pair.From); });
    return found == end ? nullptr : found->To;
}

template <size_t N>
std::string EngineName(const TNamePair (&table)[N], const std::string& name)
{
    const char* engineName = FindPair(table, table + N, name);
    return engineName ? engineName : name;
}

// Calls through the library table without a check; AvailableEncoder tests the entry beforehand.
bool HasEncoder(const char* name)
{
    return AVCodecLib.avcodec_find_encoder_by_name(name) != nullptr;
}

}  // namespace

// A substring test, so a longer text such as "Auto (as source)" counts as well.
bool TFFmpegProfile::IsAuto(const std::string& text)
{
    return ContainsText(text, "auto");
}

// Takes kbit/s and gives bit/s: "200" becomes 200000. The default is already in bit/s and is
// returned as it is when the text does not parse or the result would not fit.
int32_t TFFmpegProfile::ParseBitrate(const std::string& text, int32_t defaultValue)
{
    int32_t value = 0;
    const size_t dot = text.find('.');
    if (dot != std::string::npos) {
        // Thousandths of a kbit/s are bit/s: exactly three digits after the dot.
        std::string fraction = text.substr(dot + 1);
        // This pads as well as cuts: "64.5" becomes "64" + "500" = 64500, and "64.12345" becomes
        // 64123.
        fraction.resize(3, '0');
        return TryParseInt32(text.substr(0, dot) + fraction, value) ? value : defaultValue;
    }
    // The bounds are checked before the multiplication, which would overflow beyond 2147483
    // kbit/s.
    if (!TryParseInt32(text, value) || value > INT32_MAX / 1000 || value < INT32_MIN / 1000)
        return defaultValue;
    return value * 1000;
}

// An empty text gives -1, so the rate is not set. "auto" gives the rate of the source's first
// stream of the kind, which is itself -1 when the probe has no value. Without such a stream "auto"
// reaches ParseBitrate, is no number there, and ends at the default.
int32_t TFFmpegProfile::StreamBitrate(const std::string& text, int streamCount, bool audio,
                                      int32_t defaultValue) const
{
    if (text.empty())
        return -1;
    // A probe without a source reports -1 streams: nothing to take a rate from.
    if (IsAuto(text) && streamCount > 0) {
        if (audio) {
            TAudioStreamInfo info;
            FProbe.GetAudioStreamInfo(info);
            return info.BitRate;
        }
        TVideoStreamInfo info;
        FProbe.GetVideoStreamInfo(info);
        return info.BitRate;
    }
    return ParseBitrate(text, defaultValue);
}

int32_t TFFmpegProfile::GetAudioBitrate() const
{
    return StreamBitrate(FProfile.AudioBitrate(), FProbe.AudioStreamCount(), true, 64000);
}

int32_t TFFmpegProfile::GetVideoBitrate() const
{
    return StreamBitrate(FProfile.VideoBitrate(), FProbe.VideoStreamCount(), false, 200000);
}

int32_t TFFmpegProfile::GetAudioSampleRate() const
{
    const std::string& text = FProfile.AudioSampleRate();
    if (IsAuto(text))
        return -1;
    int32_t value = 0;
    // Unlike "auto", a text that does not parse still sets a rate, 22050.
    return TryParseInt32(text, value) ? value : 22050;
}

int32_t TFFmpegProfile::GetAudioChannels() const
{
    const std::string& text = FProfile.AudioChannels();
    if (IsAuto(text))
        return -1;
    const std::string trimmed = TStrUtils::Trim(text);
    // The cast is needed because isdigit is undefined for the negative values a plain char can
    // hold for non-ASCII bytes.
    if (trimmed.empty() || !std::isdigit(static_cast<unsigned char>(trimmed[0])))
        return -1;
    // Only the first digit counts, so "2 (stereo)" gives 2.
    return trimmed[0] - '0';
}

std::string TFFmpegProfile::GetFrameSize() const
{
    const std::string& text = FProfile.FrameSize();
    if (IsAuto(text))
        return {};
    // Keeps what stands before the first blank: "320x240 (QVGA)" gives "320x240". Without a blank,
    // find returns npos and substr takes the whole text.
    return text.substr(0, text.find(' '));
}

std::string TFFmpegProfile::GetFrameRate() const
{
    const std::string& text = FProfile.FrameRate();
    return IsAuto(text) ? std::string() : text;
}

std::string TFFmpegProfile::GetFrameAspectRatio() const
{
    const std::string& text = FProfile.FrameAspectRatio();
    return IsAuto(text) ? std::string() : text;
}

int32_t TFFmpegProfile::GetNormType() const
{
    // "auto" is asked first, so a text that names both it and a norm gives 0, as does a text with
    // none of the three words.
    const std::string& text = FProfile.NormType();
    if (ContainsText(text, "auto"))
        return 0;
    if (ContainsText(text, "pal"))
        return 1;
    if (ContainsText(text, "ntsc"))
        return 2;
    return 0;
}

std::string TFFmpegProfile::AvailableEncoder(const std::string& name)
{
    // The table entry is null while the library is not loaded, and the name then passes unchanged.
    // That test must stay ahead of HasEncoder, which calls through the entry.
    if (name.empty() || !AVCodecLib.avcodec_find_encoder_by_name || HasEncoder(name.c_str()))
        return name;
    // A successor is taken only when the library has it; otherwise the name is kept. The profile
    // codec "mpeg4aac" is "libfaac" by the table above and becomes "aac" here where libfaac is
    // missing.
    for (const TNamePair& pair : SuccessorEncoders)
        if (name == pair.From && HasEncoder(pair.To))
            return pair.To;
    return name;
}

// Asks about each codec the profile may choose as well as the chosen one; a single encoder with a
// quality setting is enough. The names are mapped to available encoders first, because support is
// decided for the encoder that would really run.
bool TFFmpegProfile::OffersVideoQuality(const TProfile& profile)
{
    if (profile.IsAudioOnly())
        return false;
    TStringList codecs = profile.GetVideoCodecCandidates();
    codecs.push_back(profile.GetVideoCodec());
    return std::any_of(codecs.begin(), codecs.end(), [](const std::string& codec) {
        return TVideoQuality::Supports(AvailableEncoder(EngineName(VideoEncoders, codec)));
    });
}

std::string TFFmpegProfile::ContainerFormat(const std::string& format)
{
    if (TStrUtils::SameText(format, "pspext"))
        return "psp";
    // For these formats the engine goes by the output's extension.
    if (format.empty() || IsOneOf(format, {"aac", "ape", "dpg", "image", "m4a", "rmvb", "ts", "xwmv"}))
        return {};
    return format;
}

// `fileFormat` is expected as ContainerFormat returns it, so that formats which leave the choice
// to the extension arrive empty.
bool TFFmpegProfile::IsRawH263Output(const std::string& fileFormat, const std::string& fileExt)
{
    if (!fileFormat.empty())
        return TStrUtils::SameText(fileFormat, "h263");
    if (fileExt.empty())
        return true;
    // The engine picks the container from the extension; a container that
    // holds H.263 (3gp, mp4, mov, avi ...) must keep it.
    if (!AVFormatLib.av_guess_format)
        return TStrUtils::SameText(fileExt, ".h263");
    // The guess goes by the name alone, so "output" is only a stem and `fileExt` must bring its
    // own dot. ".3gp" finds a container and gives false; an extension the library does not know
    // counts as raw.
    const AVOutputFormat* guessed = AVFormatLib.av_guess_format(nullptr, ("output" + fileExt).c_str(), nullptr);
    return !guessed || std::strcmp(guessed->name, "h263") == 0;
}

void TFFmpegProfile::FillOutputOptions(TOutputOptions& options) const
{
    // Nothing from an earlier profile may stay, since the steps below write only what this profile
    // decides.
    options = TOutputOptions{};

    options.FileFormat = ContainerFormat(FProfile.Format());

    // H.263 becomes the H.263+ encoder in a raw stream only: the raw stream
    // takes any picture size, but containers such as 3gp refuse H.263+.
    const std::string videoCodec = FProfile.GetVideoCodec();
    const std::string fileExt = FProfile.GetFileExt();
    // Needs the FileFormat set above, and must be settled before the encoder is chosen, which
    // depends on it.
    const bool rawH263 =
        TStrUtils::SameText(videoCodec, "h263") && IsRawH263Output(options.FileFormat, fileExt);
    if (rawH263)
        options.FileFormat = "h263";
    if (!fileExt.empty())
        options.FileExt = fileExt;

    options.NormType = GetNormType();
    const std::string& shortName = FProfile.SName();
    if (TStrUtils::SameText(shortName, "vcd"))
        options.TargetType = 1;
    else if (TStrUtils::SameText(shortName, "svcd"))
        options.TargetType = 2;
    else if (TStrUtils::SameText(shortName, "dvd"))
        options.TargetType = 3;
    else if (TStrUtils::SameText(shortName, "dv"))
        options.ExtOptions = "target=dv";

    if (!videoCodec.empty()) {
        // The table has no entry for h263, so its encoder is chosen separately: h263p for the raw
        // stream, h263 inside a container.
        std::string engineName = EngineName(VideoEncoders, videoCodec);
        if (TStrUtils::SameText(videoCodec, "h263"))
            engineName = rawH263 ? "h263p" : "h263";
        options.VideoCodec = AvailableEncoder(engineName);
        // A built-in preset of the engine, made for this encoder only.
        if (TStrUtils::SameText(videoCodec, "h264") && options.VideoCodec == "libx264")
            options.VideoPreset = "libx264-default";
    }
    if (TStrUtils::SameText(videoCodec, "mpeg4") && TStrUtils::SameText(shortName, "divx"))
        options.VideoTag = "divx";
    if (std::string size = GetFrameSize(); !size.empty())
        options.FrameSize = size;
    // Set before the quality is looked at, because the quality may withdraw it again.
    if (const int32_t rate = GetVideoBitrate(); rate >= 0)
        options.VideoBitrate = rate;
    // A constant quality replaces the bit rate where the encoder has one; the
    // others keep to the profile's rate.
    if (const TQualityLevel quality = TVideoQuality::Parse(FProfile.VideoQuality());
        !options.VideoCodec.empty() && TVideoQuality::Supports(options.VideoCodec, quality)) {
        options.VideoBitrate = -1;
        // Entries are separated by line feeds; "target=dv" may already be there and has to be
        // kept.
        if (!options.ExtOptions.empty())
            options.ExtOptions += '\n';
        options.ExtOptions += TVideoQuality::EncoderOptions(options.VideoCodec, quality);
    }
    if (std::string rate = GetFrameRate(); !rate.empty())
        options.FrameRate = rate;
    if (std::string aspect = GetFrameAspectRatio(); !aspect.empty())
        options.FrameAspectRatio = aspect;

    // Two steps again: "mp3" becomes "libmp3lame" by the table, while an unlisted name such as
    // "aac" reaches AvailableEncoder as written.
    if (const std::string audioCodec = FProfile.GetAudioCodec(); !audioCodec.empty())
        options.AudioCodec = AvailableEncoder(EngineName(AudioEncoders, audioCodec));
    if (const int32_t rate = GetAudioBitrate(); rate >= 0)
        options.AudioBitrate = rate;
    if (const int32_t rate = GetAudioSampleRate(); rate >= 0)
        options.AudioSampleRate = rate;
    if (const int32_t channels = GetAudioChannels(); channels >= 0)
        options.AudioChannels = channels;

    options.NormalizeLoudness = FProfile.NormalizeLoudness();
    // The video settings above are filled without asking IsAudioOnly, so the record can hold them
    // together with DisableVideo.
    options.DisableVideo = FProfile.IsAudioOnly();
    options.DisableAudio = FProfile.DisableAudio();
}
