/*
 * Predicts how many bytes an output will take from what is known of its source. TSourceFacts::Of
 * copies the probe's findings into a plain record. EstimateOutputSize then adds an audio and a
 * video rate, each found by a chain of cases in which the first match wins, and multiplies the sum
 * by the running time. The overload with a quality level puts a guessed video rate into a copy of
 * the options and hands that to the plain overload.
 */
#include "conversion/OutputSizeEstimate.h"

#include "media/EntryPoints.h"
#include "probe/CustomAVProbe.h"
#include "probe/FFUtils.h"
#include "util/StrUtils.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {

// The usual rates of encoders that are given none, and of the disc targets.
constexpr int64_t DefaultAudioRate = 128000;
constexpr int64_t DefaultVideoRate = 200000;  // the engine's own default
constexpr int64_t DvVideoRate = 25000000;

// Encoder names of the libraries compare exactly.
bool Is(const std::string& codec, std::string_view name)
{
    return codec == name;
}

// Bits per sample that the name of an uncompressed codec spells
// ("pcm_s16le", "pcm_f32be", "pcm_u8"); the companded ones store 8.
int PcmBits(const std::string& codec)
{
    // The -1 tells AudioRate that the codec is not PCM, so that its later cases apply.
    if (!TStrUtils::StartsWith(codec, "pcm_"))
        return -1;
    if (Is(codec, "pcm_alaw") || Is(codec, "pcm_mulaw"))
        return 8;
    int bits = 0;
    // Skips the prefix and the sample type letter, then reads digits up to the first other
    // character: "pcm_s16le" leaves "16le" and gives 16. A name without digits there, such as
    // "pcm_bluray", leaves 0 and ends as 16.
    for (char c : codec.substr(5)) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        bits = bits * 10 + (c - '0');
    }
    return bits > 0 ? bits : 16;
}

bool IsLosslessAudio(const std::string& codec)
{
    for (const char* name : {"flac", "alac", "wavpack", "tta", "mlp", "truehd"}) {
        if (Is(codec, name))
            return true;
    }
    return false;
}

// Bits per second of the output's sound, 0 when it has none. The order of the cases matters: PCM,
// lossless and copied sound are settled before AudioBitrate is looked at, so a rate left in the
// options does not affect them.
int64_t AudioRate(const TOutputOptions& options, const TSourceFacts& source)
{
    if (options.DisableAudio || !source.HasAudio)
        return 0;
    const std::string& codec = options.AudioCodec;
    const int64_t sampleRate = options.AudioSampleRate > 0 ? options.AudioSampleRate
                               : source.AudioSampleRate > 0 ? source.AudioSampleRate
                                                            : 44100;
    const int64_t channels = options.AudioChannels > 0 ? options.AudioChannels
                             : source.AudioChannels > 0 ? source.AudioChannels
                                                        : 2;
    // For example, 48000 Hz, 2 channels and 16 bits give 1,536,000 bit/s.
    if (const int bits = PcmBits(codec); bits > 0)
        return sampleRate * channels * bits;
    // A decoded depth above 16 counts as 24, even where the samples are held in 32 bits; an
    // unknown depth (-1) counts as 16.
    if (IsLosslessAudio(codec))
        return sampleRate * channels * (source.AudioBitsPerSample > 16 ? 24 : 16);
    if (Is(codec, "copy"))
        return source.AudioBitRate > 0 ? source.AudioBitRate : DefaultAudioRate;
    if (options.AudioBitrate > 0)
        return options.AudioBitrate;
    if (options.TargetType == 3)
        return 448000;
    if (options.TargetType == 1 || options.TargetType == 2)
        return 224000;
    return DefaultAudioRate;
}

int64_t VideoRate(const TOutputOptions& options, const TSourceFacts& source)
{
    if (options.DisableVideo || !source.HasVideo)
        return 0;
    const std::string& codec = options.VideoCodec;
    if (Is(codec, "copy")) {
        if (source.VideoBitRate > 0)
            return source.VideoBitRate;
        // The stream's own rate is unknown, so it is the file's rate less the sound's: 1,000,000
        // less 128,000 gives 872,000. The inner max turns an unknown audio rate into 0; the outer
        // one keeps a floor of 200,000, also when the file's rate is unknown.
        return std::max<int64_t>(source.BitRate - std::max<int64_t>(source.AudioBitRate, 0), DefaultVideoRate);
    }
    if (Is(codec, "dvvideo") || options.ExtOptions.find("target=dv") != std::string::npos)
        return DvVideoRate;
    // At 12 bits a pixel, 640x360 at 25 frames a second gives 69,120,000 bit/s. The height is
    // widened so that the product does not overflow int. If the size or frame rate is unknown, the
    // cases below decide.
    if (Is(codec, "rawvideo") && source.Width > 0 && source.Height > 0 && source.FrameRate > 0)
        return static_cast<int64_t>(source.Width * int64_t{source.Height} * 12 * source.FrameRate);  // 4:2:0
    if (options.VideoBitrate > 0)
        return options.VideoBitrate;
    switch (options.TargetType) {
    case 1:
        return 1150000;
    case 2:
        return 2040000;
    case 3:
        return 6000000;
    default:
        break;
    }
    return source.VideoBitRate > 0 ? source.VideoBitRate : DefaultVideoRate;
}

