#include "player/PictureTiming.h"

#include <algorithm>
#include <cmath>

double SyncedDelay(double delay, double diff)
{
    constexpr double Pull = 0.1;
    if (!(std::fabs(diff) < 10.0))
        return delay;
    const double threshold = std::max(delay, 0.01);
    if (diff <= -threshold)
        return 0;
    if (diff >= threshold)
        return 2 * delay;
    return delay + Pull * diff;
}
