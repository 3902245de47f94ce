#pragma once

// One encoding task of the component: the engine plus its index, copies of
// its option records, a probe of its own, and the run control (worker
// thread, pause, stop, termination).

#include "engine/CustomFFmpeg.h"
#include "engine/InputOptions.h"
#include "engine/OutputOptions.h"
#include "probe/AVProbe.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class TFFmpeg : public TCustomFFmpeg {
public:
    TFFmpeg();
    ~TFFmpeg() override;

    std::atomic<int> Index{-1};
    TInputOptions InputOptions;
    TOutputOptions OutputOptions;
    TAVProbe Probe;

    // The input record's settings (format, start time, program), applied
    // after its option text.
    void ApplyInputRecord(const TInputOptions& options);
    // The output record: target, option text of phase 2, the fields, the
    // presets; hooks are bound by the component. (FFmpegRecords.cpp)
    void ApplyOutputRecord(const TOutputOptions& options);

    // A waiting task holds no file and no media: queuing opens the input and
    // sets up the output to find out whether they can be had (false with
    // LastErrMsg; the library's errors are raised), Park then lets all of
    // it go, and the task sets both up again from what it was queued with
    // when it starts. Without a record, the settings stay the defaults.
    bool QueueInput(const std::string& fileName, const TInputOptions* options);
    bool AssignOutput(const std::string& fileName, const TOutputOptions* options);
    void Park();
    // Settings the component gives every task, kept across Reset.
    void SetVerbose(int value) { FVerbose = value; MutableSettings().Verbose = value; }
    void SetTaskThreadCount(int count) { FThreadCount = count; SetThreadCount(count); }

    // The task's own start: checks, then runs its worker body on a new
    // thread (threaded) or on the calling one. Nothing when it is running or
    // has terminated.
    void Start(bool threaded, int priority);
    // Stops a running task (waiting until its worker has ended when asked),
    // or terminates one that never started.
    void Stop(bool wait);

    bool Running() const { return FRunning; }
    bool Terminated() const { return FTerminated; }
    bool Finished() const { return FFinished; }
    bool Exception() const { return FException; }
    std::string ErrorMessage() const;
    // What kind of failure ErrorMessage is; None when the task did not fail.
    TFailureCause ErrorCause() const;
    // Set when the component has taken the task out of its list: its end
    // is reported to nobody, as its index names another task by then.
    void SetDiscarded() { FDiscarded = true; }
    bool Discarded() const { return FDiscarded; }
    // The name the output was written under once the task finished (it may
    // differ from the one assigned, TOutputFile); empty before.
    std::string WrittenFileName() const;
    bool HasWorker() const { return FHasWorker; }
    // Joins a worker that has returned, so that an ended task keeps no
    // thread (its stack) until it is discarded. Whether the task has no
    // worker left.
    bool ReapWorker();

protected:
    void Log(TEngineLogLevel level, const std::string& text) override;
    std::vector<AVRational> InputVideoFrameRates() const override;

private:
    bool SetUpInput();
    bool SetUpOutput();
    // The set-up of a parked task, again; raises with the reason.
    void Reopen();
    void WorkerBody();
    void Fail(const std::string& message, TFailureCause cause);
    void TerminationStep();

    std::atomic<bool> FRunning{false};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FException{false};
    std::atomic<bool> FHasWorker{false};
    std::atomic<bool> FTerminating{false};
    std::atomic<bool> FWorkerReturned{false};
    std::atomic<bool> FDiscarded{false};
    std::string FInputFileName;
    std::string FOutputFileName;
    bool FInputRecord = false;
    bool FOutputRecord = false;
    bool FInputQueued = false;
    bool FOutputAssigned = false;
    bool FParked = false;
    int FVerbose = 1;
    int FThreadCount = 1;
    mutable std::mutex FMessageLock;
    std::string FErrorMessage;
    TFailureCause FErrorCause = TFailureCause::None;  // guarded by FMessageLock
    std::string FWrittenFileName;  // guarded by FMessageLock
    std::mutex FThreadLock;  // guards FWorker, which an ending worker may set
    std::thread FWorker;
    std::thread FTerminateThread;
};
