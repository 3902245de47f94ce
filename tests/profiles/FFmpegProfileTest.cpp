// The mapping of a profile to the output options of an encoding task.
#include "SourceFixtures.h"
#include "engine/CustomFFmpeg.h"
#include "media/EntryPoints.h"
#include "media/FFmpegLoader.h"
#include "probe/AVProbe.h"
#include "profiles/FFmpegProfile.h"
#include "profiles/ProfileList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

namespace {

using TProps = std::vector<std::pair<const char*, const char*>>;

// Each value goes in by its published property name through SetString, so a row can name a
// property and its value as plain text. A name the profile does not publish fails the test but
// does not stop it: ADD_FAILURE is not fatal, and the remaining values are still set. The audio
// switch goes through a setter of its own.
std::unique_ptr<TProfile> MakeProfile(const TProps& props, bool disableAudio = false)
{
    auto profile = std::make_unique<TProfile>();
    const TPublishedPropList& list = profile->PublishedProps();
    for (const auto& [name, value] : props) {
        // The init capture gives the lambda a variable of its own, because C++17 does not let a
        // lambda capture a structured binding by name.
        const auto item =
            std::find_if(list.begin(), list.end(), [wanted = name](const auto& p) { return p.Name == wanted; });
        if (item == list.end())
            ADD_FAILURE() << "no property " << name;
        else
            item->SetString(*profile, value);
    }
    profile->SetDisableAudio(disableAudio);
    return profile;
}

// Asks the libraries of the engine (the mapping asks them about encoders and
// containers) and of the probe, which reads the sources.
class FFmpegProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A static local, so the engine's libraries are loaded once per test run and the result is
        // kept: after a failed load each further test stops at the assertion below. The probe, a
        // member made anew for each test, loads its libraries every time.
        static const bool loaded = FFLoader().LoadLibs(EngineLibraries);
        ASSERT_TRUE(loaded) << FFLoader().LastErrMsg();
        ASSERT_TRUE(Probe.LoadLibraries("")) << Probe.LastErrMsg();
    }

    // Closes the former source first, so one probe can go through many sources in a loop. A failed
    // ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    void Open(const std::string& source)
    {
        Probe.CloseFile();
        ASSERT_TRUE(Probe.LoadFile(SourceFixtures::Path(source))) << Probe.LastErrMsg();
    }

    // Maps the profile against the source the probe has open at this moment, so Open comes first.
    // The record is dirtied on purpose before FillOutputOptions gets it, which makes a field that
    // is not reset show up in ExpectRecord.
    TOutputOptions Map(const TProfile& profile)
    {
        TOutputOptions options;
        // Whatever the record held before must not survive.
        options.VideoTag = "xxxx";
        // ExpectRecord wants -1 here after the mapping.
        options.MuxRate = 5;
        options.ExtOptions = "vn=1";
        // Differs from the reset value 1, otherwise a missing reset would go unseen.
        options.FallbackNorm = 2;
        TFFmpegProfile(profile, Probe).FillOutputOptions(options);
        return options;
    }

    // Shared by Open, which fills it, and Map, which reads the stream rates from it.
    TAVProbe Probe;
};

// ---------------------------------------------------------------------------
// Value rules

TEST(FFmpegProfileValues, BitRatesInKbitsWithThousandthsAfterTheDot)
{
    // The fallback passed in is 7, a result none of the valid rows has, so 7 means the text was
    // refused. "64.25" is 64 * 1000 + 250 = 64250; "0.0625" keeps the digits 062 and gives 62.
    // "2147483.647" is exactly INT32_MAX, and one thousandth more falls back instead of wrapping
    // round.
    const struct {
        const char* Text;
        int32_t Expected;
    } cases[] = {
        {"128", 128000},
        {"1.5", 1500},
        {"64.25", 64250},
        {"0.0625", 62},  // the fourth digit is cut
        {"1.", 1000},
        {".5", 500},
        {"-5", -5000},
        {"", 7},
        {"auto", 7},
        {"128k", 7},
        {"1.2.3", 7},        // the second dot makes it no number
        {"3000000", 7},      // more bit/s than the record holds
        {"2147483.647", INT32_MAX},
        {"2147483.648", 7},
    };
    for (const auto& row : cases)
        EXPECT_EQ(TFFmpegProfile::ParseBitrate(row.Text, 7), row.Expected) << row.Text;

    // The word counts in any case and at any place in the text, so a label such as "AUTO (source)"
    // is automatic too.
    for (const char* text : {"auto", "Auto", "AUTO (source)", "Keep auto"})
        EXPECT_TRUE(TFFmpegProfile::IsAuto(text)) << text;
    // The four letters must stand together, and an empty text is not automatic.
    for (const char* text : {"", "aut o", "128"})
        EXPECT_FALSE(TFFmpegProfile::IsAuto(text)) << text;
}

