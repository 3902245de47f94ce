// The engine end to end: input and output set-up, run set-up and the
// transcode, checked with ffprobe on what it wrote.

#include "EngineTestSupport.h"
#include "MediaFixtures.h"
#include "support/TempFolder.h"
#include "probe/FFUtils.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Adds a folder of its own to the engine fixture. A test that converts more than once calls
// Engine.Reset() between the runs.
class TranscodeTest : public EngineTest {
protected:
    // Returns an empty string on success and the error text otherwise, so tests compare the result
    // directly. Options are "name=value" lines parted by line breaks.
    std::string Convert(const std::string& input, const std::string& output, const std::string& outputOptions,
                        const std::string& inputOptions = "")
    {
        return RunConversion(Engine, input, output, outputOptions, inputOptions);
    }

    TempFolder Folder;
};

// One row of the conversion table. Input is a function and not a file name because the table is
// built before main runs; the fixture is made when its test asks for it. Name becomes part of the
// test's name, so it has to be unique and made of letters and digits.
struct TConversionCase {
    const char* Name;
    std::string (*Input)();
    const char* Output;
    const char* OutputOptions;
    const char* InputOptions;
    const char* AudioCodec;
    int SampleRate;
    int Channels;
    const char* VideoCodec;  // nullptr: no video stream expected
    // In seconds, compared with a tolerance of 0.2.
    double Duration;
};

std::string StereoMkv()
{
    // The streams are copied, not coded again, so the file has the same H.264 picture and 48000 Hz
    // stereo AAC sound as the MP4 it comes from.
    return MediaFixture("small.mkv", {"-i", QString::fromStdString(SmallMp4()), "-c", "copy"});
}

// Mono MP3: its first frame holds only the samples after the encoder's delay.
std::string MonoMp3()
{
    // The sine source gives one channel, so no option for mono is needed.
    return MediaFixture("mono.mp3", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:a",
                                     "libmp3lame"});
}

// Where the options name no rate or channel count, the expected values are those of the source:
// WavToMp3 sets neither and stays at 44100 Hz stereo, while WavToAacM4a asks for 48000 Hz mono and
// gets it.
const TConversionCase ConversionCases[] = {
    {"WavToMp3", StereoWav, "out.mp3", "acodec=libmp3lame\nab=128000", "", "mp3", 44100, 2, nullptr, 3.0},
    {"WavToAacM4a", StereoWav, "out.m4a", "acodec=aac\nar=48000\nac=1", "", "aac", 48000, 1, nullptr, 3.0},
    // The cover picture stays a cover (the cover test checks it).
    {"Mp3ToFlac", Mp3WithCover, "out.flac", "acodec=flac", "vn=1", "flac", 44100, 1, nullptr, 2.0},
    {"Mp4ToMp4", SmallMp4, "out.mp4", "vcodec=libx264\npreset=ultrafast\nacodec=aac", "", "aac", 48000, 2, "h264",
     2.0},
    {"MkvCopy", StereoMkv, "copy.mkv", "vcodec=copy\nacodec=copy", "", "aac", 48000, 2, "h264", 2.0},
    // An audio-only input makes no video stream, whatever the profile asks.
    {"AudioOnlyWithVideoCodec", StereoWav, "audio.mp4", "vcodec=libx264\nacodec=aac", "", "aac", 44100, 2, nullptr,
     3.0},
    {"RecordingTime", StereoWav, "short.wav", "t=1", "", "pcm_s16le", 44100, 2, nullptr, 1.0},
    // Halving the rate, the resampler holds back all of the short first frame.
    {"Mp3To3gpAtHalfRate", MonoMp3, "half.3gp", "vcodec=h263\nacodec=aac\nar=22050\nac=1\nab=64000", "", "aac",
     22050, 1, nullptr, 2.0},
    {"Mp3WithCoverTo3gpAtHalfRate", Mp3WithCover, "cover.3gp", "vcodec=h263\nacodec=aac\nar=22050\nac=1", "",
     "aac", 22050, 1, nullptr, 2.0},
    {"Mp3ToMp2AtHalfRate", MonoMp3, "half.mp2", "acodec=mp2\nar=22050", "", "mp2", 22050, 1, nullptr, 2.0},
};

}  // namespace

class ConversionTest : public TranscodeTest, public ::testing::WithParamInterface<TConversionCase> {};

TEST_P(ConversionTest, WritesTheExpectedStreams)
{
    const TConversionCase& c = GetParam();
    const std::string output = Folder.Path() + c.Output;
    // An ASSERT, since probing a file that was never written would only add misleading failures.
    ASSERT_EQ(Convert(c.Input(), output, c.OutputOptions, c.InputOptions), "");
    const TProbed probed = ProbeMedia(output);
    ASSERT_TRUE(probed.Ok) << output;
    // Must hold before the pointer from First is used below; a file without sound would have no
    // stream to point to.
    ASSERT_EQ(probed.Count("audio"), 1);
    const TProbedStream* audio = probed.First("audio");
    EXPECT_EQ(audio->Codec, c.AudioCodec);
    EXPECT_EQ(audio->SampleRate, c.SampleRate);
    EXPECT_EQ(audio->Channels, c.Channels);
    if (c.VideoCodec) {
        ASSERT_EQ(probed.Count("video"), 1);
        EXPECT_EQ(probed.First("video")->Codec, c.VideoCodec);
        // Fixed numbers, because the rows that expect a video stream all start from SmallMp4 and
        // none asks for another size. A row with another source needs this changed.
        EXPECT_EQ(probed.First("video")->Width, 160);
        EXPECT_EQ(probed.First("video")->Height, 120);
    } else {
        // A cover picture counts as a stream of type video, so a plain count of zero would be
        // wrong for files that carry one.
        for (const TProbedStream& stream : probed.Streams)
            EXPECT_TRUE(stream.Type != "video" || stream.AttachedPicture);
    }
    // The tolerance leaves room for codecs that work in whole frames and pad the start or end of
    // the sound.
    EXPECT_NEAR(probed.Duration, c.Duration, 0.2);
}

// Uses the Name field for the suffix, so a failure reads as WavToMp3 and not as a row number.
INSTANTIATE_TEST_SUITE_P(Engine, ConversionTest, ::testing::ValuesIn(ConversionCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.Name); });

