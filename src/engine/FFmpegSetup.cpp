// The input and output set-up: opening an input file with the current
// settings, creating an output file, and releasing a task's media.

#include "engine/CustomFFmpeg.h"

#include "engine/FFmpegException.h"
#include "media/EntryPoints.h"
#include "media/FFmpegLoader.h"
#include "media/UnicodeProtocol.h"
#include "probe/FFUtils.h"
#include "probe/PictureTurn.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <utility>

namespace {

// Indexed by the library's media type, whose values run from 0 for video to 4 for attachments; the
// order must follow it.
const char* const MediaTypeNames[] = {"Video", "Audio", "Data", "Subtitle", "Attachment"};

void SetDictInt(AVDictionary** dict, const char* key, int64_t value)
{
    AVUtilLib.av_dict_set(dict, key, std::to_string(value).c_str(), 0);
}

// What raw inputs need to know, in place of the old parameter block; a
// demuxer ignores what it has no option for.
void SetRawInputParameters(const TFFmpegSettings& settings, AVDictionary** parameters)
{
    SetDictInt(parameters, "sample_rate", settings.AudioSampleRate);
    SetDictInt(parameters, "channels", settings.AudioChannels);
    // A rate of 0/0 is the default and means none is known, so no entry is made and the demuxer
    // keeps its own default.
    if (settings.FrameRate.num != 0 && settings.FrameRate.den != 0)
        AVUtilLib.av_dict_set(parameters, "framerate",
                              FormatText("%d/%d", settings.FrameRate.num, settings.FrameRate.den).c_str(), 0);
    // The padding counts towards the size: a width of 704 with 8 on either side is passed as 720.
    // With the default size and no padding both sums are zero and no size is passed.
    const int width = settings.FrameWidth + settings.FramePadLeft + settings.FramePadRight;
    const int height = settings.FrameHeight + settings.FramePadTop + settings.FramePadBottom;
    if (width > 0 && height > 0)
        AVUtilLib.av_dict_set(parameters, "video_size", FormatText("%dx%d", width, height).c_str(), 0);
    if (settings.FramePixFmt != AV_PIX_FMT_NONE)
        AVUtilLib.av_dict_set(parameters, "pixel_format",
                              AVUtilLib.av_get_pix_fmt_name(static_cast<AVPixelFormat>(settings.FramePixFmt)), 0);
    if (settings.VideoChannel != 0)
        SetDictInt(parameters, "channel", settings.VideoChannel);
    if (!settings.VideoStandard.empty())
        AVUtilLib.av_dict_set(parameters, "standard", settings.VideoStandard.c_str(), 0);
}

// The overloads with an error code do not throw for a missing or unreadable file, which simply
// counts as not empty. Asking for a regular file first keeps directories and devices out.
bool IsEmptyFile(const std::string& name)
{
    std::error_code error;
    return std::filesystem::is_regular_file(name, error) && std::filesystem::file_size(name, error) == 0 && !error;
}

}  // namespace

// The range check also covers the library's unknown type, -1, which must not be used as an index.
std::string MediaTypeName(int type)
{
    return type >= 0 && type <= 4 ? MediaTypeNames[type] : "Unknown";
}

// An empty name succeeds with AV_CODEC_ID_NONE, which leaves the choice to the library. A name
// that is unknown, or that belongs to another media type, returns false with message and cause
// set. Only the id is handed back, so a caller that needs the very codec named has to look it up
// by name again, as SetUpInputStream does.
bool TCustomFFmpeg::FindCodec(const std::string& name, AVMediaType type, bool encoder, AVCodecID& id)
{
    id = AV_CODEC_ID_NONE;
    if (name.empty())
        return true;
    const AVCodec* codec = encoder ? AVCodecLib.avcodec_find_encoder_by_name(name.c_str())
                                   : AVCodecLib.avcodec_find_decoder_by_name(name.c_str());
    const char* kind = encoder ? "encoder" : "decoder";
    if (!codec) {
        FLastErrMsg = FormatText("Unknown %s '%s'", kind, name.c_str());
        FLastErrCause = TFailureCause::UnsupportedCodec;
        return false;
    }
    if (codec->type != type) {
        FLastErrMsg = FormatText("Invalid %s type '%s'", kind, name.c_str());
        FLastErrCause = TFailureCause::Other;
        return false;
    }
    id = codec->id;
    return true;
}

// The codec names serve both directions: they name decoders while an input is opened and encoders
// while an output is set up. Left in place, a decoder name would be taken by ChooseOutputStreams
// as a wish for an encoder.
void TCustomFFmpeg::ClearInputSettings()
{
    FSettings.VideoCodecName.clear();
    FSettings.AudioCodecName.clear();
    FSettings.SubtitleCodecName.clear();
    FSettings.FileIFormat = nullptr;
    FSettings.FileOFormat = nullptr;
    FSettings.VideoChannel = 0;
}