// ---------------------------------------------------------------------------
// Profiles and sources to record fields

// The bit rate the source states for the stream (ffprobe's reading).
constexpr int32_t SourceRate = INT32_MIN;

// The defaults are those of a record nothing was mapped into, so a row of MappingCases states only
// what its profile changes. The rows use designated initialisers, which must follow the order of
// declaration: moving a field here means reordering the rows as well.
struct TExpected {
    // Empty when the container is left to the extension, as for "M4A" and "ts". "pspext" becomes
    // "psp", and raw H.263 video without a named container or extension becomes "h263".
    std::string FileFormat{};
    // Has its leading dot whether the profile wrote "mp3" or ".mp3"; an empty extension stays
    // empty, without a dot.
    std::string FileExt{};
    // The encoder's name, not the profile's: "mp3" becomes "libmp3lame" and "mpeg4aac" becomes
    // "aac". Names without a translation pass through as they are.
    std::string AudioCodec{};
    bool DisableAudio = false;
    // In the rows "2" gives 2 and "10" gives 1, while "Stereo" and "auto (keep)" leave -1.
    int32_t AudioChannels = -1;
    // An automatic rate leaves -1, but a profile that gives no rate gets 22050. That is why so
    // many rows about video state this field.
    int32_t AudioSampleRate = -1;
    // Four outcomes for an automatic rate: SourceRate where the source states one, 0 where it has
    // the stream but states no rate, 64000 where it has no such stream, and 64000 again with no
    // source open. Without any rate in the profile the field stays -1; a text that is no number
    // gives 64000.
    int32_t AudioBitrate = -1;
    // "h263" depends on the container: it stays "h263" in 3gp or mov, and becomes "h263p" when the
    // output is a raw stream.
    std::string VideoCodec{};
    // Set when the profile says "h264" in any case. A profile that names libx264 itself gets no
    // preset.
    std::string VideoPreset{};
    // True for the rows without any video value. A frame rate or a video bit rate is enough to
    // keep the video, as the vcd and psp rows show without naming a codec.
    bool DisableVideo = false;
    std::string FrameRate{};
    // What follows the size is cut, so "640x480 (VGA)" gives "640x480"; an automatic size gives an
    // empty text.
    std::string FrameSize{};
    std::string FrameAspectRatio{};
    // Follows the rules of AudioBitrate with 200000 as its default. It stays -1 when a quality
    // level replaces the rate.
    int32_t VideoBitrate = -1;
    // Comes from the short name: "DivX" gives "divx" in lower case.
    std::string VideoTag{};
    // 1 is vcd, 2 svcd and 3 dvd, the order of the table in ApplyToEngine. DV has no number: it
    // travels as "target=dv" in ExtOptions.
    int32_t TargetType = 0;
    // 0 is automatic, 1 PAL and 2 NTSC. A text that says auto gives 0 even if it also holds a
    // norm, as "Auto (PAL)" does, and so does an unknown norm.
    int32_t NormType = 0;
    // One name=value per line, with the target's option before those of the quality level.
    std::string ExtOptions{};
};

// Title names the row in a failure message, Source is the fixture the probe opens, and
// DisableAudio goes to MakeProfile beside the properties because it has its own setter.
struct TMappingCase {
    const char* Title;
    const char* Source;
    TProps Props;
    bool DisableAudio;
    TExpected Expected;
};

// Holds no video value, so the mapping must switch video off even when the source has pictures.
const TProps AudioOnlyMP3 = {{"Format", "mp3"}, {"FileExt", "mp3"}, {"AudioCodec", "mp3"},
                             {"AudioBitrate", "128"}, {"AudioSampleRate", "44100"}, {"AudioChannels", "2"}};

