#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

// The event queue of one play thread, with one-shot timers: the refresh
// schedule posts its RefreshEvent through PostAfter. Any thread posts; the
// play thread waits.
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
    // The event, after `milliseconds` (at least 1).
    void PostAfter(const TPlayerEvent& event, int milliseconds);
    // The next posted event, or the next timer that is due, whichever comes
    // first; timers that fall due together keep their order.
    TPlayerEvent Wait();

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TPlayerEvent> FPosted;
    std::multimap<TClock::time_point, TPlayerEvent> FTimers;
};