// Returns false with the last error set when the file cannot be opened or its streams cannot be
// read, and throws when a context cannot be allocated or a stream has an invalid type. The file
// joins FMedia only at the last step, so an earlier failure frees the context through its owner.
bool TCustomFFmpeg::OpenInputFile(const std::string& fileName)
{
    TInputContextPtr context(AVFormatLib.avformat_alloc_context());
    if (!context)
        throw FFmpegException("avformat_alloc_context failed");
    // From here on the settings that describe this input only are cleared on
    // every way out.
    struct TClearOnExit {
        TCustomFFmpeg& Engine;
        // Being a destructor, it also runs when SetUpInputStream throws.
        ~TClearOnExit() { Engine.ClearInputSettings(); }
    } clear{*this};

    TDictionary parameters;
    SetRawInputParameters(FSettings, parameters.Address());
    // Has to precede the opening: the forced decoder ids and the format options are read while the
    // library probes the file.
    if (!PrepareInputContext(context.get()))
        return false;

    const std::string libName = ToLibFileName(fileName);
    // The library frees the context when it cannot open the file.
    AVFormatContext* opening = context.release();
    const int opened = OpenInputContext(&opening, libName, FSettings.FileIFormat, parameters.Address());
    // Takes back whatever the call left in the pointer: the opened context, or null after a
    // failure, when there is nothing more to free.
    context.reset(opening);
    if (opened < 0) {
        FLastErrMsg = OpenErrorText(libName, opened);
        FLastErrCause = InputErrorCause(opened);
        return false;
    }
    if (!FindStreamInfo(context.get(), fileName))
        return false;
    // Follows FindStreamInfo because the container's start time may be known only after the
    // streams have been read.
    const int64_t startTimestamp = SeekToStart(context.get());
    AddInputFile(std::move(context), startTimestamp, libName);
    return true;
}

bool TCustomFFmpeg::PrepareInputContext(AVFormatContext* context)
{
    ApplyGenericOptions(context, FGenericOptions.FormatOptions(), AV_OPT_FLAG_DECODING_PARAM);
    AVCodecID videoId, audioId, subtitleId;
    if (!FindCodec(FSettings.VideoCodecName, AVMEDIA_TYPE_VIDEO, false, videoId) ||
        !FindCodec(FSettings.AudioCodecName, AVMEDIA_TYPE_AUDIO, false, audioId) ||
        !FindCodec(FSettings.SubtitleCodecName, AVMEDIA_TYPE_SUBTITLE, false, subtitleId))
        return false;
    // AV_CODEC_ID_NONE, from an empty name, forces nothing.
    context->video_codec_id = videoId;
    context->audio_codec_id = audioId;
    context->subtitle_codec_id = subtitleId;
    context->flags |= AVFMT_FLAG_NONBLOCK;
    return true;
}

bool TCustomFFmpeg::FindStreamInfo(AVFormatContext* context, const std::string& fileName)
{
    // Zero keeps all programs. Otherwise the ones with a different id are discarded; an id that no
    // program has discards them all.
    if (FSettings.OptProgramID != 0)
        for (unsigned i = 0; i < context->nb_programs; ++i)
            if (context->programs[i]->id != FSettings.OptProgramID)
                context->programs[i]->discard = AVDISCARD_ALL;

    int found;
    {
        // Reading stream info can open decoders, so the codec lock is held for this call and
        // released before the failure is logged.
        const TCodecLock lock = LockCodecs();
        found = AVFormatLib.avformat_find_stream_info(context, nullptr);
    }
    // With a negative Verbose the failure is passed over and the streams are used as they were
    // found.
    if (found < 0 && FSettings.Verbose >= 0) {
        FLastErrMsg = FormatText("%s: could not find codec parameters", fileName.c_str());
        FLastErrCause = TFailureCause::Damaged;
        Log(elVerbose, FLastErrMsg);
        return false;
    }
    return true;
}

// Returns the start in the file's own time, in microseconds. With a container start of 1400000 and
// a StartTime of 5000000 it seeks to 6400000 and returns that. Without a StartTime there is no
// seek, and the container's start is returned for AddInputFile to subtract.
int64_t TCustomFFmpeg::SeekToStart(AVFormatContext* context)
{
    int64_t timestamp = FSettings.StartTime;
    if (context->start_time != AV_NOPTS_VALUE)
        timestamp += context->start_time;
    // Stream -1 makes the timestamps count in microseconds. Naming the target as the upper bound
    // as well keeps the seek from landing behind it.
    if (FSettings.StartTime != 0)
        AVFormatLib.avformat_seek_file(context, -1, INT64_MIN, timestamp, timestamp, 0);
    // Cleared so that neither the next input nor an output inherits the start time of this one.
    FSettings.StartTime = 0;
    return timestamp;
}