// A quality level works only where the encoder has a scale for it. With h264, "high" gives crf=20
// with vb=0 and the stated 1500 is dropped; with mpeg4 the level is ignored and 800 stays 800000.
// An unknown level such as "Best" is ignored in the same way, even for an encoder that has a
// scale.
std::vector<TMappingCase> MappingCases()
{
    return {
        {"audio-only mp3", "tone.mp3", AudioOnlyMP3, false,
         {.FileFormat = "mp3", .FileExt = ".mp3", .AudioCodec = "libmp3lame", .AudioChannels = 2,
          .AudioSampleRate = 44100, .AudioBitrate = 128000, .DisableVideo = true}},
        {"the same from a source with video", "clip.mp4", AudioOnlyMP3, true,
         {.FileFormat = "mp3", .FileExt = ".mp3", .AudioCodec = "libmp3lame", .DisableAudio = true,
          .AudioChannels = 2, .AudioSampleRate = 44100, .AudioBitrate = 128000, .DisableVideo = true}},
        {"m4a leaves the container to the extension; empty sample rate is 22050", "tone.mp3",
         {{"Format", "M4A"}, {"FileExt", ".m4a"}, {"AudioCodec", "mpeg4aac"}}, false,
         {.FileExt = ".m4a", .AudioCodec = "aac", .AudioSampleRate = 22050, .DisableVideo = true}},
        {"automatic audio values take the source's stated bit rate", "clip.mp4",
         {{"Format", "ts"}, {"AudioCodec", "mp2"}, {"AudioBitrate", "Auto"}, {"AudioSampleRate", "auto"},
          {"AudioChannels", "auto (keep)"}},
         false, {.AudioCodec = "mp2", .AudioBitrate = SourceRate, .DisableVideo = true}},
        {"automatic audio bit rate of a source that states none", "clip.mkv",
         {{"AudioCodec", "ac3"}, {"AudioBitrate", "auto"}, {"AudioSampleRate", "48000"}}, false,
         {.AudioCodec = "ac3", .AudioSampleRate = 48000, .AudioBitrate = 0, .DisableVideo = true}},
        {"automatic audio bit rate of a source without sound", "picture.mp4",
         {{"AudioCodec", "flac"}, {"AudioBitrate", "auto"}, {"AudioChannels", "Stereo"}}, false,
         {.AudioCodec = "flac", .AudioSampleRate = 22050, .AudioBitrate = 64000, .DisableVideo = true}},
        {"divx: automatic video bit rate from the source, tag, sizes and rates", "clip.mp4",
         {{"SName", "DivX"}, {"Format", "avi"}, {"FileExt", ".avi"}, {"VideoCodec", "mpeg4"},
          {"FrameSize", "640x480 (VGA)"}, {"VideoBitrate", "auto"}, {"FrameRate", "29.97"},
          {"FrameAspectRatio", "4:3"}, {"AudioCodec", "mp3"}, {"AudioBitrate", "1.5"},
          {"AudioSampleRate", "44100"}, {"AudioChannels", "10"}},
         false,
         {.FileFormat = "avi", .FileExt = ".avi", .AudioCodec = "libmp3lame", .AudioChannels = 1,
          .AudioSampleRate = 44100, .AudioBitrate = 1500, .VideoCodec = "mpeg4", .FrameRate = "29.97",
          .FrameSize = "640x480", .FrameAspectRatio = "4:3", .VideoBitrate = SourceRate, .VideoTag = "divx"}},
        {"automatic video values; no stated rate", "clip.mkv",
         {{"Format", "matroska"}, {"FileExt", "mkv"}, {"VideoCodec", "H264"}, {"FrameSize", "auto (source)"},
          {"VideoBitrate", "auto"}, {"FrameRate", "auto"}, {"FrameAspectRatio", "Auto"}},
         false,
         {.FileFormat = "matroska", .FileExt = ".mkv", .AudioSampleRate = 22050, .VideoCodec = "libx264",
          .VideoPreset = "libx264-default", .VideoBitrate = 0}},
        {"the encoder's own name brings no preset", "clip.mp4", {{"VideoCodec", "libx264"}}, false,
         {.AudioSampleRate = 22050, .VideoCodec = "libx264"}},
        {"automatic video bit rate of a source without video", "tone.mp3",
         {{"Format", "mp4"}, {"VideoCodec", "mpeg4"}, {"VideoBitrate", "auto"}}, false,
         {.FileFormat = "mp4", .AudioSampleRate = 22050, .VideoCodec = "mpeg4", .VideoBitrate = 200000}},
        {"dv target by short name", "clip.mp4",
         {{"SName", "DV"}, {"Format", "dv"}, {"NormType", "PAL"}, {"VideoCodec", "dvvideo"},
          {"AudioCodec", "pcm_s16le"}, {"AudioSampleRate", "48000"}},
         false,
         {.FileFormat = "dv", .AudioCodec = "pcm_s16le", .AudioSampleRate = 48000, .VideoCodec = "dvvideo",
          .NormType = 1, .ExtOptions = "target=dv"}},
        {"dvd target with the ntsc norm", "clip.mp4",
         {{"SName", "dvd"}, {"Format", "dvd"}, {"NormType", "NTSC"}, {"VideoCodec", "mpeg2video"}}, false,
         {.FileFormat = "dvd", .AudioSampleRate = 22050, .VideoCodec = "mpeg2video", .TargetType = 3,
          .NormType = 2}},
        {"vcd target; a norm that says auto", "clip.mp4",
         {{"SName", "VCD"}, {"NormType", "Auto (PAL)"}, {"FrameRate", "25"}}, false,
         {.AudioSampleRate = 22050, .FrameRate = "25", .TargetType = 1}},
        {"svcd with a norm of neither kind", "clip.mp4",
         {{"SName", "svcd"}, {"NormType", "secam"}, {"FrameRate", "25"}}, false,
         {.AudioSampleRate = 22050, .FrameRate = "25", .TargetType = 2}},
        {"h263 in a 3gp container stays h263", "clip.mp4",
         {{"Format", "3gp"}, {"FileExt", ".3gp"}, {"VideoCodec", "h263"}, {"FrameSize", "176x144 (QCIF)"}}, false,
         {.FileFormat = "3gp", .FileExt = ".3gp", .AudioSampleRate = 22050, .VideoCodec = "h263",
          .FrameSize = "176x144"}},
        {"h263 in a container chosen by the extension", "clip.mp4",
         {{"FileExt", "mov"}, {"VideoCodec", "H263"}, {"FrameRate", "15"}}, false,
         {.FileExt = ".mov", .AudioSampleRate = 22050, .VideoCodec = "h263", .FrameRate = "15"}},
        {"raw h263 by format takes the H.263+ encoder", "clip.mp4",
         {{"Format", "h263"}, {"FileExt", ".h263"}, {"VideoCodec", "h263"}}, false,
         {.FileFormat = "h263", .FileExt = ".h263", .AudioSampleRate = 22050, .VideoCodec = "h263p"}},
        {"raw h263 when no container is named", "clip.mp4",
         {{"Format", "ts"}, {"FileExt", ""}, {"VideoCodec", "h263"}}, false,
         {.FileFormat = "h263", .AudioSampleRate = 22050, .VideoCodec = "h263p"}},
        {"psp extension format without a video codec", "clip.mp4",
         {{"Format", "pspext"}, {"FileExt", "mp4"}, {"VideoBitrate", "768"}}, false,
         {.FileFormat = "psp", .FileExt = ".mp4", .AudioSampleRate = 22050, .VideoBitrate = 768000}},
        {"windows media names", "clip.mp4",
         {{"Format", "asf"}, {"VideoCodec", "WMV3X"}, {"AudioCodec", "wmalsl"}}, false,
         {.FileFormat = "asf", .AudioCodec = "wmav1", .AudioSampleRate = 22050, .VideoCodec = "wmv2"}},
        {"older windows media names", "clip.mp4",
         {{"Format", "asf"}, {"VideoCodec", "wmv1x"}, {"AudioCodec", "WMA8X"}}, false,
         {.FileFormat = "asf", .AudioCodec = "wmav2", .AudioSampleRate = 22050, .VideoCodec = "wmv1"}},
        {"other codec names pass unchanged; bit rates that do not fit fall back", "clip.mp4",
         {{"Format", "ogg"}, {"VideoCodec", "libtheora"}, {"VideoBitrate", "3000000"}, {"AudioCodec", "libvorbis"},
          {"AudioBitrate", "fast"}},
         false,
         {.FileFormat = "ogg", .AudioCodec = "libvorbis", .AudioSampleRate = 22050, .AudioBitrate = 64000,
          .VideoCodec = "libtheora", .VideoBitrate = 200000}},
        {"a quality level takes the place of the bit rate", "clip.mp4",
         {{"VideoCodec", "h264"}, {"VideoBitrate", "1500"}, {"VideoQuality", "high"}}, false,
         {.AudioSampleRate = 22050, .VideoCodec = "libx264", .VideoPreset = "libx264-default",
          .ExtOptions = "crf=20\nvb=0"}},
        {"each encoder has its own scale", "clip.mp4",
         {{"VideoCodec", "libvpx-vp9"}, {"VideoBitrate", "auto"}, {"VideoQuality", "Small"}}, false,
         {.AudioSampleRate = 22050, .VideoCodec = "libvpx-vp9", .ExtOptions = "crf=42\nvb=0"}},
        {"the dv target keeps its options beside the level's", "clip.mp4",
         {{"SName", "DV"}, {"VideoCodec", "libx265"}, {"VideoQuality", "Medium"}}, false,
         {.AudioSampleRate = 22050, .VideoCodec = "libx265", .ExtOptions = "target=dv\ncrf=26\nvb=0"}},
        {"an encoder without a quality mode keeps the bit rate", "clip.mp4",
         {{"VideoCodec", "mpeg4"}, {"VideoBitrate", "800"}, {"VideoQuality", "High"}}, false,
         {.AudioSampleRate = 22050, .VideoCodec = "mpeg4", .VideoBitrate = 800000}},
        {"a level the program does not know is no level", "clip.mp4",
         {{"VideoCodec", "libsvtav1"}, {"VideoBitrate", "800"}, {"VideoQuality", "Best"}}, false,
         {.AudioSampleRate = 22050, .VideoCodec = "libsvtav1", .VideoBitrate = 800000}},
    };
}

