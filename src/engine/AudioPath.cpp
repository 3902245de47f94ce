/*
 * Turns decoded audio frames into encoder frames by way of a sample queue. Push converts a frame,
 * decides how many samples to drop or how much silence to put in front (in Sync, or in
 * KeepSourceTiming with sync method 0) and queues the result; TakeFrame cuts frames off the other
 * end. Both sides share FNextFramePts, the pts of the oldest queued sample: adding the queue's
 * length gives the place where the next sample will land. SetUp must come first, since the queue
 * and the encoder's rate and format come from it.
 */
#include "engine/AudioPath.h"

#include "engine/FFmpegException.h"
#include "util/StrUtils.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace {

// The most silence one call inserts, in bytes of 16-bit samples.
constexpr int MaxAudioPacketBytes = 131072;
// The most silence one frame of the source adds to fill a gap, in seconds;
// a longer gap is filled over the following frames.
constexpr int MaxSilenceSeconds = 10;

// Volume is fixed point with 256 as 1.0. Adding 128 before the shift rounds to nearest: sample
// 1000 at volume 384 gives 384128 >> 8 = 1500. Results beyond the type's range are clipped instead
// of wrapping, so 30000 at volume 512 becomes 32767.
template <typename T>
void ScaleSamples(uint8_t* data, int count, int volume)
{
    T* samples = reinterpret_cast<T*>(data);
    for (int i = 0; i < count; ++i) {
        if constexpr (std::is_same_v<T, int16_t>) {
            const int value = (samples[i] * volume + 128) >> 8;
            samples[i] = static_cast<int16_t>(std::clamp(value, -32768, 32767));
        } else if constexpr (std::is_same_v<T, int32_t>) {
            // The product of a 32-bit sample and the volume needs 64 bits; it is narrowed only
            // after clipping.
            const int64_t value = (static_cast<int64_t>(samples[i]) * volume + 128) >> 8;
            samples[i] = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
        } else {
            // Floating-point samples are clipped too, to full scale at -1 and 1.
            samples[i] = std::clamp<T>(samples[i] * static_cast<T>(volume) / 256, -1, 1);
        }
    }
}

// A frame of the encoder's kind with room for `samples`.
TFramePtr NewAudioFrame(const AVCodecContext* encoder, int samples)
{
    TFramePtr frame(AVUtilLib.av_frame_alloc());
    if (!frame)
        throw FFmpegException("av_malloc failed");
    // av_frame_get_buffer sizes the planes from the format, sample count and channel layout, so
    // these are set before it is called. With 0 samples the frame is returned without buffers.
    frame->format = encoder->sample_fmt;
    frame->sample_rate = encoder->sample_rate;
    frame->nb_samples = samples;
    AVUtilLib.av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
    if (samples > 0 && AVUtilLib.av_frame_get_buffer(frame.get(), 0) < 0)
        throw FFmpegException("av_malloc failed");
    return frame;
}

}  // namespace

// The settings are kept by reference, so they must outlive this object, and later changes to them
// take effect here.
TAudioPath::TAudioPath(const TFFmpegSettings& settings, TEngineLogFunction log)
    : FSettings(settings), FLog(std::move(log))
{
}

void TAudioPath::SetUp(const AVCodecContext* encoder)
{
    // The context is borrowed and must outlive the path. Its frame_size is read anew in later
    // calls, because an audio encoder sets it only on opening.
    FEncoder = encoder;
    const int channels = encoder->ch_layout.nb_channels > 0 ? encoder->ch_layout.nb_channels : 1;
    FFifo.reset(AVUtilLib.av_audio_fifo_alloc(encoder->sample_fmt, channels, 1024));
    if (!FFifo)
        throw FFmpegException("av_fifo_alloc fail");
}

