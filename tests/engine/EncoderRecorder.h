#pragma once

// What the encoding component reported to a test, from whatever thread.

#include "engine/MediaEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct TEndEvent {
    int Index;
    bool Finished;
    bool Exception;
    std::string Message;
    std::thread::id Thread;
    TFailureCause Cause = TFailureCause::None;  // not compared: tests that care look at it
    bool operator==(const TEndEvent& other) const
    {
        return Index == other.Index && Finished == other.Finished && Exception == other.Exception &&
               Message == other.Message;
    }
};

inline void PrintTo(const TEndEvent& e, std::ostream* os)
{
    *os << "(" << e.Index << ", " << e.Finished << ", " << e.Exception << ", \"" << e.Message << "\")";
}

// What the component reported so far.
struct TRecorded {
    std::vector<TEndEvent> Ends;
    std::vector<std::string> Sequence;  // "progress<index>" each time another task reports progress
    std::vector<std::thread::id> ProgressThreads;
    int ProgressCount = 0;

    // The end-of-run event came, and `count` events in all.
    bool EndOfRun(size_t count) const
    {
        const bool endOfRun =
            std::any_of(Ends.begin(), Ends.end(), [](const TEndEvent& e) { return e.Index == -1; });
        return endOfRun && Ends.size() >= count;
    }
};

// Records what the component reports, from whatever thread: every access
// goes through the recorder's lock.
class TRecorder {
public:
    void Attach(TMediaEncoder& encoder)
    {
        encoder.OnTerminate = [this](int index, bool finished, bool exception, const std::string& message,
                                     TFailureCause cause) {
            std::lock_guard lock(FLock);
            FRecorded.Ends.push_back({index, finished, exception, message, std::this_thread::get_id(), cause});
            FChanged.notify_all();
        };
        encoder.OnProgress = [this](int index, int, int, int, float, float, int64_t, int) {
            std::lock_guard lock(FLock);
            std::vector<std::string>& sequence = FRecorded.Sequence;
            if (sequence.empty() || sequence.back() != "progress" + std::to_string(index))
                sequence.push_back("progress" + std::to_string(index));
            FRecorded.ProgressThreads.push_back(std::this_thread::get_id());
            ++FRecorded.ProgressCount;
            FChanged.notify_all();
        };
    }
    // Waits (at most a minute, or `limit`) until `done` holds for what was
    // recorded; `done` runs under the lock.
    template <typename Condition>
    bool WaitFor(Condition done, std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, limit, [&] { return done(std::as_const(FRecorded)); });
    }
    // Threaded events arrive on threads of their own, in any order: waits
    // for the end-of-run event and `count` events in all.
    bool WaitForEndOfRun(size_t count)
    {
        return WaitFor([count](const TRecorded& r) { return r.EndOfRun(count); });
    }
    // The same without waiting.
    bool EndOfRunSeen(size_t count) { return Recorded().EndOfRun(count); }
    int Progress() { return Recorded().ProgressCount; }
    // A copy of what was recorded so far.
    TRecorded Recorded()
    {
        std::lock_guard lock(FLock);
        return FRecorded;
    }
    // The end events in task order, the end of the run last.
    std::vector<TEndEvent> SortedEnds()
    {
        std::vector<TEndEvent> ends = Recorded().Ends;
        std::stable_sort(ends.begin(), ends.end(), [](const TEndEvent& a, const TEndEvent& b) {
            return (a.Index < 0 ? 1000 : a.Index) < (b.Index < 0 ? 1000 : b.Index);
        });
        return ends;
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    TRecorded FRecorded;
};

inline const TEndEvent EndOfRun{-1, true, false, "", {}};
