/*
 * Lets a conversion run drive the encoder through an abstract interface by plain forwarding, with
 * no state or checks added here. The run's build code queues an input and uses the index it gets
 * back to assign the output or discard the task.
 */
#pragma once

#include "conversion/ConversionEncoder.h"

#include <memory>

// The encoding component behind the run's interface: every call goes to one
// TMediaEncoder, which the adapter owns.
class TMediaEncoderAdapter : public IConversionEncoder {
public:
    static std::unique_ptr<IConversionEncoder> Create() { return std::make_unique<TMediaEncoderAdapter>(); }

    bool LoadLibraries(const std::string& folder) override { return FEncoder.LoadLibraries(folder); }
    TAVProbe& Probe() override { return FEncoder.Probe(); }
    // A negative index means the input was refused, and no output may be assigned to it.
    int QueueInput(const std::string& fileName, TInputOptions* options) override
    {
        return FEncoder.QueueInput(fileName, options);
    }
    bool AssignOutput(int index, const std::string& fileName, TOutputOptions* options) override
    {
        return FEncoder.AssignOutput(index, fileName, options);
    }
    void DiscardTask(int index) override { FEncoder.DiscardTask(index); }
    void DiscardAllTasks() override { FEncoder.DiscardAllTasks(); }
    void SetCodecThreadCount(int count) override { FEncoder.SetCodecThreadCount(count); }
    void StartTasks(int count) override { FEncoder.StartTasks(count); }
    void PauseAll() override { FEncoder.PauseAll(); }
    void ResumeAll() override { FEncoder.ResumeAll(); }
    void StopAll(bool wait) override { FEncoder.StopAll(wait); }
    // QueueFile reads the text and the cause before it calls DiscardTask on the refused task.
    std::string LastErrMsg() const override { return FEncoder.LastErrMsg(); }
    TFailureCause LastErrCause() const override { return FEncoder.LastErrCause(); }
    std::string WrittenFileName(int index) const override { return FEncoder.WrittenFileName(index); }
    // Set once, before the tasks start: the component reads its handlers
    // from its own threads.
    void SetEvents(TProgressEvent onProgress, TTerminateEvent onTerminate) override
    {
        // No lock covers these two assignments, so a running task could read a handler while it is
        // being replaced.
        FEncoder.OnProgress = std::move(onProgress);
        FEncoder.OnTerminate = std::move(onTerminate);
    }

    // Create returns the interface type, so only code that holds the adapter by its own type
    // reaches this.
    TMediaEncoder& Encoder() { return FEncoder; }

private:
    // Held by value: references from Probe and Encoder end with the adapter.
    TMediaEncoder FEncoder;
};
