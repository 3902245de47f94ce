#pragma once

#include "online/NewsEntry.h"
#include "online/NewsListener.h"
#include "online/NewsStore.h"

#include <chrono>
#include <memory>
#include <thread>

// The news center's worker: one run per program start, at the lowest
// priority. It records nothing itself but what the steps say:
//
// 1. whether the program has been used long enough to show news (three
//    starts, the first at least a day ago);
// 2. fetch the newest remote item;
// 3. when used long enough, pick the stored item to show;
// 4. when due, check for a newer version, then store the next-check date
//    (on the GUI thread);
// 5. when there is an item or a newer version, wait until the listener says
//    windows may appear (asking again after each retry interval) and have
//    it show them (on the GUI thread).
//
// Every failure is swallowed. Terminate() makes the run stop at the next
// step; downloads give up at once and the retry pause ends. Calls handed to
// the GUI thread after Terminate() do nothing, so a run that is still going
// after the program has stopped waiting for it never touches a window.
class TlxCheckNewsThread {
public:
    struct TJob {
        std::shared_ptr<TlxNewsListener> Listener;
        TNewsStore Store;
        TNewsProgram Program;  // its free flag and reference address come from the listener
        TDateTime Today = 0;
        std::chrono::milliseconds RetryInterval{10000};
        std::chrono::milliseconds FileRetryDelay{500};
    };

    explicit TlxCheckNewsThread(TJob job);
    // Terminates the run and waits for it like WaitFor; a run that does not
    // end in time is left to end on its own.
    ~TlxCheckNewsThread();
    TlxCheckNewsThread(const TlxCheckNewsThread&) = delete;
    TlxCheckNewsThread& operator=(const TlxCheckNewsThread&) = delete;

    void Terminate();
    bool Finished() const;
    // Waits until the run has ended or the timeout passes; on the main
    // thread it serves hand-overs meanwhile. Answers whether it ended.
    bool WaitFor(std::chrono::milliseconds timeout);
    // Lets go of a run that has not ended: it keeps what it uses alive and
    // ends by itself.
    void Detach();

    static constexpr std::chrono::milliseconds DefaultStopTimeout{5000};

private:
    struct TState;
    static void Execute(const std::shared_ptr<TState>& state);
    static void Run(TState& state);

    std::shared_ptr<TState> FState;
    std::thread FThread;
};
