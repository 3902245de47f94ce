/*
 * Feeds a waiting thread from a first-in, first-out event queue plus a single refresh deadline,
 * both under one lock; adding to either wakes the waiter, which then checks both again.
 */
#include "player/PlayerEvents.h"

void TPlayerEvents::Post(const TPlayerEvent& event)
{
    {
        std::lock_guard guard(FLock);
        FPosted.push_back(event);
    }
    FChanged.notify_one();
}

void TPlayerEvents::RefreshAt(TClock::time_point due)
{
    {
        std::lock_guard guard(FLock);
        // With a refresh pending at 100 ms, a request for 120 is dropped, while one for 80
        // replaces it and cuts the wait short.
        if (FRefreshPending && FRefreshDue <= due)
            return;
        FRefreshPending = true;
        FRefreshDue = due;
    }
    FChanged.notify_one();
}

TPlayerEvent TPlayerEvents::Wait()
{
    std::unique_lock guard(FLock);
    for (;;) {
        // Posted events go first, even before an overdue refresh, which stays pending.
        if (!FPosted.empty()) {
            const TPlayerEvent event = FPosted.front();
            FPosted.pop_front();
            return event;
        }
        if (FRefreshPending && FRefreshDue <= TClock::now()) {
            FRefreshPending = false;
            return {TPlayerEventKind::Refresh};
        }
        if (FRefreshPending)
            FChanged.wait_until(guard, FRefreshDue);
        else
            FChanged.wait(guard);
    }
}
