/*
 * Compares what the media probe reports with the ffprobe tool's JSON for the same file, and pins
 * the texts and values the probe gives when something fails. The helpers at the top turn ffprobe's
 * strings into the probe's units and its marks for absent values; the comparison of a whole file
 * builds on them, and the tests feed it generated fixtures. Tests of the fixture class start with
 * a fresh probe whose libraries are loaded. The library loader is shared by the whole program, so
 * a test that unloads libraries or changes the search path affects what later probes find.
 */
#include "probe/AVProbe.h"
#include "MediaFixtures.h"
#include "media/EntryPoints.h"
#include "media/FFmpegLoader.h"
#include "media/UnicodeProtocol.h"
#include "probe/MediaUtils.h"
#include "support/TempFolder.h"
#include "util/StrUtils.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

class AVProbeTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can use the probe without
    // checking for its libraries again.
    void SetUp() override { ASSERT_TRUE(probe.LoadLibraries("")) << probe.LastErrMsg(); }

    TAVProbe probe;
};

// ffprobe prints times in seconds with six decimals; -1 when it has none.
int64_t Microseconds(const QJsonValue& seconds)
{
    // A key missing from a QJsonObject reads as undefined. Rounding matters because a product such
    // as 1.000001 * 1e6 may land just below the whole number; "1.500000" gives 1500000.
    return seconds.isUndefined() ? -1 : std::llround(seconds.toString().toDouble() * 1e6);
}

int64_t Number(const QJsonValue& value, int64_t absent)
{
    // The caller chooses the mark for a missing value, since the probe uses AV_NOPTS_VALUE for
    // stream times but 0 for an unstated bit rate.
    if (value.isUndefined())
        return absent;
    // ffprobe prints some numbers as JSON strings (bit_rate, sample_rate) and others bare
    // (start_pts, duration_ts), so both forms are read, in 64 bits.
    return value.isString() ? value.toString().toLongLong() : value.toInteger();
}

std::string Tag(const QJsonObject& owner, const char* key)
{
    // An owner without tags gives an empty object here, so the loop does not run and the result is
    // the empty string.
    const QJsonObject tags = owner["tags"].toObject();
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        // Containers differ in how they spell keys, for example TITLE and title, so a plain lookup
        // by key would miss some tags.
        if (it.key().compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return it.value().toString().toStdString();
    }
    return {};
}

// The codec as ffprobe names it, in the probe's description.
void ExpectCodec(const std::string& description, const QJsonObject& stream)
{
    const std::string longName = stream["codec_long_name"].toString().toStdString();
    // Just the end is compared: the description puts a short name before the bracket, as in
    // "flac(FLAC (Free Lossless Audio Codec))", and the long name may hold brackets itself.
    EXPECT_TRUE(TStrUtils::EndsWith(description, "(" + longName + ")")) << description << " / " << longName;
}

// Audio and video records are separate types that share these field names, hence a template in
// place of a common base.
template <class TInfo> void ExpectStreamTimes(const TInfo& info, const QJsonObject& stream)
{
    // Start and duration are counted in the stream's own time base, so they are whole numbers and
    // must match exactly.
    EXPECT_EQ(info.StartTime, Number(stream["start_pts"], AV_NOPTS_VALUE));
    EXPECT_EQ(info.Duration, Number(stream["duration_ts"], AV_NOPTS_VALUE));
    // The same times in microseconds come from a conversion on both sides, and ffprobe's text is
    // already rounded to six decimals. One microsecond of difference is therefore allowed.
    EXPECT_NEAR(info.StartTimeUS, Microseconds(stream["start_time"]), 1);
    EXPECT_NEAR(info.DurationUS, Microseconds(stream["duration"]), 1);
    EXPECT_EQ(info.BitRate, Number(stream["bit_rate"], 0));
    EXPECT_EQ(info.Language, Tag(stream, "language"));
    ExpectCodec(info.CodecName, stream);
}

