// A run built on its own worker: what the window's run does, so that a long
// list never holds the main thread.

#include "ConversionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>

namespace {

int CountOf(const std::vector<std::string>& calls, const std::string& call)
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

}  // namespace

class ConversionBackgroundTest : public ConversionTest {
protected:
    // The builder waits in the component's first QueueInput until Release.
    std::unique_ptr<TConversionRun> MakeHeldRun()
    {
        FHeld = std::promise<void>();
        auto encoder = std::make_unique<TFakeEncoder>();
        encoder->BeforeQueueInput = [held = FHeld.get_future().share()](const std::string&) { held.wait(); };
        fake = encoder.get();
        return std::make_unique<TConversionRun>(list, std::move(encoder), Settings(), 1000,
                                                TConversionRun::TBuild::InBackground);
    }
    void Release() { FHeld.set_value(); }
    static void WaitBuilt(const TConversionRun& run)
    {
        TSyncCall::WaitWhileServing([&] { return !run.Building(); });
    }

private:
    std::promise<void> FHeld;
};

TEST_F(ConversionBackgroundTest, EverySourceGetsItsLineInOrderAndTheTasksStartOnceBuilt)
{
    const std::string gone = Source("tone.flac", "gone.flac");
    const std::string changed = Source("tone.wav", "changed.wav");
    list.Add(Source("tone.wav", "a.wav"), AudioProfile());
    list.Add(gone, AudioProfile());
    list.Add(changed, AudioProfile());
    list.Add(Source("av.mp4", "b.mp4"), VideoProfile());
    // Since they were added, one file went and one is no media any more.
    std::filesystem::remove(gone);
    std::ofstream(changed, std::ios::trunc) << "no longer a sound";

    auto run = MakeHeldRun();
    int parts = 0;
    run->SetRowsAdded([&] { ++parts; });
    EXPECT_TRUE(run->Building());
    // The window's first commands, before its files are all open.
    run->Start();
    run->Pause();
    list.Add(Source("tone.wav", "later.wav"), AudioProfile());  // for the next run
    EXPECT_FALSE(fake->Started);
    Release();
    WaitBuilt(*run);

    EXPECT_GE(parts, 1);
    ASSERT_EQ(run->Rows().size(), 2u);
    EXPECT_EQ(run->Rows()[0].Caption, "a.wav");
    EXPECT_EQ(run->Rows()[0].SourceIndex, 0);
    EXPECT_EQ(run->Rows()[1].Caption, "b.mp4");
    EXPECT_EQ(run->Rows()[1].SourceIndex, 3);
    EXPECT_EQ(run->Rows()[1].OutputFileName, out.Path() + "b.avi");
    EXPECT_EQ(run->FileDurations(), (std::vector<int32_t>{1500, 2000}));
    EXPECT_EQ(run->TotalDuration(), 3500);
    ASSERT_EQ(run->Skipped().size(), 2u);
    EXPECT_EQ(run->Skipped()[0].SourceIndex, 1);
    EXPECT_EQ(run->Skipped()[0].Reason.rfind(gone + ": ", 0), 0u) << run->Skipped()[0].Reason;
    EXPECT_EQ(run->Skipped()[1].SourceIndex, 2);
    EXPECT_EQ(run->Skipped()[1].Reason.rfind(changed + ": ", 0), 0u) << run->Skipped()[1].Reason;
    EXPECT_EQ(fake->Probe().Context(), nullptr);

    // Started once every task was queued, and held at once by the pause.
    const auto& calls = fake->Calls;
    const auto start = std::find(calls.begin(), calls.end(), "StartTasks 1");
    ASSERT_NE(start, calls.end());
    EXPECT_EQ(std::count(start, calls.end(), "QueueInput"), 0);
    ASSERT_NE(start + 1, calls.end());
    EXPECT_EQ(*(start + 1), "PauseAll");
    EXPECT_TRUE(run->Paused());
    run->Resume();
    EXPECT_EQ(calls.back(), "ResumeAll");
}

TEST_F(ConversionBackgroundTest, ABuildThatEndsDuringTheCloseQuestionStartsOnlyAfterANo)
{
    list.Add(Source("tone.wav", "a.wav"), AudioProfile());
    for (const bool answer : {false, true}) {
        auto run = MakeHeldRun();
        run->Start();
        const bool closes = run->CloseQuery([&] {
            Release();
            WaitBuilt(*run);
            EXPECT_FALSE(fake->Started);
            return answer;
        });
        EXPECT_EQ(closes, answer);
        EXPECT_EQ(fake->Started, !answer) << answer;
    }
}

TEST_F(ConversionBackgroundTest, AStopWhileBuildingEndsTheRunOnceBuiltWithNothingStarted)
{
    list.Add(Source("tone.wav", "a.wav"), AudioProfile());
    list.Add(Source("tone.flac", "b.flac"), AudioProfile());
    auto run = MakeHeldRun();
    bool ended = false;
    run->SetEvents({nullptr, nullptr, [&] { ended = true; }});
    run->Start();
    run->Stop();
    Release();
    WaitBuilt(*run);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(run->Ended());
    EXPECT_FALSE(fake->Started);
    EXPECT_LE(run->Rows().size(), 1u);  // the builder stopped after the file it was on
    for (const TConvertingRow& row : run->Rows())
        EXPECT_EQ(row.Result, TConvertingRow::crFailed);
    EXPECT_TRUE(desktop.Requests.empty());
}

TEST_F(ConversionBackgroundTest, ClosingWhileBuildingStopsTheBuilderAndDiscardsItsTasks)
{
    for (int i = 0; i < 5; ++i)
        list.Add(Source("tone.wav", FormatText("%d.wav", i)), AudioProfile());
    auto encoder = std::make_unique<TFakeEncoder>();
    // The second file waits for the main thread, which serves hand-overs
    // only once it is tearing the run down.
    encoder->BeforeQueueInput = [](const std::string& name) {
        if (name.find("1.wav") != std::string::npos)
            SyncCall([] {});
    };
    const auto calls = encoder->Log;
    auto run = std::make_unique<TConversionRun>(list, std::move(encoder), Settings(), 1000,
                                                TConversionRun::TBuild::InBackground);
    bool added = false;
    run->SetRowsAdded([&] { added = true; });
    run.reset();
    EXPECT_FALSE(added);  // nothing reaches a run that is going
    EXPECT_LE(CountOf(*calls, "QueueInput"), 2);
    EXPECT_EQ(calls->back(), "DiscardAllTasks");
}