void TCustomFFmpeg::AddInputFile(TInputContextPtr context, int64_t startTimestamp, const std::string& libName)
{
    TInputFileSetup file;
    file.TSScale = FSettings.InputTSScale;
    // Rotations, Flaws and Decoders each get one entry per stream in stream order, so a stream's
    // index finds its entry in all three. Skipping a stream here would shift the ones after it.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        file.Rotations.push_back(UprightRotation(context.get(), static_cast<int>(i)));
        SetUpInputStream(file, context->streams[i]);
    }
    // Choosing a stream compares the flaws of all of them, so this waits until the loop has
    // finished.
    TakeSourceSettings(file, context.get());

    // The library counts in microseconds, the total in milliseconds; the longest input decides. An
    // unknown duration is negative and is ignored.
    if (context->duration > 0 && context->duration / 1000 > FTotalOutputDuration)
        FTotalOutputDuration = context->duration / 1000;

    // Moves the input's start to zero: a start of 1400000 and no extra offset give -1400000. With
    // CopyTS the original timestamps stay and only InputTSOffset applies.
    file.TSOffset = FSettings.InputTSOffset - (FSettings.CopyTS ? 0 : startTimestamp);
    file.Context = std::move(context);
    FMedia.InputFiles.push_back(std::move(file));
    // The local pointer was moved from above, so the context is fetched from the list again.
    if (FSettings.Verbose >= 0)
        AVFormatLib.av_dump_format(InputContext(InputFileCount() - 1), InputFileCount() - 1, libName.c_str(), 0);
}

void TCustomFFmpeg::SetUpInputStream(TInputFileSetup& file, AVStream* stream)
{
    AVCodecParameters* parameters = stream->codecpar;
    const int type = parameters->codec_type;
    if (type < AVMEDIA_TYPE_UNKNOWN || type > AVMEDIA_TYPE_ATTACHMENT)
        throw FFmpegException("invalid codec_type");

    // Data and attachment streams have no name setting and yield null, which the next line checks
    // before reading the name.
    const std::string* name = type == AVMEDIA_TYPE_VIDEO      ? &FSettings.VideoCodecName
                              : type == AVMEDIA_TYPE_AUDIO    ? &FSettings.AudioCodecName
                              : type == AVMEDIA_TYPE_SUBTITLE ? &FSettings.SubtitleCodecName
                                                              : nullptr;
    const AVCodec* slot =
        name && !name->empty() ? AVCodecLib.avcodec_find_decoder_by_name(name->c_str()) : nullptr;
    TDecoder decoder;
    if (!decoder.Create(stream, slot, FSettings.ThreadCount))
        throw FFmpegException("avcodec_alloc_context failed");
    // Used further down after the decoder has been moved into the list, which relies on a moved
    // TDecoder keeping its codec context at the same address.
    AVCodecContext* context = decoder.Context();
    file.Flaws.push_back(StreamFlaw(stream, decoder));
    file.Decoders.push_back(std::move(decoder));

    switch (type) {
    case AVMEDIA_TYPE_VIDEO:
        ApplyGenericOptions(context, FGenericOptions.CodecOptions(AVMEDIA_TYPE_VIDEO),
                            AV_OPT_FLAG_DECODING_PARAM | AV_OPT_FLAG_VIDEO_PARAM);
        // "vn" takes moving pictures only: covers follow the output format.
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
            break;
        // Disabling takes precedence over VideoDiscard. AVDISCARD_ALL makes the library drop the
        // stream's packets while reading, yet the stream keeps its place and its index.
        if (FSettings.VideoDisable)
            stream->discard = AVDISCARD_ALL;
        else if (FSettings.VideoDiscard != 0)
            stream->discard = static_cast<AVDiscard>(FSettings.VideoDiscard);
        break;
    case AVMEDIA_TYPE_AUDIO:
        ApplyGenericOptions(context, FGenericOptions.CodecOptions(AVMEDIA_TYPE_AUDIO),
                            AV_OPT_FLAG_DECODING_PARAM | AV_OPT_FLAG_AUDIO_PARAM);
        if (FSettings.AudioDisable)
            stream->discard = AVDISCARD_ALL;
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        if (FSettings.SubtitleDisable)
            stream->discard = AVDISCARD_ALL;
        break;
    default:
        break;
    }
}

