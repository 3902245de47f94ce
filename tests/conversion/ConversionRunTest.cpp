/*
 * Checks how TConversionRun plans its rows, reckons progress, reports events and ends, with a fake
 * encoder in place of the real one. Building the run probes the listed sources, queues a task for
 * each usable one and records the others as skipped. After Start the test plays the engine itself:
 * it calls Progress, Terminate and EndOfRun on the fake and compares the rows, the bar and the
 * recorded calls. The run owns the encoder, so the fake can be used only while its run lives.
 * Requests to open a folder or power off are recorded by the fixture's desktop.
 */
#include "ConversionTestSupport.h"

#include "conversion/OvxConversionUtils.h"
#include "media/FFmpegLoader.h"
#include "support/MadeMedia.h"
#include "util/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Compares whole entries, arguments included, so "StartTasks 1" does not match "StartTasks 10".
bool Contains(const std::vector<std::string>& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

}  // namespace

// Five sources go in and two rows come out. The others fail at three different points: the probe,
// the encoder's input and the encoder's output.
TEST_F(ConversionTest, BuildingQueuesEveryReadableSourceAndSkipsTheRest)
{
    const std::string wav = Source("tone.wav", "song.wav");
    const std::string text = Source("text.txt", "notes.txt");
    const std::string refusedIn = Source("tone.flac", "refused.flac");
    const std::string video = Source("av.mp4", "clip.mp4");
    const std::string refusedOut = Source("tone.flac", "noout.flac");
    list.Add(wav, AudioProfile());
    list.Add(text, AudioProfile());
    list.Add(refusedIn, AudioProfile());
    list.Add(video, VideoProfile());
    list.Add(refusedOut, AudioProfile("ogg"));
    EXPECT_EQ(list.Items(1)->Duration(), -1);  // queued, though the probe cannot read it

    auto encoder = std::make_unique<TFakeEncoder>();
    encoder->RefuseInputs.insert(refusedIn);
    encoder->RefuseOutputs.insert(out.Path() + "noout.ogg");
    // The run takes over the encoder, so a plain pointer is kept for looking at its tasks and
    // calls while the run lives.
    TFakeEncoder* f = encoder.get();
    TConversionRun run(list, std::move(encoder), Settings(), 1000);

    ASSERT_EQ(run.Rows().size(), 2u);
    const TConvertingRow& song = run.Rows()[0];
    EXPECT_EQ(song.Caption, "song.wav");
    // The text drops the fraction: 1500 ms reads as one second.
    EXPECT_EQ(song.DurationText, "00:00:01");
    EXPECT_EQ(song.Target, "MP3");
    EXPECT_EQ(song.State, "Wait");
    EXPECT_EQ(song.OutputFileName, out.Path() + "song.mp3");
    EXPECT_EQ(song.SourceIndex, 0);
    const TConvertingRow& clip = run.Rows()[1];
    EXPECT_EQ(clip.Target, "DivX");
    EXPECT_EQ(clip.DurationText, "00:00:02");
    // SourceIndex is the place in the list, not the row number. The clip is row 1 but item 3, as
    // the two items before it were skipped.
    EXPECT_EQ(clip.SourceIndex, 3);

    // Audio-only profiles leave the source's video unread.
    ASSERT_EQ(f->Tasks.size(), 2u);
    EXPECT_EQ(f->Tasks[0].Input.ExtOptions, "vn=1");
    EXPECT_EQ(f->Tasks[0].Input.FileName, wav);
    EXPECT_EQ(f->Tasks[0].Output.FileName, out.Path() + "song.mp3");
    EXPECT_TRUE(f->Tasks[0].Output.DisableVideo);
    EXPECT_EQ(f->Tasks[1].Input.ExtOptions, "");
    EXPECT_EQ(f->Tasks[1].OutputName, out.Path() + "clip.avi");

    // The refused output's task was discarded before the next file, and no
    // file was made for it.
    EXPECT_TRUE(Contains(f->Calls, "DiscardTask 2"));
    EXPECT_FALSE(TFileUtils::FileExists(out.Path() + "noout.ogg"));
    ASSERT_EQ(run.Skipped().size(), 3u);
    EXPECT_EQ(run.Skipped()[0].SourceIndex, 1);
    // rfind with position 0 finds only a match at the very start, which makes this a prefix test.
    // The rest of the message is left open.
    EXPECT_EQ(run.Skipped()[0].Reason.rfind(text + ": ", 0), 0u) << run.Skipped()[0].Reason;
    EXPECT_EQ(run.Skipped()[1].Reason, refusedIn + ": refused");
    EXPECT_EQ(run.Skipped()[2].Reason, "Unable to find a suitable output format for '" + out.Path() + "noout.ogg'");

    EXPECT_EQ(run.FileDurations(), (std::vector<int32_t>{1500, 2000}));
    EXPECT_EQ(run.DoneDurations(), (std::vector<int32_t>{0, 0}));
    // Only queued files count: 1500 + 2000 = 3500 ms. The skipped ones add nothing.
    EXPECT_EQ(run.TotalDuration(), 3500);
    EXPECT_EQ(f->Probe().Context(), nullptr);
}

