#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TAVProbe;

// Reads the durations of many files on a worker thread of its own, in the
// order given, so that the thread that queues them stays free. The probe is
// the worker's alone until the scan has ended; the owner's thread takes the
// durations read so far, in order, whenever it likes.
class TDurationScan {
public:
    struct TResult {
        std::string FileName;
        int64_t Duration = -1;  // microseconds; -1 when the probe cannot tell
    };

    // Starts the worker at once.
    TDurationScan(TAVProbe& probe, std::vector<std::string> fileNames);
    // Stops the worker and waits for it.
    ~TDurationScan();
    TDurationScan(const TDurationScan&) = delete;
    TDurationScan& operator=(const TDurationScan&) = delete;

    // The results read since the last call, at most `most`, in the given order.
    std::vector<TResult> TakeReady(size_t most);
    // Every file read, or the scan stopped or failed; results may still wait.
    bool Ended() const { return FEnded.load(); }
    // Why the worker stopped early (the probe's libraries are missing); empty
    // otherwise. Valid once Ended().
    std::string Error() const;
    // The worker ends after the file it reads; returns when it has ended,
    // serving the main thread's hand-overs meanwhile.
    void Stop();
    size_t Count() const { return FCount; }

private:
    void Run(std::vector<std::string> fileNames);

    TAVProbe& FProbe;
    const size_t FCount;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FEnded{false};
    mutable std::mutex FLock;  // guards FReady, FTaken and FError
    std::vector<TResult> FReady;
    size_t FTaken = 0;
    std::string FError;
    std::thread FWorker;
};
