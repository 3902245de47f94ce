// What an output keeps of its source and how a task deals with the files
// around it: tags, timing, names, write failures, pass logs. Checked with
// ffprobe on the output.

#include "EngineTestSupport.h"
#include "MediaFixtures.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <fstream>

namespace {

// ffprobe's JSON for the file: format and streams, or what `entries` asks.
QJsonObject ProbeJson(
    const std::string& file, std::vector<std::string> entries = { "-show_format", "-show_streams" })
{
    // Output that is not JSON gives an empty object here, so a failed probe shows up in the
    // callers as missing values.
    std::vector<std::string> arguments { "-v", "error", "-print_format", "json" };
    arguments.insert(arguments.end(), entries.begin(), entries.end());
    arguments.push_back(file);
    return QJsonDocument::fromJson(QByteArray::fromStdString(RunTool("ffprobe", arguments).Output)).object();
}

// The file's tags as ffprobe reads them: the container's, or the first
// stream's where the format keeps them there (Ogg).
std::string Tag(const QJsonObject& json, const char* key)
{
    // A container with even one tag is final: the stream's tags are read only when the container
    // has none. A missing tag gives an empty string.
    QJsonObject tags = json["format"].toObject()["tags"].toObject();
    if (tags.isEmpty() && !json["streams"].toArray().isEmpty())
        tags = json["streams"].toArray()[0].toObject()["tags"].toObject();
    // Formats store the keys in different letter case, such as TITLE and title.
    for (auto it = tags.begin(); it != tags.end(); ++it)
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return it.value().toString().toStdString();
    return {};
}

// TagTest expects these same three values, so change both together.
QStringList TagArguments()
{
    return { "-metadata", "title=Night Drive", "-metadata", "artist=The Testers", "-metadata",
        "album=Fixtures" };
}

std::string TaggedMp3()
{
    return MediaFixture("tagged.mp3",
        QStringList { "-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame" } << TagArguments());
}

std::string TaggedOgg() // the tags sit on the Vorbis stream
{
    return MediaFixture("tagged.ogg",
        QStringList { "-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libvorbis" } << TagArguments());
}

std::string TaggedFlac()
{
    return MediaFixture("tagged.flac",
        QStringList { "-f", "lavfi", "-i", "sine=duration=1", "-c:a", "flac" } << TagArguments());
}

std::string TaggedMp4()
{
    return MediaFixture("tagged.mp4",
        QStringList { "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=1", "-f", "lavfi", "-i",
            "sine=duration=1", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac" }
            << TagArguments());
}

// Input is a function, not a path, so that building the table at program start does not make any
// fixture; the file is asked for when the test runs.
struct TTagCase {
    const char* Name;
    std::string (*Input)();
    const char* Output;
    const char* Options;
};

// Between them the rows move tags from container to container, from a stream to the container
// (OggToMp3) and the other way (Mp3ToOgg).
const TTagCase TagCases[] = {
    { "Mp3ToMp3", TaggedMp3, "out.mp3", "acodec=libmp3lame" },
    { "OggToMp3", TaggedOgg, "out.mp3", "acodec=libmp3lame" },
    { "FlacToM4a", TaggedFlac, "out.m4a", "acodec=aac" },
    { "Mp4ToMkv", TaggedMp4, "out.mkv", "vcodec=copy\nacodec=copy" },
    { "Mp3ToOgg", TaggedMp3, "out.ogg", "acodec=libvorbis" },
};

class SourceFidelityTest : public EngineTest {
protected:
    // googletest makes a new fixture object for each test, so each test gets its own folder.
    TempFolder Folder;
};

class TagTest : public SourceFidelityTest, public ::testing::WithParamInterface<TTagCase> { };

} // namespace

TEST_P(TagTest, TheFirstInputsTagsDescribeTheOutput)
{
    const TTagCase& c = GetParam();
    const std::string output = Folder.Path() + c.Output;
    ASSERT_EQ(RunConversion(Engine, c.Input(), output, c.Options), "");
    const QJsonObject json = ProbeJson(output);
    EXPECT_EQ(Tag(json, "title"), "Night Drive");
    EXPECT_EQ(Tag(json, "artist"), "The Testers");
    EXPECT_EQ(Tag(json, "album"), "Fixtures");
}

// googletest takes Name as part of the test's name, so it must be unique and made of plain letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Engine, TagTest, ::testing::ValuesIn(TagCases),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST_F(SourceFidelityTest, TagsSetForTheOutputWinOverTheSources)
{
    const std::string output = Folder.Path() + "retitled.mp3";
    // The option's name ends at the first '='; the rest, "title=Live Version", is the tag and its
    // value. The artist is not set here and must still come from the source.
    ASSERT_EQ(
        RunConversion(Engine, TaggedMp3(), output, "acodec=libmp3lame\nmetadata=title=Live Version"), "");
    const QJsonObject json = ProbeJson(output);
    EXPECT_EQ(Tag(json, "title"), "Live Version");
    EXPECT_EQ(Tag(json, "artist"), "The Testers");
}

TEST_F(SourceFidelityTest, ARelativeNameWithAColonIsAFile)
{
    // FFmpeg can read text before a colon as a protocol name, so "Song: Live.wav" could be taken
    // for a URL. An absolute path would hide this, hence the change of folder below.
    std::filesystem::copy_file(StereoWav(), Folder.Path() + "Song: Live.wav");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(Folder.Path());
    const std::string error = RunConversion(Engine, "Song: Live.wav", "Song: Live.mp3", "acodec=libmp3lame");
    // The working directory belongs to the whole process. It is put back before the assertions,
    // since a failed ASSERT returns at once and would leave later tests in the wrong folder.
    std::filesystem::current_path(previous);
    ASSERT_EQ(error, "");
    const QJsonObject json = ProbeJson(Folder.Path() + "Song: Live.mp3");
    EXPECT_EQ(json["format"].toObject()["format_name"].toString(), "mp3");
}

TEST_F(SourceFidelityTest, AFailedWriteNamesTheSystemsReason)
{
    // Every write to this device fails as on a full disk.
    const std::string error = RunConversion(Engine, StereoWav(), "/dev/full", "f=wav");
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    // Clearing up after a failed write must leave the device itself in place.
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));

    Engine.Reset();
    // The folder does not exist, so here it is the opening that fails, not the writing.
    const std::string missing = Folder.Path() + "missing/out.wav";
    EXPECT_EQ(RunConversion(Engine, StereoWav(), missing, ""),
        "Could not open '" + missing + "': No such file or directory");
}

