/*
 * Runs the news and update check on a worker thread that the GUI thread can stop. Both sides share
 * one reference-counted state: Terminated asks the run to stop, Done says that it has ended, and
 * Changed wakes sleepers and waiters for either. The run downloads and decides on the worker, and
 * passes storing the next-check date and showing windows to the GUI thread through HandOver. The
 * owner ends a run with Terminate, then WaitFor, then Detach if the wait fails.
 */
#include "online/CheckNewsThread.h"

#include "app/lxAppUsedInfo.h"
#include "online/CheckForSoftUpdates.h"
#include "online/InlineNewsManager.h"
#include "util/SyncCall.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

struct TlxCheckNewsThread::TState {
    explicit TState(TJob job)
        : Job(std::move(job))
    {
    }

    // Runs `call` on the GUI thread and waits, unless the run was told to
    // stop; the test is made again on the GUI thread, where it counts.
    template <class Call>
    void HandOver(const Call& call)
    {
        if (Terminated)
            return;
        SyncCall([&] {
            if (!Terminated)
                call();
        });
    }

    void SleepUnlessTerminated(std::chrono::milliseconds pause)
    {
        std::unique_lock guard(Lock);
        // The predicate ends the pause at once when Terminated is already set, and sends a
        // spurious wake-up back to waiting.
        Changed.wait_for(guard, pause, [this] { return Terminated.load(); });
    }

    const TJob Job;
    std::atomic<bool> Terminated{false};
    mutable std::mutex Lock;
    std::condition_variable Changed;
    bool Done = false;  // under Lock
};

namespace {

// The lowest niceness for this thread alone (Linux threads have their own).
void SetLowestPriority()
{
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
}

}  // namespace

TlxCheckNewsThread::TlxCheckNewsThread(TJob job)
    : FState(std::make_shared<TState>(std::move(job)))
{
    // The thread gets its own reference to the state, so a detached run still has it after this
    // object is gone.
    FThread = std::thread(Execute, FState);
}

TlxCheckNewsThread::~TlxCheckNewsThread()
{
    if (!FThread.joinable())
        return;
    Terminate();
    if (!WaitFor(DefaultStopTimeout))
        Detach();
}

void TlxCheckNewsThread::Terminate()
{
    {
        // Without the lock the flag could change between a sleeper's test and its wait; the
        // notification would be missed and the whole pause slept.
        std::lock_guard guard(FState->Lock);
        FState->Terminated = true;
    }
    FState->Changed.notify_all();
}

bool TlxCheckNewsThread::Finished() const
{
    std::lock_guard guard(FState->Lock);
    return FState->Done;
}

bool TlxCheckNewsThread::WaitFor(std::chrono::milliseconds timeout)
{
    bool ended = false;
    // The worker may be blocked in a hand-over to this very thread, so the main thread must serve
    // calls while it waits; a plain wait would last until the timeout.
    if (TSyncCall::IsMainThread()) {
        ended = TSyncCall::WaitWhileServing([this] { return Finished(); }, timeout);
    } else {
        std::unique_lock guard(FState->Lock);
        ended = FState->Changed.wait_for(guard, timeout, [this] { return FState->Done; });
    }
    // Once Done is set the worker has only its notifications left, so the join is short.
    if (ended && FThread.joinable())
        FThread.join();
    return ended;
}

void TlxCheckNewsThread::Detach()
{
    if (FThread.joinable())
        FThread.detach();
}

void TlxCheckNewsThread::Execute(const std::shared_ptr<TState>& state)
{
    SetLowestPriority();
    try {
        Run(*state);
    } catch (...) {
        // Nothing the news check meets may disturb the program.
    }
    {
        // Reached after an exception too; otherwise a waiter would sit out its timeout.
        std::lock_guard guard(state->Lock);
        state->Done = true;
    }
    state->Changed.notify_all();
    // A waiting main thread is inside TSyncCall, not on Changed, so it is notified separately.
    TSyncCall::NotifyWaiters();
}

void TlxCheckNewsThread::Run(TState& state)
{
    const TJob& job = state.Job;
    TlxNewsListener& listener = *job.Listener;
    const TlxInlineNewsManager manager(job.Store, job.Today, job.FileRetryDelay, &state.Terminated);

    const bool usedEnough = TlxAppUsedInfo::UsedEnough(job.Store.IniFileName(), 1, 3, job.Today);
    if (state.Terminated)
        return;
    manager.FetchRemoteNews(listener.NewsInfoURL());
    if (state.Terminated)
        return;
    std::shared_ptr<TlxNewsEntry> entry;
    if (usedEnough) {
        TNewsProgram program = job.Program;
        // The listener's addresses and flags are asked for on the worker thread, without a
        // hand-over.
        program.IsFreeProduct = listener.IsFreeProduct();
        program.ReferenceURL = listener.ReferenceURL();
        entry = manager.PickNewsToShow(program);
    }
    if (state.Terminated)
        return;
    ILatestSoftVerInfo newVersion;
    if (listener.ShouldCheckForUpdates()) {
        try {
            newVersion = TCheckForSoftUpdates::GetLatestVersionInfo(listener.LatestVerInfoFileURL(), &state.Terminated);
            if (!newVersion->IsNewer(job.Program.MajorVer, job.Program.BuildVer))
                newVersion.reset();
        } catch (...) {
            newVersion.reset();
        }
        // Also reached after a failed download, so a failure waits the full interval too: a check
        // at 45000.6 stores 45007.
        state.HandOver([&] { listener.SetNextUpdateCheckDate(TCheckForSoftUpdates::NextCheckDate(job.Today)); });
    }
    if (!entry && !newVersion)
        return;
    while (!state.Terminated) {
        // Stays false when windows may not appear yet or the hand-over was dropped; the loop then
        // pauses and asks again, or ends.
        bool shown = false;
        state.HandOver([&] {
            if (!listener.CanShowNow())
                return;
            shown = true;
            if (newVersion)
                listener.ShowNewVersion(newVersion);
            if (entry)
                listener.ShowNews(entry);
        });
        if (shown)
            return;
        state.SleepUnlessTerminated(job.RetryInterval);
    }
}
