// The audio path: volume, resampling and sample-format conversion,
// drift compensation and silence, and the queue that hands the encoder
// whole frames.

#include "engine/CustomFFmpeg.h"

#include "engine/FFmpegException.h"
#include "media/EntryPoints.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

// The most silence one call inserts, in bytes of 16-bit samples.
constexpr int MaxAudioPacketBytes = 131072;

// Scales samples in place by volume / 256, so 256 is unity. Integer samples add 128 to round
// before the shift and saturate instead of wrapping: at volume 512 a 16-bit sample of 30000
// becomes 60000 and is stored as 32767. The 32-bit case multiplies in 64 bits because the product
// would overflow an int. Floating-point samples are clamped to -1..1.
template <typename T>
void ScaleSamples(uint8_t* data, int count, int volume)
{
    T* samples = reinterpret_cast<T*>(data);
    for (int i = 0; i < count; ++i) {
        if constexpr (std::is_same_v<T, int16_t>) {
            const int value = (samples[i] * volume + 128) >> 8;
            samples[i] = static_cast<int16_t>(std::clamp(value, -32768, 32767));
        } else if constexpr (std::is_same_v<T, int32_t>) {
            const int64_t value = (static_cast<int64_t>(samples[i]) * volume + 128) >> 8;
            samples[i] = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
        } else {
            samples[i] = std::clamp<T>(samples[i] * static_cast<T>(volume) / 256, -1, 1);
        }
    }
}

// Makes a frame in the encoder's format, rate and layout, which the caller must free. With zero
// samples no buffer is allocated; if the allocation fails, the frame is freed before the throw.
AVFrame* NewAudioFrame(const AVCodecContext* encoder, int samples)
{
    AVFrame* frame = AVUtilLib.av_frame_alloc();
    if (!frame)
        throw FFmpegException("av_malloc failed");
    frame->format = encoder->sample_fmt;
    frame->sample_rate = encoder->sample_rate;
    frame->nb_samples = samples;
    AVUtilLib.av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
    if (samples > 0 && AVUtilLib.av_frame_get_buffer(frame, 0) < 0) {
        AVUtilLib.av_frame_free(&frame);
        throw FFmpegException("av_malloc failed");
    }
    return frame;
}

struct TFrameDeleter {
    void operator()(AVFrame* frame) const { AVUtilLib.av_frame_free(&frame); }
};
using TFramePtr = std::unique_ptr<AVFrame, TFrameDeleter>;

}  // namespace

// Changes the decoded frame itself. Planar audio has one plane per channel and interleaved audio a
// single plane holding all channels, so 1024 stereo samples are scaled as two runs of 1024 or one
// run of 2048.
void TCustomFFmpeg::ApplyVolume(AVFrame* frame) const
{
    const int volume = FSettings.AudioVolume;
    if (volume == 256)
        return;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = AVUtilLib.av_sample_fmt_is_planar(format);
    const int channels = frame->ch_layout.nb_channels;
    const int planes = planar ? channels : 1;
    const int count = frame->nb_samples * (planar ? 1 : channels);
    for (int p = 0; p < planes; ++p) {
        uint8_t* data = frame->extended_data[p];
        switch (AVUtilLib.av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_S16:
            ScaleSamples<int16_t>(data, count, volume);
            break;
        case AV_SAMPLE_FMT_S32:
            ScaleSamples<int32_t>(data, count, volume);
            break;
        case AV_SAMPLE_FMT_FLT:
            ScaleSamples<float>(data, count, volume);
            break;
        case AV_SAMPLE_FMT_DBL:
            ScaleSamples<double>(data, count, volume);
            break;
        default:
            break;  // 8-bit and 64-bit integer samples pass unchanged
        }
    }
}

