/*
 * Carries one encoding task from queuing to its end. Queuing sets up input and output once to
 * learn whether they can be had, Park lets the media go, and WorkerBody sets both up again,
 * transcodes, releases the media and ends in TerminationStep. The run state lives in atomics that
 * other threads can read, while the error message, its cause and the written name sit behind
 * FMessageLock and the worker handle behind FThreadLock. What set-up or transcoding throws in the
 * worker ends as a stored message and cause.
 */
#include "engine/FFmpeg.h"

#include "engine/FFmpegException.h"
#include "engine/ThreadPriority.h"
#include "media/FFmpegLogger.h"
#include "util/SyncCall.h"

TFFmpeg::TFFmpeg() = default;

TFFmpeg::~TFFmpeg()
{
    Stop(true);
    // The worker has forgotten itself; it may still be returning from the
    // termination step.
    std::thread worker;
    {
        std::lock_guard lock(FThreadLock);
        worker = std::move(FWorker);
    }
    if (worker.joinable()) {
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();
        else
            worker.join();
    }
    // Exists when a task that never started was stopped without waiting; a std::thread destroyed
    // while joinable would end the process.
    if (FTerminateThread.joinable())
        FTerminateThread.join();
    Probe.CloseFile();
    FreeMediaResources();
}

std::string TFFmpeg::ErrorMessage() const
{
    std::lock_guard lock(FMessageLock);
    return FErrorMessage;
}

TFailureCause TFFmpeg::ErrorCause() const
{
    std::lock_guard lock(FMessageLock);
    return FErrorCause;
}

std::string TFFmpeg::WrittenFileName() const
{
    std::lock_guard lock(FMessageLock);
    return FWrittenFileName;
}

void TFFmpeg::Log(TEngineLogLevel level, const std::string& text)
{
    FFLogger().LogMessage(this, static_cast<TLogLevel>(level), text);
}

std::vector<AVRational> TFFmpeg::InputVideoFrameRates() const
{
    std::vector<AVRational> rates;
    for (int f = 0; f < InputFileCount(); ++f) {
        const AVFormatContext* context = InputContext(f);
        for (unsigned i = 0; i < context->nb_streams; ++i)
            if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                rates.push_back(context->streams[i]->r_frame_rate);
    }
    return rates;
}

bool TFFmpeg::QueueInput(const std::string& fileName, const TInputOptions* options)
{
    FInputFileName = fileName;
    FInputRecord = options != nullptr;
    InputOptions = options ? *options : TInputOptions{};
    FInputQueued = SetUpInput();
    return FInputQueued;
}

// The input has to be set up before the output, because SetUpInput resets the settings that the
// output record then changes.
bool TFFmpeg::AssignOutput(const std::string& fileName, const TOutputOptions* options)
{
    // Its input may have been let go meanwhile.
    if (FParked) {
        FParked = false;
        if (!SetUpInput())
            return false;
    }
    FOutputFileName = fileName;
    FOutputRecord = options != nullptr;
    OutputOptions = options ? *options : TOutputOptions{};
    FOutputAssigned = SetUpOutput();
    return FOutputAssigned;
}

// Reset puts the settings back to their defaults, so verbosity and thread count are applied again
// from the task's own copies. The record comes before the opening because OpenInputFile reads the
// settings.
bool TFFmpeg::SetUpInput()
{
    Reset();
    MutableSettings().Verbose = FVerbose;
    SetThreadCount(FThreadCount);
    if (FInputRecord)
        ApplyInputRecord(InputOptions);
    if (!OpenInputFile(FInputFileName))
        return false;
    // The probe works on the context the engine owns, hence Probe.CloseFile comes before
    // FreeMediaResources wherever both are called.
    Probe.AttachContext(InputContext(0));
    return true;
}

bool TFFmpeg::SetUpOutput()
{
    if (FOutputRecord) {
        ApplyOutputRecord(OutputOptions);
        if (!OutputOptions.CustomHook && !OutputOptions.BeforeHook)
            SetHookRanges(OutputOptions.HookRanges);
    }
    if (OpenOutputFile(FOutputFileName) < 0)
        return false;
    SetExistingOutput(OutputOptions.ExistingOutput);
    // The opNewStreams pass adds to an output file that exists already, so it can only follow
    // OpenOutputFile.
    if (FOutputRecord)
        ApplyOptionText(OutputOptions.ExtOptions, opNewStreams);
    return true;
}

void TFFmpeg::Park()
{
    if (FParked || FRunning || FTerminated || FTerminating)
        return;
    Probe.CloseFile();
    FreeMediaResources();
    FParked = true;
}