// Neither output exists on disk while the run is built, so the second name must also be checked
// against the names already planned. Otherwise policy 1, which overwrites, would let the second
// source replace the first one's result.
TEST_F(ConversionTest, TwoSourcesOfOneNameGetOutputsOfTheirOwnUnderBothPolicies)
{
    const std::string wav = Source("tone.wav", "a.wav");
    const std::string flac = Source("tone.flac", "a.flac");
    for (const int policy : {0, 1}) {
        list.Clear();
        list.Add(wav, AudioProfile());
        list.Add(flac, AudioProfile());
        auto run = MakeRun(Settings(policy));
        ASSERT_EQ(run->Rows().size(), 2u);
        EXPECT_EQ(run->Rows()[0].OutputFileName, out.Path() + "a.mp3") << policy;
        EXPECT_EQ(run->Rows()[1].OutputFileName, out.Path() + "a[1].mp3") << policy;
    }
}

TEST_F(ConversionTest, OnlyTheLowByteOfThePolicyCounts)
{
    list.Add(Source("tone.wav", "a.wav"), AudioProfile());
    out.Write("a.mp3", "older");
    // 256 is 0x100 with a low byte of 0, which gives a new name; 257 is 0x101 with a low byte of
    // 1, which overwrites. The first entry is spelled std::pair because the type of the braced
    // list is deduced from it.
    for (const auto& [policy, output] : {std::pair{0, "a[1].mp3"}, {256, "a[1].mp3"}, {1, "a.mp3"}, {257, "a.mp3"}}) {
        auto run = MakeRun(Settings(policy));
        ASSERT_EQ(run->Rows().size(), 1u);
        EXPECT_EQ(run->Rows()[0].OutputFileName, out.Path() + output) << policy;
        // A task that never ran leaves no file behind.
        run.reset();
        // Puts the older file back for the next round. Without it, policy 256 would find the name
        // free and plan a.mp3.
        out.Write("a.mp3", "older");
    }
}

// The overwrite policy stops at the run's own sources: the planned name would be the source
// itself, so the output gets a numbered name instead.
TEST_F(ConversionTest, OverwriteNeverWritesOverASourceOfTheRun)
{
    // Converting a.mp3 into its own folder with an mp3 profile.
    const std::string mp3 = Source("tone.mp3", "a.mp3");
    list.Add(mp3, AudioProfile());
    TConversionSettings settings = Settings(1);
    // OutputPath is a function, not a string. The lambda holds its own copy of the path.
    settings.OutputPath = [folder = in.Path()] { return folder; };
    auto run = MakeRun(settings);
    ASSERT_EQ(run->Rows().size(), 1u);
    EXPECT_EQ(run->Rows()[0].OutputFileName, in.Path() + "a[1].mp3");
    run.reset();
    // Probed after the run is gone, so this also shows that tearing it down did not touch the
    // source.
    EXPECT_EQ(MediaFixtures::FFprobe(mp3)["format"].toObject()["format_name"].toString(), "mp3");
}

TEST_F(ConversionTest, AFolderWithoutSeparatorStillReceivesTheOutputs)
{
    list.Add(Source("tone.wav", "a.wav"), AudioProfile());
    TConversionSettings settings = Settings();
    // Simply joining folder and name would put the file beside the folder, with the folder's name
    // as its prefix.
    settings.OutputPath = [folder = TFileUtils::ExcludeTrailingPathDelimiter(out.Path())] { return folder; };
    auto run = MakeRun(settings);
    ASSERT_EQ(run->Rows().size(), 1u);
    EXPECT_EQ(run->Rows()[0].OutputFileName, out.Path() + "a.mp3");
}

// The bar has 700 steps for 3500 ms, which is one step for every 5 ms done. Progress counts the
// time the engine reports, while the length of the whole bar comes from the probe.
TEST_F(ConversionTest, ProgressShowsPercentagesAndMovesTheBarOverTheProbeDurations)
{
    list.Add(Source("tone.wav", "a.wav"), AudioProfile());   // 1500 ms
    list.Add(Source("av.mp4", "b.mp4"), VideoProfile());     // 2000 ms
    auto run = MakeRun(Settings(), 700);
    std::vector<std::string> changes;
    std::vector<int> positions;
    run->SetEvents({[&](int row) { changes.push_back(FormatText("%d %s", row, run->Rows()[row].State.c_str())); },
                    [&](int position) { positions.push_back(position); }, nullptr});
    run->Start();
    EXPECT_TRUE(Contains(fake->Calls, "StartTasks 1"));
    EXPECT_TRUE(Contains(fake->Calls, "SetCodecThreadCount 1"));

    struct TCase {
        int Index, Current, Total;
        const char* State;
        int Done, Position;
    };
    // Positions are 700 * done / 3500, rounded down: 750 ms gives 150, 1499 ms gives 299 and 1499
    // + 1000 ms gives 499. Percentages are rounded down too, so 1499 of 1500 is 99%.
    const TCase cases[] = {
        {0, 1316134912, 1500, "0%", 0, 0},  // before the engine knows a time
        {0, 750, 1500, "50%", 750, 150},
        {0, 750, 1500, "50%", 750, 150},     // no change, no event
        {0, 600, 0, "n/a", 0, 0},            // no total: the done share drops
        {0, 0, -1, "n/a", 0, 0},
        {0, 1499, 1500, "99%", 1499, 299},
        {1, 1000, 1000, "100%", 1000, 499},  // the engine's total, not the probe's
        {5, 100, 100, nullptr, 1000, 499},   // no such task
    };
    for (const TCase& c : cases) {
        fake->Progress(c.Index, c.Current, c.Total);
        if (c.State) {
            EXPECT_EQ(run->Rows()[c.Index].State, c.State) << c.Current;
        }
        // Index 5 has no entry in the durations, so only the unchanged position is checked for it.
        if (c.Index < 2) {
            EXPECT_EQ(run->DoneDurations()[c.Index], c.Done) << c.Current;
        }
        EXPECT_EQ(run->Position(), c.Position) << c.Current;
    }
    // An event comes only when the value differs from the last one. The repeated 50% and the
    // second "n/a" are missing here, and so is position 0 at the start, where the bar already
    // stood.
    EXPECT_EQ(changes, (std::vector<std::string>{"0 0%", "0 50%", "0 n/a", "0 99%", "1 100%"}));
    EXPECT_EQ(positions, (std::vector<int>{150, 0, 299, 499}));

    // A finished task counts in full; a failed one keeps its done share.
    fake->Terminate(1, false, "Error while decoding");
    EXPECT_EQ(run->Rows()[1].State, "Error");
    EXPECT_EQ(run->Rows()[1].Message, "Error while decoding");
    EXPECT_EQ(run->Position(), 499);
    fake->Terminate(0, true, "");
    EXPECT_EQ(run->Rows()[0].State, "Finish");
    // Row 0 now counts its full 1500 ms and the failed row keeps its 1000, so the bar stands at
    // 700 * 2500 / 3500 = 500.
    EXPECT_EQ(run->Position(), 700 * 2500 / 3500);
    fake->Progress(0, 10, 1500);  // late reports change nothing
    EXPECT_EQ(run->Rows()[0].State, "Finish");
}

TEST_F(ConversionTest, UnknownDurationsCountNothingInTheBar)
{
    // A raw stream whose length the probe cannot tell.
    const std::string raw = in.Path() + "raw.h264";
    // A bare H.264 stream has no container that states its length, so the probe reports -1.
    ASSERT_TRUE(MakeMediaFile(raw, {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=1", "-c:v", "libx264",
                                    "-preset", "ultrafast"}));
    list.Add(raw, VideoProfile());
    EXPECT_EQ(list.Items(0)->Duration(), -1);

    auto run = MakeRun(Settings(), 100);
    ASSERT_EQ(run->Rows().size(), 1u);
    EXPECT_EQ(run->Rows()[0].DurationText, "00:00:00");
    // The -1 enters the sum as 0. With a total of 0 there is no share to work out, and the
    // position becomes the length of the bar.
    EXPECT_EQ(run->TotalDuration(), 0);
    run->Start();
    fake->Progress(0, 0, 1000);
    EXPECT_EQ(run->Rows()[0].State, "0%");
    EXPECT_EQ(run->Position(), 100);  // the bar stands at its end at once

    // With a second file of known length, the unknown one adds nothing.
    list.Add(Source("tone.wav", "a.wav"), AudioProfile());
    // The new run is built before the assignment destroys the old one. From here on, fake is the
    // encoder of the new run.
    run = MakeRun(Settings(), 100);
    EXPECT_EQ(run->TotalDuration(), 1500);
    run->Start();
    // The percentage uses the engine's total of 1000. The 900 ms count as done although this file
    // adds nothing to the total: 100 * 900 / 1500 = 60.
    fake->Progress(0, 900, 1000);
    EXPECT_EQ(run->Rows()[0].State, "90%");
    EXPECT_EQ(run->Position(), 60);  // 900 of 1500 ms
    // Done is now 900 + 1500 = 2400 ms against a total of 1500. The position is held at the length
    // of the bar.
    fake->Progress(1, 1500, 1500);
    EXPECT_EQ(run->Position(), 100);
}

// The run ends only when the engine has reported its end and every task has reported its own, in
// whichever order these arrive. A failed task does not hold back the actions after the run.
TEST_F(ConversionTest, TheEndWaitsForTheLastTaskThenOpensTheFolderBeforeThePowerOff)
{
    list.Add(Source("tone.wav", "a.wav"), AudioProfile());
    list.Add(Source("tone.flac", "b.flac"), AudioProfile());
    TConversionSettings settings = Settings();
    settings.OpenOutputFolder = true;
    settings.ShutDown = true;
    auto run = MakeRun(settings);
    std::vector<std::string> events;
    run->Start();
    const std::thread::id mainThread = std::this_thread::get_id();
    bool allOnMain = true;
    run->SetEvents({[&](int row) {
                        allOnMain &= std::this_thread::get_id() == mainThread;
                        events.push_back(FormatText("%d %s", row, run->Rows()[row].State.c_str()));
                    },
                    nullptr, [&] {
                        allOnMain &= std::this_thread::get_id() == mainThread;
                        events.push_back("ended");
                        // Noted among the desktop's requests as well, so that one list shows the
                        // order of the event, the opened folder and the power off.
                        desktop.Requests.push_back("ended");
                    }});

    // The reports come from another thread, as a real engine's do, while the handlers must run on
    // the main thread.
    OnOtherThread([&] { fake->Progress(0, 1000, 1500); });
    OnOtherThread([&] { fake->Terminate(0, true, ""); });
    // The end of the run overtakes the last task's own end.
    OnOtherThread([&] { fake->EndOfRun(); });
    // Row 1 has not reported its end yet, so the end of the run is held back.
    EXPECT_FALSE(run->Ended());
    EXPECT_TRUE(desktop.Requests.empty());
    OnOtherThread([&] { fake->Terminate(1, false, "Broken"); });

    EXPECT_TRUE(allOnMain);
    EXPECT_TRUE(run->Ended());
    EXPECT_EQ(events, (std::vector<std::string>{"0 66%", "0 Finish", "1 Error", "ended"}));
    EXPECT_EQ(desktop.Requests, (std::vector<std::string>{"ended", "open " + out.Path(), "power off"}));
}

TEST_F(ConversionTest, TheAfterRunChoicesAreReadAtTheStartAndStoredWhenChanged)
{
    TOptions::Instance().SetOpenOutputFolderAfterConversion(true);
    list.Add(Source("tone.wav", "a.wav"), AudioProfile());
    TConversionSettings settings = TConversionSettings::FromOptions();
    EXPECT_TRUE(settings.OpenOutputFolder);
    EXPECT_FALSE(settings.ShutDown);
    EXPECT_EQ(settings.OutputPath(), TOptions::Instance().OutputPath());
    // The stored options supply everything but the folder, which is replaced so that the output
    // goes to the test's own one.
    settings.OutputPath = Settings().OutputPath;
    auto run = MakeRun(settings);
    // The profile's own output record.
    EXPECT_EQ(fake->Tasks.at(0).Output.AudioCodec, "libmp3lame");
    EXPECT_EQ(fake->Tasks.at(0).Output.FileExt, ".mp3");
    // Changes this run and the stored option together. The run therefore opens no folder at its
    // end, although it was built with that choice on.
    run->SetOpenOutputFolder(false);
    run->SetShutDown(false);
    EXPECT_FALSE(TOptions::Instance().OpenOutputFolderAfterConversion());
    run->Start();
    fake->Terminate(0, true, "");
    fake->EndOfRun();
    EXPECT_TRUE(run->Ended());
    EXPECT_TRUE(desktop.Requests.empty());
}