// Every fact the probe reports for an opened file, against ffprobe's.
void ExpectSameFactsAsFFprobe(TAVProbe& probe, const QJsonObject& json)
{
    const QJsonObject format = json["format"].toObject();
    TFileStreamInfo file;
    probe.GetFileStreamInfo(file);
    // Unlike the stream fields, the file's times are microseconds to begin with and read -1 when
    // unknown, so they compare exactly.
    EXPECT_EQ(file.Duration, Microseconds(format["duration"]));
    EXPECT_EQ(file.StartTime, Microseconds(format["start_time"]));
    EXPECT_EQ(file.BitRate, Number(format["bit_rate"], 0));
    EXPECT_EQ(file.Title, Tag(format, "title"));
    EXPECT_EQ(file.Album, Tag(format, "album"));
    EXPECT_EQ(file.Genre, Tag(format, "genre"));
    EXPECT_EQ(file.Comment, Tag(format, "comment"));
    EXPECT_EQ(probe.StreamCount(), format["nb_streams"].toInt());
    EXPECT_EQ(probe.ProgramCount(), format["nb_programs"].toInt());

    // The three arrays run in parallel: slot 0 is audio, 1 video, 2 subtitle. A kind that does not
    // occur keeps the count 0 and the first index -1, which is what the probe must report too.
    int counts[3] = { 0, 0, 0 };
    int firsts[3] = { -1, -1, -1 };
    const char* kinds[3] = { "audio", "video", "subtitle" };
    for (const QJsonValue& value : json["streams"].toArray()) {
        const QJsonObject stream = value.toObject();
        const int index = stream["index"].toInt();
        const QString type = stream["codec_type"].toString();
        SCOPED_TRACE(FormatText("stream %d (%s)", index, type.toUtf8().constData()));
        for (int k = 0; k < 3; ++k) {
            // The count rises only when the kind matches, and the test sees its value before the
            // rise, so just the first stream of a kind sets its index. For subs.mkv, with video 0,
            // audio 1 and subtitle 2, firsts ends as 1, 0, 2.
            if (type == kinds[k] && counts[k]++ == 0)
                firsts[k] = index;
        }
        if (type == "audio") {
            TAudioStreamInfo audio;
            probe.GetAudioStreamInfo(index, audio);
            ExpectStreamTimes(audio, stream);
            EXPECT_EQ(audio.SampleRate, Number(stream["sample_rate"], -1));
            EXPECT_EQ(audio.Channels, stream["channels"].toInt());
            // The probe keeps the format as a number and ffprobe prints a name, so the library
            // translates the number before the two are compared.
            EXPECT_STREQ(AVUtilLib.av_get_sample_fmt_name(static_cast<AVSampleFormat>(audio.SampleFormat)),
                stream["sample_fmt"].toString().toUtf8().constData());
        } else if (type == "video") {
            TVideoStreamInfo video;
            probe.GetVideoStreamInfo(index, video);
            ExpectStreamTimes(video, stream);
            EXPECT_EQ(video.Width, stream["width"].toInt());
            EXPECT_EQ(video.Height, stream["height"].toInt());
            EXPECT_STREQ(AVUtilLib.av_get_pix_fmt_name(static_cast<AVPixelFormat>(video.PixelFormat)),
                stream["pix_fmt"].toString().toUtf8().constData());
            // r_frame_rate is the stream's base rate, not its average. The fraction is compared as
            // text, so 50/2 would not pass for 25/1.
            EXPECT_EQ(FormatText("%d/%d", video.FrameRateNum, video.FrameRateDen),
                stream["r_frame_rate"].toString().toStdString());
            // ffprobe may leave the ratio out, and splitting the empty text gives one part, not
            // two. That case and a ratio starting with 0 both expect 0.0, while "16:9" expects
            // 1.7778.
            const QStringList display = stream["display_aspect_ratio"].toString().split(':');
            if (display.size() == 2 && display[0] != "0")
                EXPECT_NEAR(video.AspectRatio, display[0].toDouble() / display[1].toDouble(), 1e-4);
            else
                EXPECT_EQ(video.AspectRatio, 0.0f);
        }
    }
    // The tallies come from walking ffprobe's list, so they check the probe's counters
    // independently of its stream getters.
    EXPECT_EQ(probe.AudioStreamCount(), counts[0]);
    EXPECT_EQ(probe.VideoStreamCount(), counts[1]);
    EXPECT_EQ(probe.SubtitleStreamCount(), counts[2]);
    EXPECT_EQ(probe.FirstAudioStream(), firsts[0]);
    EXPECT_EQ(probe.FirstVideoStream(), firsts[1]);
    EXPECT_EQ(probe.FirstSubtitleStream(), firsts[2]);
}

} // namespace