// Gives the index of the best stream of a type, or -1 when there is none. A smaller flaw value
// wins first, and Outranks decides between equal ones. Streams flagged sfNoParameters are never
// chosen, while other flaws only push a stream back.
int TCustomFFmpeg::ChosenStream(const TInputFileSetup& file, const AVFormatContext* context, AVMediaType type)
{
    // A cover picture is no moving picture: the video settings stay those
    // of the real video streams. A stream without a decoder is taken only
    // where no other is there: it can still be copied.
    int chosen = -1;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const TStreamFlaw flaw = file.Flaws[i];
        if (stream->codecpar->codec_type != type || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) ||
            flaw == sfNoParameters)
            continue;
        // The first candidate becomes the choice at once, so the index into Flaws below is not
        // negative.
        if (chosen < 0)
            chosen = static_cast<int>(i);
        const TStreamFlaw chosenFlaw = file.Flaws[static_cast<size_t>(chosen)];
        if (flaw < chosenFlaw || (flaw == chosenFlaw && Outranks(stream, context->streams[chosen])))
            chosen = static_cast<int>(i);
    }
    return chosen;
}

// Overwrites the picture and sound settings with those of the chosen streams. A kind without a
// usable stream keeps its present settings, and with several inputs the last one that has such a
// stream decides.
void TCustomFFmpeg::TakeSourceSettings(const TInputFileSetup& file, const AVFormatContext* context)
{
    if (const int video = ChosenStream(file, context, AVMEDIA_TYPE_VIDEO); video >= 0)
        TakeVideoSettings(context->streams[video], file.Decoders[static_cast<size_t>(video)].Context(),
                          file.Rotations[static_cast<size_t>(video)]);
    if (const int audio = ChosenStream(file, context, AVMEDIA_TYPE_AUDIO); audio >= 0) {
        const AVCodecContext* decoder = file.Decoders[static_cast<size_t>(audio)].Context();
        // The mask is a valid member of the union only for the native order; stereo, for example,
        // has mask 3. Other orders store 0 and are described by their channel count alone.
        FSettings.AudioChannelLayout = decoder->ch_layout.order == AV_CHANNEL_ORDER_NATIVE
                                           ? static_cast<int64_t>(decoder->ch_layout.u.mask)
                                           : 0;
        FSettings.AudioChannels = decoder->ch_layout.nb_channels;
        FSettings.AudioSampleRate = decoder->sample_rate;
        FSettings.AudioChannelsFromSource = FSettings.AudioRateFromSource = true;
        FSettings.AudioSampleFmt = decoder->sample_fmt;
    }
}

void TCustomFFmpeg::TakeVideoSettings(AVStream* stream, const AVCodecContext* context, int rotation)
{
    TakePictureShape(stream, context, rotation);
    TakeFrameRate(stream, context);
}

void TCustomFFmpeg::TakePictureShape(const AVStream* stream, const AVCodecContext* context, int rotation)
{
    // The output is upright: a turned stream's size and shape are those
    // it is shown with.
    const bool turned = rotation % 180 != 0;
    FSettings.FrameWidth = turned ? context->height : context->width;
    FSettings.FrameHeight = turned ? context->width : context->height;
    FSettings.FrameSizeFromSource = true;
    // The container's sample aspect ratio goes before the codec's when it is set.
    const AVRational sar = stream->sample_aspect_ratio.num != 0 ? stream->sample_aspect_ratio
                                                                : context->sample_aspect_ratio;
    const double ratio = sar.num != 0 && sar.den != 0 ? static_cast<double>(sar.num) / sar.den : 0.0;
    // The display ratio comes from the stored, unturned size: 720x576 with samples of 16:15 gives
    // 720 * 1.0667 / 576 = 1.333. Without a sample ratio the pixels count as square. If the size
    // is unknown too, 4:3 is assumed.
    if (context->width * context->height != 0)
        FSettings.FrameAspectRatio = ratio != 0.0 ? context->width * ratio / context->height
                                                  : static_cast<double>(context->width) / context->height;
    else if (ratio == 0.0)
        FSettings.FrameAspectRatio = 4.0 / 3.0;
    // The ratio above was taken before turning, so it is inverted here: 1920x1080 turned by 90
    // goes from 1.778 to 0.5625. The zero check avoids a division by zero.
    if (turned && FSettings.FrameAspectRatio != 0.0)
        FSettings.FrameAspectRatio = 1.0 / FSettings.FrameAspectRatio;
    // An unknown format becomes 0, which is AV_PIX_FMT_YUV420P, so the setting does not read as
    // none given.
    FSettings.FramePixFmt = context->pix_fmt == AV_PIX_FMT_NONE ? 0 : context->pix_fmt;
    FSettings.FramePixFmtFromSource = true;
}

