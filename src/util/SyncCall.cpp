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
    bool taken = false;  // the main thread has begun to run it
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

// Whether the calling thread may run queued calls (under the state's lock):
// the main thread, or anyone once no main thread is registered. Another thread
// that waits (a worker stopping a task, say) must not run what belongs on the
// main thread.
bool MayServe(const State& s)
{
    return !s.registered || s.mainThread == std::this_thread::get_id();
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
    // The calls still queued run here; a caller that has not queued yet runs
    // its call itself.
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
    s.changed.wait(guard, [&] { return handOver->done || (!s.registered && !handOver->taken); });
    if (!handOver->done) {
        // The main thread went away before it took the call: nobody else
        // will run it. A call it took is waited for, or it would run twice.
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
            if (s.queue.empty() || !MayServe(s))
                break;
            next = s.queue.front();
            s.queue.pop_front();
            next->taken = true;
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
        s.changed.wait_until(guard, until, [&] { return (!s.queue.empty() && MayServe(s)) || s.generation != seen; });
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
