#include "player/PictureTiming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double NoSound = std::numeric_limits<double>::quiet_NaN();

// A play thread on a simulated wall clock showing 25 pictures a second
// from `PicturesStart` (wall seconds) against a sound that starts at 0 with
// time 0 of the stream and plays `Rate` seconds of the stream per second,
// up to `SoundEnds` seconds of the stream. There its clock stands; the
// pictures follow it for `EndSeenAfter` more seconds (until the device's
// next buffer tells the playback that nothing came), then go on without
// sound. Each picture comes from the decoder `Decode` seconds after the
// one before (at the earliest).
struct TScenario {
    const char* Name;
    double PicturesStart = 0;
    double Rate = 1.0;
    int StallAt = -1;          // the play thread stops before this picture...
    double StallSeconds = 0;   // ...for this long...
    bool StallTimed = false;   // ...after it was timed, before it shows
    int Pictures = 200;
    double SoundEnds = std::numeric_limits<double>::infinity();
    double EndSeenAfter = 0;
    double Decode = 0;
};

struct TShown {
    int Index;
    double Offset;  // shown minus when its sound plays (seconds)
    double Wall;    // when shown
};

std::vector<TShown> Play(const TScenario& s)
{
    TPictureTimer timer;
    timer.Restart();
    std::vector<TShown> shown;
    double now = s.PicturesStart;
    const auto ahead = [&](double time) {
        const double clock = std::min(now * s.Rate, s.SoundEnds);
        const bool followed = now < s.SoundEnds / s.Rate + s.EndSeenAfter;
        return followed ? time - clock : NoSound;
    };
    for (int i = 0; i < s.Pictures; ++i) {
        now = std::max(now, s.PicturesStart + i * s.Decode);
        if (i == s.StallAt && !s.StallTimed)
            now += s.StallSeconds;
        const double time = i * 0.04;
        const bool newer = i + 1 < s.Pictures;
        const auto due = timer.Next(time, now, ahead(time), newer);
        if (due.Drop)
            continue;
        EXPECT_GE(due.Time, now) << s.Name << " picture " << i;
        now = std::max(now, due.Time);
        if (i == s.StallAt && s.StallTimed) {
            now += s.StallSeconds;
            if (timer.Stale(now, ahead(time), newer))
                continue;
        }
        timer.Shown();
        shown.push_back({i, now - time / s.Rate, now});
    }
    return shown;
}

} // namespace

// However the pictures fall behind (a late start, a stalled play thread, a
// sound device running fast or slow), none goes ahead of its sound by more
// than an interval, none comes more than an interval late once the play
// thread runs again (also the one that was timed before the stall and would
// flash by stale), and the late ones are dropped rather than rushed.
TEST(PictureTiming, PicturesStayWithinAnIntervalOfTheirSound)
{
    const TScenario scenarios[] = {
        {"in step"},
        {"pictures start 300 ms after the sound", 0.3},
        {"play thread stalls 400 ms", 0, 1.0, 60, 0.4},
        {"play thread stalls 400 ms with a picture timed", 0, 1.0, 60, 0.4, true},
        {"play thread stalls 3 s", 0, 1.0, 60, 3.0},
        {"play thread stalls 3 s with a picture timed", 0, 1.0, 60, 3.0, true},
        {"device 1.6 % fast", 0, 1.016},
        {"device 1.6 % slow, stall", 0, 0.984, 60, 0.4},
        {"device 1.6 % slow, stall with a picture timed", 0, 0.984, 60, 0.4, true},
    };
    for (const TScenario& s : scenarios) {
        SCOPED_TRACE(s.Name);
        const std::vector<TShown> shown = Play(s);
        ASSERT_FALSE(shown.empty());
        int dropped = s.Pictures - static_cast<int>(shown.size());
        // The first picture shows whatever it is late by: the sound waits
        // for it at a start.
        for (const TShown& picture : shown) {
            if (&picture == shown.data())
                continue;
            // (An interval late exactly, give or take the rounding, is in
            // step: only more is dropped.)
            EXPECT_GT(picture.Offset, -0.04) << "picture " << picture.Index << " early";
            EXPECT_LT(picture.Offset, 0.04 + 1e-9) << "picture " << picture.Index << " late";
        }
        // A stall or a late start drops what it made late, not more.
        const double lateBy = s.PicturesStart + (s.StallAt >= 0 ? s.StallSeconds : 0);
        EXPECT_LE(dropped, static_cast<int>(lateBy / 0.04) + 1);
    }
}

// The last picture has no newer one to give way to, and the first after a
// restart is the one the sound waits for: both show however late.
TEST(PictureTiming, TheLastPictureAndTheFirstAfterARestartShowLate)
{
    const TScenario stallAtTheLast{.Name = "stall before the last shows", .StallAt = 49, .StallSeconds = 0.4,
                                   .StallTimed = true, .Pictures = 50};
    const std::vector<TShown> shown = Play(stallAtTheLast);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().Index, 49);
    EXPECT_NEAR(shown.back().Offset, 0.4, 0.04);

    TPictureTimer timer;
    timer.Restart();
    const auto first = timer.Next(0.0, 10.0, -0.5, true);
    EXPECT_FALSE(first.Drop);
    EXPECT_FALSE(timer.Stale(10.4, -0.9, true));
    timer.Shown();
    // The one after it is judged again.
    EXPECT_TRUE(timer.Next(0.04, 10.4, -0.86, true).Drop);
}

