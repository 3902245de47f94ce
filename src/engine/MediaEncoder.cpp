#include "engine/MediaEncoder.h"

#include "engine/FFmpeg.h"
#include "engine/FFmpegException.h"
#include "engine/FFmpegList.h"
#include "media/FFmpegLoader.h"
#include "media/FFmpegLogger.h"
#include "probe/AVProbe.h"
#include "util/SyncCall.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The threads that deliver OnTerminate events; the component waits for them
// when it goes. Shared with each thread, so a thread that outlives the wait
// still has its counter.
struct TEventThreads {
    std::mutex Lock;
    int Count = 0;
};

}  // namespace

struct TCustomMediaEncoder::TState {
    std::recursive_mutex EventLock;
    TAVProbe Probe;
    TFFmpegList Tasks;
    mutable std::mutex MessageLock;
    std::string LastErrMsg;
    TFailureCause LastErrCause = TFailureCause::None;
    std::atomic<bool> Threaded{false};
    std::atomic<int> NextPosition{0};
    std::atomic<int> TasksToStart{0};
    std::atomic<int> TasksEnded{0};
    // Tasks before this position have had their workers joined. Guarded by
    // the list's lock.
    int ReapedUpTo = 0;
    // Set by PauseAll, cleared by ResumeAll and StartTasks; a task started
    // while it is set starts paused. Guarded by the list's lock.
    bool Paused = false;
    const int Verbose = 1;
    std::atomic<bool> Preview{false};
    std::atomic<bool> PreviewBitmap{false};
    std::atomic<int> ProgressInterval{500};
    std::atomic<int> Priority{tpNormal};
    std::atomic<int> CodecThreads{1};
    std::shared_ptr<TEventThreads> EventThreads = std::make_shared<TEventThreads>();

    void SetError(const std::string& text, TFailureCause cause)
    {
        std::lock_guard lock(MessageLock);
        LastErrMsg = text;
        LastErrCause = text.empty() ? TFailureCause::None : cause;
    }
    // The cause of an exception caught in the set-up.
    static TFailureCause CauseOf(const std::exception& e)
    {
        const auto* engine = dynamic_cast<const FFmpegException*>(&e);
        return engine ? engine->Cause() : TFailureCause::Other;
    }
    int PreviewFlags() const { return (Preview ? 1 : 0) | (PreviewBitmap ? 2 : 0); }
};

TCustomMediaEncoder::TCustomMediaEncoder() : FState(std::make_unique<TState>()) {}

TCustomMediaEncoder::~TCustomMediaEncoder()
{
    { std::lock_guard lock(FState->EventLock); }  // an event in progress ends first
    FState->TasksToStart = 0;
    DiscardAllTasks();
    const std::shared_ptr<TEventThreads> threads = FState->EventThreads;
    TSyncCall::WaitWhileServing([&threads] {
        std::lock_guard lock(threads->Lock);
        return threads->Count == 0;
    });
}

bool TCustomMediaEncoder::LoadLibraries(const std::string& folder)
{
    FFLoader().SetLibraryPath(folder);
    if (FFLoader().LoadLibs(EngineLibraries))
        return true;
    FState->SetError(FFLoader().LastErrMsg(), TFailureCause::Other);
    return false;
}