// Compares with EXPECT throughout, so one run shows every field in which a row differs. The source
// is needed only to look up the rates that a row leaves open as SourceRate.
void ExpectRecord(const TOutputOptions& got, const TExpected& want, const std::string& source)
{
    const std::string path = SourceFixtures::Path(source);
    // INT32_MIN can stand for the source's rate because no row expects it as a real result. Any
    // other number, 0 and -1 included, is compared as written.
    const auto rate = [&](int32_t expected, char kind) {
        return expected == SourceRate ? SourceFixtures::StatedBitrate(path, kind) : expected;
    };
    EXPECT_EQ(got.FileFormat, want.FileFormat);
    EXPECT_EQ(got.FileExt, want.FileExt);
    EXPECT_EQ(got.AudioCodec, want.AudioCodec);
    EXPECT_EQ(got.DisableAudio, want.DisableAudio);
    EXPECT_EQ(got.AudioChannels, want.AudioChannels);
    EXPECT_EQ(got.AudioSampleRate, want.AudioSampleRate);
    EXPECT_EQ(got.AudioBitrate, rate(want.AudioBitrate, 'a'));
    EXPECT_EQ(got.VideoCodec, want.VideoCodec);
    EXPECT_EQ(got.VideoPreset, want.VideoPreset);
    EXPECT_EQ(got.DisableVideo, want.DisableVideo);
    EXPECT_EQ(got.FrameRate, want.FrameRate);
    EXPECT_EQ(got.FrameSize, want.FrameSize);
    EXPECT_EQ(got.FrameAspectRatio, want.FrameAspectRatio);
    EXPECT_EQ(got.VideoBitrate, rate(want.VideoBitrate, 'v'));
    EXPECT_EQ(got.VideoTag, want.VideoTag);
    EXPECT_EQ(got.TargetType, want.TargetType);
    EXPECT_EQ(got.NormType, want.NormType);
    EXPECT_EQ(got.ExtOptions, want.ExtOptions);
    // Everything else keeps the reset values.
    EXPECT_EQ(got.MuxRate, -1);
    // Map put 2 here, so 1 proves the reset.
    EXPECT_EQ(got.FallbackNorm, 1);
    // The mapping knows the profile and the source but no output file, so the name stays empty.
    EXPECT_TRUE(got.FileName.empty());
}