// Converts one decoded frame to the encoder's format, corrects its timing against the sync stream
// by dropping samples, inserting silence or stretching, and queues the result. EncodeAudioQueue
// then takes whatever full frames the queue can give.
void TCustomFFmpeg::AudioOut(TOutputStream& ost, TInputStream& ist, AVFrame* frame)
{
    AVCodecContext* encoder = ost.Codec;
    const int encChannels = encoder->ch_layout.nb_channels;
    // The resampler is built on the first frame and again when the input's format, rate or channel
    // count changes in mid-stream.
    if (!ost.Resampler || frame->format != ost.InSampleFmt || frame->sample_rate != ost.InSampleRate ||
        frame->ch_layout.nb_channels != ost.InChannels) {
        SwResampleLib.swr_free(&ost.Resampler);
        AVChannelLayout inLayout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            AVUtilLib.av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
        else
            AVUtilLib.av_channel_layout_copy(&inLayout, &frame->ch_layout);
        if (frame->format != AV_SAMPLE_FMT_S16 && frame->ch_layout.nb_channels != encChannels && FSettings.Verbose > 0)
            Log(elVerbose, "Warning, using s16 intermediate sample format for resampling");
        const int made = SwResampleLib.swr_alloc_set_opts2(&ost.Resampler, &encoder->ch_layout, encoder->sample_fmt,
                                                           encoder->sample_rate, &inLayout,
                                                           static_cast<AVSampleFormat>(frame->format),
                                                           frame->sample_rate, 0, nullptr);
        // Released before the result is checked, so the throw below does not leak it.
        AVUtilLib.av_channel_layout_uninit(&inLayout);
        if (made < 0 || SwResampleLib.swr_init(ost.Resampler) < 0)
            throw FFmpegException(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                             frame->ch_layout.nb_channels, frame->sample_rate, encChannels,
                                             encoder->sample_rate));
        ost.InSampleFmt = frame->format;
        ost.InSampleRate = frame->sample_rate;
        ost.InChannels = frame->ch_layout.nb_channels;
    }

    int drop = 0;
    int silence = 0;
    // An upper bound on what the conversion can return, including samples the resampler still
    // holds; it sizes the output frame and limits the silence.
    const int capacity = SwResampleLib.swr_get_out_samples(ost.Resampler, frame->nb_samples);
    const int queued = AVUtilLib.av_audio_fifo_size(ost.Fifo);
    const TInputStream& sync = FRun.InputStreams[static_cast<size_t>(ost.SyncIndex)];
    const double syncIpts = static_cast<double>(sync.Pts - FSettings.StartTime) / 1000000.0;
    if (FSettings.AudioSyncMethod != 0) {
        // Drift in samples at the encoder's rate: input time less what has been encoded and what
        // is still queued. At 48000 Hz, 2.0 s is 96000; with SyncOpts 95000 and 400 queued, delta
        // is 600. Positive means too little audio so far, negative too much; up to 50 samples
        // either way is tolerated.
        const double delta = syncIpts * encoder->sample_rate - static_cast<double>(ost.SyncOpts) - queued;
        if (std::fabs(delta) > 50) {
            // At the start of a stream any drift over 50 samples is corrected in one go; later it
            // must exceed the threshold, taken in seconds. With a threshold of 0.1 at 48000 Hz,
            // that is 4800 samples.
            if (ist.IsStart || std::fabs(delta) > FSettings.AudioDriftThreshold * encoder->sample_rate) {
                if (delta < 0) {
                    drop = static_cast<int>(-delta);
                    if (FSettings.Verbose > 2)
                        Log(elVerbose, FormatText("discarding %d audio samples", static_cast<int>(-delta)));
                    ist.IsStart = false;
                } else {
                    silence = static_cast<int>(delta);
                    // Stereo leaves 32768 samples less the capacity. When the gap is larger, only
                    // that much is inserted and IsStart stays as it was, so a gap at the start
                    // goes on being filled by the next frames.
                    const int room = MaxAudioPacketBytes / (encChannels * 2) - capacity;
                    if (silence > room) {
                        silence = std::max(room, 0);
                    } else {
                        ist.IsStart = false;
                    }
                    if (FSettings.Verbose > 2)
                        Log(elVerbose, FormatText("adding %d audio samples of silence", silence));
                }
            } else if (FSettings.AudioSyncMethod > 1) {
                const int method = FSettings.AudioSyncMethod;
                // The method number doubles as the limit of the correction, spread over one second
                // of output: with method 100, a delta of 600 adds 100 samples and a delta of -70
                // removes 70.
                const int comp = std::clamp(static_cast<int>(delta), -method, method);
                if (FSettings.Verbose > 2)
                    Log(elVerbose, FormatText("compensating audio timestamp drift:%f compensation:%d in:%d", delta,
                                              comp, encoder->sample_rate));
                SwResampleLib.swr_set_compensation(ost.Resampler, comp, encoder->sample_rate);
            }
        }
    } else {
        // Without sync the counter simply follows the input clock. Queued samples are subtracted
        // because they come before this frame: 1.5 s at 48000 Hz with 200 queued gives 71800.
        ost.SyncOpts = std::llround(syncIpts * encoder->sample_rate) - queued;
    }

    TFramePtr converted(NewAudioFrame(encoder, capacity + 32));
    const int count = SwResampleLib.swr_convert(ost.Resampler, converted->extended_data, converted->nb_samples,
                                                const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (count < 0)
        throw FFmpegException(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                         frame->ch_layout.nb_channels, frame->sample_rate, encChannels,
                                         encoder->sample_rate));
    // Room for everything this call may add is made first. The silence is then written ahead of
    // the converted samples, since the gap lies before them.
    if (AVUtilLib.av_audio_fifo_realloc(ost.Fifo, queued + silence + count) < 0)
        throw FFmpegException("av_fifo_realloc2() failed");
    if (silence > 0) {
        TFramePtr quiet(NewAudioFrame(encoder, silence));
        AVUtilLib.av_samples_set_silence(quiet->extended_data, 0, silence, encChannels, encoder->sample_fmt);
        AVUtilLib.av_audio_fifo_write(ost.Fifo, reinterpret_cast<void**>(quiet->extended_data), silence);
    }
    // No more can be dropped than this call has converted; samples already queued stay.
    drop = std::min(drop, count);
    if (count > drop) {
        const auto format = encoder->sample_fmt;
        const bool planar = AVUtilLib.av_sample_fmt_is_planar(format);
        // Bytes from one sample to the next within a plane. Dropping 10 samples skips 40 bytes in
        // interleaved 16-bit stereo, and also 40 in each plane of planar float.
        const int step = AVUtilLib.av_get_bytes_per_sample(format) * (planar ? 1 : encChannels);
        std::vector<void*> planes;
        for (int p = 0; p < (planar ? encChannels : 1); ++p)
            planes.push_back(converted->extended_data[p] + static_cast<ptrdiff_t>(drop) * step);
        AVUtilLib.av_audio_fifo_write(ost.Fifo, planes.data(), count - drop);
    }
    EncodeAudioQueue(ost, false);
}

