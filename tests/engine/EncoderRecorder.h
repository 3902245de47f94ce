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
#include <vector>

struct TEndEvent {
    int Index;
    bool Finished;
    bool Exception;
    std::string Message;
    std::thread::id Thread;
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

// What the component reported, from whatever thread.
class TRecorder {
public:
    void Attach(TMediaEncoder& encoder)
    {
        encoder.OnTerminate = [this](int index, bool finished, bool exception, const std::string& message) {
            std::lock_guard lock(FLock);
            Ends.push_back({index, finished, exception, message, std::this_thread::get_id()});
            FChanged.notify_all();
        };
        encoder.OnProgress = [this](int index, int, int, int, float, float, int64_t size, int) {
            std::lock_guard lock(FLock);
            ProgressThreads.push_back(std::this_thread::get_id());
            if (Sequence.empty() || Sequence.back() != "progress" + std::to_string(index))
                Sequence.push_back("progress" + std::to_string(index));
            LastSize = size;
            ++ProgressCount;
            FChanged.notify_all();
        };
    }
    // Waits (at most a minute, or `limit`) until `done` holds under the lock.
    template <typename Condition>
    bool WaitFor(Condition done, std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, limit, [&] { return done(*this); });
    }
    // Threaded events arrive on threads of their own, in any order: waits
    // for the end-of-run event and `count` events in all.
    bool WaitForEndOfRun(size_t count) { return WaitFor([count](const TRecorder& r) { return r.EndOfRun(count); }); }
    // The same without waiting.
    bool EndOfRunSeen(size_t count)
    {
        std::lock_guard lock(FLock);
        return EndOfRun(count);
    }
    int Progress()
    {
        std::lock_guard lock(FLock);
        return ProgressCount;
    }
    std::vector<TEndEvent> SortedEnds()
    {
        std::lock_guard lock(FLock);
        std::vector<TEndEvent> ends = Ends;
        std::stable_sort(ends.begin(), ends.end(), [](const TEndEvent& a, const TEndEvent& b) {
            return (a.Index < 0 ? 1000 : a.Index) < (b.Index < 0 ? 1000 : b.Index);
        });
        return ends;
    }

    std::vector<TEndEvent> Ends;
    std::vector<std::string> Sequence;
    std::vector<std::thread::id> ProgressThreads;
    int ProgressCount = 0;
    int64_t LastSize = 0;

private:
    bool EndOfRun(size_t count) const
    {
        bool endOfRun = false;
        for (const TEndEvent& e : Ends)
            endOfRun = endOfRun || e.Index == -1;
        return endOfRun && Ends.size() >= count;
    }

    std::mutex FLock;
    std::condition_variable FChanged;
};

inline const TEndEvent EndOfRun{-1, true, false, "", {}};