TEST_F(SourceFidelityTest, LibX264KeepsItsStatisticsUnderThePassLogName)
{
    const std::string log = Folder.Path() + "job";
    // Both passes share these options; the second reads the file the first one wrote, so their
    // order matters. The engine adds "-0.log" to the given name.
    const std::string options = "vcodec=libx264\npreset=ultrafast\nb=200000\nan=1\npasslogfile=" + log;
    ASSERT_EQ(RunConversion(Engine, SmallMp4(), Folder.Path() + "pass1.mp4", options + "\npass=1"), "");
    ASSERT_TRUE(std::filesystem::exists(log + "-0.log"));
    EXPECT_GT(std::filesystem::file_size(log + "-0.log"), 0u);
    Engine.Reset();
    ASSERT_EQ(RunConversion(Engine, SmallMp4(), Folder.Path() + "pass2.mp4", options + "\npass=2"), "");
    const QJsonObject json = ProbeJson(Folder.Path() + "pass2.mp4");
    EXPECT_EQ(json["streams"].toArray()[0].toObject()["codec_name"].toString(), "h264");
}

namespace {

// 6 s of pictures and sound with subtitles in its first 2 s only.
std::string EarlySubtitlesMkv()
{
    const std::filesystem::path folder = std::filesystem::path(CONVOY_TEST_DATA_DIR) / "engine";
    std::filesystem::create_directories(folder);
    const std::string srt = (folder / "early.srt").string();
    if (!std::filesystem::exists(srt)) {
        // Written under a name with the process id and then renamed, so a test process running at
        // the same time does not see a half-written file. The unnamed stream closes at the end of
        // its statement, before the rename.
        const std::string temporary = srt + ".part" + std::to_string(::getpid());
        std::ofstream(temporary)
            << "1\n00:00:00,000 --> 00:00:01,000\nOne\n\n2\n00:00:01,000 --> 00:00:02,000\nTwo\n";
        std::filesystem::rename(temporary, srt);
    }
    return MediaFixture("early-subs.mkv",
        { "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=6", "-f", "lavfi", "-i",
            "sine=duration=6", "-i", QString::fromStdString(srt), "-map", "0", "-map", "1", "-map", "2",
            "-c:v", "mpeg4", "-c:a", "aac", "-c:s", "ass" });
}

} // namespace

TEST_F(SourceFidelityTest, SparseSubtitlesNeitherHoldProgressNorTheTimeLimit)
{
    std::vector<TProgressValues> reports;
    Engine.Callbacks.Progress
        = [&reports](TCustomFFmpeg&, const TProgressValues& values) { reports.push_back(values); };
    Engine.SetProgressInterval(0);
    const std::string options = "vcodec=mpeg4\nacodec=aac\nscodec=ass";
    ASSERT_EQ(RunConversion(Engine, EarlySubtitlesMkv(), Folder.Path() + "whole.mkv", options), "");
    ASSERT_FALSE(reports.empty());
    // In milliseconds. The last subtitle ends at 2000, so a progress value that waited for the
    // subtitle stream would stop well short of 6000.
    EXPECT_NEAR(reports.back().CurrentDuration, 6000, 200);

    Engine.Reset();
    const std::string limited = Folder.Path() + "limited.mkv";
    // The limit of 3 s lies after the last subtitle: if the run waited for that stream to reach
    // the limit too, it would go on past 3 s.
    ASSERT_EQ(RunConversion(Engine, EarlySubtitlesMkv(), limited, options + "\nt=3"), "");
    EXPECT_NEAR(ProbeJson(limited)["format"].toObject()["duration"].toString().toDouble(), 3.0, 0.2);
}

