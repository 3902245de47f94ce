#pragma once

// The stop and pause of a task's run. Any thread asks for a stop, or pauses
// and resumes; the run's thread waits while paused, before the run's set-up
// and before each packet, and ends at its next packet once a stop was asked.

#include <atomic>
#include <condition_variable>
#include <mutex>

class TRunControl {
public:
    // Ends the run at its next packet, waking a paused one.
    void RequestStop();
    bool StopRequested() const { return FStopRequested; }
    void ClearStopRequest() { FStopRequested = false; }
    // A paused run writes nothing until resumed or stopped.
    void SetPaused(bool paused);
    bool Paused() const;
    // The run's thread: returns at once unless paused; then when resumed or
    // stopped.
    void WaitWhilePaused();

private:
    std::atomic<bool> FStopRequested{false};
    mutable std::mutex FPauseLock;  // guards FPaused; FPauseChanged waits on it
    std::condition_variable FPauseChanged;
    bool FPaused = false;
};