// A machine that decodes slower than the pictures come still shows one
// after a quarter second of drops, however late: the wait from one shown
// picture to the next is the decoding of the first it drops, the quarter
// second and the decoding of the one it shows. It never catches up, so most
// are dropped.
TEST(PictureTiming, ASlowMachineShowsAPictureEveryQuarterSecond)
{
    for (const bool stalls : {false, true}) {
        SCOPED_TRACE(stalls ? "with a stall after a picture was timed" : "no stall");
        const TScenario slow{.Name = "decoding takes 60 ms", .StallAt = stalls ? 30 : -1, .StallSeconds = 0.4,
                             .StallTimed = true, .Pictures = 150, .Decode = 0.06};
        const std::vector<TShown> shown = Play(slow);
        ASSERT_GE(shown.size(), 2u);
        for (size_t i = 1; i < shown.size(); ++i) {
            const double wait = shown[i].Wall - shown[i - 1].Wall;
            const bool overStall = stalls && shown[i - 1].Index <= slow.StallAt && shown[i].Index > slow.StallAt;
            EXPECT_LE(wait, 0.25 + 2 * slow.Decode + (overStall ? slow.StallSeconds : 0) + 1e-9)
                << "picture " << shown[i].Index;
        }
        EXPECT_LT(shown.size(), 150u / 2);
    }
}

// Once the sound has ended (2 s of pictures, 1 s of sound), the pictures go
// on at their own pace from where the sound left them: none comes sooner
// than an interval after the one before (a rush), and the sound's clock
// standing at its end holds them back by one interval at most, while the
// playback does not know yet that the sound has ended. So their last second
// takes a second, give or take that interval.
TEST(PictureTiming, AfterTheSoundEndsThePicturesKeepTheirPace)
{
    const TScenario scenarios[] = {
        {.Name = "the end known at once", .Pictures = 50, .SoundEnds = 1.0},
        {.Name = "the end known 50 ms late", .Pictures = 50, .SoundEnds = 1.0, .EndSeenAfter = 0.05},
        {.Name = "device 1.6 % slow", .Rate = 0.984, .Pictures = 50, .SoundEnds = 1.0, .EndSeenAfter = 0.05},
        {.Name = "device 1.6 % fast", .Rate = 1.016, .Pictures = 50, .SoundEnds = 1.0, .EndSeenAfter = 0.05},
    };
    // The step into the end may still go at the device's pace (1.6 % off).
    constexpr double Slack = 1.02;
    for (const TScenario& s : scenarios) {
        SCOPED_TRACE(s.Name);
        const std::vector<TShown> shown = Play(s);
        ASSERT_EQ(shown.size(), 50u);
        // Picture 25 (1 s) is the sound's last moment and still follows it.
        EXPECT_NEAR(shown[25].Offset, 0, 0.04);
        int held = 0;
        for (int i = 26; i < 50; ++i) {
            const double step = shown[i].Wall - shown[i - 1].Wall;
            EXPECT_GE(step, 0.04 / Slack) << "picture " << i << " rushed";
            EXPECT_LE(step, 0.08 * Slack) << "picture " << i << " waited";
            held += step > 0.04 * Slack ? 1 : 0;
        }
        EXPECT_LE(held, s.EndSeenAfter > 0 ? 1 : 0);
        const double lastSecond = shown[49].Wall - shown[25].Wall;  // 24 intervals
        EXPECT_GE(lastSecond, 0.96 / Slack);
        EXPECT_LE(lastSecond, 1.0 * Slack);
    }
}

TEST(PictureTiming, WithoutSoundPicturesKeepTheirPaceAndLateOnesRestartIt)
{
    TPictureTimer timer;
    timer.Restart();
    EXPECT_DOUBLE_EQ(timer.Next(0.0, 10.0, NoSound, true).Time, 10.0);
    EXPECT_DOUBLE_EQ(timer.Next(0.04, 10.0, NoSound, true).Time, 10.04);
    EXPECT_DOUBLE_EQ(timer.Next(0.08, 10.04, NoSound, true).Time, 10.08);
    // Shown 0.5 s late: the next ones follow from then, one interval apart,
    // and none is dropped (there is no sound to catch up with).
    const auto late = timer.Next(0.12, 10.6, NoSound, true);
    EXPECT_FALSE(late.Drop);
    EXPECT_DOUBLE_EQ(late.Time, 10.6);
    EXPECT_DOUBLE_EQ(timer.Next(0.16, 10.6, NoSound, true).Time, 10.64);
    // Equal times, or times 2 s or more apart, keep the last interval.
    EXPECT_DOUBLE_EQ(timer.Next(0.16, 10.64, NoSound, true).Time, 10.68);
    EXPECT_DOUBLE_EQ(timer.Next(5.0, 10.68, NoSound, true).Time, 10.72);
    // A sound clock 10 s or more away is not followed.
    EXPECT_DOUBLE_EQ(timer.Next(5.04, 10.72, -12.0, true).Time, 10.76);
    // After a restart the next picture waits for its sound, however far.
    timer.Restart();
    EXPECT_DOUBLE_EQ(timer.Next(6.0, 11.0, 0.5, true).Time, 11.5);
}
