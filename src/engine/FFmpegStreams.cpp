// The output set-up's stream creation: one video, audio or subtitle stream
// of an output file from the current settings.

#include "engine/CustomFFmpeg.h"

#include "engine/FFmpegException.h"
#include "media/EntryPoints.h"
#include "util/Assert.h"

namespace {

AVRational AspectOf(double aspectRatio, int width, int height)
{
    const double value = width * height != 0 ? aspectRatio * height / width : aspectRatio * 3.0 / 4.0;
    return DoubleToRational(value, 255);
}

template <typename T>
bool Listed(const T* list, T value, T end)
{
    if (!list)
        return true;
    for (; *list != end; ++list)
        if (*list == value)
            return true;
    return false;
}

}  // namespace

TOutputStreamSetup& TCustomFFmpeg::NewOutputStream(AVFormatContext* file, AVMediaType type, AVStream*& stream)
{
    stream = AVFormatLib.avformat_new_stream(file, nullptr);
    if (!stream)
        throw FFmpegException("Could not alloc stream");
    size_t fileIndex = 0;
    while (fileIndex < FOutputFiles.size() && FOutputFiles[fileIndex].get() != file)
        ++fileIndex;
    CONVOY_ASSERT(fileIndex < FOutputStreams.size());
    FOutputStreams[fileIndex].emplace_back();
    TOutputStreamSetup& setup = FOutputStreams[fileIndex].back();
    TBitstreamFilterChain& chain = type == AVMEDIA_TYPE_VIDEO   ? FSettings.VideoBitstreamFilters
                                   : type == AVMEDIA_TYPE_AUDIO ? FSettings.AudioBitstreamFilters
                                                                : FSettings.SubtitleBitstreamFilters;
    setup.Filters = std::move(chain);
    chain.clear();
    return setup;
}

const AVCodec* TCustomFFmpeg::EncoderByNameOrGuess(AVFormatContext* file, const std::string& name, AVMediaType type)
{
    if (!name.empty()) {
        AVCodecID id;
        if (!FindCodec(name, type, true, id))
            throw FFmpegException(FLastErrMsg);
        return AVCodecLib.avcodec_find_encoder_by_name(name.c_str());
    }
    const AVCodecID id = AVFormatLib.av_guess_codec(file->oformat, nullptr, file->url, nullptr, type);
    return AVCodecLib.avcodec_find_encoder(id);
}

// A codec context for the stream: the encoder's own (so its private options
// exist), or a bare one for copied parameters.
static TCodecContext NewCodecContext(const AVCodec* encoder, AVMediaType type)
{
    TCodecContext codec(encoder);
    if (!codec)
        throw FFmpegException("avcodec_alloc_context failed");
    codec->codec_type = type;
    return codec;
}

