/*
 * Checks what choosing a target does to the engine: picture size, frame rate, codecs, container,
 * bit rates and log lines. Each row of TargetCases applies its option lines to a fresh engine,
 * calls SetTarget and compares the error text, then runs a check on the resulting settings if it
 * has one. Two further tests go through the "target" option itself and through a real encoder and
 * muxer context, to show that the stored values arrive there.
 */
#include "EngineTestSupport.h"

#include <functional>

namespace {

struct TTargetCase {
    std::string Before;  // option lines applied first
    // Stands for the frame rates of the inputs. They are asked when the set rate fits no norm:
    // with r=30 and inputs at 50 and 25, the 50 is passed over and the 25 picks PAL against an
    // NTSC fallback.
    std::vector<AVRational> InputRates;
    std::string Type, Norm, Fallback;
    std::string Error;
    // May be null when the error text is all there is to compare.
    std::function<void(const TTestEngine&)> Check;
};

// Compares numerator and denominator, so the engine must store the exact fraction, not an equal or
// rounded one.
void ExpectPicture(const TTestEngine& e, int width, int height, AVRational rate)
{
    EXPECT_EQ(e.Settings().FrameWidth, width);
    EXPECT_EQ(e.Settings().FrameHeight, height);
    EXPECT_EQ(e.Settings().FrameRate.num, rate.num);
    EXPECT_EQ(e.Settings().FrameRate.den, rate.den);
}

int Gop(const TTestEngine& e)
{
    return e.GenericOptions().CodecOptions(AVMEDIA_TYPE_VIDEO)->gop_size;
}

std::string Format(const TTestEngine& e)
{
    // A format that was never set gives a readable mismatch instead of a null access.
    return e.Settings().FileOFormat ? e.Settings().FileOFormat->name : "<none>";
}

std::vector<TTargetCase> TargetCases()
{
    // The last two are about 29.97 and 23.976 pictures per second. The checks capture these by
    // value because they run after this function has returned.
    const AVRational pal{25, 1}, ntsc{30000, 1001}, film{24000, 1001};
    return {
        {"", {}, "vcd", "pal", "ntsc", "", [=](auto& e) {
             ExpectPicture(e, 352, 288, pal);
             EXPECT_EQ(e.Settings().VideoCodecName, "mpeg1video");
             EXPECT_EQ(e.Settings().AudioCodecName, "mp2");
             EXPECT_EQ(Format(e), "vcd");
             EXPECT_EQ(Gop(e), 15);
             EXPECT_EQ(e.GenericOptions().CodecOptions(AVMEDIA_TYPE_VIDEO)->rc_max_rate, 1150000);
             EXPECT_EQ(e.GenericOptions().CodecOptions(AVMEDIA_TYPE_VIDEO)->rc_buffer_size, 327680);
             EXPECT_EQ(e.GenericOptions().CodecOptions(AVMEDIA_TYPE_AUDIO)->bit_rate, 224000);
             EXPECT_EQ(e.GenericOptions().FormatOptions()->packet_size, 2324);
             EXPECT_EQ(e.Settings().AudioSampleRate, 44100);
             EXPECT_EQ(e.Settings().AudioChannels, 2);
             EXPECT_DOUBLE_EQ(e.Settings().MuxPreload, 0.44);
             EXPECT_DOUBLE_EQ(e.Settings().FrameAspectRatio, 4.0 / 3.0);
             EXPECT_TRUE(e.Logged(elInfo, "Assuming 4:3 for aspect ratio"));
         }},
        {"aspect=16:9", {}, "vcd", "ntsc", "pal", "", [=](auto& e) {
             ExpectPicture(e, 352, 240, ntsc);
             // In the rows that look at it, the group is 15 pictures long for PAL and 18 for NTSC
             // and film.
             EXPECT_EQ(Gop(e), 18);
             EXPECT_DOUBLE_EQ(e.Settings().FrameAspectRatio, 16.0 / 9.0);
             // With the aspect given nothing has to be assumed, so no line at all may be logged.
             EXPECT_TRUE(e.Lines.empty());
         }},
        {"ac=1", {}, "svcd", "film", "pal", "", [=](auto& e) {
             // Film shares the NTSC picture size and differs in the frame rate.
             ExpectPicture(e, 480, 480, film);
             EXPECT_EQ(e.Settings().VideoCodecName, "mpeg2video");
             EXPECT_EQ(Format(e), "svcd");
             EXPECT_EQ(Gop(e), 18);
             EXPECT_EQ(e.GenericOptions().CodecOptions(AVMEDIA_TYPE_VIDEO)->rc_min_rate, 0);
             // The target overrides the channel count set before it; ac=6 before dv ends at 2 as
             // well.
             EXPECT_EQ(e.Settings().AudioChannels, 2);
         }},
        {"", {}, "svcd", "pal", "pal", "", [=](auto& e) { ExpectPicture(e, 480, 576, pal); }},
        {"", {}, "dvd", "pal", "ntsc", "", [=](auto& e) {
             ExpectPicture(e, 720, 576, pal);
             EXPECT_EQ(e.Settings().AudioCodecName, "ac3");
             EXPECT_EQ(Format(e), "dvd");
             EXPECT_EQ(e.GenericOptions().CodecOptions(AVMEDIA_TYPE_VIDEO)->bit_rate, 6000000);
             EXPECT_EQ(e.GenericOptions().CodecOptions(AVMEDIA_TYPE_AUDIO)->bit_rate, 448000);
             EXPECT_EQ(e.GenericOptions().FormatOptions()->packet_size, 2048);
             EXPECT_EQ(e.Settings().AudioSampleRate, 48000);
             EXPECT_DOUBLE_EQ(e.Settings().FrameAspectRatio, 16.0 / 9.0);
             EXPECT_TRUE(e.Logged(elInfo, "Assuming 16:9 for aspect ratio"));
         }},
        {"", {}, "dvd", "ntsc", "pal", "", [=](auto& e) { ExpectPicture(e, 720, 480, ntsc); }},
        {"ac=6", {}, "dv", "ntsc", "pal", "", [=](auto& e) {
             ExpectPicture(e, 720, 480, ntsc);
             EXPECT_EQ(Format(e), "dv");
             EXPECT_EQ(e.Settings().FramePixFmt, AV_PIX_FMT_YUV411P);
             EXPECT_EQ(e.Settings().AudioSampleRate, 48000);
             EXPECT_EQ(e.Settings().AudioChannels, 2);
         }},
        {"", {}, "dv", "pal", "pal", "", [=](auto& e) { EXPECT_EQ(e.Settings().FramePixFmt, AV_PIX_FMT_YUV420P); }},
        {"", {}, "dv50", "ntsc", "pal", "", [=](auto& e) { EXPECT_EQ(e.Settings().FramePixFmt, AV_PIX_FMT_YUV422P); }},
        {"", {}, "vcd", "pal", "pal", "", nullptr},
        {"", {}, "xvcd", "pal", "pal", "Unknown target type", nullptr},
        // The automatic norm: the frame rate set, then the inputs', then the fallback.
        {"", {}, "vcd", "auto", "pal", "frame_rate is invalid.", nullptr},
        {"r=25", {}, "dvd", "auto", "ntsc", "", [=](auto& e) {
             ExpectPicture(e, 720, 576, pal);
             EXPECT_TRUE(e.Logged(elVerbose, "Assuming PAL for target."));
         }},
        {"r=24000/1001", {}, "dvd", "auto", "pal", "", [=](auto& e) {
             // A rate of 24000/1001 selects NTSC, whose own 30000/1001 then replaces it.
             ExpectPicture(e, 720, 480, ntsc);
             EXPECT_TRUE(e.Logged(elVerbose, "Assuming NTSC for target."));
         }},
        {"r=30", {{50, 1}, {25, 1}}, "dvd", "auto", "ntsc", "", [=](auto& e) { ExpectPicture(e, 720, 576, pal); }},
        {"r=30", {{60, 1}}, "dvd", "auto", "pal", "", [=](auto& e) { ExpectPicture(e, 720, 576, pal); }},
        {"r=30", {}, "dvd", "auto", "ntsc", "", [=](auto& e) { ExpectPicture(e, 720, 480, ntsc); }},
        {"r=30", {}, "dvd", "auto", "film", "", [=](auto& e) {
             // 30 fits no norm and there is no input to ask, so the fallback decides: film sets
             // its own rate, though the log speaks of NTSC.
             ExpectPicture(e, 720, 480, film);
             EXPECT_TRUE(e.Logged(elVerbose, "Assuming NTSC for target."));
         }},
        {"v=0\nr=25", {}, "dvd", "auto", "pal", "", [=](auto& e) {
             // v=0 keeps the verbose line out of the log.
             EXPECT_FALSE(e.Logged(elVerbose, "Assuming PAL for target."));
         }},
    };
}

}  // namespace