TEST_F(AVProbeTest, ReportsTheFactsFFprobeReports)
{
    for (const char* name :
        { "tone.mp3", "tone.wav", "tone.flac", "av.mp4", "subs.mkv", "cover.mp3", "raw.h264" }) {
        SCOPED_TRACE(name);
        const std::string path = MediaFixtures::Path(name);
        const QJsonObject json = MediaFixtures::FFprobe(path);
        // An empty object would turn the comparison into one against defaults, so a file ffprobe
        // cannot read ends the test here.
        ASSERT_FALSE(json.isEmpty()) << "ffprobe cannot read " << path;
        ASSERT_TRUE(probe.LoadFile(path)) << probe.LastErrMsg();
        EXPECT_EQ(probe.FileName(), path);
        ExpectSameFactsAsFFprobe(probe, json);
        // The same probe serves the whole list, so a value left over from the file before would
        // show up as a difference in the next round.
        probe.CloseFile();
    }
}

TEST_F(AVProbeTest, FixtureFactsThatMatter)
{
    // What the fixtures were made with, so that the comparison above covers
    // streams of every kind.
    ASSERT_TRUE(probe.LoadFile(MediaFixtures::Path("subs.mkv"))) << probe.LastErrMsg();
    EXPECT_EQ(probe.SubtitleStreamCount(), 1);
    TAudioStreamInfo audio;
    // Without an index the getter picks the audio stream itself; in this file that is not stream
    // 0, which holds the video.
    probe.GetAudioStreamInfo(audio);
    EXPECT_EQ(audio.Language, "ger");

    // No CloseFile comes before this: loading over an open file has to replace it.
    ASSERT_TRUE(probe.LoadFile(MediaFixtures::Path("av.mp4"))) << probe.LastErrMsg();
    TVideoStreamInfo video;
    probe.GetVideoStreamInfo(video);
    // The ratio is that of the picture as displayed: 320/240 * 4/3 = 16/9. The stored size alone
    // would give 4/3.
    EXPECT_NEAR(video.AspectRatio, 16.0 / 9.0, 1e-4); // 320x240 with 4:3 pixels
    EXPECT_TRUE(TStrUtils::StartsWith(video.CodecName, "h264(")) << video.CodecName;

    ASSERT_TRUE(probe.LoadFile(MediaFixtures::Path("tone.mp3"))) << probe.LastErrMsg();
    TFileStreamInfo file;
    probe.GetFileStreamInfo(file);
    EXPECT_EQ(file.Title, "Probe Tone");
    EXPECT_EQ(file.Author, "Test Artist");
    EXPECT_EQ(file.Year, 2009);
    // The tag was written as "3/12"; the number before the slash is the track.
    EXPECT_EQ(file.Track, 3);
    EXPECT_EQ(probe.VideoStreamCount(), 0);

    ASSERT_TRUE(probe.LoadFile(MediaFixtures::Path("cover.mp3"))) << probe.LastErrMsg();
    EXPECT_EQ(probe.VideoStreamCount(), 1); // the cover picture

    // Without tags of the container, the audio stream's describe the file.
    ASSERT_TRUE(probe.LoadFile(MediaFixtures::Path("tags.ogg"))) << probe.LastErrMsg();
    // The record still holds the facts of tone.mp3, so the values below also show that the getter
    // overwrites them.
    probe.GetFileStreamInfo(file);
    EXPECT_EQ(file.Title, "Ogg Tone");
    EXPECT_EQ(file.Author, "Ogg Artist");
    EXPECT_EQ(file.Album, "Ogg Album");
    EXPECT_EQ(file.Year, 2011);

    ASSERT_TRUE(probe.LoadFile(MediaFixtures::Path("raw.h264"))) << probe.LastErrMsg();
    probe.GetFileStreamInfo(file);
    // An elementary stream has no container to state its times, and the probe says so with -1, not
    // 0.
    EXPECT_EQ(file.Duration, -1);
    EXPECT_EQ(file.StartTime, -1);
}