// The assertions ahead of the loop pin down what the fixtures state: above 0 is a stated rate, 0 a
// stream without one, -1 no such stream. Were clip.mp4 to lose its rates, the SourceRate rows
// would quietly test another case.
TEST_F(FFmpegProfileTest, ProfilesAndSourcesGiveTheRecordFields)
{
    // Stated rates that the rows rely on.
    ASSERT_GT(SourceFixtures::StatedBitrate(SourceFixtures::Path("clip.mp4"), 'a'), 0);
    ASSERT_GT(SourceFixtures::StatedBitrate(SourceFixtures::Path("clip.mp4"), 'v'), 0);
    // This 0 is what separates the row expecting a rate of 0 from the one expecting 64000, whose
    // source has no sound at all.
    ASSERT_EQ(SourceFixtures::StatedBitrate(SourceFixtures::Path("clip.mkv"), 'a'), 0);
    ASSERT_EQ(SourceFixtures::StatedBitrate(SourceFixtures::Path("picture.mp4"), 'a'), -1);
    ASSERT_EQ(SourceFixtures::StatedBitrate(SourceFixtures::Path("tone.mp3"), 'v'), -1);

    for (const TMappingCase& row : MappingCases()) {
        SCOPED_TRACE(row.Title);
        // Without the wrapper a source that fails to open would still be mapped, and the row would
        // report wrong fields instead of the real cause.
        ASSERT_NO_FATAL_FAILURE(Open(row.Source));
        const auto profile = MakeProfile(row.Props, row.DisableAudio);
        ExpectRecord(Map(*profile), row.Expected, row.Source);
    }
}