TEST_F(TranscodeTest, MissingInputNamesTheFile)
{
    const std::string missing = Folder.Path() + "missing.wav";
    EXPECT_EQ(Convert(missing, Folder.Path() + "out.mp3", ""), missing + ": no such file or directory");
    // The failed input must not stay in the engine's list, where a later output could still find
    // it.
    EXPECT_EQ(Engine.InputFileCount(), 0);
}

// The options are refused while the output is being set up, so neither a file nor an entry in the
// engine's list may remain.
TEST_F(TranscodeTest, CropAndFiltersExcludeEachOther)
{
    const std::string output = Folder.Path() + "crop.mp4";
    EXPECT_EQ(Convert(SmallMp4(), output, "croptop=8\nvfilters=hflip"),
              "Cannot enable crop options and filters at the same time.");
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_EQ(Engine.OutputFileCount(), 0);
}

TEST_F(TranscodeTest, ImageSequenceNeedsANumber)
{
    // The name has no place for a picture number, which the image2 format needs to write a
    // sequence. The expected text comes from the helper for AVERROR(EDOM), so this test pins the
    // error code and not the wording.
    const std::string output = Folder.Path() + "frame.jpg";
    EXPECT_EQ(Convert(SmallMp4(), output, "f=image2"), OpenErrorText(output, AVERROR(EDOM)));
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(TranscodeTest, SettingUpAnOutputCreatesNoFile)
{
    // The file is made when the run starts, so a task that never runs
    // leaves nothing.
    ASSERT_TRUE(Engine.OpenInputFile(StereoWav()));
    // Only sets the output up: no run is started between here and the release below.
    ASSERT_EQ(Engine.OpenOutputFile(Folder.Path() + "empty.mp3"), 1);
    EXPECT_EQ(FilesIn(Folder.Path()), std::vector<std::string>{});
    // Releasing an output that never ran must not create its file either, so the folder is checked
    // once more.
    Engine.FreeMediaResources();
    EXPECT_EQ(FilesIn(Folder.Path()), std::vector<std::string>{});
}

namespace {

// The largest sample magnitude of a 16-bit PCM WAV file, over `count`
// samples (all channels) from sample `first` on.
int PeakOfWav(const std::string& file, size_t first = 0, size_t count = SIZE_MAX)
{
    // Reads the whole file into memory and walks its chunks. A missing file or one without a data
    // chunk gives 0, because the start then lies past the end and the loop over the samples never
    // runs.
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Skips "RIFF", the size and "WAVE", 4 bytes each; the first chunk starts there.
    size_t at = 12;
    while (at + 8 <= bytes.size() && std::string(&bytes[at], 4) != "data") {
        // The size is stored lowest byte first. Each byte is made unsigned before it is shifted,
        // as a char above 127 may be negative and would set all the higher bits.
        const uint32_t size = static_cast<uint8_t>(bytes[at + 4]) | (static_cast<uint8_t>(bytes[at + 5]) << 8) |
                              (static_cast<uint8_t>(bytes[at + 6]) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 7])) << 24);
        // The size does not count the chunk's own name and size field, hence the extra 8.
        at += 8 + size;
    }
    int peak = 0;
    // A sample is two bytes and the channels alternate, so in a stereo file `first` = 44200 is
    // 88400 bytes into the data, or 22100 samples per channel.
    const size_t begin = at + 8 + 2 * first;
    // The default count is handled apart because doubling SIZE_MAX would overflow; with it the
    // range runs to the end of the file.
    const size_t end = count == SIZE_MAX ? bytes.size() : std::min(bytes.size(), begin + 2 * count);
    // Testing i + 1 leaves out a single byte at the end that makes no whole sample.
    for (size_t i = begin; i + 1 < end; i += 2) {
        const int16_t sample = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (bytes[i + 1] << 8));
        // Done in int, since a sample of -32768 has the magnitude 32768, which 16 bits cannot
        // hold.
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    return peak;
}

}  // namespace

// A volume of 256 leaves the sound as it is, so 512 doubles it and 4096 makes it 16 times as loud.
TEST_F(TranscodeTest, VolumeScalesAndClipsSamples)
{
    const int inputPeak = PeakOfWav(StereoWav());
    // Guards the comparisons below: PeakOfWav gives 0 for a file it cannot read, and twice nothing
    // would match a silent result.
    ASSERT_GT(inputPeak, 1000);
    const std::string doubled = Folder.Path() + "doubled.wav";
    ASSERT_EQ(Convert(StereoWav(), doubled, "vol=512"), "");
    // Rounding each sample may shift the peak by a unit or two.
    EXPECT_NEAR(PeakOfWav(doubled), 2 * inputPeak, 2);
    Engine.Reset();
    const std::string clipped = Folder.Path() + "clipped.wav";
    ASSERT_EQ(Convert(StereoWav(), clipped, "vol=4096"), "");
    // At 16 times, a source peak of 2048 or more goes past the 16-bit range, so the result must
    // sit at the limit. The comparison allows 32768 as well, which PeakOfWav gives for a lowest
    // sample of -32768; a sample that wrapped round would not reliably reach it.
    EXPECT_GE(PeakOfWav(clipped), 32767);
}

// The same late input is converted twice, with and without audio sync. With it the gap of 0.5 s is
// filled and 3 s become 3.5; without it the samples are written from the start and the delay is
// lost.
TEST_F(TranscodeTest, AudioSyncFillsALateStartWithSilence)
{
    // The input's timestamps start half a second late.
    const std::string synced = Folder.Path() + "synced.wav";
    ASSERT_EQ(Convert(StereoWav(), synced, "async=1", "itsoffset=0.5"), "");
    EXPECT_NEAR(ProbeMedia(synced).Duration, 3.5, 0.05);
    // Half a second is 22050 samples per channel at 44100 Hz. The silent range ends 50 before that
    // and the loud one starts 50 after it, so a small shift at the border does not fail the test.
    // The factor 2 is for the two channels.
    EXPECT_EQ(PeakOfWav(synced, 0, 2 * 22000), 0);
    EXPECT_GT(PeakOfWav(synced, 2 * 22100, 2 * 4410), 1000);
    Engine.Reset();
    const std::string plain = Folder.Path() + "plain.wav";
    ASSERT_EQ(Convert(StereoWav(), plain, "", "itsoffset=0.5"), "");
    EXPECT_NEAR(ProbeMedia(plain).Duration, 3.0, 0.05);
    // The first 4410 samples per channel are 0.1 s, which would be silent if the gap had been
    // filled.
    EXPECT_GT(PeakOfWav(plain, 0, 2 * 4410), 1000);
}

