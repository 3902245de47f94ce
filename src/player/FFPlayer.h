#pragma once

#include "player/CustomPlayer.h"
#include "player/PlayerDisplay.h"
#include "player/PlayerEvents.h"
#include "probe/AVProbe.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TPlayback;

// The preview player: plays one file at a time, its pictures (or, without
// video, a moving waveform of its sound) into the host's display and its
// sound through SDL.
//
// Operations are called on the main thread. A play thread per playback runs
// the event loop (refreshes, position reports); ending a playback is
// exclusive (FEndLock): the play thread, the stop thread and the operations
// see the playback only under that lock, and whoever ends it first frees it.
class TFFPlayer : public TCustomPlayer {
public:
    TFFPlayer();
    ~TFFPlayer() override;

    // Loads the player's libraries from `folder` (empty: the system's).
    bool LoadLibraries(const std::string& folder);

    // Stops any playback, then plays `fileName` into `display` (none: no
    // pictures are handed out). False with LastErrMsg when it cannot.
    bool Open(const std::string& fileName, IPlayerDisplay* display);
    // Asks the playback to end; with wait, returns when it has ended.
    void Stop(bool wait);
    void Pause();
    void Resume();
    void TogglePause();
    // Microseconds from the start; clamped to the duration when known. A
    // request while another is pending is ignored.
    void Seek(int64_t position);

    bool Playing() const;
    bool Paused() const;
    // The start-relative target of the seek not yet taken up, or -1.
    int64_t PendingSeek() const;
    // The display area changed its size (any thread).
    void DisplayResized(int width, int height);
    void SetAspectRatio(float value) override;

    TAVProbe& Probe() { return FProbe; }

private:
    struct TPlayRun;
    struct TReport;

    bool InitSDL();
    void QuitSDL();
    void PlayThread(std::shared_ptr<TPlayRun> run);
    void StopThread(const std::shared_ptr<TPlayRun>& run);
    // Under FEndLock: ends the current playback, if any.
    void EndPlaybackLocked();
    // Play thread, under FEndLock: the position report after a refresh.
    TReport ComputeReport();
    void Deliver(const TReport& report, TPlayState state);
    void ResetPerOpen();
    // Waits (serving hand-overs) until the run's play thread has gone, then
    // joins it; a run whose thread waits for a handler running now is kept
    // for later.
    void Retire(std::shared_ptr<TPlayRun> run);
    void JoinRetired(bool all);
    void WaitForPendingSeek();
    void Post(const TPlayerEvent& event);
    std::unique_lock<std::mutex> LockEnd() const;

    mutable std::mutex FEndLock;
    std::unique_ptr<TPlayback> FPlayback;
    uint64_t FSerial = 0;
    std::shared_ptr<TPlayRun> FRun;
    std::vector<std::shared_ptr<TPlayRun>> FRetired;
    IPlayerDisplay* FDisplay = nullptr;
    TAVProbe FProbe;
    bool FSDLInitialised = false;
    bool FEndReported = false;  // under FEndLock
};
