#include "util/SyncCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

TEST(SyncCall, RunsInPlaceWithoutAMainThread)
{
    int ran = 0;
    std::thread([&] { SyncCall([&] { ++ran; }); }).join();
    EXPECT_EQ(ran, 1);
}

TEST(SyncCall, WorkersHandOverToAMainThreadThatWaitsForThem)
{
    TSyncCall::RegisterMainThread(nullptr);
    const auto mainId = std::this_thread::get_id();
    std::atomic<int> finished = 0;
    std::vector<std::thread::id> ranOn;
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            for (int n = 0; n < 25; ++n)
                SyncCall([&] { ranOn.push_back(std::this_thread::get_id()); });
            ++finished;
        });
    }
    // The main thread waits for the workers and serves them meanwhile.
    EXPECT_TRUE(TSyncCall::WaitWhileServing([&] { return finished == 4; }, std::chrono::seconds(30)));
    for (auto& w : workers)
        w.join();
    TSyncCall::UnregisterMainThread();
    ASSERT_EQ(ranOn.size(), 100u);
    for (const auto& id : ranOn)
        EXPECT_EQ(id, mainId);
}

TEST(SyncCall, ExceptionsReachTheCaller)
{
    TSyncCall::RegisterMainThread(nullptr);
    std::atomic<bool> caught = false, done = false;
    std::thread worker([&] {
        try {
            SyncCall([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
        done = true;
    });
    TSyncCall::WaitWhileServing([&] { return done.load(); });
    worker.join();
    TSyncCall::UnregisterMainThread();
    EXPECT_TRUE(caught);
}

namespace {

// Registers the test's thread as the main thread with a waker that tells when
// a hand-over has been queued; unregisters at the end.
class TQueuedWatch {
public:
    TQueuedWatch()
    {
        TSyncCall::RegisterMainThread([this] {
            std::lock_guard lock(FLock);
            ++FQueued;
            FChanged.notify_all();
        });
    }
    ~TQueuedWatch() { TSyncCall::UnregisterMainThread(); }
    void WaitForQueued(int count)
    {
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [&] { return FQueued >= count; });
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    int FQueued = 0;
};

}  // namespace

TEST(SyncCall, OnlyTheMainThreadRunsHandOvers)
{
    TQueuedWatch watch;
    const auto mainId = std::this_thread::get_id();
    std::atomic<bool> done = false;
    std::thread::id ranOn;
    std::thread worker([&] {
        SyncCall([&] { ranOn = std::this_thread::get_id(); });
        done = true;
    });
    watch.WaitForQueued(1);
    // Another thread that waits must leave the call to the main thread.
    std::thread([] { TSyncCall::WaitWhileServing([] { return true; }); }).join();
    EXPECT_FALSE(done);
    EXPECT_TRUE(TSyncCall::WaitWhileServing([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(ranOn, mainId);
}

TEST(SyncCall, ACallTheMainThreadTookRunsOnceWhenItUnregisters)
{
    std::mutex lock;
    std::condition_variable changed;
    int runs = 0;
    std::thread worker;
    {
        TQueuedWatch watch;
        worker = std::thread([&] {
            SyncCall([&] {
                std::unique_lock guard(lock);
                ++runs;
                changed.notify_all();
                if (runs == 1) {
                    // The waiting caller wakes while its call runs here; it
                    // must not run it a second time.
                    TSyncCall::NotifyWaiters();
                    changed.wait_for(guard, std::chrono::milliseconds(300), [&] { return runs > 1; });
                }
            });
        });
        watch.WaitForQueued(1);
    }  // unregisters, running the queued call on this thread
    worker.join();
    EXPECT_EQ(runs, 1);
}