// Open is not called here. An automatic rate must then give the same default as a source that
// lacks the stream.
TEST_F(FFmpegProfileTest, AProbeWithoutASourceGivesTheDefaultRates)
{
    const auto profile = MakeProfile({{"VideoBitrate", "auto"}, {"AudioBitrate", "auto"}});
    const TFFmpegProfile mapping(*profile, Probe);
    EXPECT_EQ(mapping.GetVideoBitrate(), 200000);
    EXPECT_EQ(mapping.GetAudioBitrate(), 64000);
    // Asking for the rates without a source must not leave an error behind in the probe either.
    EXPECT_EQ(Probe.LastErrMsg(), "");
}

// ---------------------------------------------------------------------------
// Encoders the loaded libraries lack

bool HasEncoder(const std::string& name)
{
    // Looks in the libraries SetUp has loaded, and so has to be called from a test of the fixture:
    // the function pointers are filled by the loader.
    return AVCodecLib.avcodec_find_encoder_by_name(name.c_str()) != nullptr;
}

// Checks both states, so neither a flag that is always set nor one that is never copied would
// pass.
TEST_F(FFmpegProfileTest, LoudnessNormalisationReachesTheRecord)
{
    ASSERT_NO_FATAL_FAILURE(Open("tone.mp3"));
    auto profile = MakeProfile(AudioOnlyMP3);
    EXPECT_FALSE(Map(*profile).NormalizeLoudness);
    profile->SetNormalizeLoudness(true);
    EXPECT_TRUE(Map(*profile).NormalizeLoudness);
}