TEST_F(EngineTest, TargetsSetEveryValueOfTheirTypeAndNorm)
{
    for (const TTargetCase& row : TargetCases()) {
        SCOPED_TRACE(row.Before + " / " + row.Type + " " + row.Norm + " " + row.Fallback);
        TTestEngine engine;
        engine.InputRates = row.InputRates;
        ASSERT_EQ(engine.ErrorOf(row.Before), "");
        std::string error;
        // The exception's text is kept, so rows that must fail and rows that must succeed go
        // through the same comparison.
        try {
            engine.SetTarget(row.Type, row.Norm, row.Fallback);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, row.Error);
        // Calling an empty std::function would throw.
        if (row.Check)
            row.Check(engine);
    }
}

TEST_F(EngineTest, TheTargetOptionTakesItsNormFromThePrefix)
{
    // The blanks around the value have to be ignored.
    EXPECT_EQ(Engine.ErrorOf("target= pal-vcd "), "");
    ExpectPicture(Engine, 352, 288, {25, 1});

    TTestEngine audioOnly;  // no frame rate: the automatic norm cannot decide
    EXPECT_EQ(audioOnly.ErrorOf("target=vcd"), "frame_rate is invalid.");

    TTestEngine guessed;  // the option's fallback is NTSC
    // The lines are applied in order, so the rate is known when the target is chosen. 50 fits no
    // norm, which leaves the fallback.
    EXPECT_EQ(guessed.ErrorOf("r=50\ntarget=dvd"), "");
    ExpectPicture(guessed, 720, 480, {30000, 1001});

    TTestEngine film;
    EXPECT_EQ(film.ErrorOf("target=film-dv"), "");
    ExpectPicture(film, 720, 480, {24000, 1001});
}

