/*
 * Follows generic options from text to the media libraries. SetGenericOption finds an option by
 * name and keeps its value in the engine's store, and ApplyGenericOptions copies what was set to a
 * real codec, container or scaler context, filtered by option flags. The fixture collects the
 * libraries' error lines, so a silent refusal can be told from a logged one.
 */
#include "EngineTestSupport.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Error lines of the media libraries while a test runs.
std::vector<std::string> LibraryErrors;

// Lower levels are more severe in the library, so anything above AV_LOG_ERROR is dropped. Lines
// beyond 1023 characters are cut.
void CaptureLibraryLog(void*, int level, const char* format, va_list args)
{
    if (level > AV_LOG_ERROR)
        return;
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    LibraryErrors.emplace_back(line);
}

class GenericOptionsTest : public EngineTest {
protected:
    void SetUp() override
    {
        // The base class loads the libraries, so it must run before the first call through
        // AVUtilLib.
        EngineTest::SetUp();
        LibraryErrors.clear();
        AVUtilLib.av_log_set_callback(CaptureLibraryLog);
    }
    // The callback belongs to the library, not to the engine, so it would go on collecting in
    // later tests if it were not put back.
    void TearDown() override { AVUtilLib.av_log_set_callback(AVUtilLib.av_log_default_callback); }

    // Allocated for the named encoder, so the context also has that encoder's private options. The
    // caller frees it.
    static AVCodecContext* EncoderContext(const char* name)
    {
        return AVCodecLib.avcodec_alloc_context3(AVCodecLib.avcodec_find_encoder_by_name(name));
    }
};

}  // namespace

TEST_F(GenericOptionsTest, ReachTheCodecContainerAndScalerContexts)
{
    // A reference to the engine's own store: options set later show up in it without asking again.
    const TGenericOptions& store = Engine.GenericOptions();
    EXPECT_TRUE(Engine.SetGenericOption("g", "33"));
    EXPECT_EQ(store.CodecOptions(AVMEDIA_TYPE_VIDEO)->gop_size, 33);
    EXPECT_NE(store.CodecOptions(AVMEDIA_TYPE_AUDIO)->gop_size, 33);  // a video option only

    EXPECT_TRUE(Engine.SetGenericOption("packetsize", "2324"));
    EXPECT_EQ(store.FormatOptions()->packet_size, 2324);

    const std::string scalerDefault = OptionText(store.ScalerOptions(), "sws_flags");
    EXPECT_TRUE(Engine.SetGenericOption("sws_flags", "bilinear"));
    // Made with bicubic scaling, which must match the store's untouched default; the difference
    // after the copy then comes from "bilinear" alone.
    SwsContext* scaler = SwScaleLib.sws_getContext(32, 32, AV_PIX_FMT_YUV420P, 16, 16, AV_PIX_FMT_RGB24,
                                                   SWS_BICUBIC, nullptr, nullptr, nullptr);
    ASSERT_NE(scaler, nullptr);
    EXPECT_EQ(OptionText(scaler, "sws_flags"), scalerDefault);
    // Flags of 0 demand nothing, so no set option is filtered out.
    Engine.ApplyGenericOptions(scaler, store.ScalerOptions(), 0);
    EXPECT_NE(OptionText(scaler, "sws_flags"), scalerDefault);
    EXPECT_EQ(OptionText(scaler, "sws_flags"), OptionText(store.ScalerOptions(), "sws_flags"));
    SwScaleLib.sws_freeContext(scaler);

    EXPECT_EQ(store.Names(), (TStringList{"g", "packetsize", "sws_flags"}));
    EXPECT_TRUE(LibraryErrors.empty());
}

TEST_F(GenericOptionsTest, UnknownNamesFailSilentlyAndBadValuesAreLogged)
{
    EXPECT_FALSE(Engine.SetGenericOption("nosuchoption", "1"));
    // The leading space is not trimmed, so this is an unknown name. The blank value on the next
    // line is refused just as quietly, although "g" exists.
    EXPECT_FALSE(Engine.SetGenericOption(" g", "1"));
    EXPECT_FALSE(Engine.SetGenericOption("g", " \t"));
    EXPECT_TRUE(LibraryErrors.empty());
    EXPECT_TRUE(Engine.GenericOptions().Names().empty());

    EXPECT_FALSE(Engine.SetGenericOption("g", "many"));
    ASSERT_FALSE(LibraryErrors.empty());  // the library's own reasons come first
    EXPECT_EQ(LibraryErrors.back(), "Invalid value \"many\" for option \"g\"\n");
    // A refused value leaves no name behind, so nothing of it would be copied later.
    EXPECT_TRUE(Engine.GenericOptions().Names().empty());
}