// Cuts the queue into encoder frames. With a frame size of 1024 and 2500 queued, two frames go out
// and 452 samples wait for the next call. When flushing, those 452 go out as a short frame if the
// encoder accepts one, otherwise padded with 572 samples of silence.
void TCustomFFmpeg::EncodeAudioQueue(TOutputStream& ost, bool flushing)
{
    AVCodecContext* encoder = ost.Codec;
    // Such encoders take any length, so the whole queue becomes a single frame.
    const bool variable = encoder->frame_size <= 1 ||
                          (encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    const bool shortLast = variable || (encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    for (;;) {
        const int queued = AVUtilLib.av_audio_fifo_size(ost.Fifo);
        int take = variable ? queued : encoder->frame_size;
        if (queued == 0 || (!flushing && queued < take))
            return;
        int padded = take;
        if (queued < take) {  // the last frame
            take = queued;
            padded = shortLast ? queued : encoder->frame_size;
        }
        TFramePtr frame(NewAudioFrame(encoder, padded));
        if (padded > take)
            AVUtilLib.av_samples_set_silence(frame->extended_data, take, padded - take,
                                             encoder->ch_layout.nb_channels, encoder->sample_fmt);
        AVUtilLib.av_audio_fifo_read(ost.Fifo, reinterpret_cast<void**>(frame->extended_data), take);
        frame->pts = ost.NextFramePts;
        // Timestamps count samples, padding included, so frames follow each other without gaps.
        ost.NextFramePts += padded;
        EncodeFrame(ost, frame.get());
        // Samples move from the queue to the encoded count, which keeps SyncOpts plus the queue
        // size consistent for the drift calculation in AudioOut.
        ost.SyncOpts += padded;
        ++ost.FrameNumber;
    }
}