TEST_F(AVProbeTest, FilesThatDoNotOpen)
{
    const std::string missing = MediaFixtures::Path("missing.mp3");
    const std::string truncated = MediaFixtures::Path("truncated.mp4");
    const std::string random = MediaFixtures::Path("random.mp4");
    // The three fail at different stages: the file is not there, the container is recognised but
    // its index is cut off, and no container is recognised at all.
    const std::pair<std::string, std::string> cases[] = {
        { missing, missing + ": no such file or directory" },
        { truncated, truncated + ": Error while parsing header" },
        { random, random + ": Unknown format" },
    };
    for (const auto& [path, text] : cases) {
        EXPECT_FALSE(probe.LoadFile(path)) << path;
        EXPECT_EQ(probe.LastErrMsg(), text);
        EXPECT_EQ(probe.Context(), nullptr);
        // -1 means that no file is open, which keeps that state apart from a file with no streams.
        EXPECT_EQ(probe.StreamCount(), -1);
        EXPECT_TRUE(MediaFixtures::FFprobe(path).isEmpty()) << "ffprobe reads " << path;
    }
}

TEST_F(AVProbeTest, DamagedFilesOpenOrFailWithAText)
{
    // Copies of good files cut short or with runs of bytes overwritten: each
    // either opens and describes itself or fails with a text about the file.
    TempFolder folder;
    int variant = 0;
    for (const char* name : { "av.mp4", "subs.mkv", "tone.mp3", "tone.flac" }) {
        const std::string bytes = TempFolder::Read(MediaFixtures::Path(name));
        ASSERT_FALSE(bytes.empty()) << name;
        // Seeding with the file's size makes the damage repeatable for the same fixture, so a
        // failing variant can be produced again.
        std::mt19937 random(static_cast<unsigned>(bytes.size()));
        for (int damage = 0; damage < 6; ++damage) {
            std::string copy = bytes;
            if (damage < 2) {
                // The first two variants keep one and two sevenths of the file: 70000 bytes become
                // 10000 and 20000.
                copy.resize(copy.size() * (damage + 1) / 7);
            } else {
                // Damage 2 to 5 overwrites 8, 12, 16 or 20 runs of up to eight bytes; runs may
                // overlap.
                for (int run = 0; run < 4 * damage; ++run) {
                    const size_t at = random() % copy.size();
                    // A run that starts near the end stops at the last byte, so the copy keeps its
                    // length.
                    for (size_t i = at; i < std::min(copy.size(), at + 8); ++i)
                        copy[i] = static_cast<char>(random());
                }
            }
            // The counter goes on across the fixtures, giving 24 distinct names, so no copy
            // replaces an earlier one.
            const std::string path = folder.Write(FormatText("damaged%d-%s", ++variant, name), copy);
            SCOPED_TRACE(path);
            if (!probe.LoadFile(path)) {
                EXPECT_TRUE(TStrUtils::StartsWith(probe.LastErrMsg(), path + ": ")) << probe.LastErrMsg();
                continue;
            }
            TFileStreamInfo file;
            probe.GetFileStreamInfo(file);
            for (int i = 0; i < probe.StreamCount(); ++i) {
                TAudioStreamInfo audio;
                TVideoStreamInfo video;
                // Both getters are asked about each stream, so at least one of them meets a kind
                // it does not describe and has to cope with that on damaged data as well.
                probe.GetAudioStreamInfo(i, audio);
                probe.GetVideoStreamInfo(i, video);
            }
            EXPECT_EQ(probe.FileName(), path);
        }
    }
}

