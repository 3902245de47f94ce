#pragma once

#include "engine/MediaEncoder.h"

#include <string>

class TAVProbe;

// What a conversion run needs of the encoding component. The run talks to
// this interface only, so that its logic can be exercised with a stand-in;
// TMediaEncoderAdapter puts the real component behind it.
//
// Events keep the component's threads: progress on a task's worker, terminate
// events on short-lived threads of their own, the end of the whole run as
// index -1. The run hands them to the main thread itself.
class IConversionEncoder {
public:
    virtual ~IConversionEncoder() = default;

    virtual bool LoadLibraries(const std::string& folder) = 0;
    // The component's own probe, in which the run inspects each source
    // before queuing it.
    virtual TAVProbe& Probe() = 0;

    virtual int QueueInput(const std::string& fileName, TInputOptions* options) = 0;
    virtual bool AssignOutput(int index, const std::string& fileName, TOutputOptions* options) = 0;
    virtual void DiscardTask(int index) = 0;
    virtual void DiscardAllTasks() = 0;

    // Codec threads of each task (0: the libraries choose); set before the
    // tasks are queued.
    virtual void SetCodecThreadCount(int count) = 0;
    virtual void StartTasks(int count) = 0;
    virtual void PauseAll() = 0;
    virtual void ResumeAll() = 0;
    virtual void StopAll(bool wait) = 0;

    virtual std::string LastErrMsg() const = 0;
    // What kind of failure LastErrMsg is.
    virtual TFailureCause LastErrCause() const { return TFailureCause::Other; }
    // The name a finished task's output was written under (empty: the one
    // it was assigned).
    virtual std::string WrittenFileName(int /*index*/) const { return {}; }

    // Empty functions detach the handlers.
    virtual void SetEvents(TProgressEvent onProgress, TTerminateEvent onTerminate) = 0;
};
