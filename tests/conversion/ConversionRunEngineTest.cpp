/*
 * Converts small real files from a list through a run and checks the rows, the skipped sources
 * and, with ffprobe or the file system, what lies in the output folder. The order matters: the
 * list is filled before the run is built, because rows, refusals and planned output names are
 * settled then, and the events are set before Start. Waiting goes through WaitWhileServing, as
 * this thread has to serve the encoder's hand-overs for the rows to move on; each such wait gives
 * up after 120 seconds.
 */
#include "ConversionTestSupport.h"

#include "conversion/MediaEncoderAdapter.h"
#include "engine/OutputFile.h"
#include "support/MadeMedia.h"
#include "util/FileUtils.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

// The run with the real encoding component: events arrive on its threads and
// reach the rows on this one; a run closed half-way leaves no partial output.
namespace {

// Ten seconds of video with sound, made once.
std::string LongClip()
{
    // At 25 frames a second this gives 250 pictures to encode, which leaves room to close a run
    // between its first progress and its end.
    return MadeMedia(std::filesystem::path(CONVOY_TEST_DATA_DIR) / "conversion", "ten.mkv",
                     {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=10", "-f", "lavfi", "-i",
                      "sine=duration=10", "-c:v", "mpeg4", "-q:v", "5", "-c:a", "libvorbis", "-shortest"});
}

// Reads from the source tree, unlike the function of the same name in ShippedProfiles.h, which
// gives a path in the program's folder. Each call loads a new profile, because the list takes one
// per file by unique pointer.
std::unique_ptr<TProfile> ShippedProfile(const std::string& file)
{
    auto profile = std::make_unique<TProfile>();
    profile->LoadFromFile(std::string(CONVOY_SOURCE_DIR) + "/data/Profiles/" + file);
    return profile;
}

}  // namespace

class ConversionEngineTest : public ConversionTest {
protected:
    // Takes the list as it stands at the call, so files have to be added first. No background
    // build is asked for, and the tests read the rows as soon as this returns. The last argument,
    // 100, is the position of a full bar.
    std::unique_ptr<TConversionRun> MakeEngineRun()
    {
        TConversionSettings settings = Settings();
        // Replaces the choice that Settings() came with; the rest of those settings stays.
        settings.FillOutputOptions = TConversionSettings::ProfileOutputOptions;
        return std::make_unique<TConversionRun>(list, TMediaEncoderAdapter::Create(), settings, 100);
    }
};

TEST_F(ConversionEngineTest, ARunConvertsEveryFileAndEndsWithTheBarFull)
{
    list.Add(Source("tone.wav", "a.wav"), ShippedProfile("MP3.xml"));
    list.Add(Source("av.mp4", "b.mp4"), ShippedProfile("MP3.xml"));
    auto run = MakeEngineRun();
    ASSERT_EQ(run->Rows().size(), 2u);
    // One history per row, indexed by the row number that the event passes. The event carries no
    // text, so the state is read from the row at that moment.
    std::vector<std::string> states[2];
    run->SetEvents({[&](int row) { states[row].push_back(run->Rows()[row].State); }, nullptr, nullptr});
    run->Start();
    ASSERT_TRUE(TSyncCall::WaitWhileServing([&] { return run->Ended(); }, std::chrono::seconds(120)));
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        ASSERT_FALSE(states[row].empty());
        EXPECT_EQ(states[row].back(), "Finish");
        // A history such as 0%, 40%, Finish passes: the loop stops before the last entry, which
        // was checked above.
        for (size_t i = 0; i + 1 < states[row].size(); ++i)
            EXPECT_EQ(states[row][i].back(), '%');  // percentages until the end
    }
    EXPECT_EQ(run->Position(), 100);
    // Each file has to count with its full length, not just the bar as a whole.
    EXPECT_EQ(run->DoneDurations(), run->FileDurations());
    for (const char* name : {"a.mp3", "b.mp3"}) {
        const QJsonObject probe = MediaFixtures::FFprobe(out.Path() + name);
        EXPECT_EQ(probe["format"].toObject()["format_name"].toString(), "mp3") << name;
        EXPECT_EQ(probe["streams"].toArray().size(), 1) << name;  // the video was left out
    }
}

TEST_F(ConversionEngineTest, ClosingHalfWayStopsTheTasksAndLeavesNoPartialOutput)
{
    list.Add(SourceFrom(LongClip(), "a.mkv"), ShippedProfile("MP4.xml"));
    list.Add(SourceFrom(LongClip(), "b.mkv"), ShippedProfile("MP4.xml"));
    auto run = MakeEngineRun();
    ASSERT_EQ(run->Rows().size(), 2u);
    bool underWay = false;
    // The or-assignment keeps the flag set once the first row has moved past 0%, whatever later
    // events say. Waiting for this makes sure that the close meets a task with work behind it.
    run->SetEvents({[&](int row) { underWay |= row == 0 && run->Rows()[0].State != "0%"; }, nullptr, nullptr});
    run->Start();
    ASSERT_TRUE(TSyncCall::WaitWhileServing([&] { return underWay; }, std::chrono::seconds(120)));
    // reset() empties the pointer before it destroys the run, and the row event above reads
    // through that pointer. The test therefore also relies on no row event arriving during the
    // teardown.
    run.reset();

    // The task under way removed what it had written, the other never
    // started: nothing is left.
    EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
}