namespace {

std::string LateAudioMkv() // pictures from 0 s, sound from 0.48 s
{
    // The offset applies to the input named after it, the sound, which ends at 0.48 + 2.5 = 2.98
    // s, about where the pictures end.
    return MediaFixture("late-audio.mkv",
        { "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=3", "-itsoffset", "0.48", "-f", "lavfi",
            "-i", "sine=duration=2.5", "-c:v", "mpeg4", "-c:a", "aac" });
}

std::string GappedAudioMkv() // 3 s of sound with nothing from 1 s to 1.5 s
{
    // aselect drops the sound in the middle but leaves the timestamps of the rest alone, which
    // makes the gap.
    return MediaFixture("gapped-audio.mkv",
        { "-f", "lavfi", "-i", "sine=duration=3,aselect='not(between(t,1,1.5))'", "-c:a", "pcm_s16le" });
}

// The start time and the last packet time of the file's first stream of a
// kind ("a", "v"), in seconds.
struct TStreamTimes {
    // Stays at -1 when the file has no such stream. Two files that both lack it therefore compare
    // as equal, as the Gap case does for video.
    double Start = -1;
    double Last = -1;
};

TStreamTimes TimesOf(const std::string& file, const char* kind)
{
    const QJsonObject json = ProbeJson(file,
        { "-select_streams", std::string(kind) + ":0", "-show_entries",
            "stream=start_time:packet=pts_time" });
    TStreamTimes times;
    const QJsonArray streams = json["streams"].toArray();
    if (!streams.isEmpty())
        times.Start = streams[0].toObject()["start_time"].toString().toDouble();
    // Takes the largest time, not that of the final packet: packets come in decoding order, which
    // B-frames make differ from display order.
    for (const QJsonValue& packet : json["packets"].toArray())
        times.Last = std::max(times.Last, packet.toObject()["pts_time"].toString().toDouble());
    return times;
}

struct TTimingCase {
    const char* Name;
    std::string (*Input)();
    const char* Output;
    const char* Options; // for the engine
    const char* InputOptions; // for the engine
    // The same job for the ffmpeg tool: before the input, and after it.
    QStringList ReferenceInput;
    QStringList Reference;
};

// Each row gives the same job twice, once as engine options and once as tool arguments; a change
// to one side needs the same change to the other.
const TTimingCase TimingCases[] = {
    { "LateStart", LateAudioMkv, "late.mp4", "vcodec=libx264\npreset=ultrafast\nacodec=aac", "", {},
        { "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac" } },
    { "Gap", GappedAudioMkv, "gap.mkv", "acodec=aac", "", {}, { "-c:a", "aac" } },
    { "InputStartTime", LateAudioMkv, "ss.mp4", "vcodec=libx264\npreset=ultrafast\nacodec=aac", "ss=1",
        { "-ss", "1" }, { "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac" } },
};

class TimingTest : public SourceFidelityTest, public ::testing::WithParamInterface<TTimingCase> { };

} // namespace

TEST_P(TimingTest, SoundKeepsTheSourcesTiming)
{
    const TTimingCase& c = GetParam();
    const std::string output = Folder.Path() + c.Output;
    ASSERT_EQ(RunConversion(Engine, c.Input(), output, c.Options, c.InputOptions), "");
    QStringList reference = c.ReferenceInput;
    reference << "-i" << QString::fromStdString(c.Input()) << c.Reference;
    // The tool's result is named after Output, so rows need different output names to keep their
    // references apart.
    const std::string expected = MediaFixture(std::string("reference-") + c.Output, reference);

    // Within one AAC frame at the fixtures' rate, and one picture at 10 fps:
    // the video path keeps a picture that ends just after the start point.
    const struct {
        const char* Kind;
        // 1024 / 44100 is about 0.023 s. The added 1e-6 lets a difference of exactly one picture
        // pass despite rounding.
        double Tolerance;
    } kinds[] = { { "a", 1024.0 / 44100 }, { "v", 0.1 + 1e-6 } };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.Kind);
        const TStreamTimes ours = TimesOf(output, kind.Kind);
        const TStreamTimes theirs = TimesOf(expected, kind.Kind);
        EXPECT_NEAR(ours.Start, theirs.Start, kind.Tolerance);
        EXPECT_NEAR(ours.Last, theirs.Last, kind.Tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, TimingTest, ::testing::ValuesIn(TimingCases),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });
