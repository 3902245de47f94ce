#pragma once

// The encoding component: the host's interface to the transcoder.
//
// A host loads the media libraries through it, queues tasks (one input and one
// output each, with option records), starts them, pauses, resumes or stops
// them, and receives events. Each task is one engine instance converting on a
// worker thread of its own (or on the calling thread when started with a
// count of 0).
//
// Events carry the task index and plain values only. Threads:
//  - OnProgress: on the task's worker thread, under the component's event
//    lock (progress of several tasks is serialised).
//  - OnTerminate: in threaded mode on a short-lived thread of its own per
//    event (never the worker, never the main thread; the worker does not wait
//    for it); in synchronous mode on the calling thread. Index -1 with
//    (finished = true, exception = false, empty text) ends the whole run.
//    A failed task's event carries the cause of its failure beside the
//    engine's text (None when it finished or was stopped). A discarded task
//    sends none: its index names another task by then.
//  - OnPreviewBitmap: on the main thread (handed over with SyncCall); the
//    picture is valid only during the call.
//  - OnBeforeHook, OnCustomHook: on the worker thread, without the lock.
// A handler must hand user-interface work to the main thread itself.

#include "engine/InputOptions.h"
#include "engine/OutputOptions.h"
#include "engine/FailureCause.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TAVProbe;
class TFFmpeg;

enum THookAction { haContinue = 0, haIgnore = 1, haStop = 2 };

// The platform thread priorities a worker may run at.
enum TConvertPriority { tpIdle = 0, tpLowest = 1, tpLower = 2, tpNormal = 3 };

// A 24-bit picture in BGR byte order, rows of `Stride` bytes.
struct TBitmap {
    int Width = 0;
    int Height = 0;
    int Stride = 0;
    uint8_t* Bits = nullptr;
};

using TProgressEvent = std::function<void(int AIndex, int AFrameNumber, int AFPS, int ACurrentDuration,
                                          float AQuality, float ABitRate, int64_t ACurrentSize,
                                          int ATotalOutputDuration)>;
using TTerminateEvent = std::function<void(int AIndex, bool AFinished, bool AException, const std::string& AMessage,
                                           TFailureCause ACause)>;
using TPreviewBitmapEvent = std::function<void(int AIndex, const TBitmap& ABitmap, int AFrameNumber, int64_t APTS)>;
using TBeforeHookEvent = std::function<void(int AIndex, int64_t APTS, THookAction& AHookAction)>;
using TCustomHookEvent = std::function<void(int AIndex, TBitmap& ABitmap, int AFrameNumber, int64_t APTS,
                                            bool& AUpdate, bool& AStopHook)>;

class TCustomMediaEncoder {
public:
    TCustomMediaEncoder();
    virtual ~TCustomMediaEncoder();
    TCustomMediaEncoder(const TCustomMediaEncoder&) = delete;
    TCustomMediaEncoder& operator=(const TCustomMediaEncoder&) = delete;

    // SetLibraryPath + LoadLibs with the engine's set; false with LastErrMsg.
    bool LoadLibraries(const std::string& folder);

    // Creates a task and opens its input; the task index, or -1 with LastErrMsg.
    int QueueInput(const std::string& fileName, TInputOptions* options = nullptr);
    // Sets a task's output (target, option text, the record's fields, presets,
    // hooks, then the output file and its streams); false with LastErrMsg.
    bool AssignOutput(int index, const std::string& fileName, TOutputOptions* options = nullptr);

    void DiscardTask(int index);
    void DiscardAllTasks();

    // count > 0: threaded, up to `count` tasks at once, each ending worker
    // starting the next; 0: every task on the calling thread, one after another.
    void StartTasks(int count);
    // A paused task stops at its next packet and waits, writing nothing and
    // using no processor time, until resumed or stopped; it then goes on
    // unchanged.
    void PauseAll();
    void ResumeAll();
    // No further task starts; running tasks stop at their next packet,
    // never-started ones report (index, false, false, ""). With wait, returns
    // when they have ended (serving main-thread hand-overs meanwhile).
    void StopAll(bool wait);

    std::string LastErrMsg() const;
    // The cause beside LastErrMsg (None when LastErrMsg is empty).
    TFailureCause LastErrCause() const;
    int TaskCount() const;
    // The name a finished task's output was written under, which differs
    // from the one assigned when that name was taken meanwhile (TOutputFile);
    // empty while the task has not finished.
    std::string WrittenFileName(int index) const;

    // The component's own probe, for a host that inspects a file before
    // queuing it.
    TAVProbe& Probe();

    // Properties.
    bool Preview() const;
    void SetPreview(bool value);
    bool PreviewBitmap() const;
    void SetPreviewBitmap(bool value);
    int ProgressInterval() const;        // milliseconds
    void SetProgressInterval(int value);  // 100 or less is stored as 100
    TConvertPriority ThreadPriority() const;
    void SetThreadPriority(TConvertPriority value);
    // Codec threads each task's decoders and encoders may use (run-level
    // setting, not option text); 1 by default, 0 lets the libraries choose.
    int CodecThreadCount() const;
    void SetCodecThreadCount(int value);
    static std::string Version() { return "1.0"; }

    // Events; set them before StartTasks.
    TProgressEvent OnProgress;
    TTerminateEvent OnTerminate;
    TPreviewBitmapEvent OnPreviewBitmap;
    TBeforeHookEvent OnBeforeHook;
    TCustomHookEvent OnCustomHook;

protected:
    // The end of one task: its OnTerminate, then the end of the run or the
    // next task (from the ending worker). Holds the event lock throughout.
    virtual void DoTerminate(TFFmpeg& task);

    struct TState;
    std::unique_ptr<TState> FState;

private:
    void BindHooks(TFFmpeg& task, const TOutputOptions& options);
    void DeliverTerminate(int index, bool finished, bool exception, const std::string& message, TFailureCause cause);
    void StartNextTask();
    void UpdatePreviewFlags();
};

// The class hosts use.
class TMediaEncoder : public TCustomMediaEncoder {
public:
    using TCustomMediaEncoder::TCustomMediaEncoder;
};