TEST_F(TranscodeTest, ProgressReportsRiseAndEndWithTheFileSize)
{
    std::vector<TProgressValues> reports;
    Engine.Callbacks.Progress = [&reports](TCustomFFmpeg&, const TProgressValues& values) {
        reports.push_back(values);
    };
    // With no waiting time between reports, a clip that converts in a moment still gives enough of
    // them to compare.
    Engine.SetProgressInterval(0);
    const std::string output = Folder.Path() + "progress.mp4";
    ASSERT_EQ(Convert(SmallMp4(), output, "vcodec=libx264\npreset=ultrafast\nacodec=aac"), "");
    // Stops the test here when there are too few reports, as front and back below need at least
    // one.
    ASSERT_GE(reports.size(), 3u);
    // Neighbours are compared, so the frame number may stand still but not fall. The total is held
    // against the first report: it has to be known from the start and stay the same.
    for (size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports[i].FrameNumber, reports[i - 1].FrameNumber);
        EXPECT_EQ(reports[i].TotalOutputDuration, reports[0].TotalOutputDuration);
    }
    EXPECT_GT(reports.back().FrameNumber, reports.front().FrameNumber);
    // The clip has 50 pictures, so the last report must come after the encoder has given out those
    // it held back.
    EXPECT_EQ(reports.back().FrameNumber, 50);
    EXPECT_GT(reports.back().CurrentSize, 0);
    // The durations are in milliseconds: 2000 for a clip of 2 s.
    EXPECT_NEAR(reports.back().CurrentDuration, 2000, 200);
    EXPECT_NEAR(reports.back().TotalOutputDuration, 2000, 100);
    // Holds only if the last report is made when the file is complete, including what the
    // container writes at its end.
    EXPECT_EQ(reports.back().CurrentSize, static_cast<int64_t>(std::filesystem::file_size(output)));
}

TEST_F(TranscodeTest, StreamCopyRefusesVolume)
{
    // A volume needs decoded samples, and a copy passes the packets on untouched; the engine
    // reports the conflict instead of dropping one of the two options.
    EXPECT_EQ(Convert(StereoWav(), Folder.Path() + "copy.wav", "acodec=copy\nvol=512"),
              "-acodec copy and -vol are incompatible (frames are not decoded)");
}

TEST_F(TranscodeTest, SubtitlesAreDecodedAndEncodedAgain)
{
    // Times in SRT have thousandths of a second after a comma, while ASS has hundredths after a
    // point: 00:00:00,500 has to come out as 0:00:00.50. Finding that form shows that the text was
    // written anew and not copied.
    Folder.Write("in.srt", "1\n00:00:00,500 --> 00:00:01,500\nFirst line\n\n"
                           "2\n00:00:02,000 --> 00:00:03,000\nSecond line\n");
    const std::string output = Folder.Path() + "out.ass";
    ASSERT_EQ(Convert(Folder.Path() + "in.srt", output, ""), "");
    const TProbed probed = ProbeMedia(output);
    ASSERT_TRUE(probed.Ok);
    ASSERT_EQ(probed.Count("subtitle"), 1);
    EXPECT_EQ(probed.First("subtitle")->Codec, "ass");
    const std::string text = Folder.Read(output);
    EXPECT_NE(text.find("0:00:00.50,0:00:01.50"), std::string::npos) << text;
    EXPECT_NE(text.find("Second line"), std::string::npos) << text;
}

TEST_F(TranscodeTest, StatisticsLineWithoutAProgressHandler)
{
    const std::string output = Folder.Path() + "stats.mp4";
    ASSERT_EQ(Convert(SmallMp4(), output, "vcodec=libx264\npreset=ultrafast\npsnr=1\nqphist=1\nan=1"), "");
    std::string last;
    bool summary = false;
    // Later matches overwrite earlier ones, so what remains is the final statistics line of the
    // run. The summary is looked for at any level, the statistics at elVerbose alone.
    for (const auto& line : Engine.Lines) {
        if (line.first == elVerbose && line.second.rfind("frame=", 0) == 0)
            last = line.second;
        summary = summary || line.second.rfind("video:", 0) == 0;
    }
    // The number is padded to five places; the spaces in the expected text are part of the format.
    EXPECT_NE(last.find("frame=   50 "), std::string::npos) << last;
    EXPECT_NE(last.find(" L"), std::string::npos) << last;
    EXPECT_NE(last.find("PSNR=Y:"), std::string::npos) << last;
    // Asked for with qphist=1, just as the PSNR part above comes from psnr=1.
    EXPECT_NE(last.find("*:"), std::string::npos) << last;
    EXPECT_NE(last.find("kbits/s"), std::string::npos) << last;
    EXPECT_TRUE(summary);
    EXPECT_EQ(ProbeMedia(output).Count("audio"), 0);
}

TEST_F(TranscodeTest, RunSetUpFailuresNameTheirCause)
{
    // The start of a log name. The engine adds "-0.log" to it, and as no first pass ran here, that
    // file does not exist.
    const std::string log = Folder.Path() + "two";
    // The first row has sound and pictures but one map, so the counts differ. The next two switch
    // the sound off, which makes one map the right number and lets the check of the map itself be
    // reached: stream 7 does not exist, and stream 1 is sound where a picture is needed. Options
    // is a string because one row builds it from the log's name.
    const struct {
        std::string (*Input)();
        const char* Output;
        std::string Options;
        std::string Error;
    } cases[] = {
        {SmallMp4, "maps.mp4", "vcodec=libx264\nacodec=aac\nmap=0.0",
         "Number of stream maps must match number of output streams"},
        {SmallMp4, "badmap.mp4", "vcodec=libx264\nan=1\nmap=0.7", "Could not find input stream #0.7"},
        {SmallMp4, "mismatch.mp4", "vcodec=libx264\nan=1\nmap=0.1",
         "Codec type mismatch for mapping #0.1 (Audio) -> #0.0 (Video)"},
        {SmallMp4, "pass2.mp4", "vcodec=libx264\nan=1\npass=2\npasslogfile=" + log,
         "Cannot read log file " + log + "-0.log for pass-2 encoding"},
        {StereoWav, "rate.mp3", "acodec=libmp3lame\nar=12345",
         "Error while opening encoder for output stream #0.0 (Audio) - maybe incorrect parameters such as bit_rate, "
         "rate, width or height"},
    };
    for (const auto& c : cases) {
        Engine.Reset();
        // Cleared for each case, so the two checks after the loop see the lines of the last one
        // alone, the MP3 with a rate its encoder refuses. A row added at the end would change what
        // they look at.
        Engine.Lines.clear();
        EXPECT_EQ(Convert(c.Input(), Folder.Path() + c.Output, c.Options), c.Error) << c.Output;
    }
    // The mapping is reported before an encoder that cannot open fails.
    EXPECT_TRUE(Engine.Logged(elVerbose, "Stream mapping:"));
    EXPECT_TRUE(Engine.Logged(elVerbose, "  Stream #0.0 -> #0.0 (Audio)"));
}