// Which of these encoders exist depends on how the libraries were built, so the loop asks them
// instead of fixing an answer: a present encoder must keep its name, a missing one must give
// another name.
TEST_F(FFmpegProfileTest, AMissingEncoderGivesWayToItsSuccessorOnly)
{
    // The successor is asked for only when the named encoder is missing.
    for (const char* name : {"libfaac", "libvo_aacenc", "libfdk_aac", "libxvid", "libopenjpeg", "libsvtav1"}) {
        const std::string got = TFFmpegProfile::AvailableEncoder(name);
        if (HasEncoder(name))
            EXPECT_EQ(got, name);
        else
            EXPECT_NE(got, name);
        // Holds in both branches, so a successor must itself be present in the loaded libraries.
        EXPECT_TRUE(HasEncoder(got)) << name << " -> " << got;
    }
    EXPECT_EQ(TFFmpegProfile::AvailableEncoder("libfaac"), "aac");  // gone from every library of today
    EXPECT_EQ(TFFmpegProfile::AvailableEncoder("aac"), "aac");
    // "copy" names no encoder, yet it must pass through untouched, like any unknown name.
    EXPECT_EQ(TFFmpegProfile::AvailableEncoder("copy"), "copy");
    EXPECT_EQ(TFFmpegProfile::AvailableEncoder("no-such-encoder"), "no-such-encoder");
    EXPECT_EQ(TFFmpegProfile::AvailableEncoder("LIBFAAC"), "LIBFAAC");  // encoder names compare exactly
    EXPECT_EQ(TFFmpegProfile::AvailableEncoder(""), "");

    // Without a successor a missing encoder keeps its name, for the engine to report.
    const std::string amr = TFFmpegProfile::AvailableEncoder("libopencore_amrnb");
    EXPECT_EQ(amr, "libopencore_amrnb");

    ASSERT_NO_FATAL_FAILURE(Open("tone.mp3"));
    const auto profile = MakeProfile({{"AudioCodec", "libamr_nb"}});
    // Two steps meet here: the profile's name is first translated to the encoder's name, and the
    // availability check then keeps that name whether or not the encoder is present.
    EXPECT_EQ(Map(*profile).AudioCodec, "libopencore_amrnb");
}

// ---------------------------------------------------------------------------
// The shipped system profiles

const AVOutputFormat* OutputFormat(const TOutputOptions& options)
{
    // A named format wins over the extension. Otherwise the libraries guess from a made-up file
    // name; the extension brings its own dot, so ".mp3" gives "output.mp3". No match gives null,
    // which the caller checks.
    if (!options.FileFormat.empty())
        return AVFormatLib.av_guess_format(options.FileFormat.c_str(), nullptr, nullptr);
    return AVFormatLib.av_guess_format(nullptr, ("output" + options.FileExt).c_str(), nullptr);
}

void ExpectEncoderFor(const std::string& name, AVMediaType type, const AVOutputFormat* muxer)
{
    // The assertion on the next line guards the reads of the encoder further down. It ends only
    // this helper, so the loop over the profiles goes on.
    const AVCodec* encoder = AVCodecLib.avcodec_find_encoder_by_name(name.c_str());
    ASSERT_NE(encoder, nullptr) << "no encoder " << name;
    EXPECT_EQ(encoder->type, type) << name;
    // 0: the container cannot hold it; below 0: the container does not say.
    EXPECT_NE(AVFormatLib.avformat_query_codec(muxer, encoder->id, FF_COMPLIANCE_NORMAL), 0)
        << muxer->name << " refuses " << name;
}

// The engine as the input set-up leaves it: the frame rate of the source.
class TInputEngine : public TCustomFFmpeg {
public:
    using TCustomFFmpeg::MutableSettings;
};

// The record as option text, in the order the encoding component applies it.
void ApplyToEngine(TCustomFFmpeg& engine, const TOutputOptions& options)
{
    // Indexed by TargetType and NormType, so the order of both lists has to match the numbers in
    // the record.
    static const char* const Targets[] = {"", "vcd", "svcd", "dvd"};
    static const char* const Norms[] = {"auto", "pal", "ntsc"};
    // Numbers outside 1 to 3 mean no target; the test also keeps the index inside the table.
    if (options.TargetType >= 1 && options.TargetType <= 3)
        engine.SetTarget(Targets[options.TargetType], Norms[options.NormType], "pal");
    engine.ApplyOptionText(options.ExtOptions, opGeneral);
    std::string text;
    // Collects one name=value line per field the record really holds. Fields left at -1, 0 or
    // empty are skipped, so the engine keeps what it has for them.
    const auto add = [&](const char* name, const std::string& value, bool given) {
        if (given)
            text += std::string(name) + "=" + value + "\n";
    };
    add("f", options.FileFormat, !options.FileFormat.empty());
    add("acodec", options.AudioCodec, !options.AudioCodec.empty());
    add("ac", std::to_string(options.AudioChannels), options.AudioChannels > 0);
    add("ar", std::to_string(options.AudioSampleRate), options.AudioSampleRate > 0);
    add("ab", std::to_string(options.AudioBitrate), options.AudioBitrate > 0);
    add("vcodec", options.VideoCodec, !options.VideoCodec.empty());
    add("r", options.FrameRate, !options.FrameRate.empty());
    add("s", options.FrameSize, !options.FrameSize.empty());
    add("aspect", options.FrameAspectRatio, !options.FrameAspectRatio.empty());
    // A quality level has already sent vb=0 through ExtOptions and left VideoBitrate at -1, so no
    // second vb line follows here to undo it.
    add("vb", std::to_string(options.VideoBitrate), options.VideoBitrate > 0);
    add("vtag", options.VideoTag, !options.VideoTag.empty());
    engine.ApplyOptionText(text, opGeneral);
    // Comes after the option text, which is what names the video encoder.
    engine.ApplyPreset("vpre", options.VideoPreset);
}

