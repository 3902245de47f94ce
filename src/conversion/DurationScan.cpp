/*
 * Probes files one after another on a worker thread and hands their durations to the owner in
 * batches. The worker appends results under the lock and TakeReady moves out those not yet taken,
 * while one atomic flag asks the worker to stop and another tells that it has.
 */
#include "conversion/DurationScan.h"

#include "conversion/ToBeConvertedFile.h"
#include "util/SyncCall.h"

#include <algorithm>
#include <exception>

TDurationScan::TDurationScan(TAVProbe& probe, std::vector<std::string> fileNames)
    : FProbe(probe), FCount(fileNames.size())
{
    FReady.reserve(FCount);
    FWorker = std::thread([this, names = std::move(fileNames)]() mutable { Run(std::move(names)); });
}

TDurationScan::~TDurationScan()
{
    Stop();
}

void TDurationScan::Run(std::vector<std::string> fileNames)
{
    for (std::string& fileName : fileNames) {
        if (FStop.load())
            break;
        try {
            // Read outside the lock, so a slow file does not hold up TakeReady.
            const int64_t duration = TToBeConvertedFile::ReadDuration(FProbe, fileName);
            const std::lock_guard guard(FLock);
            FReady.push_back({std::move(fileName), duration});
        } catch (const std::exception& error) {
            const std::lock_guard guard(FLock);
            FError = error.what();
            break;
        }
    }
    // Set after any error is stored, so whoever sees Ended() finds the message in place.
    FEnded.store(true);
    // A main thread waiting in Stop tests its condition again.
    TSyncCall::NotifyWaiters();
}

std::vector<TDurationScan::TResult> TDurationScan::TakeReady(size_t most)
{
    const std::lock_guard guard(FLock);
    // With 10 read, 6 taken and most = 3, successive calls give 3, 1 and 0 results.
    const size_t count = std::min(most, FReady.size() - FTaken);
    const auto first = FReady.begin() + static_cast<std::ptrdiff_t>(FTaken);
    std::vector<TResult> results(std::make_move_iterator(first),
                                 std::make_move_iterator(first + static_cast<std::ptrdiff_t>(count)));
    FTaken += count;
    return results;
}

std::string TDurationScan::Error() const
{
    const std::lock_guard guard(FLock);
    return FError;
}

void TDurationScan::Stop()
{
    FStop.store(true);
    if (!FWorker.joinable())
        return;
    // The probe's log messages may wait for the main thread while the worker
    // reads its last file: the main thread serves them while it waits.
    TSyncCall::WaitWhileServing([this] { return FEnded.load(); });
    FWorker.join();
}