void TCustomFFmpeg::TakeFrameRate(AVStream* stream, const AVCodecContext* context)
{
    const AVRational rate = stream->r_frame_rate;
    // Numerator and denominator are compared separately, so 50/2 and 25/1 count as different. This
    // only leads to a log line; the rate is chosen below.
    if (context->framerate.num != 0 && (context->framerate.num != rate.num || context->framerate.den != rate.den) &&
        FSettings.Verbose >= 0)
        Log(elInfo,
            FormatText("Seems stream %d codec frame rate differs from container frame rate: %2.2f (%d/%d) -> "
                       "%2.2f (%d/%d)",
                       stream->index, static_cast<double>(context->framerate.num) / context->framerate.den,
                       context->framerate.num, context->framerate.den,
                       rate.den != 0 ? static_cast<double>(rate.num) / rate.den : 0.0, rate.num, rate.den));
    // The encoder's rate: the stream's own, or its average when the
    // container gives only a time base sized one.
    const AVRational guessed = AVFormatLib.av_guess_frame_rate(nullptr, stream, nullptr);
    // The upper limit rejects values that are really a time base, such as 90000/1. The denominator
    // is tested before the division.
    const auto usable = [](AVRational r) { return r.num > 0 && r.den > 0 && av_q2d(r) <= 1000.0; };
    // Tried in order: the library's guess, the average rate, the container's rate. 0/0 tells later
    // steps that no rate is known.
    FSettings.FrameRate = usable(guessed)                     ? guessed
                          : usable(stream->avg_frame_rate)    ? stream->avg_frame_rate
                          : usable(rate)                      ? rate
                                                              : AVRational{0, 0};
}

// Says which kinds are present without judging whether they can be decoded; TakenInputs does that.
// Cover pictures do not count as video. An invalid stream type throws, which ChooseOutputStreams
// turns into a failed output.
void TCustomFFmpeg::CheckInputStreams(bool firstOnly, bool& hasVideo, bool& hasAudio, bool& hasSubtitle) const
{
    hasVideo = hasAudio = hasSubtitle = false;
    for (size_t f = 0; f < FMedia.InputFiles.size() && (!firstOnly || f == 0); ++f) {
        const AVFormatContext* context = FMedia.InputFiles[f].Context.get();
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const int type = context->streams[i]->codecpar->codec_type;
            if (type < AVMEDIA_TYPE_UNKNOWN || type > AVMEDIA_TYPE_ATTACHMENT)
                throw FFmpegException("invalid codec_type of input file");
            const bool cover = context->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC;
            hasVideo = hasVideo || (type == AVMEDIA_TYPE_VIDEO && !cover);
            hasAudio = hasAudio || type == AVMEDIA_TYPE_AUDIO;
            hasSubtitle = hasSubtitle || type == AVMEDIA_TYPE_SUBTITLE;
        }
    }
}

