/*
 * Turns an open container context into plain records for the file and its audio and video streams.
 * A context arrives through AttachContext or a derived class, and AnalyseStreams must run after
 * every change of it, since the stream lookups rely on the counts and first indexes it caches. The
 * getters reset the caller's record first, so after a failure it holds defaults and FLastErrMsg
 * has the reason. Only a missing library raises an exception.
 */
#include "probe/CustomAVProbe.h"

#include "media/EntryPoints.h"
#include "media/FFmpegLoader.h"
#include "media/UnicodeProtocol.h"
#include "probe/FFUtils.h"
#include "util/StrUtils.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// Limits instead of wrapping: a bit rate of 3000000000 is reported as 2147483647, not as a
// negative number.
int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Maps the library's "no timestamp" marker, a huge negative number, to -1.
int64_t MicrosecondsOrNone(int64_t value)
{
    return value == AV_NOPTS_VALUE ? -1 : value;
}

// The leading number of a tag such as "2009-05-01" or "3/12"; 0 when none.
int32_t LeadingNumber(const std::string& text)
{
    return ClampToInt32(std::strtoll(text.c_str(), nullptr, 10));
}

// The creation time tag in microseconds since 1970; 0 when none.
int64_t CreationTime(const AVDictionary* metadata)
{
    const std::string text = MetadataValue(metadata, "creation_time");
    int64_t time = 0;
    if (text.empty() || AVUtilLib.av_parse_time(&time, text.c_str(), 0) < 0)
        return 0;
    return time;
}

// The common start of both stream records.
template <class TInfo> void FillStreamTimes(AVStream* stream, TInfo& info)
{
    info.Language = MetadataValue(stream->metadata, "language");
    info.CodecName = CodecDescription(stream->codecpar, false);
    info.StartTime = stream->start_time;
    info.Duration = stream->duration;
    // A zero denominator would make the rescaling below divide by zero. 5/0 becomes 5/5, one
    // second per tick, and 0/0 becomes 0/1. The repair is written into the stream itself, so it
    // outlasts this call.
    if (stream->time_base.den == 0)
        stream->time_base.den = stream->time_base.num != 0 ? stream->time_base.num : 1;
    const AVRational microseconds { 1, 1000000 };
    // The raw StartTime and Duration keep the library's marker when unknown; the microsecond
    // fields then stay at the record's defaults. With a time base of 1/90000, a start of 180000
    // ticks gives 2000000.
    if (stream->start_time != AV_NOPTS_VALUE)
        info.StartTimeUS = AVUtilLib.av_rescale_q(stream->start_time, stream->time_base, microseconds);
    if (stream->duration != AV_NOPTS_VALUE)
        info.DurationUS = AVUtilLib.av_rescale_q(stream->duration, stream->time_base, microseconds);
    info.BitRate = ClampToInt32(stream->codecpar->bit_rate);
}

} // namespace

// Throws for the first library in the table that is not loaded, so its order decides which one is
// named.
void TCustomAVProbe::CheckLibs()
{
    const struct {
        TFFLibrary Lib;
        const char* Text;
    } needed[] = {
        { flAVCodec, "LibAVCodec not loaded." },
        { flAVFormat, "LibAVFormat not loaded." },
        { flAVUtil, "LibAVUtil not loaded." },
        { flSwScale, "LibSwScale not loaded." },
    };
    for (const auto& lib : needed) {
        if (!FFLoader().LibLoaded(lib.Lib))
            throw EAVProbeError(lib.Text);
    }
}

void TCustomAVProbe::AttachContext(AVFormatContext* context)
{
    CheckLibs();
    // CloseFile is virtual, so a derived class can free a context it opened before the pointer is
    // overwritten. FOwnsContext stays false for the attached one, which remains the caller's to
    // free and must outlive its use here.
    CloseFile();
    FOwnsContext = false;
    FContext = context;
    AnalyseStreams();
}

void TCustomAVProbe::CloseFile()
{
    FForcedFormat.clear();
    FContext = nullptr;
    FOwnsContext = false;
    // With FContext null this only resets the counts and indexes to -1.
    AnalyseStreams();
}

void TCustomAVProbe::AnalyseStreams()
{
    // A count of -1 means no file, while 0 means a file without such streams. The first-stream
    // indexes stay at -1 in both cases.
    FStreamCount = FProgramCount = -1;
    FAudioStreamCount = FVideoStreamCount = FSubtitleStreamCount = -1;
    FFirstAudioStream = FFirstVideoStream = FFirstSubtitleStream = -1;
    if (!FContext)
        return;
    FStreamCount = static_cast<int>(FContext->nb_streams);
    FProgramCount = static_cast<int>(FContext->nb_programs);
    FAudioStreamCount = FVideoStreamCount = FSubtitleStreamCount = 0;
    for (int i = 0; i < FStreamCount; ++i) {
        switch (FContext->streams[i]->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            ++FVideoStreamCount;
            if (FFirstVideoStream < 0)
                FFirstVideoStream = i;
            break;
        case AVMEDIA_TYPE_AUDIO:
            ++FAudioStreamCount;
            if (FFirstAudioStream < 0)
                FFirstAudioStream = i;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            ++FSubtitleStreamCount;
            if (FFirstSubtitleStream < 0)
                FFirstSubtitleStream = i;
            break;
        default:
            break;
        }
    }
}

void TCustomAVProbe::Fail(int avLevel, const std::string& text)
{
    // The log function is a loaded entry point and may be null before the libraries are there; the
    // message is stored either way.
    if (AVUtilLib.av_log)
        AVUtilLib.av_log(nullptr, avLevel, "%s\n", text.c_str());
    FLastErrMsg = text;
}

