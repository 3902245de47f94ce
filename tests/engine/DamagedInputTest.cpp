// Damaged sources: streams the stream information could not describe fail
// their task with a reason instead of taking the process down, and damaged
// timestamps neither make the video path repeat a picture for days nor
// leave the sound behind.

#include "EngineTestSupport.h"
#include "MediaFixtures.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

std::string ReadBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string WriteBytes(const std::string& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

// A Matroska file cut a little into its first cluster: the track says MPEG-4
// video of 96x64, but no whole picture follows, so its pixel format stays
// unknown.
std::string HeaderOnlyMkv(const std::string& folder)
{
    const std::string whole = MediaFixture(
        "header-only-source.mkv",
        {"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=10:duration=1", "-c:v", "mpeg4", "-q:v", "8"});
    const std::string bytes = ReadBytes(whole);
    const size_t cluster = bytes.find("\x1F\x43\xB6\x75");
    EXPECT_NE(cluster, std::string::npos);
    return WriteBytes(folder + "header-only.mkv", bytes.substr(0, cluster + 32));
}

// Two seconds of 96x64 pictures at 10 per second and a tone, in FLV.
std::string SmallFlv()
{
    return MediaFixture("small.flv", {"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=10:duration=2", "-f", "lavfi",
                                      "-i", "sine=frequency=440:sample_rate=11025:duration=2", "-c:v", "flv1", "-q:v",
                                      "8", "-c:a", "libmp3lame", "-b:a", "24k", "-shortest"});
}

// Three seconds of 176x144 pictures and a mono tone at 44.1 kHz in MPEG-PS,
// with the stream id of one picture packet flipped from 0xE0 to 0xC1: the
// stream information finds a second sound stream there, of 0 Hz and no
// channels.
std::string MpegPsWithBogusSound(const std::string& folder)
{
    const std::string whole = MediaFixture(
        "bogus-sound-source.mpg",
        {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=3", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=44100:duration=3", "-c:v", "mpeg1video", "-b:v", "500k", "-c:a", "mp2",
         "-ac", "1", "-f", "mpeg"});
    std::string bytes = ReadBytes(whole);
    const std::string header("\0\0\x01\xE0", 4);
    size_t at = bytes.find(header);
    for (int packet = 0; packet < 3 && at != std::string::npos; ++packet)
        at = bytes.find(header, at + header.size());
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        bytes[at + 3] = '\xC1';
    return WriteBytes(folder + "bogus-sound.mpg", bytes);
}

// Three seconds of QCIF H.263 pictures and mono AAC in 3GP, whose sound
// track's sample entry and decoder description are renamed, so that no
// decoder takes the sound.
std::string ThreeGpWithUnknownSound(const std::string& folder)
{
    const std::string whole = MediaFixture(
        "unknown-sound-source.3gp",
        {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=15:duration=3", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=22050:duration=3", "-c:v", "h263", "-c:a", "aac", "-ac", "1"});
    std::string bytes = ReadBytes(whole);
    const size_t entry = bytes.find("mp4a");
    const size_t description = entry == std::string::npos ? entry : bytes.find("esds", entry);
    EXPECT_NE(description, std::string::npos);
    if (description != std::string::npos) {
        bytes.replace(entry, 4, "zzzz");
        bytes.replace(description, 4, "zsds");
    }
    return WriteBytes(folder + "unknown-sound.3gp", bytes);
}

struct TFlvTag {
    int Type;  // 8 sound, 9 picture
    int Index;  // among the tags of its type
    uint32_t Time;  // milliseconds
};

// The FLV with `jump` milliseconds added to the time of every sound and
// picture tag `chosen` picks.
std::string JumpedFlv(const std::string& file, uint32_t jump, const std::function<bool(const TFlvTag&)>& chosen)
{
    std::string bytes = ReadBytes(SmallFlv());
    int counts[16] = {};
    for (size_t at = 13; at + 11 <= bytes.size();) {
        const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])); };
        const int type = static_cast<int>(byte(0) & 0x1F);
        const uint32_t size = byte(1) << 16 | byte(2) << 8 | byte(3);
        const uint32_t time = byte(7) << 24 | byte(4) << 16 | byte(5) << 8 | byte(6);
        if ((type == 8 || type == 9) && chosen({type, counts[type]++, time})) {
            const uint32_t moved = time + jump;
            bytes[at + 4] = static_cast<char>(moved >> 16 & 0xFF);
            bytes[at + 5] = static_cast<char>(moved >> 8 & 0xFF);
            bytes[at + 6] = static_cast<char>(moved & 0xFF);
            bytes[at + 7] = static_cast<char>(moved >> 24);
        }
        at += 11 + size + 4;
    }
    return WriteBytes(file, bytes);
}

