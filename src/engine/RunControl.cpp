/*
 * Lets threads pause or stop a run through one condition variable; a stop also ends a pause.
 */
#include "engine/RunControl.h"

void TRunControl::RequestStop()
{
    FStopRequested = true;
    // Without the lock this notify could fall between a waiter's test and its sleep.
    std::lock_guard lock(FPauseLock);
    FPauseChanged.notify_all();
}

void TRunControl::SetPaused(bool paused)
{
    std::lock_guard lock(FPauseLock);
    FPaused = paused;
    FPauseChanged.notify_all();
}

bool TRunControl::Paused() const
{
    std::lock_guard lock(FPauseLock);
    return FPaused;
}

void TRunControl::WaitWhilePaused()
{
    std::unique_lock lock(FPauseLock);
    FPauseChanged.wait(lock, [this] { return !FPaused || FStopRequested; });
}