// CloseQuery pauses a running run while the user is asked. On "no" it resumes only what it paused
// itself; on "yes" the run stays paused, ready to be closed.
TEST_F(ConversionTest, TheCloseQuestionPausesARunningRunAndLeavesAPausedOneAlone)
{
    list.Add(Source("tone.wav", "a.wav"), AudioProfile());
    auto run = MakeRun();
    run->Start();
    int asked = 0;
    const auto no = [&] { ++asked; return false; };
    const auto yes = [&] { ++asked; return true; };

    // Emptied before each question so that the comparison sees only the calls CloseQuery makes.
    fake->Calls.clear();
    EXPECT_FALSE(run->CloseQuery(no));
    EXPECT_EQ(fake->Calls, (std::vector<std::string>{"PauseAll", "ResumeAll"}));
    EXPECT_FALSE(run->Paused());

    run->Pause();
    fake->Calls.clear();
    EXPECT_FALSE(run->CloseQuery(no));
    EXPECT_TRUE(fake->Calls.empty());
    EXPECT_TRUE(run->Paused());
    run->Resume();
    EXPECT_FALSE(run->Paused());

    fake->Calls.clear();
    EXPECT_TRUE(run->CloseQuery(yes));
    EXPECT_EQ(fake->Calls, (std::vector<std::string>{"PauseAll"}));
    EXPECT_EQ(asked, 3);

    run->SetConfirmClose(false);  // the session is ending
    // Without confirmation the answer is yes and the question is not put, so the count stays at 3.
    // The same holds below for a run that has ended.
    EXPECT_TRUE(run->CloseQuery(yes));
    EXPECT_EQ(asked, 3);
    run->SetConfirmClose(true);

    fake->Terminate(0, true, "");
    fake->EndOfRun();
    EXPECT_TRUE(run->CloseQuery(yes));
    EXPECT_EQ(asked, 3);
}

TEST_F(ConversionTest, StoppingEndsEveryTaskWithoutTheAfterRunActions)
{
    list.Add(Source("tone.wav", "a.wav"), AudioProfile());
    list.Add(Source("tone.flac", "b.flac"), AudioProfile());
    TConversionSettings settings = Settings();
    settings.ShutDown = true;
    auto run = MakeRun(settings);
    run->Start();
    fake->Progress(0, 500, 1500);
    // Gives the first task's output some content, so that it differs from an output nothing was
    // written to.
    std::ofstream(out.Path() + "a.mp3") << "what was written so far";
    run->Stop();
    // Stop has ended every task by the time it returns, including the one that was never started,
    // so nothing has to be waited for here.
    EXPECT_TRUE(run->Ended());
    EXPECT_TRUE(run->Stopped());
    EXPECT_EQ(run->Rows()[0].State, "Error");
    EXPECT_EQ(run->Rows()[1].State, "Error");
    // ShutDown was set, but a stopped run does not carry it out.
    EXPECT_TRUE(desktop.Requests.empty());
    // The stopped task keeps its output; the one never started leaves none.
    EXPECT_TRUE(TFileUtils::FileExists(out.Path() + "a.mp3"));
    EXPECT_FALSE(TFileUtils::FileExists(out.Path() + "b.mp3"));
}