TEST_F(ConversionEngineTest, AFileThatAppearsAtTheNameWhileConvertingStays)
{
    list.Add(Source("tone.wav", "a.wav"), ShippedProfile("MP3.xml"));
    auto run = MakeEngineRun();
    ASSERT_EQ(run->Rows().size(), 1u);
    ASSERT_EQ(run->Rows()[0].OutputFileName, out.Path() + "a.mp3");
    // Another program writes a file at the name while the output is made.
    SetBeforeFinalNameHook([&](const std::string& name) { std::ofstream(name) << "the user's own"; });
    // Overwritten at each event, so it ends up with the name that the row had at the last one.
    std::string finishedAs;
    run->SetEvents({[&](int row) { finishedAs = run->Rows()[row].OutputFileName; }, nullptr, nullptr});
    run->Start();
    const bool ended = TSyncCall::WaitWhileServing([&] { return run->Ended(); }, std::chrono::seconds(120));
    // The hook is global and would act on later tests too. The result of the wait is kept in a
    // variable so that the hook is removed before the assertion below can leave the test.
    SetBeforeFinalNameHook(nullptr);
    ASSERT_TRUE(ended);
    EXPECT_EQ(run->Rows()[0].Result, TConvertingRow::crFinished);
    // The planned name was taken by then, so the output moved to the next free one and the row
    // follows it.
    EXPECT_EQ(run->Rows()[0].OutputFileName, out.Path() + "a[1].mp3");
    EXPECT_EQ(finishedAs, out.Path() + "a[1].mp3");  // the row said so when it finished
    EXPECT_EQ(TempFolder::Read(out.Path() + "a.mp3"), "the user's own");
    EXPECT_EQ(MediaFixtures::FFprobe(out.Path() + "a[1].mp3")["format"].toObject()["format_name"].toString(), "mp3");
}

TEST_F(ConversionEngineTest, TwoRunsIntoOneFolderKeepBothResults)
{
    // a/song.wav and b/song.wav: both runs plan song.mp3, as neither output
    // exists while they are built.
    std::filesystem::create_directories(in.Path() + "a");
    std::filesystem::create_directories(in.Path() + "b");
    list.Add(Source("tone.wav", "a/song.wav"), ShippedProfile("MP3.xml"));
    TToBeConvertedFileList second;
    second.Add(Source("tone.flac", "b/song.flac"), ShippedProfile("MP3.xml"));
    auto first = MakeEngineRun();
    TConversionSettings settings = Settings();
    settings.FillOutputOptions = TConversionSettings::ProfileOutputOptions;
    // Built before either run starts; had the first one finished earlier, this one would have
    // found song.mp3 and planned another name.
    TConversionRun other(second, TMediaEncoderAdapter::Create(), settings, 100);
    ASSERT_EQ(first->Rows().size(), 1u);
    ASSERT_EQ(other.Rows().size(), 1u);
    ASSERT_EQ(first->Rows()[0].OutputFileName, other.Rows()[0].OutputFileName);

    first->Start();
    other.Start();
    // One wait serves both runs, as their hand-overs come to this same thread.
    ASSERT_TRUE(TSyncCall::WaitWhileServing([&] { return first->Ended() && other.Ended(); },
                                            std::chrono::seconds(120)));
    EXPECT_EQ(first->Rows()[0].Result, TConvertingRow::crFinished);
    EXPECT_EQ(other.Rows()[0].Result, TConvertingRow::crFinished);
    // A set, because either run may reach the plain name first; only the pair of names is fixed.
    const std::set<std::string> written{first->Rows()[0].OutputFileName, other.Rows()[0].OutputFileName};
    EXPECT_EQ(written, (std::set<std::string>{out.Path() + "song.mp3", out.Path() + "song[1].mp3"}));
    // Each result is the one of its source: the durations tell them apart.
    const auto seconds = [](const std::string& file) {
        // ffprobe writes the duration as a JSON string, so it is read as text and then converted;
        // asking the JSON value for a double directly would give 0.
        return MediaFixtures::FFprobe(file)["format"].toObject()["duration"].toString().toDouble();
    };
    EXPECT_NEAR(seconds(first->Rows()[0].OutputFileName), seconds(list.Items(0)->FileName()), 0.1);
    EXPECT_NEAR(seconds(other.Rows()[0].OutputFileName), seconds(second.Items(0)->FileName()), 0.1);
    // Counts every entry in the folder, so a leftover temporary file would fail the test as well.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.Path()), {}), 2);
}