// Counts the streams of a type that can be used, over all inputs. Whether a flaw matters depends
// on copied, since a stream that lacks a decoder can still be copied. Each stream left out is
// logged as a warning, so calling this twice for one output would repeat the lines.
int TCustomFFmpeg::TakenInputs(AVMediaType type, bool copied)
{
    int taken = 0;
    for (size_t f = 0; f < FMedia.InputFiles.size(); ++f) {
        const TInputFileSetup& file = FMedia.InputFiles[f];
        for (unsigned i = 0; i < file.Context->nb_streams; ++i) {
            const AVStream* stream = file.Context->streams[i];
            if (stream->codecpar->codec_type != type || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
                continue;
            if (TakesFlaw(file.Flaws[i], copied))
                ++taken;
            else
                Log(elWarning, FormatText("Input stream #%d.%d (%s) left out: %s", static_cast<int>(f),
                                          static_cast<int>(i), MediaTypeName(type).c_str(),
                                          FlawText(stream, file.Flaws[i]).c_str()));
        }
    }
    return taken;
}

bool TCustomFFmpeg::TakesCoverPicture(const AVOutputFormat* format) const
{
    // Formats that keep a cover picture beside the sound.
    static const char* const holders[] = {"mp3", "mp4", "ipod", "flac", "matroska"};
    // Explicit stream maps rule out an added cover, as the caller has then named the streams.
    // Format names are compared whole, so each muxer has to be listed under the library's exact
    // name.
    if (!FSettings.StreamMaps.empty() ||
        std::none_of(std::begin(holders), std::end(holders),
                     [format](const char* name) { return std::strcmp(format->name, name) == 0; }))
        return false;
    for (const TInputFileSetup& file : FMedia.InputFiles)
        for (unsigned i = 0; i < file.Context->nb_streams; ++i)
            if (file.Context->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC)
                return true;
    return false;
}

// Crop bands exclude filters altogether, whereas padding excludes only the filters listed below,
// which change the frame size. Other filters may be combined with padding.
bool TCustomFFmpeg::CheckFilterOptions()
{
    const bool cropping = FSettings.FrameTopBand || FSettings.FrameBottomBand || FSettings.FrameLeftBand ||
                          FSettings.FrameRightBand;
    const bool padding =
        FSettings.FramePadTop || FSettings.FramePadBottom || FSettings.FramePadLeft || FSettings.FramePadRight;
    if (!FSettings.VFilters.empty() && cropping) {
        FLastErrMsg = "Cannot enable crop options and filters at the same time.";
        FLastErrCause = TFailureCause::Other;
        return false;
    }
    // Works on a lowercase copy, so VFilters keeps its spelling. "Scale=640:480, hflip" splits
    // into "scale" and "hflip" once arguments and blanks are removed, and the first one is refused
    // beside padding.
    std::string filters = FSettings.VFilters;
    for (char& c : filters)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (padding)
        for (const std::string& part : TStrUtils::Split(filters, ",")) {
            const std::string filter = TStrUtils::Trim(part.substr(0, part.find('=')));
            if (filter == "crop" || filter == "rotate" || filter == "scale" || filter == "transpose") {
                FLastErrMsg = "Cannot enable pad options and the filters which resize frame at the same time. "
                              "(crop, rotate, scale, transpose, etc.)";
                FLastErrCause = TFailureCause::Other;
                return false;
            }
        }
    return true;
}

// Returns -1 so that callers can fail in one statement. The formats are cleared because they were
// meant for this file and would otherwise be applied to the next one.
int TCustomFFmpeg::FailOutput(const std::string& text, TFailureCause cause)
{
    FLastErrMsg = text;
    FLastErrCause = cause;
    FSettings.FileIFormat = nullptr;
    FSettings.FileOFormat = nullptr;
    return -1;
}

// Narrows each kind step by step: the output wants it by copy, by the format's default codec or by
// a named codec; an input has it; it is not disabled; and at least one of its streams can be
// taken. Returns false only when the input check throws, with the error already set.
bool TCustomFFmpeg::ChooseOutputStreams(const AVOutputFormat* format, bool& video, bool& audio, bool& subtitle)
{
    video = FSettings.VideoStreamCopy || format->video_codec != AV_CODEC_ID_NONE || !FSettings.VideoCodecName.empty();
    audio = FSettings.AudioStreamCopy || format->audio_codec != AV_CODEC_ID_NONE || !FSettings.AudioCodecName.empty();
    subtitle = FSettings.SubtitleStreamCopy || format->subtitle_codec != AV_CODEC_ID_NONE ||
               !FSettings.SubtitleCodecName.empty();
    // Without an input there is nothing to compare with, and the wishes stand as they are.
    if (!FMedia.InputFiles.empty()) {
        bool hasVideo, hasAudio, hasSubtitle;
        try {
            CheckInputStreams(false, hasVideo, hasAudio, hasSubtitle);
        } catch (const std::exception& e) {
            FailOutput(FormatText("check_audio_video_sub_inputs fail: %s", e.what()));
            return false;
        }
        video = video && hasVideo;
        audio = audio && hasAudio;
        subtitle = subtitle && hasSubtitle;
    }
    video = video && !FSettings.VideoDisable;
    audio = audio && !FSettings.AudioDisable;
    subtitle = subtitle && !FSettings.SubtitleDisable;
    // The engine's own choice leaves out streams it cannot take.
    if (!FMedia.InputFiles.empty() && FSettings.StreamMaps.empty()) {
        // The short circuit matters: TakenInputs is not called for a kind already ruled out, so no
        // warnings appear about streams the output would not have used.
        video = video && TakenInputs(AVMEDIA_TYPE_VIDEO, FSettings.VideoStreamCopy) > 0;
        audio = audio && TakenInputs(AVMEDIA_TYPE_AUDIO, FSettings.AudioStreamCopy) > 0;
        subtitle = subtitle && TakenInputs(AVMEDIA_TYPE_SUBTITLE, FSettings.SubtitleStreamCopy) > 0;
    }
    return true;
}

void TCustomFFmpeg::SetOutputMetadata(AVFormatContext* file)
{
    // Zero writes no creation time. Otherwise it is written in UTC: 86400 gives
    // 1970-01-02T00:00:00.000000Z, 27 characters that fit the buffer with their terminator.
    if (FSettings.RecTimestamp != 0) {
        const std::time_t seconds = static_cast<std::time_t>(FSettings.RecTimestamp);
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
        AVUtilLib.av_dict_set(&file->metadata, "creation_time", text, 0);
    }
    // Goes from the last entry to the first, and av_dict_set replaces an existing key, so the
    // earliest entry of a key wins: title "A" followed by title "B" leaves "A".
    for (auto entry = FSettings.Metadata.rbegin(); entry != FSettings.Metadata.rend(); ++entry)
        AVUtilLib.av_dict_set(&file->metadata, entry->first.c_str(), entry->second.c_str(), 0);
    // Emptied so that a second output file does not get the tags of the first.
    FSettings.Metadata.clear();
}

// Returns the number of output files, which is at least 1, or -1 with the last error set. Running
// out of memory is thrown instead. SetUpOutput therefore tests for a negative result.
int TCustomFFmpeg::OpenOutputFile(const std::string& fileName)
{
    if (!CheckFilterOptions())
        return -1;
    if (OutputFileCount() >= MaxOutputFiles)
        return FailOutput("Too many output files");

    const std::string libName = ToLibFileName(fileName);
    AVFormatContext* allocated = nullptr;
    // A format set beforehand is used as it is; with null the library guesses one from the file
    // name.
    const int result =
        AVFormatLib.avformat_alloc_output_context2(&allocated, FSettings.FileOFormat, nullptr, libName.c_str());
    TOutputContextPtr context(allocated);
    if (result == AVERROR(ENOMEM))
        throw FFmpegException("avformat_alloc_context failed");
    if (!context)
        return FailOutput(FormatText("Unable to find a suitable output format for '%s'", fileName.c_str()));
    InstallUnicodeIO(context.get());
    const AVOutputFormat* format = context->oformat;
    bool useVideo, useAudio, useSubtitle;
    if (!ChooseOutputStreams(format, useVideo, useAudio, useSubtitle))
        return -1;

    // The streams are created with the file already counted, as the
    // "newvideo" family later does. A failure takes the file out again,
    // which closes and frees it.
    AVFormatContext* file = context.get();
    // Files, streams and targets are parallel lists whose equal positions belong together, so they
    // grow here in step and DropNewOutput shortens them in step. Ownership passes to the list; the
    // raw pointer stays valid while the entry exists.
    FMedia.OutputFiles.push_back(std::move(context));
    FMedia.OutputStreams.emplace_back();
    FMedia.OutputTargets.emplace_back(libName);
    // A cover picture is copied as a cover where there is no moving
    // picture and the format keeps one; elsewhere it is left out.
    const bool useCover = !useVideo && useAudio && TakesCoverPicture(format);
    if (std::string failure = AddOutputStreams(file, useVideo, useAudio, useSubtitle, useCover); !failure.empty())
        return DropNewOutput(failure, FLastErrCause);
    SetOutputMetadata(file);

    // The image sequence muxer checks its names only when it writes; the
    // name is checked here so the task fails before it runs.
    const bool needsNumber = (format->flags & AVFMT_NEEDNUMBER) || std::strcmp(format->name, "image2") == 0;
    // Such a name needs a number pattern, for example frame%03d.png; without one the pictures
    // could not get names of their own.
    if (needsNumber && !AVFormatLib.av_filename_number_test(libName.c_str()))
        return DropNewOutput(OpenErrorText(fileName, AVERROR(EDOM)));
    // The file itself is created when the run starts (the run's set-up).

    SetMuxerOptions(file);
    FSettings.FileIFormat = nullptr;
    FSettings.FileOFormat = nullptr;
    return OutputFileCount();
}

// Runs the wanted creators in table order and stops at the first that throws. An empty result
// means success; otherwise it is the message, with the cause left in FLastErrCause for the caller
// to pass on.
std::string TCustomFFmpeg::AddOutputStreams(AVFormatContext* file, bool video, bool audio, bool subtitle, bool cover)
{
    const struct {
        bool Use;
        void (TCustomFFmpeg::*Add)(AVFormatContext*);
        const char* Text;
    } kinds[] = {{video, &TCustomFFmpeg::AddVideoStream, "new_video_stream fail: %s"},
                 {audio, &TCustomFFmpeg::AddAudioStream, "new_audio_stream fail: %s"},
                 {subtitle, &TCustomFFmpeg::AddSubtitleStream, "new_subtitle_stream fail: %s"},
                 {cover, &TCustomFFmpeg::AddCoverStream, "new_video_stream fail: %s"}};
    for (const auto& kind : kinds) {
        if (!kind.Use)
            continue;
        try {
            (this->*kind.Add)(file);
        } catch (const FFmpegException& e) {
            FLastErrCause = e.Cause();
            std::string text = kind.Text;
            // Inserted as plain text, so a percent sign in the exception's message is not read as
            // a format directive.
            text.replace(text.find("%s"), 2, e.what());
            return text;
        } catch (const std::exception& e) {
            FLastErrCause = TFailureCause::Other;
            std::string text = kind.Text;
            text.replace(text.find("%s"), 2, e.what());
            return text;
        }
    }
    return {};
}

// Undoes the three additions of OpenOutputFile. The stream set-ups go before the file context, the
// order FreeMediaResources keeps as well.
int TCustomFFmpeg::DropNewOutput(const std::string& text, TFailureCause cause)
{
    FMedia.OutputTargets.pop_back();
    FMedia.OutputStreams.pop_back();
    FMedia.OutputFiles.pop_back();
    return FailOutput(text, cause);
}

void TCustomFFmpeg::SetMuxerOptions(AVFormatContext* file)
{
    // Seconds become microseconds: the default of 0.7 gives 700000.
    file->max_delay = static_cast<int>(FSettings.MuxMaxDelay * 1000000);
    // Muxers that know a preload or a loop count take them as options.
    AVUtilLib.av_opt_set_int(file, "preload", static_cast<int64_t>(FSettings.MuxPreload * 1000000),
                             AV_OPT_SEARCH_CHILDREN);
    // The default of -1 leaves the muxer's own loop setting alone, while 0 is a value and is
    // passed on.
    if (FSettings.LoopOutput >= 0)
        AVUtilLib.av_opt_set_int(file, "loop", FSettings.LoopOutput, AV_OPT_SEARCH_CHILDREN);
    file->flags |= AVFMT_FLAG_NONBLOCK;
    // Comes last, so a generic option of the same name replaces what was set above.
    ApplyGenericOptions(file, FGenericOptions.FormatOptions(), AV_OPT_FLAG_ENCODING_PARAM);
}

void TMediaSetup::CloseCodecs()
{
    for (std::vector<TOutputStreamSetup>& streams : OutputStreams)
        for (TOutputStreamSetup& setup : streams)
            if (setup.Codec.IsOpen()) {
                // The statistics text is supplied from outside the library, so the context lets go
                // of it before it is closed.
                setup.Codec->stats_in = nullptr;
                setup.Codec.Close();
            }
    // Decoders are closed without asking whether they are open. Their Close has to bear a second
    // call, as WorkerBody closes the codecs and FreeMediaResources then does so again.
    for (TInputFileSetup& file : InputFiles)
        for (TDecoder& decoder : file.Decoders)
            decoder.Close();
}

// Returns the engine to a state without media, after a finished run, a failed one or a mere trial
// set-up. It is reached more than once for the same task, by Park, by the worker and by the
// destructor, and the cleared lists give a repeated call no file to handle.
void TCustomFFmpeg::FreeMediaResources()
{
    CloseCodecs();
    // What a run that failed used of the pre-processing and the preview.
    FPreprocessor.ReleaseRun();
    FPreview.Release();
    FPreprocessor.ReleaseHooks();
    FGenericOptions.Free();
    // Goes before the files because the set-ups refer to streams that their file's context owns.
    FMedia.OutputStreams.clear();
    // What a run did not complete is removed; a muxer that writes its own
    // files leaves them, unless they stayed empty.
    for (size_t k = 0; k < FMedia.OutputFiles.size(); ++k) {
        TOutputContextPtr& context = FMedia.OutputFiles[k];
        // The target gets the context while it still exists; the reset at the end of the loop body
        // frees it.
        if (k < FMedia.OutputTargets.size())
            FMedia.OutputTargets[k].Discard(context.get());
        if (context->oformat->flags & AVFMT_NOFILE) {
            // Copied out now, since the name belongs to the context that is about to be freed.
            const std::string name = context->url ? FromLibFileName(context->url) : std::string();
            if (!name.empty() && IsEmptyFile(name))
                std::filesystem::remove(name);
        }
        context.reset();
    }
    FMedia.OutputTargets.clear();
    FMedia.OutputFiles.clear();
    FMedia.InputFiles.clear();
    FSettings.IntraMatrix.clear();
    FSettings.InterMatrix.clear();
    FSettings.VStatsFilename.clear();
    // Names and matrices of this task must not carry over into a later set-up with the same
    // settings.
    FSettings.VideoCodecName.clear();
    FSettings.AudioCodecName.clear();
    FSettings.SubtitleCodecName.clear();
    FSettings.VideoStandard.clear();
    FSettings.VideoRCOverrideString.clear();
    FSettings.AudioLanguage.clear();
    FSettings.SubtitleLanguage.clear();
    FSettings.SubtitleCodecTag = 0;
}
