// The output set-up's stream creation: one video, audio or subtitle stream
// of an output file from the current settings.

#include "engine/CustomFFmpeg.h"

#include "engine/AudioBitRate.h"
#include "engine/FFmpegException.h"
#include "media/EntryPoints.h"
#include "util/Assert.h"
#include "util/StrUtils.h"

#include <cstdlib>

namespace {

// Turns the display aspect ratio into the shape of one pixel. A 16:9 picture of 720x576 gives
// 1.7778 * 576 / 720 = 1.4222, or 64/45. With a zero width or height the frame is taken as 4:3,
// which also avoids dividing by zero.
AVRational AspectOf(double aspectRatio, int width, int height)
{
    const double value = width * height != 0 ? aspectRatio * height / width : aspectRatio * 3.0 / 4.0;
    return DoubleToRational(value, 255);
}

// Searches an encoder's list of accepted values, which ends at the marker `end`. The marker itself
// is never matched, because the loop stops before comparing it.
template <typename T>
bool Listed(const T* list, T value, T end)
{
    // FFmpeg leaves the list null when the encoder states no restriction, so every value counts as
    // accepted.
    if (!list)
        return true;
    for (; *list != end; ++list)
        if (*list == value)
            return true;
    return false;
}

// The encoder's layout nearest to `layout`: the same channels, else the
// same count, else the most channels below it (a downmix), else the fewest.
const AVChannelLayout* NearestLayout(const AVChannelLayout* list, const AVChannelLayout& layout)
{
    const AVChannelLayout* best = nullptr;
    // The bands 3000, 2000 and around 1000 keep the ranking apart for real channel counts. For six
    // wanted channels, mono, stereo and quad score 1001, 1002 and 1004, so quad wins. For one
    // wanted channel, stereo scores 998 and 5.1 scores 994, so stereo wins.
    const auto score = [&layout](const AVChannelLayout& candidate) {
        const int count = candidate.nb_channels;
        const int wanted = layout.nb_channels;
        if (AVUtilLib.av_channel_layout_compare(&candidate, &layout) == 0)
            return 3000;
        if (count == wanted)
            return 2000;
        return count < wanted ? 1000 + count : 1000 - count;
    };
    // The list ends with an entry of zero channels. The strict comparison keeps the earlier entry
    // on a tie, so the encoder's own order decides. A null or empty list returns null.
    for (; list && list->nb_channels != 0; ++list)
        if (!best || score(*list) > score(*best))
            best = list;
    return best;
}

// The encoder's sample rate nearest to `rate`, the higher one of two as near.
int NearestRate(const int* list, int rate)
{
    // Zero means nothing has been chosen yet, and it is also the result for a null or empty list.
    int best = 0;
    for (; list && *list != 0; ++list) {
        const int64_t distance = std::abs(static_cast<int64_t>(*list) - rate);
        const int64_t bestDistance = std::abs(static_cast<int64_t>(best) - rate);
        // For 38050 Hz, both 32000 and 44100 are 6050 away, and the last condition picks 44100
        // whichever of them comes first in the list.
        if (best == 0 || distance < bestDistance || (distance == bestDistance && *list > best))
            best = *list;
    }
    return best;
}

// The largest time base denominator (the frame rate's numerator) the
// encoder of `id` writes, 0 when it takes any. MPEG-4 Part 2 keeps the time
// increment resolution in 16 bits; the other encoders of the shipped
// profiles take every rate (H.263, FLV1 and the WMV encoders count their own
// clocks, MJPEG and DV carry no rate, libx264, libx265, libvpx and libtheora
// take 32-bit fractions), or, as MPEG-1 and MPEG-2, list their rates.
int MaxRateNumerator(AVCodecID id)
{
    return id == AV_CODEC_ID_MPEG4 ? 65535 : 0;
}

}  // namespace

// Returns the rate unchanged unless its numerator exceeds the encoder's limit. The numerator
// matters because SetUpVideoEncoding inverts the rate, which makes it the denominator of the time
// base.
AVRational TCustomFFmpeg::FitFrameRateToEncoder(const AVCodec* encoder, AVRational rate)
{
    const int max = MaxRateNumerator(encoder->id);
    if (max == 0 || rate.num <= max)
        return rate;
    AVRational fitted{0, 1};
    // av_reduce finds a close fraction with both terms within the limit. For MPEG-4, 120000/1001
    // becomes 40999/342, still about 119.88 frames per second.
    AVUtilLib.av_reduce(&fitted.num, &fitted.den, rate.num, rate.den, max);
    Log(elInfo, FormatText("Frame rate %d/%d changed to %d/%d for the encoder %s", rate.num, rate.den, fitted.num,
                           fitted.den, encoder->name));
    return fitted;
}

