/*
 * Runs output checks on one worker thread: Add queues a file, Work verifies it and stores a
 * result, and the owner collects it with TakeResults. FLock guards the queue, the results and the
 * flags.
 */
#include "cli/VerifyQueue.h"

#include "util/SyncCall.h"

#include <utility>

// FThread is the last member declared, so the others exist before Work starts.
TVerifyQueue::TVerifyQueue() : FThread([this] { Work(); }) {}

TVerifyQueue::~TVerifyQueue()
{
    // Must come first, because Work quits only once nothing is waiting.
    Cancel();
    {
        std::lock_guard guard(FLock);
        FQuit = true;
    }
    FWake.notify_all();
    // A check may hand a log line to the main thread, which must keep
    // serving until the thread is gone.
    TSyncCall::WaitWhileServing([this] {
        std::lock_guard guard(FLock);
        return !FBusy;
    });
    FThread.join();
}

// FCancel is not reset, so a file added after Cancel still gives a result, with Checked false.
void TVerifyQueue::Add(int row, const std::string& fileName, const TVerifyExpectation& expected)
{
    {
        std::lock_guard guard(FLock);
        FWaiting.push_back({row, fileName, expected});
    }
    FWake.notify_all();
}

std::vector<TVerifyQueue::TResult> TVerifyQueue::TakeResults()
{
    std::lock_guard guard(FLock);
    return std::exchange(FResults, {});
}

bool TVerifyQueue::Done() const
{
    std::lock_guard guard(FLock);
    // FBusy covers the item that has left FWaiting but has no result yet.
    return FWaiting.empty() && !FBusy && FResults.empty();
}

bool TVerifyQueue::HasResults() const
{
    std::lock_guard guard(FLock);
    return !FResults.empty();
}

void TVerifyQueue::Cancel()
{
    {
        std::lock_guard guard(FLock);
        FCancel = true;
        for (const TItem& item : FWaiting)
            FResults.push_back({item.Row, false, {}});
        FWaiting.clear();
    }
    TSyncCall::NotifyWaiters();
}

void TVerifyQueue::Work()
{
    std::unique_lock lock(FLock);
    for (;;) {
        FWake.wait(lock, [this] { return FQuit || !FWaiting.empty(); });
        if (FWaiting.empty())
            return;
        const TItem item = FWaiting.front();
        FWaiting.pop_front();
        FBusy = true;
        lock.unlock();
        // Runs unlocked, so Add and Cancel need not wait for a check to end.
        const std::string problem = TOutputVerifier::Verify(item.FileName, item.Expected, &FCancel);
        lock.lock();
        FResults.push_back({item.Row, !FCancel, problem});
        FBusy = false;
        lock.unlock();
        TSyncCall::NotifyWaiters();
        lock.lock();
    }
}