int TCustomMediaEncoder::QueueInput(const std::string& fileName, TInputOptions* options)
{
    std::unique_ptr<TFFmpeg> task;
    try {
        task = std::make_unique<TFFmpeg>();
        if (!FFLoader().LibsLoaded(EngineLibraries)) {
            FState->SetError("The media libraries are not loaded", TFailureCause::Other);
            return -1;
        }
        task->SetVerbose(FState->Verbose);
        task->SetTaskThreadCount(FState->CodecThreads);
        task->SetPreviewFlags(FState->PreviewFlags());
        task->Callbacks.PreviewBitmap = [this](TCustomFFmpeg& sender, const TFramePicture& picture, int frameNumber,
                                               int64_t pts) {
            if (!OnPreviewBitmap)
                return;
            const int index = static_cast<TFFmpeg&>(sender).Index;
            const TBitmap bitmap{picture.Width, picture.Height, picture.Stride, picture.Bits};
            SyncCall([&] { OnPreviewBitmap(index, bitmap, frameNumber, pts); });
        };
        if (options && options->FileName.empty())
            options->FileName = fileName;
        if (!task->QueueInput(fileName, options)) {
            FState->SetError(task->LastErrMsg(), task->LastErrCause());
            return -1;
        }
        task->Callbacks.Progress = [this](TCustomFFmpeg& sender, const TProgressValues& values) {
            std::lock_guard lock(FState->EventLock);
            if (OnProgress)
                OnProgress(static_cast<TFFmpeg&>(sender).Index, values.FrameNumber, values.FPS,
                           values.CurrentDuration, values.Quality, values.BitRate, values.CurrentSize,
                           values.TotalOutputDuration);
        };
        task->Callbacks.Terminate = [this](TCustomFFmpeg& sender) { DoTerminate(static_cast<TFFmpeg&>(sender)); };
        std::lock_guard listLock(FState->Tasks.Lock());
        // A task that never got its output (a dry run) lets its input go
        // when the next one comes.
        if (FState->Tasks.Count() > 0)
            FState->Tasks.At(FState->Tasks.Count() - 1).Park();
        return FState->Tasks.Add(std::move(task));
    } catch (const std::exception& e) {
        FState->SetError(e.what(), TState::CauseOf(e));
        return -1;
    }
}

bool TCustomMediaEncoder::AssignOutput(int index, const std::string& fileName, TOutputOptions* options)
{
    std::lock_guard listLock(FState->Tasks.Lock());
    TFFmpeg& task = FState->Tasks.At(index);
    try {
        if (options) {
            if (options->FileName.empty())
                options->FileName = fileName;
            BindHooks(task, *options);
        }
        if (!task.AssignOutput(fileName, options)) {
            FState->SetError(task.LastErrMsg(), task.LastErrCause());
            return false;
        }
        // Until it starts, the task keeps its records only: a batch of any
        // size holds no file open and little memory.
        task.Park();
        return true;
    } catch (const std::exception& e) {
        FState->SetError(e.what(), TState::CauseOf(e));
        return false;
    }
}

void TCustomMediaEncoder::BindHooks(TFFmpeg& task, const TOutputOptions& options)
{
    if (options.CustomHook) {
        task.Callbacks.CustomHook = [this](TCustomFFmpeg& sender, TFramePicture& picture, int frameNumber,
                                           int64_t pts, bool& update, bool& stopHook) {
            if (!OnCustomHook)
                return;
            TBitmap bitmap{picture.Width, picture.Height, picture.Stride, picture.Bits};
            OnCustomHook(static_cast<TFFmpeg&>(sender).Index, bitmap, frameNumber, pts, update, stopHook);
        };
    } else if (options.BeforeHook) {
        task.Callbacks.BeforeHook = [this](TCustomFFmpeg& sender, int64_t pts, int& action) {
            if (!OnBeforeHook)
                return;
            THookAction hookAction = static_cast<THookAction>(action);
            OnBeforeHook(static_cast<TFFmpeg&>(sender).Index, pts, hookAction);
            action = hookAction;
        };
    }
}

