/*
 * Checks the estimated output size in bytes, and whether a quality level governs the video rate,
 * against expected values worked out from bit rates. One helper builds a ten-second source and the
 * other turns an expected total rate into bytes, so a table row needs only its rates. The first
 * test calls the estimator without a level, and the second passes one. Sizes are compared exactly,
 * so the helper's arithmetic and the estimator's have to change together.
 */
#include "conversion/OutputSizeEstimate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The rates and dimensions are filled in even for a stream that is absent; only the two flags tell
// the cases apart.
TSourceFacts Source(bool audio, bool video)
{
    TSourceFacts facts;
    facts.Duration = 10000000;  // 10 s
    facts.BitRate = 3000000;
    facts.HasAudio = audio;
    facts.AudioSampleRate = 44100;
    facts.AudioChannels = 2;
    facts.AudioBitsPerSample = 16;
    facts.AudioBitRate = 160000;
    facts.HasVideo = video;
    facts.Width = 320;
    facts.Height = 240;
    facts.FrameRate = 25;
    facts.VideoBitRate = 2500000;
    return facts;
}

// The default of 10 seconds matches the Duration set in Source. The total gets 2% on top and a
// fixed 4096 bytes: 128000 bits/s for 2 s is 32000 bytes, then 32640, then 36736.
int64_t Sized(int64_t bitsPerSecond, double seconds = 10)
{
    return static_cast<int64_t>(static_cast<double>(bitsPerSecond) / 8 * seconds * 1.02) + 4096;
}

}  // namespace

TEST(OutputSizeEstimate, RatesTimesDurationAndLosslessAudioAsItsSamples)
{
    struct TCase {
        const char* Title;
        TOutputOptions Options;
        TSourceFacts Source;
        int64_t Expected;
    };
    // Each row starts from fresh default options, so no setting leaks from one case into the next.
    const auto options = [](auto change) {
        TOutputOptions o;
        change(o);
        return o;
    };
    TSourceFacts wide = Source(true, false);
    // The lossless row for this source expects 24 bits a sample, not 32: 44100 * 2 * 24 = 2116800
    // bits/s.
    wide.AudioBitsPerSample = 32;
    TSourceFacts unknown = Source(true, true);
    // With a negative duration the expected size is plain 0, without even the fixed 4096 bytes.
    unknown.Duration = -1;
    const TCase cases[] = {
        {"uncompressed, the source's rate and channels",
         options([](TOutputOptions& o) { o.AudioCodec = "pcm_s16le"; }), Source(true, false), Sized(44100 * 2 * 16)},
        {"uncompressed, resampled to mono 24 bit",
         options([](TOutputOptions& o) {
             o.AudioCodec = "pcm_s24le";
             o.AudioSampleRate = 48000;
             // The requested rate and channels replace the source's 44100 Hz stereo: 48000 * 1 *
             // 24 = 1152000 bits/s.
             o.AudioChannels = 1;
         }),
         Source(true, false), Sized(48000 * 24)},
        {"lossless of 16-bit samples", options([](TOutputOptions& o) { o.AudioCodec = "flac"; }),
         Source(true, false), Sized(44100 * 2 * 16)},
        {"lossless of wider samples", options([](TOutputOptions& o) { o.AudioCodec = "flac"; }), wide,
         Sized(44100 * 2 * 24)},
        {"lossy audio at its rate",
         options([](TOutputOptions& o) {
             o.AudioCodec = "libmp3lame";
             o.AudioBitrate = 192000;
         }),
         Source(true, false), Sized(192000)},
        {"video and audio at their rates",
         options([](TOutputOptions& o) {
             o.VideoCodec = "libx264";
             o.VideoBitrate = 1000000;
             o.AudioCodec = "aac";
             o.AudioBitrate = 128000;
         }),
         Source(true, true), Sized(1128000)},
        {"video disabled", options([](TOutputOptions& o) {
             o.VideoCodec = "libx264";
             o.VideoBitrate = 1000000;
             // Codec and rate stay set, so this flag alone has to remove the video's share.
             o.DisableVideo = true;
             o.AudioBitrate = 128000;
         }),
         Source(true, true), Sized(128000)},
        {"no video in the source", options([](TOutputOptions& o) { o.VideoBitrate = 1000000; }),
         Source(true, false), Sized(128000)},
        {"copied streams keep the source's rates", options([](TOutputOptions& o) {
             // The expected sum is 2500000 + 160000 = 2660000, taken from the streams and not from
             // the source's overall BitRate of 3000000.
             o.VideoCodec = "copy";
             o.AudioCodec = "copy";
         }),
         Source(true, true), Sized(2500000 + 160000)},
        {"a disc target's rates", options([](TOutputOptions& o) { o.TargetType = 3; }), Source(true, true),
         Sized(6000000 + 448000)},
        {"limited to 2 s", options([](TOutputOptions& o) {
             o.AudioBitrate = 128000;
             // In microseconds, like Duration; the 2 s limit is shorter than the 10 s source, so
             // it sets the length.
             o.RecordingTime = 2000000;
         }),
         Source(true, false), Sized(128000, 2)},
        {"duration unknown", TOutputOptions{}, unknown, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(EstimateOutputSize(c.Options, c.Source), c.Expected) << c.Title;
}

TEST(OutputSizeEstimate, AQualityLevelCountsItsUsualRateForThePictureArea)
{
    TOutputOptions x264;
    x264.VideoCodec = "libx264";
    x264.AudioCodec = "aac";
    x264.AudioBitrate = 128000;
    TSourceFacts source = Source(true, true);
    // At 640x360 the expected video rates are unscaled: 2000000 for High and 500000 for Small. The
    // 1280x720 row scales Medium's 1000000 to about 2828427.
    source.Width = 640;
    source.Height = 360;
    TOutputOptions scaled = x264;
    scaled.FrameSize = "1280x720";  // four times the area: 4^0.75 times the rate
    TOutputOptions mpeg4 = x264;
    mpeg4.VideoCodec = "mpeg4";
    // High is passed with this encoder too, yet this rate must survive unchanged.
    mpeg4.VideoBitrate = 800000;
    // With neither stream present, the rates in the options count for nothing and only the fixed
    // 4096 bytes remain.
    TSourceFacts silentPicture = Source(false, false);

    struct TCase {
        const char* Title;
        // These refer to the locals above, so changing one of those after the table is built would
        // still alter its rows.
        const TOutputOptions& Options;
        const TSourceFacts& Source;
        TQualityLevel Level;
        bool QualityBased;
        int64_t Expected;
    };
    const TCase cases[] = {
        {"the source's picture", x264, source, TQualityLevel::High, true, Sized(2000000 + 128000)},
        {"the level's rate", x264, source, TQualityLevel::Small, true, Sized(500000 + 128000)},
        {"the frame size asked for", scaled, source, TQualityLevel::Medium, true,
         Sized(std::llround(1000000 * std::pow(4.0, 0.75)) + 128000)},
        {"an encoder without a quality mode keeps its rate", mpeg4, source, TQualityLevel::High, false,
         Sized(800000 + 128000)},
        {"no level", x264, source, TQualityLevel::None, false, Sized(2500000 + 128000)},
        {"no video", x264, silentPicture, TQualityLevel::High, false, 4096},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(IsQualityBased(c.Options, c.Source, c.Level), c.QualityBased) << c.Title;
        EXPECT_EQ(EstimateOutputSize(c.Options, c.Source, c.Level), c.Expected) << c.Title;
    }
}