// Replaces the channel layout and sample rate only where they came from the source, so values that
// were asked for stay as they are. The bit rate is checked in either case. The caller must have
// set the layout, sample rate and bit rate in the context first.
void TCustomFFmpeg::FitAudioToEncoder(const AVCodec* encoder, AVCodecContext* codec)
{
    if (FSettings.AudioChannelsFromSource && encoder->ch_layouts) {
        bool listed = false;
        for (const AVChannelLayout* layout = encoder->ch_layouts; layout->nb_channels != 0 && !listed; ++layout)
            listed = AVUtilLib.av_channel_layout_compare(layout, &codec->ch_layout) == 0;
        // A layout the encoder already lists leaves this null, which skips the change and its log
        // line.
        const AVChannelLayout* nearest = listed ? nullptr : NearestLayout(encoder->ch_layouts, codec->ch_layout);
        if (nearest) {
            char from[64] = "";
            char to[64] = "";
            // Both names are written out before the old layout is released below, since the
            // message needs the old one too.
            AVUtilLib.av_channel_layout_describe(&codec->ch_layout, from, sizeof from);
            AVUtilLib.av_channel_layout_describe(nearest, to, sizeof to);
            Log(elInfo, FormatText("Channel layout %s changed to %s for the encoder %s", from, to, encoder->name));
            AVUtilLib.av_channel_layout_uninit(&codec->ch_layout);
            AVUtilLib.av_channel_layout_copy(&codec->ch_layout, nearest);
        }
    }
    if (FSettings.AudioRateFromSource && encoder->supported_samplerates &&
        !Listed(encoder->supported_samplerates, codec->sample_rate, 0)) {
        const int rate = NearestRate(encoder->supported_samplerates, codec->sample_rate);
        Log(elInfo, FormatText("Sample rate %d Hz changed to %d Hz for the encoder %s", codec->sample_rate, rate,
                               encoder->name));
        codec->sample_rate = rate;
        // The time base counts single samples, so it has to follow the new rate.
        codec->time_base = AVRational{1, rate};
    }
    // This comes last because the accepted bit rate is worked out from the context, which by now
    // holds the final layout and sample rate.
    if (const int64_t bitRate = AcceptedAudioBitRate(encoder, codec); bitRate != codec->bit_rate) {
        char layout[64] = "";
        AVUtilLib.av_channel_layout_describe(&codec->ch_layout, layout, sizeof layout);
        Log(elInfo, FormatText("Bit rate %lld kbit/s changed to %lld kbit/s for the encoder %s at %d Hz %s",
                               static_cast<long long>(codec->bit_rate / 1000), static_cast<long long>(bitRate / 1000),
                               encoder->name, codec->sample_rate, layout));
        codec->bit_rate = bitRate;
    }
}

// Creates the stream in the file and its set-up entry in FMedia, and moves the pending bitstream
// filters of that type into the entry. The stream belongs to the format context and is handed back
// through `stream`.
TOutputStreamSetup& TCustomFFmpeg::NewOutputStream(AVFormatContext* file, AVMediaType type, AVStream*& stream)
{
    stream = AVFormatLib.avformat_new_stream(file, nullptr);
    if (!stream)
        throw FFmpegException("Could not alloc stream");
    // OutputStreams runs parallel to OutputFiles, so the file's position, found by comparing
    // pointers, selects the list of set-ups. The assertion catches a file that is not registered
    // or has no list.
    size_t fileIndex = 0;
    while (fileIndex < FMedia.OutputFiles.size() && FMedia.OutputFiles[fileIndex].get() != file)
        ++fileIndex;
    CONVOY_ASSERT(fileIndex < FMedia.OutputStreams.size());
    FMedia.OutputStreams[fileIndex].emplace_back();
    TOutputStreamSetup& setup = FMedia.OutputStreams[fileIndex].back();
    TBitstreamFilterChain& chain = type == AVMEDIA_TYPE_VIDEO   ? FSettings.VideoBitstreamFilters
                                   : type == AVMEDIA_TYPE_AUDIO ? FSettings.AudioBitstreamFilters
                                                                : FSettings.SubtitleBitstreamFilters;
    setup.Filters = std::move(chain);
    // A moved-from object may hold anything, so it is cleared explicitly. The next stream of this
    // type then starts without the filters just used.
    chain.clear();
    return setup;
}

