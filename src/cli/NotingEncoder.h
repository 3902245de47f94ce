#pragma once

#include "conversion/ConversionEncoder.h"
#include "conversion/OutputSizeEstimate.h"
#include "probe/AVProbe.h"

#include <map>
#include <memory>

// The encoding component as convoy-cli drives it: every call goes to the
// real one (or a stand-in), and for every task the output record and the
// facts of its source are noted, which the dry run's size estimate and the
// checks of --verify need. In a dry run nothing is created: outputs are noted
// but not assigned, and no task starts.
class TNotingEncoder : public IConversionEncoder {
public:
    struct TNote {
        TOutputOptions Options;
        TSourceFacts Source;
    };

    TNotingEncoder(std::unique_ptr<IConversionEncoder> inner, bool dryRun)
        : FInner(std::move(inner)), FDryRun(dryRun)
    {
    }

    // The note of a task; null when it has none.
    const TNote* Note(int index) const
    {
        const auto found = FNotes.find(index);
        return found == FNotes.end() ? nullptr : &found->second;
    }

    bool LoadLibraries(const std::string& folder) override { return FInner->LoadLibraries(folder); }
    TAVProbe& Probe() override { return FInner->Probe(); }
    int QueueInput(const std::string& fileName, TInputOptions* options) override
    {
        return FInner->QueueInput(fileName, options);
    }
    // The run asks while the task's source is open in the probe.
    bool AssignOutput(int index, const std::string& fileName, TOutputOptions* options) override
    {
        FNotes[index] = {*options, TSourceFacts::Of(FInner->Probe())};
        return FDryRun || FInner->AssignOutput(index, fileName, options);
    }
    // The run discards only the task it queued last, so the indices of the
    // notes stay those of the tasks.
    void DiscardTask(int index) override
    {
        FNotes.erase(index);
        FInner->DiscardTask(index);
    }
    void DiscardAllTasks() override
    {
        FNotes.clear();
        FInner->DiscardAllTasks();
    }
    void SetCodecThreadCount(int count) override { FInner->SetCodecThreadCount(count); }
    void StartTasks(int count) override
    {
        if (!FDryRun)
            FInner->StartTasks(count);
    }
    void PauseAll() override { FInner->PauseAll(); }
    void ResumeAll() override { FInner->ResumeAll(); }
    void StopAll(bool wait) override { FInner->StopAll(wait); }
    std::string LastErrMsg() const override { return FInner->LastErrMsg(); }
    TFailureCause LastErrCause() const override { return FInner->LastErrCause(); }
    std::string WrittenFileName(int index) const override { return FInner->WrittenFileName(index); }
    void SetEvents(TProgressEvent onProgress, TTerminateEvent onTerminate) override
    {
        FInner->SetEvents(std::move(onProgress), std::move(onTerminate));
    }

private:
    std::unique_ptr<IConversionEncoder> FInner;
    bool FDryRun;
    std::map<int, TNote> FNotes;
};
