#pragma once

#include "media/MediaHandles.h"

#include <vector>

// Audio of any channel layout, sample rate and sample format into one
// layout, rate and format, through libswresample. The resampler is made for
// the first frame and made anew when the frames' layout, rate or format
// changes. Frames without a channel order count as the usual layout of their
// channel count. Used by one thread at a time.
//
// The player, signed 16-bit interleaved stereo at the device's rate:
//   TAudioConverter converter;
//   const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
//   converter.SetTarget(stereo, 48000, AV_SAMPLE_FMT_S16);
//   std::vector<uint8_t> bytes;
//   const int samples = converter.Convert(frame, bytes);  // appends; < 0: error
class TAudioConverter {
public:
    TAudioConverter() = default;
    ~TAudioConverter();
    TAudioConverter(const TAudioConverter&) = delete;
    TAudioConverter& operator=(const TAudioConverter&) = delete;

    // What the audio becomes. A different target drops the resampler.
    void SetTarget(const AVChannelLayout& layout, int sampleRate, AVSampleFormat format);
    const AVChannelLayout& TargetLayout() const { return FTargetLayout; }
    int TargetRate() const { return FTargetRate; }
    AVSampleFormat TargetFormat() const { return FTargetFormat; }

    // Whether the resampler was made for frames like this one.
    bool Matches(const AVFrame* frame) const;
    // Makes the resampler for frames like this one; false when libswresample
    // cannot convert them.
    bool Make(const AVFrame* frame);
    bool Prepare(const AVFrame* frame) { return Matches(frame) || Make(frame); }

    // The most samples that converting this many input samples can give,
    // with what the resampler holds back.
    int OutSamples(int inputSamples) const;
    // The frame's samples into `planes` (of the target format, room for
    // `capacity` samples): the number of samples written, or a negative error.
    int Convert(const AVFrame* frame, uint8_t* const* planes, int capacity);
    // For a packed target format: appends the converted samples to `bytes`.
    int Convert(const AVFrame* frame, std::vector<uint8_t>& bytes);
    // What the resampler still holds, at the end of the stream.
    int Drain(uint8_t* const* planes, int capacity);

    // Stretches or squeezes the output by sampleDelta samples over the next
    // `distance` samples (drift compensation); the library's result.
    int SetCompensation(int sampleDelta, int distance);
    // The samples held inside, in units of 1/base seconds.
    int64_t Delay(int64_t base) const;

    // Frees the resampler; the target stays.
    void Reset();

private:
    // The frame's layout, with a channel order.
    static void InputLayout(const AVFrame* frame, AVChannelLayout& layout);

    AVChannelLayout FTargetLayout{};
    int FTargetRate = 0;
    AVSampleFormat FTargetFormat = AV_SAMPLE_FMT_NONE;
    // What FResampler was made for.
    AVChannelLayout FInputLayout{};
    int FInputRate = 0;
    int FInputFormat = AV_SAMPLE_FMT_NONE;
    TResamplerPtr FResampler;
};