std::string TCustomAVProbe::FileName()
{
    if (!FContext) {
        Fail(AV_LOG_WARNING, "file not loaded.");
        return {};
    }
    return FromLibFileName(FContext->url ? FContext->url : "");
}

void TCustomAVProbe::GetFileStreamInfo(TFileStreamInfo& info)
{
    info = TFileStreamInfo {};
    if (!FContext) {
        Fail(AV_LOG_WARNING, "file not loaded.");
        return;
    }
    const AVDictionary* metadata = FContext->metadata;
    const AVDictionary* tags = FileTags(FContext);
    info.StartTime = MicrosecondsOrNone(FContext->start_time);
    info.Duration = MicrosecondsOrNone(FContext->duration);
    info.BitRate = ClampToInt32(FContext->bit_rate);
    // The creation time is the container's; the descriptive tags may sit on
    // the first audio stream instead (Ogg).
    info.Timestamp = CreationTime(metadata);
    // The year tag is used as the fallback for date, as artist is for author below.
    info.Year = LeadingNumber(MetadataValue(tags, "date", MetadataValue(tags, "year")));
    info.Track = LeadingNumber(MetadataValue(tags, "track"));
    info.Title = MetadataValue(tags, "title");
    info.Author = MetadataValue(tags, "author", MetadataValue(tags, "artist"));
    info.Copyright = MetadataValue(tags, "copyright");
    info.Comment = MetadataValue(tags, "comment");
    info.Album = MetadataValue(tags, "album");
    info.Genre = MetadataValue(tags, "genre");
}

// Returns the stream at streamIndex, or the first of the wanted kind when the index is negative.
// On failure the result is null and the error is already reported, so callers just return. Only
// audio and video are handled: any other type would be treated as video.
AVStream* TCustomAVProbe::StreamOfKind(int streamIndex, AVMediaType type)
{
    const char* kind = type == AVMEDIA_TYPE_AUDIO ? "audio" : "video";
    if (!FContext) {
        Fail(AV_LOG_WARNING, "file not loaded.");
        return nullptr;
    }
    if (streamIndex < 0) {
        streamIndex = type == AVMEDIA_TYPE_AUDIO ? FFirstAudioStream : FFirstVideoStream;
        if (streamIndex < 0) {
            Fail(AV_LOG_ERROR, FormatText("no %s stream.", kind));
            return nullptr;
        }
    }
    if (streamIndex >= FStreamCount) {
        Fail(AV_LOG_ERROR, FormatText("stream index #%d is invalid.", streamIndex));
        return nullptr;
    }
    AVStream* stream = FContext->streams[streamIndex];
    // Needed for explicit indexes: in a file with video at 0 and audio at 1, asking for audio
    // stream 0 ends here.
    if (stream->codecpar->codec_type != type) {
        Fail(AV_LOG_ERROR, FormatText("stream #%d is not %s stream.", streamIndex, kind));
        return nullptr;
    }
    return stream;
}

void TCustomAVProbe::GetAudioStreamInfo(int streamIndex, TAudioStreamInfo& info)
{
    info = TAudioStreamInfo {};
    AVStream* stream = StreamOfKind(streamIndex, AVMEDIA_TYPE_AUDIO);
    if (!stream)
        return;
    FillStreamTimes(stream, info);
    const AVCodecParameters* codec = stream->codecpar;
    info.Channels = codec->ch_layout.nb_channels;
    info.SampleRate = codec->sample_rate;
    info.SampleFormat = codec->format;
}

void TCustomAVProbe::GetVideoStreamInfo(int streamIndex, TVideoStreamInfo& info)
{
    info = TVideoStreamInfo {};
    AVStream* stream = StreamOfKind(streamIndex, AVMEDIA_TYPE_VIDEO);
    if (!stream)
        return;
    FillStreamTimes(stream, info);
    const AVCodecParameters* codec = stream->codecpar;
    info.Height = codec->height;
    info.Width = codec->width;
    // The container's sample aspect before the codec's, as the format
    // library guesses it for display.
    const auto valid = [](AVRational ratio) { return ratio.num > 0 && ratio.den > 0; };
    const AVRational sar = valid(stream->sample_aspect_ratio) ? stream->sample_aspect_ratio
                                                               : codec->sample_aspect_ratio;
    // The display aspect is the sample aspect times width over height: 720x576 with 16:15 samples
    // gives about 1.333. An unknown sample aspect or zero height gives 0, meaning no ratio.
    info.AspectRatio = sar.num == 0 || sar.den == 0 || codec->height == 0
        ? 0.0f
        : static_cast<float>(static_cast<double>(sar.num) / sar.den * codec->width / codec->height);
    // A turned stream is shown upright: its displayed size is the coded
    // size turned.
    if (DisplayRotation(stream) % 180 != 0) {
        // Quarter turns only; a rotation of 180 leaves the size alone. 1920x1080 turned by 90
        // becomes 1080x1920, and its ratio goes from 1.778 to 0.5625. The zero check keeps an
        // unknown ratio from being inverted.
        std::swap(info.Width, info.Height);
        if (info.AspectRatio != 0.0f)
            info.AspectRatio = 1.0f / info.AspectRatio;
    }
    info.PixelFormat = codec->format;
    // The average rate: a variable-rate clip's base rate may be far from
    // the rate of its pictures.
    const AVRational rate = valid(stream->avg_frame_rate) ? stream->avg_frame_rate : stream->r_frame_rate;
    // Passed on as a fraction so that rates such as 30000/1001 stay exact. The fallback rate is
    // not checked, so the denominator may be zero and callers must test it before dividing.
    info.FrameRateNum = rate.num;
    info.FrameRateDen = rate.den;
}
