/*
 * Checks how a callable gets from a worker to the main thread. With no main thread registered it
 * runs on the spot; otherwise the registered thread runs it from inside WaitWhileServing. Tests
 * that register unregister before they end, so the next starts without a main thread.
 */
#include "util/SyncCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
    // Needs no lock while every hand-over runs on the one main thread; the workers themselves only
    // raise the atomic counter.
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
    // The worker cannot finish until its call is served here, so joining first would hang.
    TSyncCall::WaitWhileServing([&] { return done.load(); });
    worker.join();
    TSyncCall::UnregisterMainThread();
    EXPECT_TRUE(caught);
}