namespace {

// Pictures with two sounds: mono 22.05 kHz for 1 s, then stereo 48 kHz for
// 2 s; in Matroska the first is the default one.
std::string TwoSounds(const std::string& name, const QStringList& dispositions)
{
    // Maps the pictures and both sounds in that order and makes the second sound stereo. The two
    // differ in rate, channels and length, so the result tells which one was taken. The codec of
    // the sound follows the ending of the name.
    QStringList arguments{"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=10:duration=2", "-f", "lavfi", "-i",
                          "sine=sample_rate=22050:duration=1", "-f", "lavfi", "-i",
                          "sine=frequency=600:sample_rate=48000:duration=2", "-map", "0", "-map", "1", "-map", "2",
                          "-ac:a:1", "2", "-c:v", "mpeg4", "-c:a", name.ends_with(".avi") ? "pcm_s16le" : "libvorbis"};
    // The dispositions are options of the output, so they are added after the codecs; an empty
    // list leaves the flags to the ffmpeg tool.
    return MediaFixture(name, arguments + dispositions);
}

}  // namespace

TEST_F(TranscodeTest, TheEngineTakesTheBestSoundAndItsFacts)
{
    // The expected numbers are those of one sound as a whole: 48000 Hz, stereo and 2 s for the
    // second, 22050 Hz, mono and 1 s for the first. Picking one stream but describing it with the
    // other's values would fail at least one check.
    const struct {
        std::string Input;
        int Rate, Channels;
        double Seconds;
    } cases[] = {
        // Without a default one: the most channels.
        {TwoSounds("two-sounds.avi", {}), 48000, 2, 2.0},
        // The default one first.
        {TwoSounds("two-sounds.mkv", {"-disposition:a:0", "default", "-disposition:a:1", "0"}), 22050, 1, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input);
        Engine.Reset();
        const std::string output = Folder.Path() + "sound.wav";
        ASSERT_EQ(Convert(c.Input, output, "acodec=pcm_s16le\nvn=1", "vn=1"), "");
        const TProbed probed = ProbeMedia(output);
        ASSERT_EQ(probed.Count("audio"), 1);
        EXPECT_EQ(probed.First("audio")->SampleRate, c.Rate);
        EXPECT_EQ(probed.First("audio")->Channels, c.Channels);
        EXPECT_NEAR(probed.Duration, c.Seconds, 0.1);
    }
}

TEST_F(TranscodeTest, FrameLimitAndFrameSize)
{
    const std::string output = Folder.Path() + "ten.mp4";
    // The source has 50 pictures of 160x120, so both the limit of 10 and the halved size have to
    // come from the options.
    ASSERT_EQ(Convert(SmallMp4(), output, "vcodec=libx264\npreset=ultrafast\nan=1\ns=80x60\nvframes=10"), "");
    // The second argument is given where a test reads the number of frames.
    const TProbed probed = ProbeMedia(output, true);
    ASSERT_EQ(probed.Count("video"), 1);
    EXPECT_EQ(probed.First("video")->Width, 80);
    EXPECT_EQ(probed.First("video")->Height, 60);
    EXPECT_EQ(probed.First("video")->Frames, 10);
}

TEST_F(TranscodeTest, FileSizeLimitEndsTheRun)
{
    const std::string output = Folder.Path() + "limited.wav";
    ASSERT_EQ(Convert(StereoWav(), output, "fs=100000"), "");
    const auto size = std::filesystem::file_size(output);
    // The limit says when to stop and is no upper bound: what is under way when it is reached is
    // still written, so the file ends up somewhat larger. The upper check shows that the run did
    // stop early.
    EXPECT_GT(size, 100000u);
    EXPECT_LT(size, 200000u);  // the whole input is 529 kB
}

TEST_F(TranscodeTest, VideoFiltersShapeThePicture)
{
    const std::string output = Folder.Path() + "filtered.mp4";
    // The filters run from left to right. The transpose turns 160x120 into 120x160 and the flip
    // leaves that size alone, so the swapped sides show that the size after the filters reached
    // the encoder.
    ASSERT_EQ(Convert(SmallMp4(), output, "vcodec=libx264\npreset=ultrafast\nan=1\nvfilters=transpose=1,hflip"), "");
    const TProbed probed = ProbeMedia(output, true);
    ASSERT_EQ(probed.Count("video"), 1);
    EXPECT_EQ(probed.First("video")->Width, 120);
    EXPECT_EQ(probed.First("video")->Height, 160);
    EXPECT_EQ(probed.First("video")->Frames, 50);
    EXPECT_NEAR(probed.Duration, 2.0, 0.2);
    Engine.Reset();
    // An unknown filter fails the task with the engine's own text, not with a result that lacks
    // the filter.
    EXPECT_EQ(Convert(SmallMp4(), Folder.Path() + "bad.mp4", "vcodec=libx264\nan=1\nvfilters=nosuchfilter"),
              "Error opening filters!");
}

