#include "conversion/ConversionSchedule.h"

#include <gtest/gtest.h>

TEST(ConversionSchedule, OneFileGetsTheMachineAndABatchSharesIt)
{
    struct TCase {
        int Files, RequestedJobs, Cores;
        int Jobs, Threads;
    };
    const TCase cases[] = {
        {1, 0, 2, 1, 0},  // alone: the libraries choose the codec threads
        {1, 0, 1, 1, 1},
        {8, 0, 2, 2, 1},
        {3, 0, 4, 3, 1},
        {2, 0, 8, 2, 4},
        {5, 1, 4, 1, 0},
        {1, 3, 4, 1, 0},  // more jobs asked for than there are files
        {2, 8, 8, 2, 4},
        {6, 3, 4, 3, 1},
        {4, 0, 0, 1, 1},  // the cores unknown
    };
    for (const TCase& c : cases) {
        const TSchedule schedule = ChooseSchedule(c.Files, c.RequestedJobs, c.Cores);
        EXPECT_EQ(schedule.Jobs, c.Jobs) << c.Files << " files, " << c.Cores << " cores";
        EXPECT_EQ(schedule.CodecThreads, c.Threads) << c.Files << " files, " << c.Cores << " cores";
    }
}
