#include "util/SyncCall.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace TSyncCall {
namespace {

struct HandOver {
    const std::function<void()>* call = nullptr;
    std::exception_ptr error;
    bool done = false;
};

struct State {
    std::mutex lock;
    std::condition_variable changed;  // a call was queued or finished
    std::deque<std::shared_ptr<HandOver>> queue;
    uint64_t generation = 0;  // counts notifications, so that a waiter misses none
    std::thread::id mainThread;
    bool registered = false;
    std::function<void()> waker;
};

State& Shared()
{
    static State state;
    return state;
}

}  // namespace

void RegisterMainThread(std::function<void()> waker)
{
    State& s = Shared();
    std::lock_guard guard(s.lock);
    s.mainThread = std::this_thread::get_id();
    s.registered = true;
    s.waker = std::move(waker);
}

void UnregisterMainThread()
{
    State& s = Shared();
    {
        std::lock_guard guard(s.lock);
        s.registered = false;
        s.waker = nullptr;
    }
    // Whoever still waits gets its call run in place by its own thread now.
    ServeSyncCalls();
}

bool IsMainThread()
{
    State& s = Shared();
    std::lock_guard guard(s.lock);
    return s.registered && s.mainThread == std::this_thread::get_id();
}

void SyncCall(const std::function<void()>& call)
{
    State& s = Shared();
    auto handOver = std::make_shared<HandOver>();
    handOver->call = &call;
    std::function<void()> waker;
    {
        std::unique_lock guard(s.lock);
        if (!s.registered || s.mainThread == std::this_thread::get_id()) {
            guard.unlock();
            call();
            return;
        }
        s.queue.push_back(handOver);
        waker = s.waker;
    }
    s.changed.notify_all();
    if (waker)
        waker();
    std::unique_lock guard(s.lock);
    s.changed.wait(guard, [&] { return handOver->done || !s.registered; });
    if (!handOver->done) {
        // The main thread went away: nobody else will run it.
        std::erase(s.queue, handOver);
        guard.unlock();
        call();
        return;
    }
    if (handOver->error)
        std::rethrow_exception(handOver->error);
}

bool ServeSyncCalls()
{
    State& s = Shared();
    bool ran = false;
    for (;;) {
        std::shared_ptr<HandOver> next;
        {
            std::lock_guard guard(s.lock);
            if (s.queue.empty())
                break;
            next = s.queue.front();
            s.queue.pop_front();
        }
        try {
            (*next->call)();
        } catch (...) {
            next->error = std::current_exception();
        }
        {
            std::lock_guard guard(s.lock);
            next->done = true;
            ++s.generation;
        }
        s.changed.notify_all();
        ran = true;
    }
    return ran;
}

bool WaitWhileServing(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    State& s = Shared();
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = timeout == std::chrono::milliseconds::max() ? std::chrono::steady_clock::time_point::max()
                                                                       : start + timeout;
    for (;;) {
        // Taken before the test, so that a notification arriving between the
        // test and the wait is not lost.
        uint64_t seen;
        {
            std::lock_guard guard(s.lock);
            seen = s.generation;
        }
        ServeSyncCalls();
        if (done())
            return true;
        std::unique_lock guard(s.lock);
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Wake for a new hand-over or a notification; re-check at least every
        // 50 ms for conditions that nobody notifies.
        const auto until = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
        s.changed.wait_until(guard, until, [&] { return !s.queue.empty() || s.generation != seen; });
    }
}

void NotifyWaiters()
{
    State& s = Shared();
    {
        std::lock_guard guard(s.lock);
        ++s.generation;
    }
    s.changed.notify_all();
}

}  // namespace TSyncCall