namespace {

// The largest difference between two thumbnails, 255 when they differ in size.
int ThumbnailDistance(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // Two empty thumbnails count as different too; otherwise two pictures that could not be read
    // would pass as equal.
    if (a.size() != b.size() || a.empty())
        return 255;
    // Takes the largest difference and not the mean, so one corner that is wrong is enough to be
    // seen.
    int distance = 0;
    for (size_t i = 0; i < a.size(); ++i)
        distance = std::max(distance, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
    return distance;
}

}  // namespace

// The clips are stored as 160x90 with a mark for the turn. Encoding has to turn the pictures and
// drop the mark, since keeping both would make a player turn them twice; a copy has to leave both
// as they are.
TEST_F(TranscodeTest, TurnedClipsComeOutUpright)
{
    for (const int degrees : {90, 180, 270}) {
        SCOPED_TRACE(degrees);
        const std::string input = TurnedMp4(degrees);
        // A quarter turn either way swaps width and height; a half turn keeps them.
        const bool across = degrees != 180;
        Engine.Reset();
        const std::string encoded = Folder.Path() + "upright.mp4";
        ASSERT_EQ(Convert(input, encoded, "vcodec=libx264\npreset=ultrafast\nan=1"), "");
        const TProbed probed = ProbeMedia(encoded, true);
        ASSERT_EQ(probed.Count("video"), 1);
        const TProbedStream& video = *probed.First("video");
        EXPECT_EQ(video.Width, across ? 90 : 160);
        EXPECT_EQ(video.Height, across ? 160 : 90);
        // The pictures themselves are upright now, so no turn may be left in the file.
        EXPECT_EQ(video.Rotation, 0);
        EXPECT_EQ(video.Frames, 25);
        // The pictures are those the ffmpeg tool shows for the source.
        EXPECT_LE(ThumbnailDistance(Thumbnail(encoded), Thumbnail(input)), 12);

        // A copy keeps the turn for the player.
        Engine.Reset();
        const std::string copied = Folder.Path() + "copied.mp4";
        ASSERT_EQ(Convert(input, copied, "vcodec=copy\nan=1"), "");
        // Compared with what the same probe reads from the source, so the test does not depend on
        // how a turn is counted or signed.
        EXPECT_EQ(ProbeMedia(copied).First("video")->Rotation, ProbeMedia(input).First("video")->Rotation);
        EXPECT_EQ(ProbeMedia(copied).First("video")->Width, 160);
    }
    // A photo whose turn is on its pictures (an EXIF orientation) comes out
    // upright too.
    for (const int degrees : {90, 180, 270}) {
        SCOPED_TRACE(std::to_string(degrees) + " photo");
        const std::string input = TurnedJpeg(degrees);
        Engine.Reset();
        const std::string encoded = Folder.Path() + "photo.mp4";
        ASSERT_EQ(Convert(input, encoded, "vcodec=libx264\npreset=ultrafast\nan=1"), "");
        const TProbed probed = ProbeMedia(encoded, true);
        ASSERT_EQ(probed.Count("video"), 1);
        // The stored photo is 160x90, so the same swap applies as for the clips.
        EXPECT_EQ(probed.First("video")->Width, degrees == 180 ? 160 : 90);
        EXPECT_EQ(probed.First("video")->Height, degrees == 180 ? 90 : 160);
        // One photo makes one picture, not a repeated one.
        EXPECT_EQ(probed.First("video")->Frames, 1);
        EXPECT_LE(ThumbnailDistance(Thumbnail(encoded), Thumbnail(input)), 12);
    }
    // Crop bands are those of the upright picture.
    Engine.Reset();
    const std::string cropped = Folder.Path() + "cropped.mp4";
    // The upright picture is 90x160, and two bands of 20 leave 90x120. Bands cut from the stored
    // 160x90 would have left 160x50 before the turn.
    ASSERT_EQ(Convert(TurnedMp4(90), cropped, "vcodec=libx264\npreset=ultrafast\nan=1\ncroptop=20\ncropbottom=20"),
              "");
    EXPECT_EQ(ProbeMedia(cropped).First("video")->Width, 90);
    EXPECT_EQ(ProbeMedia(cropped).First("video")->Height, 120);
}

namespace {

// The small clip with a cover picture after its streams.
std::string Mp4WithCover()
{
    // The cover is mapped after all streams of the clip, which makes it the second video stream,
    // number 1 when counted from 0. The flag set on that number is what tells it from a second
    // moving picture.
    return MediaFixture("covered.mp4", {"-i", QString::fromStdString(SmallMp4()), "-i",
                                        QString::fromStdString(Mp3WithCover()), "-map", "0", "-map", "1:v", "-c",
                                        "copy", "-disposition:v:1", "attached_pic"});
}

}  // namespace

TEST_F(TranscodeTest, CoverPicturesAreCopiedWhereTheFormatKeepsThem)
{
    // Covers and moving pictures are expected separately. In the rows with Mp3WithCover the cover
    // is the sole picture, so Width is 0 there even where a video codec is asked for.
    const struct {
        const char* Output;
        std::string (*Input)();
        const char* Options;
        const char* InputOptions;
        bool Cover;
        int Width;  // of the moving video, 0: none
    } cases[] = {
        // Audio profiles say "vn=1" on both sides.
        {"cover.mp3", Mp3WithCover, "acodec=libmp3lame\nvn=1", "vn=1", true, 0},
        {"cover.m4a", Mp3WithCover, "acodec=aac\nvn=1", "vn=1", true, 0},
        {"cover.flac", Mp3WithCover, "acodec=flac\nvn=1", "vn=1", true, 0},
        {"cover.mp4", Mp3WithCover, "vcodec=libx264\npreset=ultrafast\nacodec=aac", "", true, 0},
        {"cover.mkv", Mp3WithCover, "vcodec=libx264\npreset=ultrafast\nacodec=aac", "", true, 0},
        {"cover.avi", Mp3WithCover, "vcodec=mpeg4\nacodec=libmp3lame", "", false, 0},
        {"cover.wav", Mp3WithCover, "", "", false, 0},
        // Beside a moving picture the cover is left out, and the moving
        // picture keeps its own size.
        {"video.avi", Mp4WithCover, "vcodec=mpeg4\nacodec=libmp3lame", "", false, 160},
        {"video.mp4", Mp4WithCover, "vcodec=libx264\npreset=ultrafast\nacodec=aac", "", false, 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Output);
        Engine.Reset();
        const std::string output = Folder.Path() + c.Output;
        ASSERT_EQ(Convert(c.Input(), output, c.Options, c.InputOptions), "");
        const TProbed probed = ProbeMedia(output, true);
        ASSERT_EQ(probed.Count("audio"), 1);
        EXPECT_NEAR(probed.Duration, 2.0, 0.2);
        int covers = 0;
        int moving = 0;
        for (const TProbedStream& stream : probed.Streams) {
            if (stream.Type != "video")
                continue;
            // Matroska keeps a cover as an attachment, read back as a
            // picture stream of one frame.
            const bool cover = stream.AttachedPicture || (stream.Codec == "mjpeg" && stream.Frames <= 1);
            covers += cover ? 1 : 0;
            moving += cover ? 0 : 1;
            if (cover) {
                EXPECT_EQ(stream.Codec, "mjpeg");
                EXPECT_EQ(stream.Width, 64);
            } else {
                // In a row that expects no moving picture this compares with 0, so a stream that
                // should not be there fails here as well as in the count.
                EXPECT_EQ(stream.Width, c.Width);
            }
        }
        // The totals catch what the loop cannot: a cover that is missing altogether.
        EXPECT_EQ(covers, c.Cover ? 1 : 0);
        EXPECT_EQ(moving, c.Width ? 1 : 0);
    }
}

namespace {

// A few pictures of that size and pixel format, losslessly kept. The test
// source gives even sizes only; odd ones are cut from full-chroma pictures.
std::string Pictures(int width, int height, const std::string& format)
{
    // For 641x465 the source makes 642x466 and the crop takes it back to 641x465. The step through
    // yuv444p is needed since formats with halved colour planes cannot be cut at odd places. Half
    // a second at 10 pictures a second gives 5.
    const QString source = QString("testsrc2=size=%1x%2:rate=10:duration=0.5,format=yuv444p,crop=%3:%4:0:0")
                               .arg(width + width % 2)
                               .arg(height + height % 2)
                               .arg(width)
                               .arg(height);
    // Size and format are part of the name, so each combination has a file of its own.
    return MediaFixture(FormatText("pictures-%dx%d-%s.mkv", width, height, format.c_str()),
                        {"-f", "lavfi", "-i", source, "-pix_fmt", QString::fromStdString(format), "-c:v", "ffv1"});
}

}  // namespace

TEST_F(TranscodeTest, PicturesTheEncoderCannotTakeAreFitted)
{
    const std::string h264 = "vcodec=libx264\npreset=ultrafast\nan=1";
    // Odd sides lose one line or column: 405 becomes 404 and 641x465 becomes 640x464. With
    // croptop=3 the 480 lines are first cut to 477 and then brought to 476. A size given by the
    // user is taken as it is, and so is a pixel format asked for by name.
    const struct {
        const char* Name;
        std::string Input;
        std::string Options;
        int Width;
        int Height;
        const char* PixelFormat;
    } cases[] = {
        {"odd-height.mp4", Pictures(720, 405, "yuv420p"), h264, 720, 404, "yuv420p"},
        {"odd-both.mp4", Pictures(641, 465, "yuv420p"), h264, 640, 464, "yuv420p"},
        {"odd-crop.mp4", Pictures(640, 480, "yuv420p"), h264 + "\ncroptop=3", 640, 476, "yuv420p"},
        {"given-size.mp4", Pictures(720, 405, "yuv420p"), h264 + "\ns=320x180", 320, 180, "yuv420p"},
        {"full-chroma.mp4", Pictures(160, 120, "yuv444p"), h264, 160, 120, "yuv420p"},
        {"half-chroma.mkv", Pictures(160, 120, "yuv422p"), "vcodec=libx265\npreset=ultrafast\nan=1", 160, 120,
         "yuv420p"},
        {"asked-chroma.mp4", Pictures(160, 120, "yuv444p"), h264 + "\npix_fmt=yuv444p", 160, 120, "yuv444p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Engine.Reset();
        Engine.Lines.clear();
        const std::string output = Folder.Path() + c.Name;
        ASSERT_EQ(Convert(c.Input, output, c.Options), "");
        const TProbed probed = ProbeMedia(output, true);
        ASSERT_EQ(probed.Count("video"), 1);
        const TProbedStream& video = *probed.First("video");
        EXPECT_EQ(video.Width, c.Width);
        EXPECT_EQ(video.Height, c.Height);
        EXPECT_EQ(video.PixelFormat, c.PixelFormat);
        EXPECT_EQ(video.Frames, 5);
        // Kept in a variable because the reference below points into it; taken from a temporary,
        // the stream would be gone by the next line.
        const TProbed sourceProbe = ProbeMedia(c.Input);
        const TProbedStream& source = *sourceProbe.First("video");
        // A given size or a crop changes the shape on purpose, so the aspect is compared in the
        // other cases. The line break before "s=" ties the search to the start of an option.
        if (c.Options.find("\ns=") == std::string::npos && c.Options.find("crop") == std::string::npos) {
            EXPECT_NEAR(video.DisplayAspect, source.DisplayAspect, 0.01);
        }
        // The user must be told of a changed size, with both sizes and the pixel format that
        // forced it.
        if (std::string(c.Name) == "odd-height.mp4") {
            EXPECT_TRUE(Engine.Logged(elInfo, "Frame size 720x405 changed to 720x404 for the pixel format yuv420p"));
        }
    }
}

TEST_F(TranscodeTest, PadBandsThePictureCannotTakeFailTheTask)
{
    const std::string output = Folder.Path() + "padded.mp4";
    // Both bands are odd although their sum of 6 is even, so the check has to look at each band by
    // itself. In yuv420p the colour planes have half the width and height, and a band of 3 lines
    // would end inside a colour sample.
    EXPECT_EQ(Convert(SmallMp4(), output, "vcodec=libx264\npreset=ultrafast\nan=1\npadtop=3\npadbottom=3"),
              "Pad bands must be multiples of 2 across and 2 down for the pixel format yuv420p");
    EXPECT_FALSE(std::filesystem::exists(output));
    Engine.Reset();
    // The same clip with even bands goes through, which shows that padding as such works: 120
    // lines and a band of 4 make 124.
    ASSERT_EQ(Convert(SmallMp4(), output, "vcodec=libx264\npreset=ultrafast\nan=1\npadtop=4\npadleft=2"), "");
    EXPECT_EQ(ProbeMedia(output, true).First("video")->Frames, 50);
    EXPECT_EQ(ProbeMedia(output).First("video")->Height, 124);
}

TEST_F(TranscodeTest, SourceChannelsAndRatesTheEncoderCannotTakeAreFitted)
{
    // Spreads one 96 kHz tone over the six channels of 5.1, more than an MP3 can hold in both rate
    // and channels.
    const std::string surround =
        MediaFixture("surround96k.flac", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=96000:duration=1",
                                          "-af", "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:a", "flac"});
    // The MP3 goes down to stereo and 48000 Hz, the AC-3 keeps its six channels and lowers the
    // rate alone, and values given in the options win over both.
    const struct {
        const char* Name;
        const char* Options;
        int Channels;
        int Rate;
    } cases[] = {
        {"down.mp3", "acodec=libmp3lame", 2, 48000},
        {"surround.ac3", "acodec=ac3", 6, 48000},
        {"asked.mp3", "acodec=libmp3lame\nac=1\nar=22050", 1, 22050},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Engine.Reset();
        const std::string output = Folder.Path() + c.Name;
        ASSERT_EQ(Convert(surround, output, c.Options), "");
        const TProbed probed = ProbeMedia(output);
        ASSERT_EQ(probed.Count("audio"), 1);
        EXPECT_EQ(probed.First("audio")->Channels, c.Channels);
        EXPECT_EQ(probed.First("audio")->SampleRate, c.Rate);
        EXPECT_NEAR(probed.Duration, 1.0, 0.1);
    }
    // Channels the encoder cannot take, asked for by name, still fail.
    Engine.Reset();
    // A value the user gave is not quietly replaced. Any error will do, so the text is not
    // compared.
    EXPECT_NE(Convert(surround, Folder.Path() + "six.mp3", "acodec=libmp3lame\nac=6"), "");
}

// Both sources have the same gap of 0.32 s, once before the sound and once before the pictures.
// The engine logs a line when it moves the start of the sound, so a case is judged by that line or
// by its absence.
TEST_F(TranscodeTest, SoundStartsWithThePicturesOnlyWhereTheFormatCannotKeepThemApart)
{
    // Pictures from 0 s, sound from 0.32 s.
    const std::string late =
        MediaFixture("late-sound.mkv", {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=1", "-itsoffset",
                                        "0.32", "-f", "lavfi", "-i", "sine=sample_rate=48000:duration=0.68", "-c:v",
                                        "mpeg4", "-c:a", "pcm_s16le"});
    // Sound from 0 s, pictures from 0.32 s.
    const std::string early =
        MediaFixture("early-sound.mkv", {"-itsoffset", "0.32", "-f", "lavfi", "-i",
                                         "testsrc2=size=64x48:rate=25:duration=0.68", "-f", "lavfi", "-i",
                                         "sine=sample_rate=48000:duration=1", "-c:v", "mpeg4", "-c:a", "pcm_s16le"});
    // At 48000 Hz, 0.320 s are 15360 samples, counted per channel; the cut below has the same
    // length.
    const std::string silence = "Sound starts 0.320 s after the pictures, which the format cannot keep apart: "
                                "15360 samples of silence put in front";
    const std::string cut = "Sound starts 0.320 s before the pictures, which the format cannot keep apart: "
                            "its first 15360 samples cut";
    // Input and Line point into the strings above, which therefore have to live as long as the
    // table.
    const struct {
        const char* Name;
        const std::string* Input;  // null: the MP3 without pictures
        const char* Options;
        const char* Line;  // empty: no line on the sound's start
    } cases[] = {
        {"late.avi", &late, "vcodec=mpeg4\nacodec=libmp3lame\nar=48000", silence.c_str()},
        {"late.mkv", &late, "vcodec=mpeg4\nacodec=pcm_s16le", ""},
        // The first picture stands in for the time before it...
        {"early.avi", &early, "vcodec=mpeg4\nacodec=libmp3lame\nar=48000", ""},
        // ... unless the pictures keep their own times, which DV cannot
        // carry; AVI keeps them for the pictures, not for the sound.
        {"passed.dv", &early, "vcodec=dvvideo\ns=720x576\nr=25\nvsync=0\nacodec=pcm_s16le\nar=48000\nac=2",
         cut.c_str()},
        {"passed.avi", &early, "vcodec=mpeg4\nvsync=0\nacodec=libmp3lame\nar=48000", ""},
        // Without pictures there is nothing to keep in step with.
        {"late.wav", &late, "vn=1\nacodec=pcm_s16le", ""},
        {"sound.avi", nullptr, "acodec=libmp3lame", ""},
        {"sound.wav", nullptr, "acodec=pcm_s16le", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Engine.Reset();
        // Without this, a line from an earlier case could be found again and taken for one of this
        // case.
        Engine.Lines.clear();
        ASSERT_EQ(Convert(c.Input ? *c.Input : MonoMp3(), Folder.Path() + c.Name, c.Options), "");
        // Stays empty when nothing matches, which is just what the cases without a change expect.
        std::string line;
        for (const auto& [level, text] : Engine.Lines)
            if (text.starts_with("Sound starts"))
                line = text;
        EXPECT_EQ(line, c.Line);
    }
}

// DV at 25 pictures a second has 1920 samples of 48000 Hz sound for each, so the expected sample
// count is the number of pictures times 1920: 25 give 48000 and 15 give 28800.
TEST_F(TranscodeTest, EveryDVPictureCarriesItsSound)
{
    // Pictures and sound of the given lengths; the sound may start late.
    const auto source = [](const char* name, const char* pictures, const char* sound, const char* late) {
        QStringList arguments{"-f", "lavfi", "-i", QString("testsrc2=size=64x48:rate=25:duration=") + pictures};
        // An empty length leaves the sound input out, which gives a source of pictures alone.
        if (*sound) {
            // The offset applies to the input that follows it, so it has to come before the sine
            // source.
            if (*late)
                arguments << "-itsoffset" << late;
            arguments << "-f" << "lavfi" << "-i" << QString("sine=sample_rate=48000:duration=") + sound;
        }
        arguments << "-c:v" << "mpeg4" << "-c:a" << "pcm_s16le";
        return MediaFixture(name, arguments);
    };
    const char* const dv = "vcodec=dvvideo\ns=720x576\nr=25\nacodec=pcm_s16le\nar=48000\nac=2";
    // In the first row 0.6 s of sound are 28800 samples, and 19200 of silence fill up to 48000. In
    // the second, 15360 of silence in front and 13440 of sound also end at 28800, so the same
    // 19200 are missing. In the third, 1 s of sound is cut to the 0.6 s of the pictures.
    const struct {
        const char* Name;
        std::string Input;
        int Pictures;
        int Samples;       // per channel; 0: no sound stream
        const char* Line;  // empty: nothing put at the end
    } cases[] = {
        {"short.dv", source("dv-short-sound.mkv", "1", "0.6", ""), 25, 48000,
         "Sound ends 0.400 s before the pictures, which the format needs under each picture: 19200 samples of "
         "silence put at the end"},
        // Silence in front and at the end: the two meet in one timeline.
        {"late.dv", source("dv-late-sound.mkv", "1", "0.28", "0.32"), 25, 48000,
         "Sound ends 0.400 s before the pictures, which the format needs under each picture: 19200 samples of "
         "silence put at the end"},
        // The pictures carry the sound they have room for.
        {"long.dv", source("dv-long-sound.mkv", "0.6", "1", ""), 15, 28800, ""},
        {"silent.dv", source("dv-no-sound.mkv", "1", "", ""), 25, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Engine.Reset();
        Engine.Lines.clear();
        const std::string output = Folder.Path() + c.Name;
        ASSERT_EQ(Convert(c.Input, output, dv), "");
        const TProbed probed = ProbeMedia(output, true);
        ASSERT_TRUE(probed.Ok);
        ASSERT_EQ(probed.Count("video"), 1);
        EXPECT_EQ(probed.First("video")->Frames, c.Pictures);
        // A source without sound must give a file without a sound stream, not one filled with
        // silence.
        ASSERT_EQ(probed.Count("audio"), c.Samples > 0 ? 1 : 0);
        if (c.Samples > 0) {
            // Counted by decoding, so it covers what the pictures really carry and not what the
            // header claims. Mixed down to one channel of 16 bits, two bytes make one sample:
            // 96000 bytes are 48000 samples.
            const TToolResult sound =
                RunTool("ffmpeg", {"-nostdin", "-v", "error", "-i", output, "-f", "s16le", "-ac", "1", "-"});
            EXPECT_EQ(sound.Output.size() / 2, static_cast<size_t>(c.Samples));
        }
        std::string line;
        for (const auto& [level, text] : Engine.Lines)
            if (text.starts_with("Sound ends"))
                line = text;
        EXPECT_EQ(line, c.Line);
    }
}

TEST_F(TranscodeTest, BitRatesTheEncoderCannotTakeAreFitted)
{
    // Mono at 8000 Hz is so low that common bit rates lie above what most of these encoders accept
    // for it.
    const std::string mono8k = MediaFixture("mono8k.wav", {"-f", "lavfi", "-i", "sine=sample_rate=8000:duration=1",
                                                           "-c:a", "pcm_s16le"});
    // Rates are asked for in bit/s and reported in kbit/s. For AAC the limit can be worked out: a
    // frame of 1024 samples may take 6144 bits per channel, so 8000 Hz allows 8000 / 1024 x 6144 =
    // 48000 bit/s. The AC-3 line names 32000 Hz because the sample rate is fitted first, and the
    // bit rate is judged at the new one.
    const struct {
        const char* Name;
        const char* Options;
        const char* Line;  // empty: the rate stays
    } cases[] = {
        {"refused.ogg", "acodec=libvorbis\nab=160000",
         "Bit rate 160 kbit/s changed to 40 kbit/s for the encoder libvorbis at 8000 Hz mono"},
        {"taken.ogg", "acodec=libvorbis\nab=32000", ""},
        {"refused.opus", "acodec=libopus\nar=48000\nab=320000",
         "Bit rate 320 kbit/s changed to 256 kbit/s for the encoder libopus at 48000 Hz mono"},
        {"refused.mp2", "acodec=mp2\nar=22050\nab=224000",
         "Bit rate 224 kbit/s changed to 160 kbit/s for the encoder mp2 at 22050 Hz mono"},
        // These would code another rate without a word.
        {"clamped.m4a", "acodec=aac\nab=192000",
         "Bit rate 192 kbit/s changed to 48 kbit/s for the encoder aac at 8000 Hz mono"},
        {"clamped.mp3", "acodec=libmp3lame\nab=192000",
         "Bit rate 192 kbit/s changed to 64 kbit/s for the encoder libmp3lame at 8000 Hz mono"},
        {"snapped.ac3", "acodec=ac3\nab=100000",
         "Bit rate 100 kbit/s changed to 96 kbit/s for the encoder ac3 at 32000 Hz mono"},
        {"taken.ac3", "acodec=ac3\nab=384000", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Engine.Reset();
        Engine.Lines.clear();
        const std::string output = Folder.Path() + c.Name;
        // Held in a variable so that a failed row is reported and skipped while the rest still
        // run; an ASSERT would end the whole test.
        const std::string error = Convert(mono8k, output, c.Options);
        EXPECT_EQ(error, "");
        if (!error.empty())
            continue;
        std::string line;
        for (const auto& [level, text] : Engine.Lines)
            if (text.starts_with("Bit rate"))
                line = text;
        // The empty lines matter as much as the others: a rate the encoder takes must be left
        // alone and not reported.
        EXPECT_EQ(line, c.Line);
        // MP3 at 8 kHz pads to its frames of 72 ms.
        EXPECT_NEAR(ProbeMedia(output).Duration, 1.0, 0.2);
    }
}

TEST_F(TranscodeTest, EverySampleAfterADecodersDelayIsKeptInPlace)
{
    // The MP3's first packet holds the encoder's delay, which the decoder
    // drops: its time is that of the dropped samples, not of what is left.
    const auto decoded = [](const std::string& file, const std::vector<std::string>& options) {
        std::vector<std::string> arguments{"-nostdin", "-v", "error", "-i", file};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"-f", "s16le", "-"});
        return RunTool("ffmpeg", arguments).Output;
    };
    // The engine's WAV is decoded without options and the MP3 with those in Reference, so a
    // conversion made by the engine is held against the same one made by the tool.
    const struct {
        const char* Name;
        const char* Options;
        std::vector<std::string> Reference;  // the same for the ffmpeg tool
    } cases[] = {
        {"same.wav", "acodec=pcm_s16le", {}},
        // The resampler holds back all of the first frame.
        {"half.wav", "acodec=pcm_s16le\nar=22050", {"-ar", "22050"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Engine.Reset();
        const std::string output = Folder.Path() + c.Name;
        ASSERT_EQ(Convert(MonoMp3(), output, c.Options), "");
        const std::string ours = decoded(output, {});
        const std::string theirs = decoded(MonoMp3(), c.Reference);
        // The length goes first: a lost or doubled frame shows up as two plain numbers.
        ASSERT_EQ(ours.size(), theirs.size());
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on a failure,
        // some 176 kB of raw samples each for 2 s of mono at 44100 Hz.
        EXPECT_TRUE(ours == theirs);
    }
}