TEST_F(EngineTest, TargetsReachTheEncoderAndMuxerOptionsOfToday)
{
    constexpr int videoEncoding = AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_VIDEO_PARAM;
    ASSERT_EQ(Engine.ErrorOf("target=ntsc-svcd"), "");
    AVCodecContext* mpeg2 =
        AVCodecLib.avcodec_alloc_context3(AVCodecLib.avcodec_find_encoder_by_name("mpeg2video"));
    Engine.ApplyGenericOptions(mpeg2, Engine.GenericOptions().CodecOptions(AVMEDIA_TYPE_VIDEO), videoEncoding);
    // scan_offset is a private option of the mpeg2video encoder, not a field of the context, so it
    // is read back by name.
    EXPECT_EQ(OptionText(mpeg2, "scan_offset"), "true");
    EXPECT_EQ(mpeg2->rc_max_rate, 2516000);
    AVCodecLib.avcodec_free_context(&mpeg2);

    TTestEngine dvd;
    ASSERT_EQ(dvd.ErrorOf("target=pal-dvd"), "");
    AVFormatContext* muxer = nullptr;
    ASSERT_GE(AVFormatLib.avformat_alloc_output_context2(&muxer, dvd.Settings().FileOFormat, nullptr, nullptr), 0);
    // The same path for the container: muxrate is private to the muxer, while packet_size is a
    // field of the context.
    dvd.ApplyGenericOptions(muxer, dvd.GenericOptions().FormatOptions(), AV_OPT_FLAG_ENCODING_PARAM);
    EXPECT_EQ(OptionText(muxer, "muxrate"), "10080000");
    EXPECT_EQ(muxer->packet_size, 2048u);
    AVFormatLib.avformat_free_context(muxer);
}