// A given name must pass FindCodec, or its error is thrown. Without a name the output format and
// file name decide, and the result can be null when they suggest no codec or no encoder is built
// in. Callers therefore test the encoder before using it.
const AVCodec* TCustomFFmpeg::EncoderByNameOrGuess(AVFormatContext* file, const std::string& name, AVMediaType type)
{
    if (!name.empty()) {
        AVCodecID id;
        if (!FindCodec(name, type, true, id))
            throw FFmpegException(FLastErrMsg, FLastErrCause);
        // The lookup goes by name and not by the id found above, because several encoders can
        // share one id, as libx264 and a hardware H.264 encoder do.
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
    // A context made without an encoder has no codec to take its type from, so the type is set
    // here.
    codec->codec_type = type;
    return codec;
}

// Adds a copied or an encoded video stream, then applies what both kinds share: threads, tag and
// header flags. The settings that apply to one stream are reset at the end.
void TCustomFFmpeg::AddVideoStream(AVFormatContext* file)
{
    AVStream* stream = nullptr;
    TOutputStreamSetup& setup = NewOutputStream(file, AVMEDIA_TYPE_VIDEO, stream);
    if (FSettings.VideoStreamCopy) {
        setup.Copy = true;
        setup.Codec = NewCodecContext(nullptr, AVMEDIA_TYPE_VIDEO);
        // The ratio is stored in both the stream and the codec context, so the two agree.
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
    // The header flags are also set in the shared video options, not only in this stream's
    // context.
    AVCodecContext* options = FGenericOptions.CodecOptions(AVMEDIA_TYPE_VIDEO);
    // Zero follows the output format, bit 1 forces global headers and bit 2 asks for local ones. A
    // value of 2 therefore leaves global headers off even when the format wants them, and 3 sets
    // both flags.
    if ((FSettings.VideoGlobalHeader & 1) ||
        (FSettings.VideoGlobalHeader == 0 && (file->oformat->flags & AVFMT_GLOBALHEADER))) {
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        options->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (FSettings.VideoGlobalHeader & 2) {
        codec->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
        options->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    }
    // The codec name and copy choice are used up by this stream, so a later video stream does not
    // inherit them.
    FSettings.VideoDisable = false;
    FSettings.VideoCodecName.clear();
    FSettings.VideoStreamCopy = false;
}

void TCustomFFmpeg::SetUpVideoEncoding(AVFormatContext* /*file*/, AVStream* stream, TOutputStreamSetup& setup)
{
    AVCodecContext* codec = setup.Codec.Get();
    const AVCodec* encoder = setup.Encoder;
    // A missing or incomplete frame rate falls back to 25 frames per second, which also keeps zero
    // out of the time base.
    AVRational rate = FSettings.FrameRate.num != 0 && FSettings.FrameRate.den != 0 ? FSettings.FrameRate
                                                                                   : AVRational{25, 1};
    if (encoder)
        codec->codec_id = encoder->id;
    // The generic options go in first, so the plain assignments below, such as time base, size and
    // pixel format, override them.
    ApplyGenericOptions(codec, FGenericOptions.CodecOptions(AVMEDIA_TYPE_VIDEO),
                        AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_VIDEO_PARAM);
    // ForceFPS skips only this choice from the encoder's list. The numerator limit below still
    // applies, because the encoder cannot write a larger one.
    if (encoder && encoder->supported_framerates && !FSettings.ForceFPS)
        rate = encoder->supported_framerates[AVUtilLib.av_find_nearest_q_idx(rate, encoder->supported_framerates)];
    if (encoder)
        rate = FitFrameRateToEncoder(encoder, rate);
    // One tick is one frame: a rate of 25/1 gives a time base of 1/25.
    codec->time_base = AVRational{rate.den, rate.num};
    codec->framerate = rate;
    int pixelFormat = FSettings.FramePixFmt;
    if (encoder && encoder->pix_fmts &&
        !Listed(encoder->pix_fmts, static_cast<AVPixelFormat>(pixelFormat), AV_PIX_FMT_NONE))
        pixelFormat = encoder->pix_fmts[0];
    // H.264 and H.265 pictures are 4:2:0, which every player decodes, unless
    // "pix_fmt" asks for another format.
    const AVPixFmtDescriptor* desc = AVUtilLib.av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixelFormat));
    // A shift of 1 halves the chroma in that direction. 4:2:0 has shifts 1 and 1, 4:2:2 has 1 and
    // 0, and 4:4:4 has 0 and 0, so the last two are converted. 4:2:0 formats of higher bit depth
    // pass unchanged.
    if (encoder && (encoder->id == AV_CODEC_ID_H264 || encoder->id == AV_CODEC_ID_HEVC) &&
        FSettings.FramePixFmtFromSource && desc && (desc->log2_chroma_w != 1 || desc->log2_chroma_h != 1) &&
        Listed(encoder->pix_fmts, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE)) {
        pixelFormat = AV_PIX_FMT_YUV420P;
        // The descriptor is fetched again because the size rounding below uses its chroma shifts.
        desc = AVUtilLib.av_pix_fmt_desc_get(AV_PIX_FMT_YUV420P);
    }
    codec->pix_fmt = static_cast<AVPixelFormat>(pixelFormat);
    // The source's size, when the pixel format cannot take it, becomes the
    // next smaller one it can, showing the same picture shape.
    if (desc && FSettings.FrameSizeFromSource) {
        // Clearing the low bits rounds down to a multiple of the chroma block. In 4:2:0, 853x481
        // becomes 852x480. A size that would round to zero is left alone.
        const int width = FSettings.FrameWidth & ~((1 << desc->log2_chroma_w) - 1);
        const int height = FSettings.FrameHeight & ~((1 << desc->log2_chroma_h) - 1);
        if ((width != FSettings.FrameWidth || height != FSettings.FrameHeight) && width > 0 && height > 0) {
            Log(elInfo, FormatText("Frame size %dx%d changed to %dx%d for the pixel format %s",
                                   FSettings.FrameWidth, FSettings.FrameHeight, width, height, desc->name));
            // The settings are changed too, since the padded size and aspect ratio below are
            // computed from them.
            FSettings.FrameWidth = width;
            FSettings.FrameHeight = height;
        }
    }
    codec->width = FSettings.FrameWidth + FSettings.FramePadLeft + FSettings.FramePadRight;
    codec->height = FSettings.FrameHeight + FSettings.FramePadTop + FSettings.FramePadBottom;
    codec->sample_aspect_ratio = stream->sample_aspect_ratio =
        AspectOf(FSettings.FrameAspectRatio, codec->width, codec->height);
    if (FSettings.IntraOnly)
        codec->gop_size = 0;
    if (FSettings.VideoQScale != 0.0f || FSettings.SameQuality) {
        codec->flags |= AV_CODEC_FLAG_QSCALE;
        // FFmpeg counts quality in lambda units, 118 to one quantiser step, so a scale of 5
        // becomes 590.
        setup.Quality = FF_QP2LAMBDA * FSettings.VideoQScale;
        codec->global_quality = static_cast<int>(setup.Quality);
    }
    // Makes a copy the codec context can own, which is why it comes from av_malloc. A matrix that
    // is not empty must hold at least 64 values. Null leaves the encoder to its default matrix.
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
    // Unless an option gave a value, the rate control buffer starts three quarters full: 1835008
    // bits give 1376256.
    if (codec->rc_initial_buffer_occupancy == 0)
        codec->rc_initial_buffer_occupancy = codec->rc_buffer_size * 3 / 4;
    // The setting is in bits while the codec field counts from 8, so 8, 9 and 10 bits become 0, 1
    // and 2.
    codec->intra_dc_precision = FSettings.IntraDCPrecision - 8;
    if (FSettings.DoPSNR)
        codec->flags |= AV_CODEC_FLAG_PSNR;
    if (FSettings.DoPass == 1)
        codec->flags |= AV_CODEC_FLAG_PASS1;
    else if (FSettings.DoPass == 2)
        codec->flags |= AV_CODEC_FLAG_PASS2;
}

// Parses groups of "start,end,q" separated by slashes, such as "0,99,4/100,199,-50". An empty
// string leaves the context unchanged, and a malformed group throws.
void TCustomFFmpeg::ApplyRCOverride(AVCodecContext* codec)
{
    if (FSettings.VideoRCOverrideString.empty())
        return;
    const TStringList groups = TStrUtils::Split(FSettings.VideoRCOverrideString, "/");
    auto* list = static_cast<RcOverride*>(AVUtilLib.av_mallocz(sizeof(RcOverride) * groups.size()));
    if (!list)
        throw FFmpegException("av_mallocz fail");
    // The context takes the list before parsing begins, so it is not lost if a group throws. The
    // count grows with each parsed group and covers only filled entries.
    codec->rc_override = list;
    codec->rc_override_count = 0;
    for (const std::string& group : groups) {
        int start = 0, end = 0, q = 0;
        char rest = 0;
        // The extra %c catches trailing text: "0,99,4x" converts four items instead of three and
        // is rejected.
        if (std::sscanf(group.c_str(), "%d,%d,%d%c", &start, &end, &q, &rest) != 3)
            throw FFmpegException("error parsing rc_override");
        RcOverride& entry = list[codec->rc_override_count++];
        entry.start_frame = start;
        entry.end_frame = end;
        // A positive q is a fixed quantiser for the range. A negative one is a percentage that
        // scales the quality, so -50 gives a factor of 0.5.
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
        // Values at or below -99999 mean that no quality was set, which leaves zero and ordinary
        // negative values usable as real qualities.
        if (FSettings.AudioQScale > -99999.0f) {
            codec->flags |= AV_CODEC_FLAG_QSCALE;
            setup.Quality = FF_QP2LAMBDA * FSettings.AudioQScale;
            codec->global_quality = static_cast<int>(setup.Quality);
        }
        AVUtilLib.av_channel_layout_uninit(&codec->ch_layout);
        const uint64_t mask = static_cast<uint64_t>(FSettings.AudioChannelLayout);
        // The mask counts only if it names as many channels as are wanted. Mask 3 has two bits and
        // suits stereo, but with one channel wanted the default mono layout is used instead.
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
    // Runs after the layout, sample rate and generic options are in place, since it compares and
    // may replace them. A copied stream keeps its values, as nothing is encoded.
    if (!setup.Copy && setup.Encoder)
        FitAudioToEncoder(setup.Encoder, codec);
    if (!FSettings.AudioLanguage.empty()) {
        AVUtilLib.av_dict_set(&stream->metadata, "language", FSettings.AudioLanguage.c_str(), 0);
        // The language belongs to this stream alone, and clearing it keeps the next audio stream
        // from being labelled the same.
        FSettings.AudioLanguage.clear();
    }
    FSettings.AudioDisable = false;
    FSettings.AudioCodecName.clear();
    FSettings.AudioStreamCopy = false;
}

// Streams go to the file added last, so an output file must exist before its streams are
// requested. Types other than video and audio are handled as subtitles.
void TCustomFFmpeg::AddNewStream(AVMediaType type)
{
    if (FMedia.OutputFiles.empty())
        throw FFmpegException("At least one output file must be specified");
    AVFormatContext* file = FMedia.OutputFiles.back().get();
    if (type == AVMEDIA_TYPE_VIDEO)
        AddVideoStream(file);
    else if (type == AVMEDIA_TYPE_AUDIO)
        AddAudioStream(file);
    else
        AddSubtitleStream(file);
}

// Adds a copied video stream marked as a cover. Unlike AddVideoStream, it leaves the codec name
// and the copy and disable settings untouched, so they still apply to a main video stream added
// later.
void TCustomFFmpeg::AddCoverStream(AVFormatContext* file)
{
    AVStream* stream = nullptr;
    TOutputStreamSetup& setup = NewOutputStream(file, AVMEDIA_TYPE_VIDEO, stream);
    setup.Copy = true;
    setup.Cover = true;
    setup.Codec = NewCodecContext(nullptr, AVMEDIA_TYPE_VIDEO);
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
    // Without an encoder the context keeps the codec id it was created with.
    if (setup.Encoder)
        setup.Codec->codec_id = setup.Encoder->id;
    if (FSettings.SubtitleCodecTag != 0)
        setup.Codec->codec_tag = FSettings.SubtitleCodecTag;
    if (!FSettings.SubtitleLanguage.empty()) {
        AVUtilLib.av_dict_set(&stream->metadata, "language", FSettings.SubtitleLanguage.c_str(), 0);
        FSettings.SubtitleLanguage.clear();
    }
    // As with audio and video, the choices for one stream are reset so the next subtitle stream
    // starts afresh.
    FSettings.SubtitleDisable = false;
    FSettings.SubtitleCodecName.clear();
    FSettings.SubtitleStreamCopy = false;
}