TEST_F(AVProbeTest, ATextFileGetsAClearAnswer)
{
    // Whether the libraries take a text file for media is theirs to say; the
    // probe agrees with ffprobe and never crashes.
    const std::string path = MediaFixtures::Path("text.txt");
    const QJsonObject json = MediaFixtures::FFprobe(path);
    const bool opened = probe.LoadFile(path);
    // Either answer passes as long as the two tools agree on it.
    EXPECT_EQ(opened, !json.isEmpty()) << probe.LastErrMsg();
    if (opened)
        ExpectSameFactsAsFFprobe(probe, json);
    else
        EXPECT_TRUE(TStrUtils::StartsWith(probe.LastErrMsg(), path + ": ")) << probe.LastErrMsg();
}

TEST_F(AVProbeTest, GettersExplainWhatIsMissing)
{
    TAudioStreamInfo audio;
    TVideoStreamInfo video;
    TFileStreamInfo file;
    probe.GetFileStreamInfo(file);
    EXPECT_EQ(probe.LastErrMsg(), "file not loaded.");
    EXPECT_EQ(file.Duration, -1);
    EXPECT_EQ(probe.FileName(), "");

    ASSERT_TRUE(probe.LoadFile(MediaFixtures::Path("tone.wav"))) << probe.LastErrMsg();
    probe.GetVideoStreamInfo(video);
    EXPECT_EQ(probe.LastErrMsg(), "no video stream.");
    // A getter that fails still fills the record, with -1 for numbers and empty text, so a caller
    // never reads leftovers.
    EXPECT_EQ(video.Width, -1);
    EXPECT_EQ(video.AspectRatio, -1.0f);
    EXPECT_EQ(video.CodecName, "");
    // The wave file has a single stream, so index 5 is out of range, which is a different failure
    // from a stream of the wrong kind.
    probe.GetAudioStreamInfo(5, audio);
    EXPECT_EQ(probe.LastErrMsg(), "stream index #5 is invalid.");
    EXPECT_EQ(audio.SampleRate, -1);

    ASSERT_TRUE(probe.LoadFile(MediaFixtures::Path("av.mp4"))) << probe.LastErrMsg();
    const int videoIndex = probe.FirstVideoStream();
    probe.GetAudioStreamInfo(videoIndex, audio);
    EXPECT_EQ(probe.LastErrMsg(), FormatText("stream #%d is not audio stream.", videoIndex));
    probe.GetVideoStreamInfo(probe.FirstAudioStream(), video);
    EXPECT_EQ(probe.LastErrMsg(), FormatText("stream #%d is not video stream.", probe.FirstAudioStream()));
    // Success leaves the last failure text.
    probe.GetVideoStreamInfo(video);
    EXPECT_EQ(video.Width, 320);
    // Since the older text stays, a text that is not empty does not tell that the latest getter
    // failed.
    EXPECT_EQ(probe.LastErrMsg(), FormatText("stream #%d is not video stream.", probe.FirstAudioStream()));
}

TEST_F(AVProbeTest, ForcedFormats)
{
    const std::string wav = MediaFixtures::Path("tone.wav");
    EXPECT_FALSE(probe.LoadFile(wav, "nosuchformat"));
    // The format name is refused by itself, so this text does not start with the file's path as
    // the open errors do.
    EXPECT_EQ(probe.LastErrMsg(), "Unknown input format: nosuchformat");
    ASSERT_TRUE(probe.LoadFile(wav, "wav")) << probe.LastErrMsg();
    EXPECT_EQ(probe.ForcedFormat(), "wav");
    probe.CloseFile();
    // The forced format belongs to the open file and is forgotten when that closes.
    EXPECT_EQ(probe.ForcedFormat(), "");
    // A format that does not fit the data fails as a broken header.
    EXPECT_FALSE(probe.LoadFile(MediaFixtures::Path("random.mp4"), "wav"));
    EXPECT_EQ(probe.LastErrMsg(), MediaFixtures::Path("random.mp4") + ": Error while parsing header");
}

