#include "player/PictureTiming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double NoSound = std::numeric_limits<double>::quiet_NaN();

// A play thread on a simulated wall clock showing 25 pictures a second
// from `PicturesStart` (wall seconds) against a sound that starts at 0 with
// time 0 of the stream and plays `Rate` seconds of the stream per second.
struct TScenario {
    const char* Name;
    double PicturesStart = 0;
    double Rate = 1.0;
    int StallAt = -1;          // the play thread stops before this picture...
    double StallSeconds = 0;   // ...for this long
    int Pictures = 200;
};

struct TShown {
    int Index;
    double Offset;  // shown minus when its sound plays (seconds)
};

std::vector<TShown> Play(const TScenario& s)
{
    TPictureTimer timer;
    timer.Restart();
    std::vector<TShown> shown;
    double now = s.PicturesStart;
    double lastShown = -1;
    for (int i = 0; i < s.Pictures; ++i) {
        if (i == s.StallAt)
            now += s.StallSeconds;
        const double time = i * 0.04;
        const double clock = now * s.Rate;
        const auto due = timer.Next(time, now, time - clock, now - lastShown < 0.25);
        if (due.Drop)
            continue;
        EXPECT_GE(due.Time, now) << s.Name << " picture " << i;
        now = std::max(now, due.Time);
        lastShown = now;
        shown.push_back({i, now - time / s.Rate});
    }
    return shown;
}

} // namespace

// However the pictures fall behind (a late start, a stalled play thread, a
// sound device running fast or slow), none goes ahead of its sound by more
// than an interval, none comes more than an interval late once the play
// thread runs again, and the late ones are dropped rather than rushed.
TEST(PictureTiming, PicturesStayWithinAnIntervalOfTheirSound)
{
    const TScenario scenarios[] = {
        {"in step"},
        {"pictures start 300 ms after the sound", 0.3},
        {"play thread stalls 400 ms", 0, 1.0, 60, 0.4},
        {"play thread stalls 3 s", 0, 1.0, 60, 3.0},
        {"device 1.6 % fast", 0, 1.016},
        {"device 1.6 % slow, stall", 0, 0.984, 60, 0.4},
    };
    for (const TScenario& s : scenarios) {
        SCOPED_TRACE(s.Name);
        const std::vector<TShown> shown = Play(s);
        ASSERT_FALSE(shown.empty());
        int dropped = s.Pictures - static_cast<int>(shown.size());
        for (const TShown& picture : shown) {
            // The first picture, and the first after a stall, show whatever
            // they are late by.
            const bool first = &picture == shown.data()
                               || (s.StallAt >= 0 && picture.Index >= s.StallAt && (&picture - 1)->Index < s.StallAt);
            if (first)
                continue;
            EXPECT_GT(picture.Offset, -0.04) << "picture " << picture.Index << " early";
            EXPECT_LT(picture.Offset, 0.04) << "picture " << picture.Index << " late";
        }
        // A stall or a late start drops what it made late, not more.
        const double lateBy = s.PicturesStart + (s.StallAt >= 0 ? s.StallSeconds : 0);
        EXPECT_LE(dropped, static_cast<int>(lateBy / 0.04) + 1);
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