TEST_F(ConversionTest, TearDownStopsWaitsAndDiscardsAndLeavesNoEmptyOutputs)
{
    list.Add(Source("tone.wav", "a.wav"), AudioProfile());
    list.Add(Source("tone.flac", "b.flac"), AudioProfile());
    auto run = MakeRun();
    // Destroying the run destroys the encoder with it. This copy of the log handle is what can
    // still be read afterwards.
    const auto calls = fake->Log;
    bool endedSeen = false;
    run->SetEvents({nullptr, nullptr, [&] { endedSeen = true; }});
    run->Start();
    fake->Terminate(0, true, "");
    std::ofstream(out.Path() + "a.mp3") << "done";
    run.reset();  // closing the window in the middle of the run
    EXPECT_FALSE(endedSeen);  // nothing reaches a run that is going
    // The order matters: the tasks are stopped and waited for first, so none is still running when
    // they are discarded.
    EXPECT_EQ(std::vector<std::string>(calls->end() - 2, calls->end()),
              (std::vector<std::string>{"StopAll wait", "DiscardAllTasks"}));
    EXPECT_TRUE(TFileUtils::FileExists(out.Path() + "a.mp3"));
    EXPECT_FALSE(TFileUtils::FileExists(out.Path() + "b.mp3"));
}

// With nothing queued, the engine is not started and will never report an end, so Start raises the
// ended event itself.
TEST_F(ConversionTest, ARunWithoutTasksEndsAtOnceWithoutTheAfterRunActions)
{
    list.Add(Source("text.txt", "a.txt"), AudioProfile());
    TConversionSettings settings = Settings();
    settings.OpenOutputFolder = true;
    settings.ShutDown = true;
    auto run = MakeRun(settings);
    EXPECT_TRUE(run->Rows().empty());
    bool ended = false;
    run->SetEvents({nullptr, nullptr, [&] { ended = true; }});
    run->Start();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(fake->Started);
    EXPECT_TRUE(desktop.Requests.empty());
}

TEST_F(ConversionTest, MissingMediaLibrariesEndTheBuildWithTheirError)
{
    list.Add(Source("tone.wav", "a.wav"), AudioProfile());
    auto encoder = std::make_unique<TFakeEncoder>();
    encoder->FailLoad = true;
    // The loader may hold a library for several users, so it is unloaded until it no longer counts
    // as loaded. The source was added before this because adding it needs the probe.
    while (FFLoader().LibLoaded(flAVCodec))
        FFLoader().UnloadLib(flAVCodec);
    try {
        // The error comes out of the constructor, so the caller never gets a run that could not
        // convert.
        TConversionRun run(list, std::move(encoder), Settings(), 100);
        ADD_FAILURE() << "no error";
    } catch (const EAVProbeError& e) {
        EXPECT_STREQ(e.what(), "LibAVCodec not loaded.");
    }
    // Loads the libraries again, as the loader is shared with the tests that follow.
    ASSERT_TRUE(list.Probe().LoadLibraries(""));
}

TEST_F(ConversionTest, JobsAndCodecThreadsReachTheComponent)
{
    list.Add(Source("tone.wav", "a.wav"), AudioProfile());
    TConversionSettings settings = Settings();
    settings.Jobs = 3;
    settings.CodecThreads = 2;
    auto run = MakeRun(settings);
    run->Start();
    // A task takes its codec threads when it is queued, so the count must
    // be set before the first task.
    const auto& calls = fake->Calls;
    const auto threads = std::find(calls.begin(), calls.end(), "SetCodecThreadCount 2");
    const auto queued = std::find(calls.begin(), calls.end(), "QueueInput");
    ASSERT_NE(threads, calls.end());
    ASSERT_NE(queued, calls.end());
    // Compares places in the call log. Both calls must have been found first, since a missing one
    // would be the end iterator and could make the order look right.
    EXPECT_LT(threads, queued);
    EXPECT_EQ(calls.back(), "StartTasks 3");
}

TEST(ConversionTimeLeft, TheRestIsEstimatedAtThePaceSoFarOnceThereIsOne)
{
    struct TCase {
        int64_t Done, Total, Elapsed, Left;
    };
    // The rest is elapsed * (total - done) / done: 10000 * 45000 / 15000 = 30000. The answer is -1
    // while there is too little to judge by; 500 of 60000, for example, is under one percent. Done
    // may exceed the total, which gives 0 and not a negative time. The last case has products far
    // beyond 32 bits.
    const TCase cases[] = {
        {0, 60000, 10000, -1},           // nothing done yet
        {500, 60000, 10000, -1},         // less than a percent
        {30000, 60000, 2000, -1},        // the first seconds
        {30000, 0, 10000, -1},           // no known length
        {15000, 60000, 10000, 30000},    // a quarter in 10 s: 30 s to go
        {60000, 60000, 40000, 0},
        {70000, 60000, 40000, 0},        // files of unknown length add to what is done
        {3600000, 36000000, 1800000, 16200000},  // ten hours of media
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TConversionRun::TimeLeft(c.Done, c.Total, c.Elapsed), c.Left)
            << c.Done << " of " << c.Total << " in " << c.Elapsed;
}

