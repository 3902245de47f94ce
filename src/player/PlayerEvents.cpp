#include "player/PlayerEvents.h"

#include <algorithm>

void TPlayerEvents::Post(const TPlayerEvent& event)
{
    {
        std::lock_guard guard(FLock);
        FPosted.push_back(event);
    }
    FChanged.notify_one();
}

void TPlayerEvents::PostAfter(const TPlayerEvent& event, int milliseconds)
{
    const auto due = TClock::now() + std::chrono::milliseconds(std::max(milliseconds, 1));
    {
        std::lock_guard guard(FLock);
        FTimers.emplace(due, event);
    }
    FChanged.notify_one();
}

TPlayerEvent TPlayerEvents::Wait()
{
    std::unique_lock guard(FLock);
    for (;;) {
        if (!FPosted.empty()) {
            const TPlayerEvent event = FPosted.front();
            FPosted.pop_front();
            return event;
        }
        if (!FTimers.empty() && FTimers.begin()->first <= TClock::now()) {
            const TPlayerEvent event = FTimers.begin()->second;
            FTimers.erase(FTimers.begin());
            return event;
        }
        if (FTimers.empty())
            FChanged.wait(guard);
        else
            FChanged.wait_until(guard, FTimers.begin()->first);
    }
}