// "640x360" as its width and height; false for anything else.
bool ParseFrameSize(const std::string& text, int& width, int& height)
{
    const size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const auto [widthEnd, widthError] = std::from_chars(begin, begin + x, width);
    const auto [heightEnd, heightError] = std::from_chars(begin + x + 1, end, height);
    // Each number must fill its side of the "x", so "640x360p" and "x360" fail. The width may
    // already be written when the answer is false, so callers pass scratch variables.
    return widthError == std::errc() && widthEnd == begin + x && heightError == std::errc() && heightEnd == end &&
           width > 0 && height > 0;
}

// The first stream of moving pictures; -1 when there is none. A cover
// picture is no video: no output makes pictures of it, at most it is copied
// as the output's cover.
int MovingPictureStream(const TCustomAVProbe& probe)
{
    const AVFormatContext* context = probe.Context();
    for (unsigned i = 0; context && i < context->nb_streams; ++i)
        if (IsMovingPictures(context->streams[i]))
            return static_cast<int>(i);
    return -1;
}

}  // namespace

TSourceFacts TSourceFacts::Of(TCustomAVProbe& probe)
{
    TSourceFacts facts;
    TFileStreamInfo file;
    probe.GetFileStreamInfo(file);
    facts.Duration = file.Duration;
    facts.BitRate = file.BitRate;
    if (probe.AudioStreamCount() > 0) {
        TAudioStreamInfo audio;
        probe.GetAudioStreamInfo(audio);
        facts.HasAudio = true;
        facts.AudioSampleRate = audio.SampleRate;
        facts.AudioChannels = audio.Channels;
        facts.AudioBitRate = audio.BitRate;
        // The sample formats of the libraries: u8, s16, s32, flt, dbl, then
        // the same five planar, then s64 and s64p.
        static constexpr std::array<int, 12> bits{8, 16, 32, 32, 64, 8, 16, 32, 32, 64, 64, 64};
        // The format number is the index: s16 is 1 and gives 16 bits. A number outside the table
        // leaves the depth at -1.
        if (audio.SampleFormat >= 0 && audio.SampleFormat < static_cast<int>(bits.size()))
            facts.AudioBitsPerSample = bits[static_cast<size_t>(audio.SampleFormat)];
    }
    // The details are asked for by the index found here, so a cover picture stored before the film
    // does not supply them.
    if (const int pictures = MovingPictureStream(probe); pictures >= 0) {
        TVideoStreamInfo video;
        probe.GetVideoStreamInfo(pictures, video);
        facts.HasVideo = true;
        facts.Width = video.Width;
        facts.Height = video.Height;
        facts.VideoBitRate = video.BitRate;
        if (video.FrameRateNum > 0 && video.FrameRateDen > 0)
            facts.FrameRate = static_cast<double>(video.FrameRateNum) / video.FrameRateDen;
    }
    return facts;
}

int64_t EstimateOutputSize(const TOutputOptions& options, const TSourceFacts& source)
{
    int64_t duration = source.Duration;
    // RecordingTime wins over RecordingTimeMs, which is widened before it is turned into
    // microseconds.
    const int64_t limit = options.RecordingTime > 0       ? options.RecordingTime
                          : options.RecordingTimeMs > 0 ? int64_t{options.RecordingTimeMs} * 1000
                                                        : -1;
    // A limit shortens a longer duration and stands in for an unknown one: 10 s gives 10,000,000
    // for a source of 60 s and for one of -1.
    if (limit > 0 && (duration < 0 || limit < duration))
        duration = limit;
    if (duration <= 0)
        return 0;
    const int64_t bitsPerSecond = AudioRate(options, source) + VideoRate(options, source);
    // With both default rates, 328,000 bit/s over 60 s make 2,460,000 bytes, and about 2,513,296
    // with the container's share.
    const double payload = static_cast<double>(bitsPerSecond) / 8 * (static_cast<double>(duration) / 1e6);
    // Container headers, indexes and packet framing: a few per cent.
    return static_cast<int64_t>(payload * 1.02) + 4096;
}

bool IsQualityBased(const TOutputOptions& options, const TSourceFacts& source, TQualityLevel level)
{
    return !options.DisableVideo && source.HasVideo && TVideoQuality::Supports(options.VideoCodec, level);
}

int64_t EstimateOutputSize(const TOutputOptions& options, const TSourceFacts& source, TQualityLevel level)
{
    if (!IsQualityBased(options, source, level))
        return EstimateOutputSize(options, source);
    int width = source.Width;
    int height = source.Height;
    // The size is parsed into temporaries, so an empty or malformed FrameSize leaves the source's
    // size in force.
    if (int w = 0, h = 0; ParseFrameSize(options.FrameSize, w, h)) {
        width = w;
        height = h;
    }
    // Stays 1 when the size is unknown. A 1280x720 picture has four times the reference area and
    // gets about 2.83 times the rate.
    double scale = 1;
    if (width > 0 && height > 0)
        scale = std::pow(static_cast<double>(width) * height / (640.0 * 360.0), 0.75);
    TOutputOptions counted = options;
    counted.VideoBitrate = static_cast<int32_t>(std::llround(TVideoQuality::EstimatedBitrate(level) * scale));
    return EstimateOutputSize(counted, source);
}