void TCustomMediaEncoder::DoTerminate(TFFmpeg& task)
{
    // A discarded task is out of the list: it neither counts towards the
    // end of the run nor reports under an index that another task has now.
    // Only a run it belonged to goes on with the next task.
    if (task.Discarded()) {
        if (FState->Threaded && FState->TasksToStart > 0)
            StartNextTask();
        return;
    }
    bool startNext = false;
    {
        std::lock_guard lock(FState->EventLock);
        if (OnTerminate) {
            const int index = task.Index;
            const bool finished = task.Finished();
            const bool exception = task.Exception();
            const std::string message = task.ErrorMessage();
            const TFailureCause cause = finished ? TFailureCause::None : task.ErrorCause();
            if (FState->Threaded)
                DeliverTerminate(index, finished, exception, message, cause);
            else
                OnTerminate(index, finished, exception, message, cause);
        }
        ++FState->TasksEnded;
        if (FState->TasksToStart < 1) {
            if (FState->TasksEnded >= FState->Tasks.Count() && OnTerminate) {
                if (FState->Threaded)
                    DeliverTerminate(-1, true, false, "", TFailureCause::None);
                else
                    OnTerminate(-1, true, false, "", TFailureCause::None);
            }
        } else {
            startNext = FState->Threaded;
        }
    }
    // The list's lock is taken only after the event lock is released: StopAll
    // holds the list's lock while it ends never-started tasks, and their
    // termination takes the event lock. StartNextTask checks again, under
    // the list's lock, whether a task is still to start.
    if (startNext)
        StartNextTask();
}

void TCustomMediaEncoder::DeliverTerminate(int index, bool finished, bool exception, const std::string& message,
                                           TFailureCause cause)
{
    const std::shared_ptr<TEventThreads> threads = FState->EventThreads;
    {
        std::lock_guard lock(threads->Lock);
        ++threads->Count;
    }
    std::thread([handler = OnTerminate, threads, index, finished, exception, message, cause]() mutable {
        try {
            handler(index, finished, exception, message, cause);
        } catch (...) {
            // A handler's error has nowhere to go on this thread.
        }
        handler = nullptr;  // whatever the handler holds goes before the count says so
        // The waiter is told under the lock: once it sees the count drop, this
        // thread touches nothing but the counter's own block.
        std::lock_guard lock(threads->Lock);
        --threads->Count;
        TSyncCall::NotifyWaiters();
    }).detach();
}

void TCustomMediaEncoder::StartNextTask()
{
    std::lock_guard listLock(FState->Tasks.Lock());
    if (FState->TasksToStart <= 0)
        return;
    --FState->TasksToStart;
    const int position = FState->NextPosition++;
    // The workers of the tasks that have ended go before another starts: a
    // batch of thousands keeps no thread per finished file.
    for (int i = FState->ReapedUpTo; i < position && i < FState->Tasks.Count(); ++i)
        if (FState->Tasks.At(i).ReapWorker() && i == FState->ReapedUpTo)
            ++FState->ReapedUpTo;
    if (position >= FState->Tasks.Count())
        return;
    TFFmpeg& task = FState->Tasks.At(position);
    task.SetProgressInterval(static_cast<int64_t>(FState->ProgressInterval) * 1000);
    // A task that ends while the run is paused must not start the next one
    // running.
    if (FState->Paused)
        task.SetPaused(true);
    task.Start(FState->Threaded, FState->Priority);
}

void TCustomMediaEncoder::StartTasks(int count)
{
    std::lock_guard listLock(FState->Tasks.Lock());
    FState->NextPosition = 0;
    FState->ReapedUpTo = 0;
    FState->TasksEnded = 0;
    FState->Threaded = count > 0;
    FState->Paused = false;
    FState->TasksToStart = FState->Tasks.Count();
    int started = 0;
    while (FState->TasksToStart > 0) {
        StartNextTask();
        if (FState->Threaded && ++started >= count)
            break;
    }
}

// The tasks are taken out under the list's lock and destroyed after it is
// released: destroying a task waits for its worker, and a worker that has
// just ended its task may still be waiting for that lock to start the next.

void TCustomMediaEncoder::DiscardTask(int index)
{
    std::unique_ptr<TFFmpeg> task;
    {
        std::lock_guard listLock(FState->Tasks.Lock());
        task = FState->Tasks.Extract(index);
        task->SetDiscarded();
    }
    task.reset();
}