TEST_F(AVProbeTest, AttachedContextsStayTheCallers)
{
    const std::string path = MediaFixtures::Path("av.mp4");
    AVFormatContext* context = nullptr;
    // The test opens the context itself and so owns it; the probe is merely lent it.
    ASSERT_EQ(OpenInputContext(&context, ToLibFileName(path), nullptr, nullptr), 0);
    probe.AttachContext(context);
    EXPECT_EQ(probe.StreamCount(), 2);
    // The context was opened under the library form of the name, yet the probe reports the plain
    // path.
    EXPECT_EQ(probe.FileName(), path);
    // Closing must just detach the probe. If it freed the context, the read of nb_streams and the
    // close below would touch freed memory.
    probe.CloseFile();
    EXPECT_EQ(probe.StreamCount(), -1);
    EXPECT_EQ(context->nb_streams, 2u); // still open
    AVFormatLib.avformat_close_input(&context);
}

TEST_F(AVProbeTest, AUnicodeURLOpensTheFile)
{
    ASSERT_TRUE(probe.LoadFile(EncodeUnicodeURL(MediaFixtures::Path("tone.flac")))) << probe.LastErrMsg();
    // The encoded URL is a way to pass the name; callers get the decoded path back.
    EXPECT_EQ(probe.FileName(), MediaFixtures::Path("tone.flac"));
    EXPECT_EQ(probe.AudioStreamCount(), 1);
}

TEST(AVProbe, MissingLibrariesRaise)
{
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadLibraries("")) << probe.LastErrMsg();
    // The probe loaded its libraries a moment ago, but the loader is shared, so one can vanish
    // underneath it. The probe has to notice that on each use.
    FFLoader().UnloadLib(flAVFormat);
    try {
        // A missing library raises an exception, whereas a file that cannot be opened makes
        // LoadFile return false.
        probe.LoadFile(MediaFixtures::Path("tone.wav"));
        FAIL() << "no exception";
    } catch (const EAVProbeError& e) {
        EXPECT_STREQ(e.what(), "LibAVFormat not loaded.");
    }
    EXPECT_THROW(probe.AttachContext(nullptr), EAVProbeError);
    // Loading again revives the same probe and leaves the libraries in place for tests that
    // follow.
    ASSERT_TRUE(probe.LoadLibraries("")) << probe.LastErrMsg();
    EXPECT_TRUE(probe.LoadFile(MediaFixtures::Path("tone.wav")));
}

TEST(MediaUtils, CreateProbeLoadsTheLibraries)
{
    // A library folder without the libraries: the system's are loaded.
    const TempFolder folder;
    auto probe = TMediaUtils::CreateProbe(folder.Path());
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(FFLoader().LibsLoaded(ProbeLibraries)) << probe->LastErrMsg();
    EXPECT_TRUE(probe->LoadFile(MediaFixtures::Path("tone.flac"))) << probe->LastErrMsg();
}

TEST(AVProbe, AFailedLoadIsKeptAsTheProbesText)
{
    // Libraries that are already loaded could hide the damaged one, so they are let go first.
    for (TFFLibrary lib : { flAVCodec, flAVFormat, flAVUtil, flSwScale, flMyUtil })
        FFLoader().UnloadLib(lib);
    TempFolder folder;
    // A damaged file in the folder makes the load fail, unlike a folder without the libraries,
    // where the system's are taken.
    folder.Write(TFFmpegLoader::LibFileName(flSwScale), "not a library");
    TAVProbe probe;
    EXPECT_FALSE(probe.LoadLibraries(folder.Path()));
    EXPECT_TRUE(TStrUtils::StartsWith(
        probe.LastErrMsg(), "Load library " + folder.Path() + "libswscale.so.6 error: "))
        << probe.LastErrMsg();
    try {
        probe.LoadFile(MediaFixtures::Path("tone.wav"));
        FAIL() << "no exception";
    } catch (const EAVProbeError& e) {
        // The error text names the damaged library, but the exception names avcodec, which the
        // failed load left unloaded as well.
        EXPECT_STREQ(e.what(), "LibAVCodec not loaded.");
    }
    // The search path outlives the probe and the folder is deleted at the end of the test, so
    // later loads must not look there.
    FFLoader().SetLibraryPath("");
}