// Turns a false return of either set-up into an exception, which WorkerBody catches and reports
// through Fail. A task that was not parked still has its media open and passes through.
void TFFmpeg::Reopen()
{
    if (!FParked)
        return;
    FParked = false;
    if (!SetUpInput() || !SetUpOutput())
        throw FFmpegException(LastErrMsg(), LastErrCause());
}

void TFFmpeg::Fail(const std::string& message, TFailureCause cause)
{
    // Logged before the lock is taken: an override of Log that asks for ErrorMessage would
    // otherwise block on the non-recursive mutex.
    Log(elQuiet, message);
    std::lock_guard lock(FMessageLock);
    FException = true;
    FErrorMessage = message;
    FErrorCause = cause;
}

void TFFmpeg::Start(bool threaded, int priority)
{
    if (FRunning || FTerminated || FTerminating)
        return;
    const char* missing = !FOutputAssigned ? "At least one output file must be specified"
                          : !FInputQueued  ? "At least one input file must be specified"
                                           : nullptr;
    // Ends the task on the calling thread even when a worker was asked for. The output is checked
    // first, so with both missing the message names the output.
    if (missing) {
        Probe.CloseFile();
        FreeMediaResources();
        Fail(missing, TFailureCause::Other);
        FTerminating = true;
        TerminationStep();
        return;
    }
    ClearStopRequest();
    FFinished = false;
    FTerminated = false;
    FHasWorker = threaded;
    FRunning = true;
    if (!threaded) {
        WorkerBody();
        return;
    }
    // Held across the assignment, so a worker that gets to Stop at once finds its own id in
    // FWorker.
    std::lock_guard lock(FThreadLock);
    FWorker = std::thread([this, priority] {
        SetCurrentThreadPriority(priority);
        WorkerBody();
        FWorkerReturned = true;  // the last this thread does with the task
    });
}

// False while the worker is still in its body, which also keeps a call from inside the Terminate
// callback from joining itself. A task that never had a thread gives true.
bool TFFmpeg::ReapWorker()
{
    std::thread worker;
    {
        std::lock_guard lock(FThreadLock);
        if (!FWorkerReturned)
            return !FWorker.joinable();
        worker = std::move(FWorker);
    }
    // The worker holds nothing any more; it is leaving.
    if (worker.joinable())
        worker.join();
    return true;
}

void TFFmpeg::WorkerBody()
{
    FFinished = false;
    try {
        // A task started while its run is paused opens nothing until it
        // is resumed.
        WaitWhilePaused();
        if (!StopRequested()) {
            Reopen();
            FFinished = Transcode();
            if (FFinished) {
                std::lock_guard lock(FMessageLock);
                FWrittenFileName = FirstOutputFileName();
            }
        }
    } catch (const FFmpegException& e) {
        Fail(e.what(), e.Cause());
    } catch (const std::exception& e) {
        Fail(e.what(), TFailureCause::Other);
    } catch (...) {
        Fail("Unknown error", TFailureCause::Other);
    }
    CloseCodecs();
    Probe.CloseFile();
    FreeMediaResources();
    TerminationStep();
}

// The flags change before the waiters are woken, since Stop waits for FHasWorker to become false.
// A waiter may therefore go on while the callback still runs.
void TFFmpeg::TerminationStep()
{
    FRunning = false;
    FTerminated = true;
    FHasWorker = false;
    TSyncCall::NotifyWaiters();
    if (Callbacks.Terminate)
        Callbacks.Terminate(*this);
}

void TFFmpeg::Stop(bool wait)
{
    if (FRunning) {
        RequestStop();
        if (!FHasWorker)
            return;  // running on the caller's thread: it ends at its next packet
        // Comes after RequestStop, so a paused worker wakes to a pending stop and opens nothing.
        SetPaused(false);
        bool ownWorker;
        {
            std::lock_guard lock(FThreadLock);
            ownWorker = FWorker.get_id() == std::this_thread::get_id();
        }
        if (wait && !ownWorker)
            TSyncCall::WaitWhileServing([this] { return !FHasWorker.load(); });
        return;
    }
    // The exchange lets one caller through; a later Stop finds the flag set and returns.
    if (FTerminated || FTerminating.exchange(true))
        return;
    // Never started: the termination step reports (index, false, false, "").
    // A caller that waits runs it itself: it may be inside an event handler
    // that holds the component's event lock, which a thread of its own would
    // wait for.
    if (wait)
        TerminationStep();
    else
        FTerminateThread = std::thread([this] { TerminationStep(); });
}