void TCustomFFmpeg::AddVideoStream(AVFormatContext* file)
{
    AVStream* stream = nullptr;
    TOutputStreamSetup& setup = NewOutputStream(file, AVMEDIA_TYPE_VIDEO, stream);
    if (FSettings.VideoStreamCopy) {
        setup.Copy = true;
        setup.Codec = NewCodecContext(nullptr, AVMEDIA_TYPE_VIDEO);
        setup.Codec->sample_aspect_ratio = stream->sample_aspect_ratio =
            AspectOf(FSettings.FrameAspectRatio, FSettings.FrameWidth, FSettings.FrameHeight);
    } else {
        setup.Encoder = EncoderByNameOrGuess(file, FSettings.VideoCodecName, AVMEDIA_TYPE_VIDEO);
        setup.Codec = NewCodecContext(setup.Encoder, AVMEDIA_TYPE_VIDEO);
        SetUpVideoEncoding(file, stream, setup);
    }
    AVCodecContext* codec = setup.Codec.Get();
    codec->thread_count = FSettings.ThreadCount;
    if (FSettings.VideoCodecTag != 0)
        codec->codec_tag = FSettings.VideoCodecTag;
    AVCodecContext* options = FGenericOptions.CodecOptions(AVMEDIA_TYPE_VIDEO);
    if ((FSettings.VideoGlobalHeader & 1) ||
        (FSettings.VideoGlobalHeader == 0 && (file->oformat->flags & AVFMT_GLOBALHEADER))) {
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        options->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (FSettings.VideoGlobalHeader & 2) {
        codec->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
        options->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    }
    FSettings.VideoDisable = false;
    FSettings.VideoCodecName.clear();
    FSettings.VideoStreamCopy = false;
}

void TCustomFFmpeg::SetUpVideoEncoding(AVFormatContext* /*file*/, AVStream* stream, TOutputStreamSetup& setup)
{
    AVCodecContext* codec = setup.Codec.Get();
    const AVCodec* encoder = setup.Encoder;
    AVRational rate = FSettings.FrameRate.num != 0 && FSettings.FrameRate.den != 0 ? FSettings.FrameRate
                                                                                   : AVRational{25, 1};
    if (encoder)
        codec->codec_id = encoder->id;
    ApplyGenericOptions(codec, FGenericOptions.CodecOptions(AVMEDIA_TYPE_VIDEO),
                        AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_VIDEO_PARAM);
    if (encoder && encoder->supported_framerates && !FSettings.ForceFPS)
        rate = encoder->supported_framerates[AVUtilLib.av_find_nearest_q_idx(rate, encoder->supported_framerates)];
    codec->time_base = AVRational{rate.den, rate.num};
    codec->framerate = rate;
    codec->width = FSettings.FrameWidth + FSettings.FramePadLeft + FSettings.FramePadRight;
    codec->height = FSettings.FrameHeight + FSettings.FramePadTop + FSettings.FramePadBottom;
    codec->sample_aspect_ratio = stream->sample_aspect_ratio =
        AspectOf(FSettings.FrameAspectRatio, codec->width, codec->height);
    int pixelFormat = FSettings.FramePixFmt;
    if (encoder && encoder->pix_fmts &&
        !Listed(encoder->pix_fmts, static_cast<AVPixelFormat>(pixelFormat), AV_PIX_FMT_NONE))
        pixelFormat = encoder->pix_fmts[0];
    codec->pix_fmt = static_cast<AVPixelFormat>(pixelFormat);
    if (FSettings.IntraOnly)
        codec->gop_size = 0;
    if (FSettings.VideoQScale != 0.0f || FSettings.SameQuality) {
        codec->flags |= AV_CODEC_FLAG_QSCALE;
        setup.Quality = FF_QP2LAMBDA * FSettings.VideoQScale;
        codec->global_quality = static_cast<int>(setup.Quality);
    }
    const auto copyMatrix = [](const std::vector<uint16_t>& matrix) -> uint16_t* {
        if (matrix.empty())
            return nullptr;
        auto* copy = static_cast<uint16_t*>(AVUtilLib.av_malloc(64 * sizeof(uint16_t)));
        if (copy)
            std::copy(matrix.begin(), matrix.begin() + 64, copy);
        return copy;
    };
    codec->intra_matrix = copyMatrix(FSettings.IntraMatrix);
    codec->inter_matrix = copyMatrix(FSettings.InterMatrix);
    ApplyRCOverride(codec);
    if (codec->rc_initial_buffer_occupancy == 0)
        codec->rc_initial_buffer_occupancy = codec->rc_buffer_size * 3 / 4;
    codec->intra_dc_precision = FSettings.IntraDCPrecision - 8;
    if (FSettings.DoPSNR)
        codec->flags |= AV_CODEC_FLAG_PSNR;
    if (FSettings.DoPass == 1)
        codec->flags |= AV_CODEC_FLAG_PASS1;
    else if (FSettings.DoPass == 2)
        codec->flags |= AV_CODEC_FLAG_PASS2;
}

void TCustomFFmpeg::ApplyRCOverride(AVCodecContext* codec)
{
    if (FSettings.VideoRCOverrideString.empty())
        return;
    const TStringList groups = TStrUtils::Split(FSettings.VideoRCOverrideString, "/");
    auto* list = static_cast<RcOverride*>(AVUtilLib.av_mallocz(sizeof(RcOverride) * groups.size()));
    if (!list)
        throw FFmpegException("av_mallocz fail");
    codec->rc_override = list;
    codec->rc_override_count = 0;
    for (const std::string& group : groups) {
        int start = 0, end = 0, q = 0;
        char rest = 0;
        if (std::sscanf(group.c_str(), "%d,%d,%d%c", &start, &end, &q, &rest) != 3)
            throw FFmpegException("error parsing rc_override");
        RcOverride& entry = list[codec->rc_override_count++];
        entry.start_frame = start;
        entry.end_frame = end;
        entry.qscale = q > 0 ? q : 0;
        entry.quality_factor = q > 0 ? 1.0f : static_cast<float>(-q) / 100.0f;
    }
}

void TCustomFFmpeg::AddAudioStream(AVFormatContext* file)
{
    AVStream* stream = nullptr;
    TOutputStreamSetup& setup = NewOutputStream(file, AVMEDIA_TYPE_AUDIO, stream);
    AVCodecContext* codec;
    if (FSettings.AudioStreamCopy) {
        setup.Copy = true;
        setup.Codec = NewCodecContext(nullptr, AVMEDIA_TYPE_AUDIO);
        codec = setup.Codec.Get();
        AVUtilLib.av_channel_layout_default(&codec->ch_layout, FSettings.AudioChannels);
    } else {
        setup.Encoder = EncoderByNameOrGuess(file, FSettings.AudioCodecName, AVMEDIA_TYPE_AUDIO);
        setup.Codec = NewCodecContext(setup.Encoder, AVMEDIA_TYPE_AUDIO);
        codec = setup.Codec.Get();
        const AVCodec* encoder = setup.Encoder;
        if (encoder)
            codec->codec_id = encoder->id;
        ApplyGenericOptions(codec, FGenericOptions.CodecOptions(AVMEDIA_TYPE_AUDIO),
                            AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_AUDIO_PARAM);
        if (FSettings.AudioQScale > -99999.0f) {
            codec->flags |= AV_CODEC_FLAG_QSCALE;
            setup.Quality = FF_QP2LAMBDA * FSettings.AudioQScale;
            codec->global_quality = static_cast<int>(setup.Quality);
        }
        AVUtilLib.av_channel_layout_uninit(&codec->ch_layout);
        const uint64_t mask = static_cast<uint64_t>(FSettings.AudioChannelLayout);
        if (mask != 0 && __builtin_popcountll(mask) == FSettings.AudioChannels)
            AVUtilLib.av_channel_layout_from_mask(&codec->ch_layout, mask);
        else
            AVUtilLib.av_channel_layout_default(&codec->ch_layout, FSettings.AudioChannels);
        int sampleFormat = FSettings.AudioSampleFmt;
        if (encoder && encoder->sample_fmts &&
            !Listed(encoder->sample_fmts, static_cast<AVSampleFormat>(sampleFormat), AV_SAMPLE_FMT_NONE))
            sampleFormat = encoder->sample_fmts[0];
        codec->sample_fmt = static_cast<AVSampleFormat>(sampleFormat);
    }
    codec->thread_count = FSettings.ThreadCount;
    if (FSettings.AudioCodecTag != 0)
        codec->codec_tag = FSettings.AudioCodecTag;
    if (file->oformat->flags & AVFMT_GLOBALHEADER) {
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        FGenericOptions.CodecOptions(AVMEDIA_TYPE_AUDIO)->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    codec->sample_rate = FSettings.AudioSampleRate;
    codec->time_base = AVRational{1, FSettings.AudioSampleRate};
    if (!FSettings.AudioLanguage.empty()) {
        AVUtilLib.av_dict_set(&stream->metadata, "language", FSettings.AudioLanguage.c_str(), 0);
        FSettings.AudioLanguage.clear();
    }
    FSettings.AudioDisable = false;
    FSettings.AudioCodecName.clear();
    FSettings.AudioStreamCopy = false;
}

void TCustomFFmpeg::AddSubtitleStream(AVFormatContext* file)
{
    AVStream* stream = nullptr;
    TOutputStreamSetup& setup = NewOutputStream(file, AVMEDIA_TYPE_SUBTITLE, stream);
    if (FSettings.SubtitleStreamCopy) {
        setup.Copy = true;
    } else {
        // The recorded generic options are not applied to subtitle streams.
        // Without a name the format's own subtitle codec is taken, as for
        // audio and video; no codec at all would fail every such run.
        setup.Encoder = EncoderByNameOrGuess(file, FSettings.SubtitleCodecName, AVMEDIA_TYPE_SUBTITLE);
    }
    setup.Codec = NewCodecContext(setup.Encoder, AVMEDIA_TYPE_SUBTITLE);
    if (setup.Encoder)
        setup.Codec->codec_id = setup.Encoder->id;
    if (FSettings.SubtitleCodecTag != 0)
        setup.Codec->codec_tag = FSettings.SubtitleCodecTag;
    if (!FSettings.SubtitleLanguage.empty()) {
        AVUtilLib.av_dict_set(&stream->metadata, "language", FSettings.SubtitleLanguage.c_str(), 0);
        FSettings.SubtitleLanguage.clear();
    }
    FSettings.SubtitleDisable = false;
    FSettings.SubtitleCodecName.clear();
    FSettings.SubtitleStreamCopy = false;
}
