/*
 * Checks presets from two sides. The first test walks the built-in names, loads each into a fresh
 * engine, copies the stored video options onto a real libx264 context and encodes one grey frame;
 * EncodeOneFrame turns the settings text that libx264 embeds in its output into a map, and the
 * preset's row in PresetEffects is compared with it. The second test encodes nothing: it loads
 * presets by short name, full name and file path and looks at the stored options and the error
 * texts.
 */
#include "EngineTestSupport.h"

#include "support/TempFolder.h"

#include <cstring>
#include <map>
#include <sstream>

namespace {

constexpr int VideoEncoding = AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_VIDEO_PARAM;

// The encoder settings libx264 writes into its first packet
// ("cabac=1 ref=3 ..."), as name -> value.
std::map<std::string, std::string> EncodeOneFrame(AVCodecContext* context)
{
    AVFrame* frame = AVUtilLib.av_frame_alloc();
    frame->format = context->pix_fmt;
    frame->width = context->width;
    frame->height = context->height;
    EXPECT_GE(AVUtilLib.av_frame_get_buffer(frame, 0), 0);
    // Fills 64 luma rows and 32 rows in each chroma plane, which fits the 64x64 yuv420p context
    // the caller sets up; another size or format needs other row counts. A row is linesize bytes
    // long, which may be more than the picture's width.
    for (int plane = 0; plane < 3; ++plane)
        std::memset(frame->data[plane], 128, static_cast<size_t>(frame->linesize[plane]) * (plane ? 32 : 64));
    frame->pts = 0;
    EXPECT_GE(AVCodecLib.avcodec_send_frame(context, frame), 0);
    // The null frame starts draining. B-frames and lookahead make the encoder hold the frame back,
    // and without the drain no packet might come out and the settings would stay empty.
    EXPECT_GE(AVCodecLib.avcodec_send_frame(context, nullptr), 0);
    AVUtilLib.av_frame_free(&frame);

    std::string settings;
    AVPacket* packet = AVCodecLib.av_packet_alloc();
    while (AVCodecLib.avcodec_receive_packet(context, packet) >= 0) {
        const std::string data(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
        const size_t start = data.find("options: ");
        // Takes the first match. The marker is 9 characters long and the text runs to a zero byte:
        // with the marker at 100 and the zero at 150, the copy starts at 109 and is 150 - 100 - 9
        // = 41 long.
        if (settings.empty() && start != std::string::npos)
            settings = data.substr(start + 9, data.find('\0', start) - start - 9);
        AVCodecLib.av_packet_unref(packet);
    }
    AVCodecLib.av_packet_free(&packet);

    std::map<std::string, std::string> values;
    std::istringstream words(settings);
    for (std::string word; words >> word;) {
        const size_t equals = word.find('=');
        // A word without '=' is kept whole as a key with an empty value, since substr(0, npos)
        // returns all of it; "ref=3" becomes ref -> 3.
        values[word.substr(0, equals)] = equals == std::string::npos ? "" : word.substr(equals + 1);
    }
    return values;
}

// What each preset must have told the encoder (its settings as libx264
// reports them; "analyse" is intra:inter partitions, i4x4 0x1, i8x8 0x2,
// p8x8 0x10, p4x4 0x20, b8x8 0x100, and intra frames always keep i4x4).
const std::map<std::string, std::map<std::string, std::string>> PresetEffects = {
    {"libx264-baseline", {{"cabac", "0"}, {"bframes", "0"}, {"8x8dct", "0"}}},
    {"libx264-default",
     {{"cabac", "1"}, {"deblock", "1:0:0"}, {"chroma_me", "1"}, {"analyse", "0x3:0x113"}, {"me", "hex"},
      {"subme", "7"}, {"me_range", "16"}, {"keyint", "250"}, {"keyint_min", "25"}, {"scenecut", "40"},
      {"ip_ratio", "1.41"}, {"b_adapt", "1"}, {"qcomp", "0.60"}, {"qpmin", "10"}, {"qpmax", "51"},
      {"qpstep", "4"}, {"bframes", "3"}, {"ref", "3"}, {"direct", "1"}, {"trellis", "1"}, {"mixed_ref", "1"},
      {"weightb", "1"}, {"8x8dct", "1"}, {"fast_pskip", "1"}}},
    {"libx264-fastfirstpass",
     {{"analyse", "0x1:0"}, {"me", "dia"}, {"subme", "1"}, {"ref", "1"}, {"direct", "3"}, {"trellis", "0"},
      {"b_pyramid", "0"}, {"weightb", "0"}, {"mixed_ref", "0"}, {"8x8dct", "0"}, {"fast_pskip", "1"}}},
    {"libx264-hq",
     {{"me", "umh"}, {"subme", "8"}, {"b_adapt", "2"}, {"ref", "4"}, {"direct", "3"}, {"trellis", "1"},
      {"weightb", "1"}, {"mixed_ref", "1"}, {"8x8dct", "1"}}},
    {"libx264-ipod320", {{"cabac", "0"}, {"bframes", "0"}, {"vbv_maxrate", "768"}, {"vbv_bufsize", "3000"}}},
    {"libx264-ipod640",
     {{"cabac", "0"}, {"bframes", "0"}, {"ref", "1"}, {"vbv_maxrate", "10000"}, {"vbv_bufsize", "10000"}}},
    {"libx264-lossless_fast",
     {{"cabac", "0"}, {"analyse", "0x1:0x11"}, {"me", "hex"}, {"subme", "3"}, {"rc", "cqp"}, {"qp", "0"}}},
    {"libx264-lossless_max",
     {{"analyse", "0x3:0x33"}, {"me", "esa"}, {"subme", "8"}, {"ref", "16"}, {"rc", "cqp"}, {"qp", "0"}}},
    {"libx264-lossless_medium", {{"analyse", "0x3:0x31"}, {"subme", "5"}, {"rc", "cqp"}, {"qp", "0"}}},
    {"libx264-lossless_slow", {{"me", "umh"}, {"subme", "6"}, {"ref", "2"}, {"rc", "cqp"}, {"qp", "0"}}},
    {"libx264-lossless_slower",
     {{"me", "umh"}, {"subme", "8"}, {"ref", "4"}, {"mixed_ref", "1"}, {"rc", "cqp"}, {"qp", "0"}}},
    {"libx264-lossless_ultrafast",
     {{"cabac", "0"}, {"analyse", "0x1:0"}, {"me", "dia"}, {"subme", "0"}, {"rc", "cqp"}, {"qp", "0"}}},
    {"libx264-main", {{"8x8dct", "0"}}},
    {"libx264-max",
     {{"analyse", "0x3:0x133"}, {"me", "tesa"}, {"subme", "10"}, {"me_range", "24"}, {"b_adapt", "2"},
      {"ref", "16"}, {"direct", "3"}, {"trellis", "2"}, {"fast_pskip", "0"}}},
    {"libx264-normal", {{"subme", "6"}, {"ref", "2"}, {"direct", "3"}, {"trellis", "0"}, {"8x8dct", "1"}}},
    {"libx264-slowfirstpass", {{"subme", "6"}, {"b_adapt", "2"}, {"ref", "1"}, {"trellis", "0"}}},
};

}  // namespace

TEST_F(EngineTest, EveryBuiltInPresetConfiguresLibx264AsItSays)
{
    const AVCodec* x264 = AVCodecLib.avcodec_find_encoder_by_name("libx264");
    ASSERT_NE(x264, nullptr);
    const TStringList names = TCustomFFmpeg::BuiltInPresetNames();
    // PresetEffects has one row for each of these 16 names. A new built-in preset needs a new row
    // and a new count here, because at() below throws for a name the table lacks.
    ASSERT_EQ(names.size(), 16u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // A new engine for each preset, so that values left by one cannot make the next one pass.
        TTestEngine engine;
        engine.SetOption("vcodec", "libx264");
        ASSERT_EQ(engine.ErrorOf("vpre=" + name, opPresets), "");

        AVCodecContext* context = AVCodecLib.avcodec_alloc_context3(x264);
        engine.ApplyGenericOptions(context, engine.GenericOptions().CodecOptions(AVMEDIA_TYPE_VIDEO), VideoEncoding);
        // These come after the preset's options and complete what avcodec_open2 needs. The size
        // must stay the one EncodeOneFrame fills.
        context->width = 64;
        context->height = 64;
        context->time_base = {1, 25};
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->thread_count = 1;
        {
            std::lock_guard lock(CodecLock());
            ASSERT_EQ(AVCodecLib.avcodec_open2(context, x264, nullptr), 0);
        }
        const auto settings = EncodeOneFrame(context);
        // Compares the listed settings alone; others the encoder reports are ignored. A listed one
        // that is absent shows up as <missing> instead of making at() throw.
        for (const auto& [key, value] : PresetEffects.at(name))
            EXPECT_EQ(settings.count(key) ? settings.at(key) : "<missing>", value) << key;
        AVCodecLib.avcodec_free_context(&context);
    }
}

TEST_F(EngineTest, PresetsAreFoundByNameByCodecPrefixOrAsFiles)
{
    const TGenericOptions& store = Engine.GenericOptions();
    // With the codec known, a short name gets it as a prefix: "default" finds libx264-default, and
    // the error for "missing" names libx264-missing. A full name works too, in other letter case
    // as well.
    Engine.SetOption("vcodec", "libx264");
    EXPECT_EQ(Engine.ErrorOf("vpre=default", opPresets), "");
    EXPECT_EQ(store.CodecOptions(AVMEDIA_TYPE_VIDEO)->max_b_frames, 3);
    EXPECT_EQ(Engine.ErrorOf("vpre=LIBX264-Main", opPresets), "");
    EXPECT_EQ(Engine.ErrorOf("vpre=missing", opPresets), "Preset \"libx264-missing\" not found");
    EXPECT_EQ(Engine.ErrorOf("apre=missing", opPresets), "Preset \"missing\" not found");  // no audio codec

    TTestEngine plain;
    EXPECT_EQ(plain.ErrorOf("apre=missing", opPresets), "Preset \"missing\" not found");

    TempFolder folder;
    // Leading and trailing blanks, Windows line ends and an empty line must not disturb the
    // parsing. The file also sets the codec, which this engine has not been given.
    const std::string good = folder.Write("good.ffpreset", "  vcodec=mpeg4\r\n\r\n g=99 \nbf=2\n");
    EXPECT_EQ(plain.ErrorOf("vpre=" + good, opPresets), "");
    EXPECT_EQ(plain.Settings().VideoCodecName, "mpeg4");
    EXPECT_EQ(plain.GenericOptions().CodecOptions(AVMEDIA_TYPE_VIDEO)->gop_size, 99);
    EXPECT_EQ(plain.GenericOptions().CodecOptions(AVMEDIA_TYPE_VIDEO)->max_b_frames, 2);

    // The first line is valid, so the error has to come from the second and quote it after the
    // file's path.
    const std::string noValue = folder.Write("novalue.ffpreset", "g=12\ngarbage\n");
    EXPECT_EQ(plain.ErrorOf("spre=" + noValue, opPresets), noValue + ": Invalid syntax: \"garbage\"");
    const std::string unknown = folder.Write("unknown.ffpreset", "nosuchoption=1");
    EXPECT_EQ(plain.ErrorOf("vpre=" + unknown, opPresets),
              unknown + ": Invalid option or argument: \"nosuchoption=1\", parsed as \"nosuchoption\" = \"1\"");
}