TEST_F(ConversionEngineTest, ASourceWithoutWhatTheProfileNeedsGetsNoTaskAndTheOthersConvert)
{
    const std::string silent =
        MadeMedia(std::filesystem::path(CONVOY_TEST_DATA_DIR) / "conversion", "silent.mp4",
                  {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-c:v", "libx264", "-preset",
                   "ultrafast", "-pix_fmt", "yuv420p"});
    // The same two files swap roles: the silent video lacks what MP3 needs but suits DV, and the
    // tone the other way round.
    const struct {
        const char* Profile;
        const char* Refused;   // the source without what the profile needs
        const char* Accepted;  // the one that converts
        TFailureCause Cause;
    } cases[] = {
        {"DV.xml", "tone.mp3", "silent.mp4", TFailureCause::NoVideo},
        {"MP3.xml", "silent.mp4", "tone.mp3", TFailureCause::NoSound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Profile);
        // The list outlives each pass, so without this the second case would also convert the
        // files of the first.
        list.Clear();
        // The refused file comes first: the run must not end before it
        // starts, nor the next file's row fail.
        const auto source = [&](const std::string& name) {
            return name == "silent.mp4" ? SourceFrom(silent, name) : Source(name, name);
        };
        list.Add(source(c.Refused), ShippedProfile(c.Profile));
        list.Add(source(c.Accepted), ShippedProfile(c.Profile));
        auto run = MakeEngineRun();
        // The refusal is known before Start. For DV.xml, tone.mp3 becomes Skipped()[0] with
        // NoVideo, and silent.mp4, second in the list, becomes Rows()[0], so row numbers and list
        // positions differ here.
        ASSERT_EQ(run->Skipped().size(), 1u);
        EXPECT_EQ(run->Skipped()[0].Cause, c.Cause);
        EXPECT_EQ(run->Skipped()[0].Reason, FailureCauseText(c.Cause).English);
        ASSERT_EQ(run->Rows().size(), 1u);
        EXPECT_FALSE(run->Ended());
        run->Start();
        ASSERT_TRUE(TSyncCall::WaitWhileServing([&] { return run->Ended(); }, std::chrono::seconds(120)));
        EXPECT_EQ(run->Rows()[0].Result, TConvertingRow::crFinished) << run->Rows()[0].Message;
        EXPECT_EQ(run->Rows()[0].Cause, TFailureCause::None);
    }
}

TEST_F(ConversionEngineTest, ATaskThatFailsInTheRunKeepsItsCause)
{
    // An Ogg tone whose first page of sound has a stretch zeroed: the probe
    // opens it, but nothing of it decodes.
    const std::string tone = MadeMedia(std::filesystem::path(CONVOY_TEST_DATA_DIR) / "conversion", "tone8k.ogg",
                                       {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=1", "-c:a",
                                        "libvorbis"});
    std::string bytes;
    {
        std::ifstream file(tone, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    size_t page = 0;
    // Finds the third page: the first search starts at 0, and each later one starts 4 bytes on,
    // past the mark just found, or it would find the same page again. In an Ogg Vorbis file the
    // pages before it carry the headers, which have to stay whole for the file to open.
    for (int n = 0; n < 3; ++n)
        page = bytes.find("OggS", n == 0 ? 0 : page + 4);
    ASSERT_NE(page, std::string::npos);
    // Overwrites bytes 100 to 209 of the page in place, so the page has to be at least 210 bytes
    // long. Its opening mark and the length of the file stay as they were.
    std::fill_n(bytes.begin() + static_cast<long>(page + 100), 110, '\0');
    const std::string source = in.Path() + "soundless.ogg";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the run opens the file.
    std::ofstream(source, std::ios::binary) << bytes;
    list.Add(source, ShippedProfile("FLAC.xml"));
    auto run = MakeEngineRun();
    // The source got a row and was not skipped, so the failure below comes from the conversion
    // itself and not from the build.
    ASSERT_EQ(run->Rows().size(), 1u);
    run->Start();
    ASSERT_TRUE(TSyncCall::WaitWhileServing([&] { return run->Ended(); }, std::chrono::seconds(120)));
    EXPECT_EQ(run->Rows()[0].Result, TConvertingRow::crFailed);
    EXPECT_EQ(run->Rows()[0].Message, "no media data was decoded");
    EXPECT_EQ(run->Rows()[0].Cause, TFailureCause::Damaged);
    // A failed task must not leave an output under the final name.
    EXPECT_FALSE(std::filesystem::exists(out.Path() + "soundless.flac"));
}
