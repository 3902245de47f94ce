/*
 * Pushes audio frames of one steady level through TAudioConverter and checks the number of
 * samples, their level and when a new resampler is needed. A steady level makes the expected
 * output easy to compute. SetTarget comes first; Convert then adapts to the frame it is given,
 * Matches tells whether a frame fits the present setup, and Drain fetches what the resampler still
 * holds.
 */
#include "media/AudioConverter.h"

#include "MediaLibraries.h"

#include <cstring>
#include <vector>

namespace {

// `samples` of one value on every channel.
TFramePtr ConstantAudio(AVSampleFormat format, const AVChannelLayout& layout, int rate, int samples, double value)
{
    // Format, sample count and channel layout must be set before av_frame_get_buffer, which
    // derives the buffer sizes from them.
    TFramePtr frame(AVUtilLib.av_frame_alloc());
    frame->format = format;
    frame->sample_rate = rate;
    frame->nb_samples = samples;
    AVUtilLib.av_channel_layout_copy(&frame->ch_layout, &layout);
    EXPECT_GE(AVUtilLib.av_frame_get_buffer(frame.get(), 0), 0);
    const bool planar = AVUtilLib.av_sample_fmt_is_planar(format);
    // Planar audio has one plane per channel, packed audio a single plane with the channels
    // interleaved. For 512 stereo samples the packed plane holds 1024 values.
    const int planes = planar ? layout.nb_channels : 1;
    const int count = samples * (planar ? 1 : layout.nb_channels);
    for (int p = 0; p < planes; ++p)
        for (int i = 0; i < count; ++i) {
            // Every format other than planar float is filled as 16-bit integers. There 0.25
            // becomes 8192, and a value must stay below 1.0 to fit.
            if (format == AV_SAMPLE_FMT_FLTP)
                reinterpret_cast<float*>(frame->extended_data[p])[i] = static_cast<float>(value);
            else
                reinterpret_cast<int16_t*>(frame->extended_data[p])[i] = static_cast<int16_t>(value * 32768);
        }
    return frame;
}

class AudioConverterTest : public MediaLibrariesTest {
protected:
    static std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes)
    {
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
    const AVChannelLayout Mono = AV_CHANNEL_LAYOUT_MONO;
    const AVChannelLayout Stereo = AV_CHANNEL_LAYOUT_STEREO;
};

TEST_F(AudioConverterTest, AnySourceBecomesInterleavedSigned16BitStereo)
{
    TAudioConverter converter;
    converter.SetTarget(Stereo, 48000, AV_SAMPLE_FMT_S16);

    // Planar float mono at the target's rate: the same count, the centre
    // spread on both channels at -3 dB.
    std::vector<uint8_t> bytes;
    EXPECT_EQ(converter.Convert(ConstantAudio(AV_SAMPLE_FMT_FLTP, Mono, 48000, 1024, 0.5).get(), bytes), 1024);
    // 1024 samples on 2 channels at 2 bytes each make 4096 bytes.
    ASSERT_EQ(bytes.size(), 1024u * 2 * 2);
    const std::vector<int16_t> first = Samples(bytes);
    // 0.5 is 16384 in 16 bits, and -3 dB multiplies it by about 0.7071, which gives 11585.
    EXPECT_EQ(first[0], 11585);
    EXPECT_EQ(first[1], 11585);
    EXPECT_EQ(first.back(), 11585);

    // Half the rate, already stereo: the converter is made anew, the samples
    // are appended, and with what the end drains they number twice as many.
    const TFramePtr half = ConstantAudio(AV_SAMPLE_FMT_S16, Stereo, 24000, 512, 0.25);
    EXPECT_FALSE(converter.Matches(half.get()));
    const int converted = converter.Convert(half.get(), bytes);
    EXPECT_TRUE(converter.Matches(half.get()));
    ASSERT_GE(converted, 0);
    // Room for 1024 stereo samples, the capacity given to Drain. A packed target needs just one
    // plane pointer.
    std::vector<int16_t> rest(2048);
    uint8_t* const planes[1] = {reinterpret_cast<uint8_t*>(rest.data())};
    const int drained = converter.Drain(planes, 1024);
    // 512 samples at 24000 become 1024 at 48000. Convert alone may return fewer because the rate
    // filter holds some back, hence the sum and the small tolerance.
    EXPECT_NEAR(converted + drained, 1024, 2);
    const std::vector<int16_t> second = Samples(bytes);
    // The drained samples went into rest, so bytes holds the first 1024 and what the second
    // Convert returned.
    EXPECT_EQ(second.size(), (1024u + static_cast<size_t>(converted)) * 2);
    EXPECT_NEAR(second[second.size() - 2], 8192, 64) << "a steady level keeps its value";
}

TEST_F(AudioConverterTest, FramesWithoutAChannelOrderCountAsTheUsualLayout)
{
    TAudioConverter converter;
    converter.SetTarget(Stereo, 44100, AV_SAMPLE_FMT_FLTP);
    TFramePtr frame = ConstantAudio(AV_SAMPLE_FMT_S16, Stereo, 44100, 256, 0.5);
    // This resets the whole layout, so the channel count has to be set again. The sample data is
    // untouched.
    AVUtilLib.av_channel_layout_uninit(&frame->ch_layout);
    frame->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
    frame->ch_layout.nb_channels = 2;
    // The output starts as silence, so the 0.5 found below can only come from the conversion.
    TFramePtr out = ConstantAudio(AV_SAMPLE_FMT_FLTP, Stereo, 44100, 256, 0.0);
    EXPECT_EQ(converter.Convert(frame.get(), out->extended_data, 256), 256);
    EXPECT_FLOAT_EQ(reinterpret_cast<float*>(out->extended_data[1])[255], 0.5f);
    // Told its usual layout, the same frame needs no new resampler.
    AVUtilLib.av_channel_layout_copy(&frame->ch_layout, &Stereo);
    EXPECT_TRUE(converter.Matches(frame.get()));
    EXPECT_EQ(converter.Delay(48000), 0);
}

}  // namespace