class DamagedInputTest : public EngineTest {
protected:
    bool LoggedJump() const
    {
        return std::any_of(Engine.Lines.begin(), Engine.Lines.end(), [](const auto& line) {
            return line.first == elWarning && line.second.find("taken as a discontinuity") != std::string::npos;
        });
    }

    TempFolder Folder;
};

}  // namespace

TEST_F(DamagedInputTest, AVideoStreamOfUnknownPixelFormatFailsItsTaskAndTheEngineGoesOn)
{
    const std::string error =
        RunConversion(Engine, HeaderOnlyMkv(Folder.Path()), Folder.Path() + "damaged.avi", "vcodec=mpeg4");
    EXPECT_EQ(error, "Input stream #0.0: the pixel format of the video is unknown, the stream cannot be decoded "
                     "(damaged or incomplete file?)");
    EXPECT_FALSE(std::filesystem::exists(Folder.Path() + "damaged.avi"));

    // The next task of the same engine converts as usual.
    const std::string output = Folder.Path() + "next.avi";
    ASSERT_EQ(RunConversion(Engine, SmallMp4(), output, "vcodec=mpeg4\nacodec=libmp3lame"), "");
    EXPECT_EQ(ProbeMedia(output, true).First("video")->Frames, 50);
}

TEST_F(DamagedInputTest, ATimestampJumpIsTakenOutNotFilledWithCopies)
{
    // 268,435 s: one flipped bit in the FLV's extended time byte.
    constexpr uint32_t Days = 0x10000000;
    const struct {
        const char* Name;
        uint32_t Jump;
        std::function<bool(const TFlvTag&)> Chosen;
        int Frames;       // pictures written, about
        bool Discontinuity;
    } cases[] = {
        // One picture moved by days; the ones after it are where they were.
        {"one", Days, [](const TFlvTag& t) { return t.Type == 9 && t.Index == 10; }, 20, true},
        // Everything from the middle on moved by days, sound too.
        {"rest", Days, [](const TFlvTag& t) { return t.Time >= 1000; }, 20, true},
        // The very first picture, before its stream has a time to compare
        // with: the video path takes the jump out.
        {"first", Days, [](const TFlvTag& t) { return t.Type == 9 && t.Index == 0; }, 20, true},
        // The same for the first sound: the sound path does not wait days
        // before it starts.
        {"first sound", Days, [](const TFlvTag& t) { return t.Type == 8 && t.Index == 0; }, 20, true},
        // A gap of three seconds is a gap: its picture is repeated to fill it.
        {"gap", 3000, [](const TFlvTag& t) { return t.Time >= 1000; }, 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Engine.Lines.clear();
        const std::string source = JumpedFlv(Folder.Path() + c.Name + ".flv", c.Jump, c.Chosen);
        const std::string output = Folder.Path() + c.Name + ".avi";
        ASSERT_EQ(RunConversion(Engine, source, output, "vcodec=mpeg4\nacodec=libmp3lame"), "");
        const TProbed probed = ProbeMedia(output, true);
        ASSERT_TRUE(probed.Ok);
        EXPECT_NEAR(probed.First("video")->Frames, c.Frames, 2);
        EXPECT_LT(probed.Duration, c.Frames / 10.0 + 1.0);
        EXPECT_EQ(LoggedJump(), c.Discontinuity);
    }
}

TEST_F(DamagedInputTest, AStreamThatCannotBeConvertedIsLeftOutOfTheEnginesOwnChoice)
{
    const std::string bogus = MpegPsWithBogusSound(Folder.Path());
    const std::string unknown = ThreeGpWithUnknownSound(Folder.Path());
    // What the damage made, as ffprobe sees it.
    const TProbed bogusProbe = ProbeMedia(bogus);
    ASSERT_EQ(bogusProbe.Count("audio"), 2);
    ASSERT_EQ(bogusProbe.Streams.back().SampleRate, 0);
    ASSERT_EQ(bogusProbe.Streams.back().Channels, 0);
    const TProbed unknownProbe = ProbeMedia(unknown);
    ASSERT_EQ(unknownProbe.Count("audio"), 1);
    ASSERT_NE(unknownProbe.First("audio")->Codec, "aac");

    const struct {
        const char* Name;
        std::string Source;
        const char* Options;
        const char* InputOptions;
        int Videos, Audios;
        const char* LeftOut;  // the warning
    } cases[] = {
        {"bogus.flac", bogus, "acodec=flac\nvn=1", "vn=1", 0, 1,
         "Input stream #0.2 (Audio) left out: no sample rate or channels"},
        {"bogus.mp4", bogus, "vcodec=libx264\npreset=ultrafast\nacodec=aac", "", 1, 1,
         "Input stream #0.2 (Audio) left out: no sample rate or channels"},
        {"unknown.mp4", unknown, "vcodec=libx264\npreset=ultrafast\nacodec=aac", "", 1, 0,
         "Input stream #0.1 (Audio) left out: no decoder"},
        {"unknown.avi", unknown, "vcodec=mpeg4\nacodec=libmp3lame", "", 1, 0,
         "Input stream #0.1 (Audio) left out: no decoder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Engine.Reset();
        Engine.Lines.clear();
        const std::string output = Folder.Path() + c.Name;
        ASSERT_EQ(RunConversion(Engine, c.Source, output, c.Options, c.InputOptions), "");
        const TProbed probed = ProbeMedia(output, true);
        ASSERT_EQ(probed.Count("video"), c.Videos);
        ASSERT_EQ(probed.Count("audio"), c.Audios);
        if (c.Audios) {
            EXPECT_EQ(probed.First("audio")->SampleRate, 44100);
            EXPECT_EQ(probed.First("audio")->Channels, 1);
        }
        if (c.Videos) {
            EXPECT_EQ(probed.First("video")->Width, 176);
            EXPECT_GE(probed.First("video")->Frames, 40);
        }
        EXPECT_NEAR(probed.Duration, 3.0, 0.3);
        EXPECT_TRUE(Engine.Logged(elWarning, c.LeftOut));
    }
    // Sound that no decoder reads is no sound for a sound-only output.
    Engine.Reset();
    EXPECT_NE(RunConversion(Engine, unknown, Folder.Path() + "unknown.flac", "acodec=flac\nvn=1", "vn=1"), "");
    EXPECT_FALSE(std::filesystem::exists(Folder.Path() + "unknown.flac"));
}

TEST_F(DamagedInputTest, AMapThatNamesSuchAStreamStillFails)
{
    EXPECT_EQ(RunConversion(Engine, MpegPsWithBogusSound(Folder.Path()), Folder.Path() + "mapped.mp4",
                            "vcodec=libx264\npreset=ultrafast\nacodec=aac\nmap=0.0\nmap=0.2"),
              "Input stream #0.2 (Audio) cannot be converted: no sample rate or channels");
    Engine.Reset();
    EXPECT_EQ(RunConversion(Engine, ThreeGpWithUnknownSound(Folder.Path()), Folder.Path() + "mapped.mp4",
                            "vcodec=libx264\npreset=ultrafast\nacodec=aac\nmap=0.0\nmap=0.1"),
              "Decoder (codec id 0) not found for input stream #0.1 (Audio)");
    EXPECT_FALSE(std::filesystem::exists(Folder.Path() + "mapped.mp4"));
}

namespace {

uint32_t BigEndian32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// Where the box `path` (types from the top, e.g. {"moov", "trak", "mdia"})
// starts, taking the `nth` box of the last type; npos when there is none.
size_t FindBox(const std::string& bytes, const std::vector<std::string>& path, int nth = 0)
{
    size_t begin = 0;
    size_t end = bytes.size();
    for (size_t level = 0; level < path.size(); ++level) {
        int seen = 0;
        size_t at = begin;
        size_t found = std::string::npos;
        while (at + 8 <= end) {
            const uint32_t size = BigEndian32(bytes, at);
            if (size < 8 || at + size > end)
                break;
            if (bytes.compare(at + 4, 4, path[level]) == 0 && (level + 1 < path.size() || seen++ == nth)) {
                found = at;
                break;
            }
            at += size;
        }
        if (found == std::string::npos)
            return found;
        begin = found + 8;
        end = found + BigEndian32(bytes, found);
    }
    return begin - 8;
}


// The Ogg sound of 1 s whose third page (the first of sound after the two
// header pages) has a stretch zeroed: the one packet left decodes to no
// samples, so the file holds no sound at all.
std::string SoundlessOgg(const std::string& folder)
{
    std::string bytes = ReadBytes(MediaFixture(
        "tone8k.ogg", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=1", "-c:a", "libvorbis"}));
    size_t page = 0;
    for (int n = 0; n < 3 && page != std::string::npos; ++n)
        page = bytes.find("OggS", n == 0 ? 0 : page + 4);
    EXPECT_NE(page, std::string::npos);
    std::fill_n(bytes.begin() + static_cast<long>(page + 100), 110, '\0');
    return WriteBytes(folder + "soundless.ogg", bytes);
}

// Raw 32x24 pictures in MOV with a tone, whose video track says each picture
// is 100 bytes: every picture is too short to decode, while the pixel format
// comes from the track's description.
std::string UndecodablePicturesMov(const std::string& folder)
{
    std::string bytes = ReadBytes(MediaFixture("raw-pictures.mov",
                                               {"-f", "lavfi", "-i", "testsrc=size=32x24:rate=10:duration=1", "-f",
                                                "lavfi", "-i", "sine=duration=1", "-c:v", "rawvideo", "-pix_fmt",
                                                "rgb24", "-c:a", "pcm_s16le", "-shortest"}));
    const size_t stsz = FindBox(bytes, {"moov", "trak", "mdia", "minf", "stbl", "stsz"});
    EXPECT_NE(stsz, std::string::npos);
    const char size[] = {0, 0, 0, 100};
    bytes.replace(stsz + 12, 4, size, 4);
    return WriteBytes(folder + "undecodable.mov", bytes);
}

// An H.264 MP4 with sound whose video track has its sample-to-chunk table
// zeroed: the packets come in a wrong order and size, and only a few of
// the pictures decode.
std::string DamagedIndexMp4(const std::string& folder)
{
    std::string bytes = ReadBytes(MediaFixture(
        "index-source.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
                             "sine=duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}));
    const size_t stsc = FindBox(bytes, {"moov", "trak", "mdia", "minf", "stbl", "stsc"});
    EXPECT_NE(stsc, std::string::npos);
    std::fill(bytes.begin() + static_cast<long>(stsc + 16), bytes.begin() + static_cast<long>(stsc + BigEndian32(bytes, stsc)),
              '\0');
    return WriteBytes(folder + "damaged-index.mp4", bytes);
}

// Pictures with the sound of SoundlessOgg: a sound stream that gives
// nothing.
std::string PicturesWithoutSoundMkv(const std::string& folder)
{
    const std::string output = folder + "pictures-soundless.mkv";
    const TToolResult made =
        RunTool("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=1",
                           "-i", SoundlessOgg(folder), "-map", "0", "-map", "1", "-c:v", "mpeg4", "-c:a", "copy",
                           output});
    EXPECT_EQ(made.ExitCode, 0);
    return output;
}

}  // namespace

TEST_F(DamagedInputTest, NoOutputIsDoneWithoutTheMediaItsSourceHas)
{
    const struct {
        const char* Name;
        std::string (*Source)(const std::string&);
        const char* Output;
        const char* Options;
        const char* Error;
    } cases[] = {
        // FLAC's closing packet carries the final stream header, not sound.
        {"flac", SoundlessOgg, "out.flac", "acodec=flac", "no media data was decoded"},
        {"mp3", SoundlessOgg, "out.mp3", "acodec=libmp3lame", "no media data was decoded"},
        {"pictures", UndecodablePicturesMov, "out.mp4", "vcodec=libx264\nacodec=aac",
         "Input stream #0.0 (Video) gave nothing that decodes for output stream #0.0 (damaged file?)"},
        // Silence at the end is not made of a stream that gave nothing; the
        // muxer's refusal to end DV without sound follows from it.
        {"dv", PicturesWithoutSoundMkv, "out.dv",
         "vcodec=dvvideo\ns=720x576\nr=25\nacodec=pcm_s16le\nar=48000\nac=2",
         "Input stream #0.1 (Audio) gave nothing that decodes for output stream #0.1 (damaged file?)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Engine.Reset();
        TFailureCause cause = TFailureCause::None;
        const std::string output = Folder.Path() + c.Name + c.Output;
        EXPECT_EQ(RunConversion(Engine, c.Source(Folder.Path()), output, c.Options, "", &cause), c.Error);
        EXPECT_EQ(cause, TFailureCause::Damaged);
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

TEST_F(DamagedInputTest, PicturesOfADamagedVideoIndexAreKeptAsTheToolKeepsThem)
{
    const std::string source = DamagedIndexMp4(Folder.Path());
    const std::string byTool = Folder.Path() + "tool.mp4";
    ASSERT_EQ(RunTool("ffmpeg", {"-nostdin", "-v", "quiet", "-i", source, byTool}).ExitCode, 0);
    const TProbed tool = ProbeMedia(byTool, true);
    ASSERT_NE(tool.First("video"), nullptr);
    ASSERT_GT(tool.First("video")->Frames, 0);
    // A threaded decoder reports a failed picture when the next packet goes
    // in, and still holds decoded ones at the end.
    for (const int threads : {1, 4, 13}) {
        SCOPED_TRACE(threads);
        Engine.Reset();
        Engine.SetThreadCount(threads);
        const std::string output = Folder.Path() + "threads" + std::to_string(threads) + ".mp4";
        ASSERT_EQ(RunConversion(Engine, source, output, "vcodec=libx264\nacodec=aac"), "");
        const TProbed probed = ProbeMedia(output, true);
        ASSERT_NE(probed.First("video"), nullptr);
        EXPECT_GE(probed.First("video")->Frames, tool.First("video")->Frames - 2);
        ASSERT_NE(probed.First("audio"), nullptr);
    }
}
