#pragma once

#include "conversion/ConversionEncoder.h"
#include "probe/AVProbe.h"
#include "util/StrUtils.h"
#include "util/SyncCall.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A stand-in for the encoding component: a real probe, tasks that only
// record what they were given, and events that the test raises itself on
// whichever thread it likes. Every call is written to Calls.
class TFakeEncoder : public IConversionEncoder {
public:
    struct TTask {
        std::string InputName;
        TInputOptions Input;
        std::string OutputName;
        TOutputOptions Output;
        bool Terminated = false;
    };

    bool LoadLibraries(const std::string& folder) override
    {
        Calls.push_back("LoadLibraries");
        return FailLoad ? false : FProbe.LoadLibraries(folder);
    }
    TAVProbe& Probe() override { return FProbe; }

    int QueueInput(const std::string& fileName, TInputOptions* options) override
    {
        if (BeforeQueueInput)
            BeforeQueueInput(fileName);
        if (RefuseInputs.count(fileName)) {
            FLastErrMsg = fileName + ": refused";
            return -1;
        }
        Tasks.push_back({fileName, options ? *options : TInputOptions{}, {}, {}, false});
        Calls.push_back("QueueInput");
        return static_cast<int>(Tasks.size()) - 1;
    }
    bool AssignOutput(int index, const std::string& fileName, TOutputOptions* options) override
    {
        Calls.push_back("AssignOutput " + fileName);
        Tasks.at(static_cast<size_t>(index)).OutputName = fileName;
        Tasks.at(static_cast<size_t>(index)).Output = options ? *options : TOutputOptions{};
        if (RefuseOutputs.count(fileName)) {
            FLastErrMsg = "Unable to find a suitable output format for '" + fileName + "'";
            return false;
        }
        return true;
    }
    void DiscardTask(int index) override
    {
        Calls.push_back(FormatText("DiscardTask %d", index));
        Tasks.erase(Tasks.begin() + index);
    }
    void DiscardAllTasks() override
    {
        Calls.push_back("DiscardAllTasks");
        Tasks.clear();
    }
    void SetCodecThreadCount(int count) override { Calls.push_back(FormatText("SetCodecThreadCount %d", count)); }
    void StartTasks(int count) override
    {
        Calls.push_back(FormatText("StartTasks %d", count));
        Started = true;
        if (AutoRun)
            FRunner = std::thread([this] { RunAll(); });
    }
    void PauseAll() override { Calls.push_back("PauseAll"); }
    void ResumeAll() override { Calls.push_back("ResumeAll"); }
    void StopAll(bool wait) override
    {
        Calls.push_back(wait ? "StopAll wait" : "StopAll");
        if (FRunner.joinable()) {
            TSyncCall::WaitWhileServing([this] { return FRunnerDone.load(); });
            FRunner.join();
        }
        // Every task not yet ended reports that it did not finish, then the
        // run ends, as the component does.
        bool any = false;
        for (size_t i = 0; i < Tasks.size(); ++i) {
            if (!Tasks[i].Terminated) {
                any = true;
                Terminate(static_cast<int>(i), false, "");
            }
        }
        if (any && !EndReported)
            EndOfRun();
    }
    std::string LastErrMsg() const override { return FLastErrMsg; }
    void SetEvents(TProgressEvent onProgress, TTerminateEvent onTerminate) override
    {
        OnProgress = std::move(onProgress);
        OnTerminate = std::move(onTerminate);
    }

    // Raising events (on the calling thread).
    void Progress(int index, int current, int total)
    {
        OnProgress(index, -1, -1, current, -1.0f, 0.0f, 0, total);
    }
    void Terminate(int index, bool finished, const std::string& message)
    {
        if (index >= 0 && index < static_cast<int>(Tasks.size()))
            Tasks[static_cast<size_t>(index)].Terminated = true;
        OnTerminate(index, finished, !finished && !message.empty(), message, TFailureCause::None);
    }
    void EndOfRun()
    {
        EndReported = true;
        OnTerminate(-1, true, false, "", TFailureCause::None);
    }

    ~TFakeEncoder() override
    {
        if (FRunner.joinable())
            FRunner.join();
    }

    // With AutoRun, StartTasks runs every task in the background, one after
    // another: half way, done, and its end (a failure for the outputs in
    // FailOutputs, a few bytes of output otherwise, or a copy of the file
    // that OutputCopies names for the output); then the run ends.
    bool AutoRun = false;
    std::set<std::string> FailOutputs;
    std::map<std::string, std::string> OutputCopies;

    std::vector<TTask> Tasks;
    // Outlives the fake, which goes with the run that owns it.
    std::shared_ptr<std::vector<std::string>> Log = std::make_shared<std::vector<std::string>>();
    std::vector<std::string>& Calls = *Log;
    std::set<std::string> RefuseInputs;
    // Called first by QueueInput, on the thread that queues (a run's builder).
    std::function<void(const std::string&)> BeforeQueueInput;
    std::set<std::string> RefuseOutputs;
    bool FailLoad = false;
    bool Started = false;
    bool EndReported = false;
    TProgressEvent OnProgress;
    TTerminateEvent OnTerminate;

private:
    void RunAll()
    {
        for (size_t i = 0; i < Tasks.size(); ++i) {
            const int index = static_cast<int>(i);
            Progress(index, 500, 1000);
            Progress(index, 1000, 1000);
            const bool ok = !FailOutputs.count(Tasks[i].OutputName);
            if (ok) {
                const auto copy = OutputCopies.find(Tasks[i].OutputName);
                if (copy != OutputCopies.end())
                    std::filesystem::copy_file(copy->second, Tasks[i].OutputName,
                                               std::filesystem::copy_options::overwrite_existing);
                else
                    std::ofstream(Tasks[i].OutputName, std::ios::binary) << "converted";
            }
            Terminate(index, ok, ok ? "" : "Error while decoding stream #0:0");
        }
        EndOfRun();
        FRunnerDone = true;
        TSyncCall::NotifyWaiters();
    }

    std::thread FRunner;
    std::atomic<bool> FRunnerDone{false};
    TAVProbe FProbe;
    std::string FLastErrMsg;
};