TEST_F(GenericOptionsTest, ApplyCopiesOnlyOptionsWithAllTheGivenFlags)
{
    const TGenericOptions& store = Engine.GenericOptions();
    ASSERT_TRUE(Engine.SetGenericOption("b", "300000"));
    ASSERT_TRUE(Engine.SetGenericOption("ab", "64000"));
    ASSERT_TRUE(Engine.SetGenericOption("skip_loop_filter", "all"));  // decoding only

    AVCodecContext* encoder = EncoderContext("mpeg4");
    // An option needs both flags to be copied. "b" has them, while skip_loop_filter is a video
    // option for decoding only, so the encoder keeps its default.
    Engine.ApplyGenericOptions(encoder, store.CodecOptions(AVMEDIA_TYPE_VIDEO),
                               AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_VIDEO_PARAM);
    EXPECT_EQ(encoder->bit_rate, 300000);
    EXPECT_EQ(encoder->skip_loop_filter, AVDISCARD_DEFAULT);
    AVCodecLib.avcodec_free_context(&encoder);

    AVCodecContext* decoder = AVCodecLib.avcodec_alloc_context3(AVCodecLib.avcodec_find_decoder_by_name("h264"));
    // The same store with the decoding flag instead: now skip_loop_filter passes.
    Engine.ApplyGenericOptions(decoder, store.CodecOptions(AVMEDIA_TYPE_VIDEO),
                               AV_OPT_FLAG_DECODING_PARAM | AV_OPT_FLAG_VIDEO_PARAM);
    EXPECT_EQ(decoder->skip_loop_filter, AVDISCARD_ALL);
    AVCodecLib.avcodec_free_context(&decoder);

    AVCodecContext* audio = EncoderContext("mp2");
    // "ab" went to the audio context of the store, so this encoder gets 64000 and not the 300000
    // meant for video.
    Engine.ApplyGenericOptions(audio, store.CodecOptions(AVMEDIA_TYPE_AUDIO),
                               AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_AUDIO_PARAM);
    EXPECT_EQ(audio->bit_rate, 64000);
    AVCodecLib.avcodec_free_context(&audio);
}

TEST_F(GenericOptionsTest, PrivateOptionsOfNamedAndUnnamedEncodersAndMuxers)
{
    const TGenericOptions& store = Engine.GenericOptions();
    // The codec is named first, so that "preset" and "weightb" are looked up among the private
    // options of libx264.
    Engine.SetOption("vcodec", "libx264");
    EXPECT_TRUE(Engine.SetGenericOption("preset", "veryfast"));
    EXPECT_FALSE(Engine.SetGenericOption("weightb", "maybe"));
    ASSERT_FALSE(LibraryErrors.empty());
    EXPECT_EQ(LibraryErrors.back(), "Invalid value \"maybe\" for option \"weightb\"\n");

    TTestEngine unnamed;  // no codec named yet: any encoder that has the option
    EXPECT_TRUE(unnamed.SetGenericOption("crf", "20"));

    Engine.SetOption("f", "dvd");
    EXPECT_TRUE(Engine.SetGenericOption("muxrate", "10080000"));
    // Names leaves out private options of codecs and muxers, yet the copies below show that they
    // were kept.
    EXPECT_TRUE(store.Names().empty());

    constexpr int videoEncoding = AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_VIDEO_PARAM;
    AVCodecContext* x264 = EncoderContext("libx264");
    Engine.ApplyGenericOptions(x264, store.CodecOptions(AVMEDIA_TYPE_VIDEO), videoEncoding);
    // A second store applied to the same context adds its "crf" and leaves the "preset" from the
    // first in place.
    unnamed.ApplyGenericOptions(x264, unnamed.GenericOptions().CodecOptions(AVMEDIA_TYPE_VIDEO), videoEncoding);
    EXPECT_EQ(OptionText(x264, "preset"), "veryfast");
    EXPECT_EQ(OptionText(x264, "crf"), "20.000000");
    AVCodecLib.avcodec_free_context(&x264);

    AVCodecContext* mpeg4 = EncoderContext("mpeg4");  // has neither: untouched
    // No check follows: the point is that options this encoder lacks do not make the call raise an
    // error.
    Engine.ApplyGenericOptions(mpeg4, store.CodecOptions(AVMEDIA_TYPE_VIDEO), videoEncoding);
    AVCodecLib.avcodec_free_context(&mpeg4);

    AVFormatContext* dvd = nullptr;
    ASSERT_GE(AVFormatLib.avformat_alloc_output_context2(&dvd, nullptr, "dvd", nullptr), 0);
    // Reading the default first shows that the later 10080000 comes from the copy.
    EXPECT_EQ(OptionText(dvd, "muxrate"), "0");
    Engine.ApplyGenericOptions(dvd, store.FormatOptions(), AV_OPT_FLAG_ENCODING_PARAM);
    EXPECT_EQ(OptionText(dvd, "muxrate"), "10080000");
    AVFormatLib.avformat_free_context(dvd);
}

TEST_F(GenericOptionsTest, ADebugOptionRaisesTheLogLevel)
{
    EXPECT_TRUE(Engine.SetGenericOption("debug", "pict"));
    // Setting this option also changes the engine's own log level, so the test puts the level back
    // to "info" before it ends.
    EXPECT_EQ(Engine.LogLevel(), elDebug);
    Engine.SetLogLevelByName("info");
}
