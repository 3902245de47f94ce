/*
 * Runs decoded frames through one libswresample context that is kept as long as the input stays
 * the same. SetTarget comes first, as it fixes the output; each Convert then calls Prepare, which
 * compares the frame with the remembered input and has Make build a new resampler when they
 * differ. The remembered layout, rate and format describe the current resampler and are cleared
 * together with it.
 */
#include "media/AudioConverter.h"

// A layout with a custom channel order owns an allocated map, which these calls free.
TAudioConverter::~TAudioConverter()
{
    AVUtilLib.av_channel_layout_uninit(&FTargetLayout);
    AVUtilLib.av_channel_layout_uninit(&FInputLayout);
}

void TAudioConverter::SetTarget(const AVChannelLayout& layout, int sampleRate, AVSampleFormat format)
{
    // An equal target keeps the resampler and the samples it holds, so repeating the call costs no
    // audio.
    if (AVUtilLib.av_channel_layout_compare(&layout, &FTargetLayout) == 0 && sampleRate == FTargetRate &&
        format == FTargetFormat)
        return;
    AVUtilLib.av_channel_layout_copy(&FTargetLayout, &layout);
    FTargetRate = sampleRate;
    FTargetFormat = format;
    Reset();
}

void TAudioConverter::Reset()
{
    FResampler.reset();
    AVUtilLib.av_channel_layout_uninit(&FInputLayout);
    FInputRate = 0;
    FInputFormat = AV_SAMPLE_FMT_NONE;
}

void TAudioConverter::InputLayout(const AVFrame* frame, AVChannelLayout& layout)
{
    // Such a frame knows only its channel count; 2 channels become stereo.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        AVUtilLib.av_channel_layout_default(&layout, frame->ch_layout.nb_channels);
    else
        AVUtilLib.av_channel_layout_copy(&layout, &frame->ch_layout);
}

bool TAudioConverter::Matches(const AVFrame* frame) const
{
    if (!FResampler || frame->format != FInputFormat || frame->sample_rate != FInputRate)
        return false;
    // The layout is completed just as Make did it. Compared raw, a frame without a channel order
    // would not equal the stored default layout, and the resampler would be rebuilt for every
    // frame.
    AVChannelLayout layout{};
    InputLayout(frame, layout);
    const bool same = AVUtilLib.av_channel_layout_compare(&layout, &FInputLayout) == 0;
    AVUtilLib.av_channel_layout_uninit(&layout);
    return same;
}

bool TAudioConverter::Make(const AVFrame* frame)
{
    // Samples still held by the old resampler go with it; a caller that needs them can check
    // Matches and Drain first.
    Reset();
    InputLayout(frame, FInputLayout);
    SwrContext* resampler = nullptr;
    const int made = SwResampleLib.swr_alloc_set_opts2(&resampler, &FTargetLayout, FTargetFormat, FTargetRate,
                                                       &FInputLayout, static_cast<AVSampleFormat>(frame->format),
                                                       frame->sample_rate, 0, nullptr);
    // Ownership is taken before the result is checked, so a failing swr_init leaks nothing.
    FResampler.reset(resampler);
    if (made < 0 || SwResampleLib.swr_init(FResampler.get()) < 0) {
        Reset();
        return false;
    }
    FInputRate = frame->sample_rate;
    FInputFormat = frame->format;
    return true;
}

// Needs a resampler, so a successful Prepare must come before it.
int TAudioConverter::OutSamples(int inputSamples) const
{
    return SwResampleLib.swr_get_out_samples(FResampler.get(), inputSamples);
}

int TAudioConverter::Convert(const AVFrame* frame, uint8_t* const* planes, int capacity)
{
    if (!Prepare(frame))
        return AVERROR(EINVAL);
    return SwResampleLib.swr_convert(FResampler.get(), const_cast<uint8_t**>(planes), capacity,
                                     const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
}

int TAudioConverter::Convert(const AVFrame* frame, std::vector<uint8_t>& bytes)
{
    if (!Prepare(frame))
        return AVERROR(EINVAL);
    const int capacity = OutSamples(frame->nb_samples);
    if (capacity < 0)
        return capacity;
    const size_t sampleBytes = static_cast<size_t>(AVUtilLib.av_get_bytes_per_sample(FTargetFormat)) *
                               static_cast<size_t>(FTargetLayout.nb_channels);
    const size_t used = bytes.size();
    // Grows to the upper bound, then shrinks to what was written. With 16-bit stereo (4 bytes a
    // sample), 100 bytes present, capacity 1056 and 1024 samples written, the size goes to 4324
    // and then 4196. An error restores the 100.
    bytes.resize(used + sampleBytes * static_cast<size_t>(capacity));
    uint8_t* const planes[1] = {bytes.data() + used};
    const int count = Convert(frame, planes, capacity);
    bytes.resize(used + sampleBytes * static_cast<size_t>(count > 0 ? count : 0));
    return count;
}

int TAudioConverter::Drain(uint8_t* const* planes, int capacity)
{
    if (!FResampler)
        return 0;
    // Null input tells the library to flush what it holds.
    return SwResampleLib.swr_convert(FResampler.get(), const_cast<uint8_t**>(planes), capacity, nullptr, 0);
}

int TAudioConverter::SetCompensation(int sampleDelta, int distance)
{
    return SwResampleLib.swr_set_compensation(FResampler.get(), sampleDelta, distance);
}

int64_t TAudioConverter::Delay(int64_t base) const
{
    return FResampler ? SwResampleLib.swr_get_delay(FResampler.get(), base) : 0;
}