// Works in place on the frame's own buffers. Planar audio has one plane per channel, packed audio
// a single interleaved one: 1024 stereo samples are two planes of 1024 values or one plane of
// 2048.
void TAudioPath::ApplyVolume(AVFrame* frame, int volume)
{
    if (volume == 256)
        return;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = AVUtilLib.av_sample_fmt_is_planar(format);
    const int channels = frame->ch_layout.nb_channels;
    const int planes = planar ? channels : 1;
    const int count = frame->nb_samples * (planar ? 1 : channels);
    for (int p = 0; p < planes; ++p) {
        uint8_t* data = frame->extended_data[p];
        // Mapping to the packed format lets one case serve both the planar and the packed variant
        // of a sample type.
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

void TAudioPath::FailResample(const AVFrame* frame) const
{
    throw FFmpegException(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                     frame->ch_layout.nb_channels, frame->sample_rate,
                                     FEncoder->ch_layout.nb_channels, FEncoder->sample_rate));
}

void TAudioPath::Push(const AVFrame* frame, double syncIpts, bool& isStart, int64_t& syncOpts)
{
    const AVCodecContext* encoder = FEncoder;
    FConverter.SetTarget(encoder->ch_layout, encoder->sample_rate, encoder->sample_fmt);
    if (!FConverter.Matches(frame)) {
        if (frame->format != AV_SAMPLE_FMT_S16 && frame->ch_layout.nb_channels != encoder->ch_layout.nb_channels &&
            FSettings.Verbose > 0)
            FLog(elVerbose, "Warning, using s16 intermediate sample format for resampling");
        if (!FConverter.Make(frame))
            FailResample(frame);
    }

    int drop = 0;
    int silence = 0;
    const int capacity = FConverter.OutSamples(frame->nb_samples);
    // Taken before this frame is written, so it counts only the samples ahead of it; the timing
    // sums below rely on that.
    const int queued = AVUtilLib.av_audio_fifo_size(FFifo.get());
    // Runs before the conversion, so that a drift compensation is set before this frame is
    // converted. KeepSourceTiming has to wait until after it, as it needs the real sample count.
    Sync(syncIpts, capacity, queued, isStart, syncOpts, drop, silence);

    const TFramePtr converted = NewAudioFrame(encoder, capacity + 32);
    const int count = FConverter.Convert(frame, converted->extended_data, converted->nb_samples);
    if (count < 0)
        FailResample(frame);
    if (FSettings.AudioSyncMethod == 0)
        KeepSourceTiming(std::llround(syncIpts * encoder->sample_rate), queued, count, drop, silence);
    Queue(converted.get(), count, drop, silence);
}

void TAudioPath::KeepSourceTiming(int64_t position, int queued, int count, int& drop, int& silence)
{
    // A start or a gap longer than this is a damaged timestamp, taken out:
    // the samples follow on from the last ones, as the video path's
    // pictures do.
    const int64_t most = static_cast<int64_t>(MaxTimestampJumpSeconds * FEncoder->sample_rate);
    // Moves the clock so that later positions lose the same jump; otherwise each following frame
    // would show it again.
    const auto takeOut = [&](int64_t jump) {
        FClockShift -= jump;
        FLog(elWarning, FormatText("Audio timestamp jump of %.3f s taken as a discontinuity",
                                   static_cast<double>(jump) / FEncoder->sample_rate));
    };
    position += FClockShift;
    if (!FStarted) {
        if (position > most || position + count < -most) {
            takeOut(position);
            position = 0;
        }
        if (!FFirstPosition)
            FFirstPosition = position;
        // A first frame that the resampler held back whole comes out with
        // the next one: the samples start at the held frame's time.
        if (count == 0) {
            // Only the earliest held frame counts: if several frames in a row give no samples, the
            // first one's time is kept.
            if (!FHeldPosition)
                FHeldPosition = position;
            return;
        }
        if (FHeldPosition)
            position = *FHeldPosition;
        FHeldPosition.reset();
        // Samples before the start point (an input-side start time), or
        // before the pictures where the sound starts with them, are
        // dropped; a later start is kept as the first frame's time, or
        // filled with silence where the sound starts with the pictures.
        if (position + count <= 0) {
            // The whole frame lies before the start. FStarted stays false, so the next frame is
            // judged as a first frame again.
            drop = count;
            return;
        }
        // A frame of 1024 samples at position -300 loses its first 300; the other 724 start at pts
        // 0.
        drop = position < 0 ? static_cast<int>(-position) : 0;
        if (FStartsWithPictures && position > 0) {
            silence = static_cast<int>(position);
            position = 0;
        }
        // The queue is still empty of source samples here, so this becomes the pts of the first
        // sample to be queued, be it silence or sound.
        FNextFramePts = std::max<int64_t>(position, 0);
        FStarted = true;
        if (FStartsWithPictures)
            LogStartWithPictures();
        return;
    }
    // A gap in the source of more than a frame keeps its length, as silence:
    // encoders take their samples without holes.
    const int64_t gap = position - (FNextFramePts + queued);
    // Checked in both directions. After a jump is taken out, nothing is dropped or filled and the
    // samples simply join the last ones.
    if (std::llabs(gap) > most) {
        takeOut(gap);
        return;
    }
    // The floor of 50 samples keeps rounding in the timestamps from causing silence with encoders
    // that report a frame size of 0.
    const int frame = std::max(FEncoder->frame_size, 50);
    const int64_t longest = MaxSilenceSeconds * int64_t{FEncoder->sample_rate};
    // Smaller gaps and overlaps are left alone, but they are not forgotten, since the gap is
    // measured from the absolute position each time. With a frame of 1024, a source slipping 300
    // samples per frame shows 300, 600, 900, then 1200, which is filled.
    if (gap > frame)
        silence = static_cast<int>(std::min(gap, longest));
}

void TAudioPath::StartWithPictures(double seconds)
{
    FStartsWithPictures = true;
    FPictureStart = std::llround(seconds * FEncoder->sample_rate);
    // Position 0 now means the first picture. With pictures at 0.5 s and 48000 Hz the shift is
    // -24000, so sound at 0.2 s (9600) lands at -14400 and that much is cut.
    FClockShift -= FPictureStart;
}

void TAudioPath::LogStartWithPictures() const
{
    // Where the sound started, from the pictures' start: before it only as
    // far as the start point goes.
    const int64_t offset = std::max(*FFirstPosition, -FPictureStart);
    const double seconds = static_cast<double>(offset) / FEncoder->sample_rate;
    if (offset > 0)
        FLog(elInfo, FormatText("Sound starts %.3f s after the pictures, which the format cannot keep apart: "
                                "%d samples of silence put in front",
                                seconds, static_cast<int>(offset)));
    else if (offset < 0)
        FLog(elInfo, FormatText("Sound starts %.3f s before the pictures, which the format cannot keep apart: "
                                "its first %d samples cut",
                                -seconds, static_cast<int>(-offset)));
}

// With method 0 this only reports the output position; the other methods compare the source's
// clock with the output's and choose between dropping, silence and a gradual correction.
void TAudioPath::Sync(double syncIpts, int capacity, int queued, bool& isStart, int64_t& syncOpts, int& drop,
                      int& silence)
{
    const int rate = FEncoder->sample_rate;
    if (FSettings.AudioSyncMethod == 0) {
        syncOpts = std::llround(syncIpts * rate) - queued;
        return;
    }
    // Positive when the source is ahead of the output: at 48000 Hz, 2.0 s is 96000; less a
    // syncOpts of 94000 and 500 queued samples, 1500 are missing. Up to 50 samples either way are
    // tolerated.
    const double delta = syncIpts * rate - static_cast<double>(syncOpts) - queued;
    if (std::fabs(delta) <= 50)
        return;
    if (isStart || std::fabs(delta) > FSettings.AudioDriftThreshold * rate) {
        if (delta < 0) {
            drop = static_cast<int>(-delta);
            if (FSettings.Verbose > 2)
                FLog(elVerbose, FormatText("discarding %d audio samples", static_cast<int>(-delta)));
            isStart = false;
            return;
        }
        silence = static_cast<int>(delta);
        // What the byte limit leaves after the converted frame: for stereo 131072 / 4 = 32768
        // samples, less the capacity.
        const int room = MaxAudioPacketBytes / (FEncoder->ch_layout.nb_channels * 2) - capacity;
        // When the silence does not fit, isStart stays set, so the next frame goes on filling
        // whatever the drift threshold says.
        if (silence > room)
            silence = std::max(room, 0);
        else
            isStart = false;
        if (FSettings.Verbose > 2)
            FLog(elVerbose, FormatText("adding %d audio samples of silence", silence));
    } else if (FSettings.AudioSyncMethod > 1) {
        const int method = FSettings.AudioSyncMethod;
        // The correction per call is limited to as many samples as the method's number, so method
        // 1 never gets here and higher numbers correct faster.
        const int comp = std::clamp(static_cast<int>(delta), -method, method);
        if (FSettings.Verbose > 2)
            FLog(elVerbose,
                 FormatText("compensating audio timestamp drift:%f compensation:%d in:%d", delta, comp, rate));
        FConverter.SetCompensation(comp, rate);
    }
}

void TAudioPath::Write(void** planes, int samples)
{
    // The queue grows as it is written; a resampler that holds back all of
    // a short frame gives nothing to write.
    if (samples > 0 && AVUtilLib.av_audio_fifo_write(FFifo.get(), planes, samples) < samples)
        throw FFmpegException("av_audio_fifo_write() failed");
}

void TAudioPath::WriteSilence(int samples)
{
    const TFramePtr quiet = NewAudioFrame(FEncoder, samples);
    AVUtilLib.av_samples_set_silence(quiet->extended_data, 0, samples, FEncoder->ch_layout.nb_channels,
                                     FEncoder->sample_fmt);
    Write(reinterpret_cast<void**>(quiet->extended_data), samples);
}

// Silence goes in first, as it fills the time before these samples. A drop larger than the frame
// is cut to its length, and then nothing more is written.
void TAudioPath::Queue(const AVFrame* converted, int count, int drop, int silence)
{
    const AVCodecContext* encoder = FEncoder;
    const int channels = encoder->ch_layout.nb_channels;
    if (silence > 0)
        WriteSilence(silence);
    drop = std::min(drop, count);
    if (count <= drop)
        return;
    // Set only for samples of the source, not for silence, because PadToEnd must leave a stream
    // without any sound empty.
    FHeard = true;
    const auto format = encoder->sample_fmt;
    const bool planar = AVUtilLib.av_sample_fmt_is_planar(format);
    // Bytes from one sample to the next within a plane: 4 for packed 16-bit stereo, so dropping
    // 300 samples skips 1200 bytes.
    const int step = AVUtilLib.av_get_bytes_per_sample(format) * (planar ? 1 : channels);
    std::vector<void*> planes;
    for (int p = 0; p < (planar ? channels : 1); ++p)
        planes.push_back(converted->extended_data[p] + static_cast<ptrdiff_t>(drop) * step);
    Write(planes.data(), count - drop);
}

void TAudioPath::DrainConverter()
{
    if (FDrained)
        return;
    // Set before the early return below, since TakeFrame(true) is called repeatedly and comes
    // through here each time.
    FDrained = true;
    const int64_t held = FConverter.Delay(FEncoder->sample_rate);
    if (held <= 0)
        return;
    const TFramePtr rest = NewAudioFrame(FEncoder, static_cast<int>(held) + 32);
    const int count = FConverter.Drain(rest->extended_data, rest->nb_samples);
    Write(reinterpret_cast<void**>(rest->extended_data), count);
}

void TAudioPath::EndWithPictures(double seconds)
{
    // Rounds up so that the last picture is covered to its end; the small subtraction stops
    // floating-point noise from adding a sample: 4800.0000001 gives 4800, while 4800.5 gives 4801.
    FEnd = static_cast<int64_t>(std::ceil(seconds * FEncoder->sample_rate - 1e-6));
}

void TAudioPath::PadToEnd()
{
    const int queued = AVUtilLib.av_audio_fifo_size(FFifo.get());
    if (FEnd) {
        const int64_t missing = *FEnd - (FNextFramePts + queued);
        // The shortfall is worked out once, on the first flushing call; later calls only work
        // FPadding down.
        FEnd.reset();
        if (missing > 0 && FHeard) {
            FPadding = missing;
            FLog(elInfo, FormatText("Sound ends %.3f s before the pictures, which the format needs under each "
                                    "picture: %lld samples of silence put at the end",
                                    static_cast<double>(missing) / FEncoder->sample_rate,
                                    static_cast<long long>(missing)));
        }
    }
    // A piece is at least one encoder frame, so topping up a queue shorter than that gives
    // TakeFrame a full frame until the padding runs out. A shortfall of 5000 with a frame size of
    // 1024 goes in as four pieces of 1024 and one of 904.
    const int piece = std::max(FEncoder->frame_size, 1024);
    if (FPadding <= 0 || queued >= piece)
        return;
    const int count = static_cast<int>(std::min<int64_t>(FPadding, piece));
    WriteSilence(count);
    FPadding -= count;
}

TFramePtr TAudioPath::TakeFrame(bool flushing)
{
    if (flushing) {
        // Must come before PadToEnd, which counts the queued samples to find how much silence is
        // missing.
        DrainConverter();
        PadToEnd();
    }
    const AVCodecContext* encoder = FEncoder;
    // Such encoders take any number of samples, so the whole queue goes out as one frame.
    const bool variable =
        encoder->frame_size <= 1 || (encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    const bool shortLast = variable || (encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    const int queued = AVUtilLib.av_audio_fifo_size(FFifo.get());
    int take = variable ? queued : encoder->frame_size;
    if (queued == 0 || (!flushing && queued < take))
        return nullptr;
    int padded = take;
    // Reached only when flushing with a fixed frame size. With 300 samples left of 1024, the frame
    // has 300 where a short last one is allowed, else 1024 with 724 of silence.
    if (queued < take) {  // the last frame
        take = queued;
        padded = shortLast ? queued : encoder->frame_size;
    }
    TFramePtr frame = NewAudioFrame(encoder, padded);
    if (padded > take)
        AVUtilLib.av_samples_set_silence(frame->extended_data, take, padded - take, encoder->ch_layout.nb_channels,
                                         encoder->sample_fmt);
    if (AVUtilLib.av_audio_fifo_read(FFifo.get(), reinterpret_cast<void**>(frame->extended_data), take) < take)
        throw FFmpegException("av_audio_fifo_read() failed");
    frame->pts = FNextFramePts;
    // Advances by the padded length, so the pts keeps matching the samples handed out, silence
    // included.
    FNextFramePts += padded;
    return frame;
}