TEST_F(ConversionTest, TheElapsedTimeStandsStillWhilePausedAndAfterTheEnd)
{
    list.Add(Source("tone.wav", "a.wav"), AudioProfile());
    auto run = MakeRun();
    EXPECT_EQ(run->Elapsed(), 0);
    run->Start();
    run->Pause();
    const int64_t paused = run->Elapsed();
    // Long enough for a clock that was still running to show a different value.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(run->Elapsed(), paused);
    run->Resume();
    fake->Terminate(0, true, "");
    fake->EndOfRun();
    const int64_t ended = run->Elapsed();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(run->Elapsed(), ended);
}

TEST(OvxUtils, InputOptionsFromProbeTakeTheProbesNameAndForcedFormat)
{
    TAVProbe probe;
    ASSERT_TRUE(probe.LoadLibraries(""));
    const std::string wav = MediaFixtures::Path("tone.wav");
    ASSERT_TRUE(probe.LoadFile(wav, "wav"));
    const TInputOptions options = TOvxUtils::InputOptionsFromProbe(probe);
    EXPECT_EQ(options.FileName, wav);
    EXPECT_EQ(options.FileFormat, "wav");
    EXPECT_EQ(options.StartTimeMs, -1);
    EXPECT_EQ(options.StartTime, -1);
    EXPECT_EQ(options.ProgramID, -1);
    EXPECT_EQ(options.ExtOptions, "");
    // The same probe is loaded again without a format, so the "wav" forced before must not carry
    // over.
    ASSERT_TRUE(probe.LoadFile(wav));
    EXPECT_EQ(TOvxUtils::InputOptionsFromProbe(probe).FileFormat, "");
}

TEST_F(ConversionTest, AnOutputNameTheFolderCannotHoldIsSkippedBeforeAnythingConverts)
{
    // Source names of 255 and 254 bytes, the longest a folder takes: the
    // first one's ".flac" output would be one byte too long.
    const std::string tooLong(251, 's');
    // 250 + 5 bytes for ".flac" make 255, which still fits; 251 + 5 make 256, which does not.
    const std::string longest(250, 't');
    list.Add(Source("tone.wav", tooLong + ".wav"), AudioProfile("flac"));
    list.Add(Source("tone.wav", longest + ".wav"), AudioProfile("flac"));
    auto run = MakeRun();
    ASSERT_EQ(run->Rows().size(), 1u);
    EXPECT_EQ(run->Rows()[0].OutputFileName, out.Path() + longest + ".flac");
    ASSERT_EQ(run->Skipped().size(), 1u);
    EXPECT_EQ(run->Skipped()[0].Reason, out.Path() + tooLong + ".flac: File name too long");
    EXPECT_EQ(fake->Tasks.size(), 1u);

    // A folder whose path leaves no room for the name.
    std::string deep = out.Path();
    // Each folder name is short enough by itself. Only the whole path is too long, as it passes
    // the 4096 bytes Linux allows. The folders are never created.
    while (deep.size() < 4100)
        deep += std::string(200, 'd') + "/";
    list.Clear();
    list.Add(Source("tone.wav", "a.wav"), AudioProfile());
    TConversionSettings settings = Settings();
    settings.OutputPath = [deep] { return deep; };
    auto deepRun = MakeRun(settings);
    EXPECT_TRUE(deepRun->Rows().empty());
    ASSERT_EQ(deepRun->Skipped().size(), 1u);
    EXPECT_EQ(deepRun->Skipped()[0].Reason, deep + "a.mp3: File name too long");
}

TEST_F(ConversionTest, StartingRemovesWhatAKilledRunLeftInTheOutputFolder)
{
    list.Add(Source("tone.wav", "a.wav"), AudioProfile());
    // The name belongs to b.mp3, which this run does not make. The cleaning therefore looks at the
    // temporary files in the folder, not just at the run's own outputs.
    const std::string leftover = out.Write("b.mp3.x7k2q9.part", "half a file");
    auto run = MakeRun();
    EXPECT_TRUE(TFileUtils::FileExists(leftover));  // building writes nothing
    run->Start();
    EXPECT_FALSE(TFileUtils::FileExists(leftover));
}
