#pragma once

#include "conversion/OutputVerifier.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Checks converted files one after another on a thread of its own, while the
// run goes on with the next files. The main thread adds files and takes the
// results; each result wakes the main thread's TSyncCall wait.
class TVerifyQueue {
public:
    struct TResult {
        int Row = -1;
        bool Checked = false;  // false: dropped by Cancel before its end
        std::string Problem;   // empty: the file is sound
    };

    TVerifyQueue();
    // Cancels what is left and waits for the thread.
    ~TVerifyQueue();
    TVerifyQueue(const TVerifyQueue&) = delete;
    TVerifyQueue& operator=(const TVerifyQueue&) = delete;

    void Add(int row, const std::string& fileName, const TVerifyExpectation& expected);
    // The results that came in since the last call, in the order of checking.
    std::vector<TResult> TakeResults();
    // Nothing waits, nothing is being checked and every result was taken.
    bool Done() const;
    bool HasResults() const;
    // Ends the check under way and drops the waiting ones; each gives a
    // result that is not Checked.
    void Cancel();

private:
    struct TItem {
        int Row;
        std::string FileName;
        TVerifyExpectation Expected;
    };

    void Work();

    mutable std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TItem> FWaiting;
    std::vector<TResult> FResults;
    bool FBusy = false;
    bool FQuit = false;
    std::atomic<bool> FCancel{false};
    std::thread FThread;
};
