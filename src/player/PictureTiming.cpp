/*
 * Turns stream times into wall-clock due times and decides which late pictures are dropped. Next
 * schedules a picture and leaves its interval and first-after-restart mark for DropLate, which
 * Stale consults again just before display. Shown must follow a displayed picture, or the time
 * allowed for dropping stays used up.
 */
#include "player/PictureTiming.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pull = 0.1;
constexpr double MinThreshold = 0.01;
constexpr double LongestInterval = 2.0;
constexpr double ClockJump = 10.0;
// A slow machine drops pictures no longer than this before it shows one.
constexpr double LongestDropping = 0.25;

bool Follows(double ahead)
{
    return std::isfinite(ahead) && std::fabs(ahead) < ClockJump;
}

} // namespace

void TPictureTimer::Restart()
{
    FRestarted = true;
    FDroppingSince = -1;
}

TPictureTimer::TDue TPictureTimer::Next(double time, double now, double ahead, bool newer)
{
    double interval = time - FLastTime;
    // A step back, a repeated time or a gap of 2 s or more keeps the previous interval.
    if (FHasLastTime && interval > 0 && interval < LongestInterval)
        FLastInterval = interval;
    else
        interval = FLastInterval;
    FLastTime = time;
    FHasLastTime = true;

    const bool follow = Follows(ahead);
    const double bySound = now + ahead;
    double due = 0;
    FFirst = FRestarted;
    if (FRestarted)
        due = follow ? bySound : now;
    else {
        due = FDue + interval;
        if (follow) {
            const double error = bySound - due;
            // With an interval of 0.04 s, an error of 0.02 s moves the due time by 0.002 s; one of
            // 0.05 s jumps to the sound.
            due = std::fabs(error) < std::max(interval, MinThreshold) ? due + Pull * error : bySound;
        }
    }
    FRestarted = false;
    if (due < now) {
        FDue = due;
        if (DropLate(now, ahead, newer))
            return {due, true};
        due = now;
    }
    FDue = due;
    return {due, false};
}

bool TPictureTimer::Stale(double now, double ahead, bool newer)
{
    return DropLate(now, ahead, newer);
}

void TPictureTimer::Shown()
{
    FDroppingSince = -1;
}

// Whether the picture timed last, behind its sound by -`ahead` at `now`, is
// dropped; counts the drop.
bool TPictureTimer::DropLate(double now, double ahead, bool newer)
{
    if (FFirst || !newer || !Follows(ahead) || -ahead <= FLastInterval)
        return false;
    if (FDroppingSince < 0)
        FDroppingSince = now;
    // After 0.25 s this stays false until Shown or Restart clears the start.
    return now - FDroppingSince < LongestDropping;
}