void TCustomMediaEncoder::DiscardAllTasks()
{
    std::vector<std::unique_ptr<TFFmpeg>> tasks;
    {
        std::lock_guard listLock(FState->Tasks.Lock());
        tasks = FState->Tasks.ExtractAll();
        for (const std::unique_ptr<TFFmpeg>& task : tasks)
            task->SetDiscarded();
    }
    tasks.clear();
    FState->SetError("", TFailureCause::None);
    FState->Threaded = false;
}

void TCustomMediaEncoder::PauseAll()
{
    std::lock_guard listLock(FState->Tasks.Lock());
    FState->Paused = true;
    for (int i = 0; i < FState->Tasks.Count(); ++i) {
        TFFmpeg& task = FState->Tasks.At(i);
        if (task.Running() && !task.Paused())
            task.SetPaused(true);
    }
}

void TCustomMediaEncoder::ResumeAll()
{
    std::lock_guard listLock(FState->Tasks.Lock());
    FState->Paused = false;
    for (int i = 0; i < FState->Tasks.Count(); ++i) {
        TFFmpeg& task = FState->Tasks.At(i);
        if (task.Running() && task.Paused())
            task.SetPaused(false);
    }
}

void TCustomMediaEncoder::StopAll(bool wait)
{
    // Set before the list's lock, so that no ending worker needs the lock
    // to start another task while this waits.
    FState->TasksToStart = 0;
    std::lock_guard listLock(FState->Tasks.Lock());
    for (int i = 0; i < FState->Tasks.Count(); ++i)
        FState->Tasks.At(i).Stop(wait);
}

std::string TCustomMediaEncoder::LastErrMsg() const
{
    std::lock_guard lock(FState->MessageLock);
    return FState->LastErrMsg;
}

TFailureCause TCustomMediaEncoder::LastErrCause() const
{
    std::lock_guard lock(FState->MessageLock);
    return FState->LastErrCause;
}

std::string TCustomMediaEncoder::WrittenFileName(int index) const
{
    std::lock_guard listLock(FState->Tasks.Lock());
    if (index < 0 || index >= FState->Tasks.Count())
        return {};
    return FState->Tasks.At(index).WrittenFileName();
}

int TCustomMediaEncoder::TaskCount() const
{
    return FState->Tasks.Count();
}

TAVProbe& TCustomMediaEncoder::Probe()
{
    return FState->Probe;
}

bool TCustomMediaEncoder::Preview() const
{
    return FState->Preview;
}

void TCustomMediaEncoder::SetPreview(bool value)
{
    FState->Preview = value;
    UpdatePreviewFlags();
}

bool TCustomMediaEncoder::PreviewBitmap() const
{
    return FState->PreviewBitmap;
}

void TCustomMediaEncoder::SetPreviewBitmap(bool value)
{
    FState->PreviewBitmap = value;
    UpdatePreviewFlags();
}

void TCustomMediaEncoder::UpdatePreviewFlags()
{
    // The flags are atomics that a task reads once per preview step, so
    // this never waits for a task that is handing a preview to this thread.
    std::lock_guard listLock(FState->Tasks.Lock());
    for (int i = 0; i < FState->Tasks.Count(); ++i)
        FState->Tasks.At(i).SetPreviewFlags(FState->PreviewFlags());
}

int TCustomMediaEncoder::ProgressInterval() const
{
    return FState->ProgressInterval;
}

void TCustomMediaEncoder::SetProgressInterval(int value)
{
    FState->ProgressInterval = value <= 100 ? 100 : value;
}

TConvertPriority TCustomMediaEncoder::ThreadPriority() const
{
    return static_cast<TConvertPriority>(FState->Priority.load());
}

void TCustomMediaEncoder::SetThreadPriority(TConvertPriority value)
{
    FState->Priority = value;
}

int TCustomMediaEncoder::CodecThreadCount() const
{
    return FState->CodecThreads;
}

void TCustomMediaEncoder::SetCodecThreadCount(int value)
{
    FState->CodecThreads = value < 0 ? 0 : value;
}
