#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

// The event queue of one play thread. Any thread posts events or asks for a
// refresh; the play thread waits. Refresh requests do not pile up: there is
// one pending refresh at a time, at the earliest moment asked for, so that
// the threads that wake the pictures (a decoded picture, the sound starting)
// and the pictures' own schedule can ask freely.
enum class TPlayerEventKind { Quit, Refresh, Redraw, Resize };

struct TPlayerEvent {
    TPlayerEventKind Kind = TPlayerEventKind::Quit;
    int Width = 0;   // Resize
    int Height = 0;
};

class TPlayerEvents {
public:
    using TClock = std::chrono::steady_clock;

    void Post(const TPlayerEvent& event);
    // A refresh at `due`, or earlier when one is pending for earlier.
    void RefreshAt(TClock::time_point due);
    void RefreshNow() { RefreshAt(TClock::now()); }
    // The next posted event, or the refresh once it is due, whichever comes
    // first; nothing is polled while neither is there.
    TPlayerEvent Wait();

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TPlayerEvent> FPosted;
    bool FRefreshPending = false;
    TClock::time_point FRefreshDue;
};
