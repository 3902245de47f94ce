#include "player/PictureTiming.h"

#include <gtest/gtest.h>

TEST(PictureTiming, PicturesFollowTheSound)
{
    const struct {
        double Delay, Diff, Expected;
    } cases[] = {
        {0.04, 0.0, 0.04},
        // Out of step by the interval or more: shown at once, or held twice.
        {0.04, -0.04, 0.0},
        {0.04, -0.5, 0.0},
        {0.04, 0.04, 0.08},
        {0.04, 0.5, 0.08},
        // Within it: pulled towards the sound by a tenth of the difference.
        {0.04, 0.02, 0.042},
        {0.04, -0.039, 0.0361},
        // The threshold is at least 10 ms.
        {0.005, 0.009, 0.0059},
        {0.005, 0.01, 0.01},
        {0.005, -0.01, 0.0},
        // A clock that jumped 10 s or more is left alone.
        {0.04, 10.0, 0.04},
        {0.04, -12.0, 0.04},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SyncedDelay(c.Delay, c.Diff), c.Expected, 1e-9) << c.Delay << " " << c.Diff;
}
