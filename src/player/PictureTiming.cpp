/*
 * Turns stream times into wall times; each call to Next builds on the due time and interval the
 * previous one left.
 */
#include "player/PictureTiming.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pull = 0.1;
constexpr double MinThreshold = 0.01;
constexpr double LongestInterval = 2.0;
constexpr double ClockJump = 10.0;

} // namespace

void TPictureTimer::Restart()
{
    FRestarted = true;
}

TPictureTimer::TDue TPictureTimer::Next(double time, double now, double ahead, bool mayDrop)
{
    double interval = time - FLastTime;
    if (FHasLastTime && interval > 0 && interval < LongestInterval)
        FLastInterval = interval;
    else
        interval = FLastInterval;
    FLastTime = time;
    FHasLastTime = true;

    const bool follow = std::isfinite(ahead) && std::fabs(ahead) < ClockJump;
    const double bySound = now + ahead;
    double due = 0;
    if (FRestarted)
        due = follow ? bySound : now;
    else {
        due = FDue + interval;
        if (follow) {
            const double error = bySound - due;
            // With an interval of 0.04 and due at 10.00, sound at 10.02 moves due to 10.002; sound
            // at 10.05 is beyond the threshold and sets due to 10.05.
            due = std::fabs(error) < std::max(interval, MinThreshold) ? due + Pull * error : bySound;
        }
    }
    FRestarted = false;
    if (due < now) {
        // A dropped picture keeps its past due time, from which the next one counts.
        FDue = due;
        if (mayDrop && follow && now - bySound > interval)
            return {due, true};
        due = now;
    }
    FDue = due;
    return {due, false};
}