// Runs each shipped profile through the whole path: mapping, choice of container, lookup of both
// encoders, and then the engine's own option parser, which throws on a value it does not take.
TEST_F(FFmpegProfileTest, EveryShippedProfileMapsToEncodersAndAContainerTheLibrariesHave)
{
    TProfileList library;
    library.LoadFromFolder(CONVOY_SOURCE_DIR "/data/Profiles", true);
    // An exact count, so a profile that no longer loads is noticed. Adding or removing a shipped
    // profile means changing this number.
    ASSERT_EQ(library.Count(), 30);

    // One source with pictures and one with sound alone, because automatic rates and the DV norm
    // depend on what the source holds.
    for (const char* source : {"clip.mp4", "tone.mp3"}) {
        ASSERT_NO_FATAL_FAILURE(Open(source));
        for (int i = 0; i < library.Count(); ++i) {
            const TProfile& profile = *library.Items(i);
            SCOPED_TRACE(profile.Name() + " from " + source);
            const TOutputOptions options = Map(profile);

            const AVOutputFormat* muxer = OutputFormat(options);
            ASSERT_NE(muxer, nullptr) << "no container for \"" << options.FileFormat << "\" / " << options.FileExt;
            EXPECT_EQ(options.DisableVideo, profile.IsAudioOnly());
            if (!options.DisableVideo) {
                EXPECT_FALSE(options.VideoCodec.empty());
                ExpectEncoderFor(options.VideoCodec, AVMEDIA_TYPE_VIDEO, muxer);
            }
            // A raw stream of one kind is no container for the other.
            EXPECT_NE(muxer->audio_codec, AV_CODEC_ID_NONE) << muxer->name << " holds no sound";
            if (!options.DisableVideo) {
                EXPECT_NE(muxer->video_codec, AV_CODEC_ID_NONE) << muxer->name << " holds no pictures";
            }
            // Every shipped profile has to name an audio codec. This assertion stands in the test
            // body, so a failure ends the whole test and not just the current profile.
            ASSERT_FALSE(options.AudioCodec.empty());
            ExpectEncoderFor(options.AudioCodec, AVMEDIA_TYPE_AUDIO, muxer);

            // The engine takes the record as it does after opening this source.
            TInputEngine engine;
            engine.Reset();
            std::string error;
            if (Probe.VideoStreamCount() > 0) {
                TVideoStreamInfo video;
                Probe.GetVideoStreamInfo(video);
                // Only a source with pictures sets a rate. For the others the engine keeps its
                // reset value, from which a DV target cannot tell PAL from NTSC.
                engine.MutableSettings().FrameRate = AVRational{video.FrameRateNum, video.FrameRateDen};
            }
            // The message is kept rather than failing at once, because for one combination the
            // refusal is the expected result. An empty text means the engine took everything.
            try {
                ApplyToEngine(engine, options);
            } catch (const std::exception& e) {
                error = e.what();
            }
            // A DV file needs pictures whose norm can be told.
            if (Probe.VideoStreamCount() == 0 && options.ExtOptions == "target=dv")
                EXPECT_EQ(error, "frame_rate is invalid.");
            else
                EXPECT_EQ(error, "") << "the engine refuses the record";
        }
    }
}

}  // namespace
