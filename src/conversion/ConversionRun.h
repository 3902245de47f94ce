#pragma once

#include "conversion/ConversionEncoder.h"
#include "conversion/ConversionSettings.h"
#include "conversion/OutputFileNames.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class TProfile;
class TToBeConvertedFileList;

// One row of the run: a queued task. Row index = task index.
struct TConvertingRow {
    enum TResult { crWaiting, crRunning, crFinished, crFailed };

    std::string Caption;       // the source's file name part
    std::string DurationText;  // "hh:mm:ss" of the probe's duration
    std::string Target;        // the profile's short name
    std::string State;         // "Wait", "42%", "n/a", "Finish" or "Error" (translated)
    std::string SourceFileName;
    std::string OutputFileName;  // planned; once finished, the name written
    int SourceIndex = -1;      // position in the source list
    TResult Result = crWaiting;
    int Percent = 0;           // as the state shows it; -1 for "n/a"
    std::string Message;       // the engine's text when the task failed
    TFailureCause Cause = TFailureCause::None;  // what kind of failure, when it failed
};

// A source file that got no task, and why.
struct TSkippedFile {
    int SourceIndex = -1;
    std::string FileName;
    std::string Reason;  // the engine's (or the probe's) text
    std::string Target;  // the profile's short name
    TFailureCause Cause = TFailureCause::Other;
};

// What the run tells its host, always on the main thread (the thread that
// built it), in the order of the events of each task.
struct TConversionRunEvents {
    std::function<void(int row)> RowChanged;            // the row's state text changed
    std::function<void(int position)> ProgressChanged;  // the overall bar moved
    std::function<void()> RunEnded;                     // every task has ended
};

// The logic of the conversion window without the window: turns every source
// of a list into one task of an encoding component, follows the tasks'
// progress and ends, and carries out the actions after the run.
//
// Built on the main thread, which must be registered with TSyncCall and keep
// serving hand-overs: the component's events arrive on its worker and
// terminate threads and are applied on the main thread, one after another.
class TConversionRun {
public:
    // Now: the constructor opens every source before it returns. In the
    // background: a worker of the run opens them, and its rows come in on
    // the main thread while it goes (SetRowsAdded); a window shows at once.
    enum class TBuild { Now, InBackground };

    // Builds the run: one task per source that opens, is accepted as input
    // and gets its output; the others are skipped (see Skipped). An error of
    // the probe (media libraries missing) leaves the constructor after the
    // run's tear-down; built in the background, the constructor checks the
    // libraries only. The list's entries must stay while the run is built:
    // entries may be added meanwhile, not changed or removed.
    TConversionRun(TToBeConvertedFileList& fileList, std::unique_ptr<IConversionEncoder> encoder,
                   TConversionSettings settings, int barMax, TBuild build = TBuild::Now);
    // Detaches from the component's events, stops every task (waiting) and
    // discards the tasks.
    ~TConversionRun();
    TConversionRun(const TConversionRun&) = delete;
    TConversionRun& operator=(const TConversionRun&) = delete;

    void SetEvents(TConversionRunEvents events) { FEvents = std::move(events); }
    // Rows or skipped files came in, on the main thread: a run built in the
    // background grows until Building answers false.
    void SetRowsAdded(std::function<void()> event) { FRowsAdded = std::move(event); }

    // Starts the tasks, Jobs at a time, after removing the temporary files
    // that killed runs left in the output folders. A run without tasks ends
    // at once. While the run is being built, they start when it is built,
    // paused if Pause came first.
    void Start();
    // The worker is still opening sources: rows are still to come.
    bool Building() const { return FBuilding; }
    void Pause();
    void Resume();
    bool Paused() const { return FPaused; }
    bool Ended() const { return FEnded; }

    // Stops every task and waits for them; the run then ends without the
    // actions after the run. A stopped task leaves no output, and an
    // existing file it would have replaced stays as it was.
    void Stop();
    bool Stopped() const { return FStopped; }

    // The close test of the window: during a run (unless the session is
    // ending), the tasks are paused while `confirm` asks the user, and go on
    // when the answer is no. Answers whether the window may close.
    bool CloseQuery(const std::function<bool()>& confirm);
    // False once the session end has been agreed to: closing asks nothing.
    void SetConfirmClose(bool value) { FConfirmClose = value; }

    // The after-run choices; the setters also store them in the settings,
    // as the window's check boxes do.
    bool OpenOutputFolder() const { return FSettings.OpenOutputFolder; }
    void SetOpenOutputFolder(bool value);
    bool ShutDown() const { return FSettings.ShutDown; }
    void SetShutDown(bool value);

    const std::vector<TConvertingRow>& Rows() const { return FRows; }
    const std::vector<TSkippedFile>& Skipped() const { return FSkipped; }
    const std::vector<int32_t>& DoneDurations() const { return FDoneDurations; }  // milliseconds
    const std::vector<int32_t>& FileDurations() const { return FFileDurations; }  // milliseconds
    int64_t TotalDuration() const { return FTotalDuration; }                      // milliseconds
    int Position() const { return FPosition; }
    int BarMax() const { return FBarMax; }
    // What of the total duration is done (milliseconds).
    int64_t DoneDuration() const;

    // Milliseconds the tasks have been running: from the start to the end
    // of the run, pauses (and an open cancel question) left out.
    int64_t Elapsed() const;
    // Milliseconds the rest of the run will take at the pace so far, from
    // the done and total durations and the elapsed time; -1 while that
    // cannot be told yet (nothing of a known length done, or too little
    // done or too little time gone to be more than a guess).
    static int64_t TimeLeft(int64_t done, int64_t total, int64_t elapsed);

    // The component's event handlers, applied on the main thread.
    void EncoderProgress(int index, int currentDuration, int totalOutputDuration);
    void EncoderTerminate(int index, bool finished, const std::string& message,
                          TFailureCause cause = TFailureCause::None);

private:
    // Shared with the handlers given to the component, which may still run
    // after the run is gone: they reach the run only while it is attached.
    struct TEventGate {
        std::recursive_mutex Lock;
        TConversionRun* Run = nullptr;
        std::atomic<bool> EndSeen{false};
    };
    // A source as the run was given it.
    struct TSource {
        std::string FileName;
        TProfile* Profile;
    };
    // What the build made of some sources, in their order, before the main
    // thread takes it into the run.
    struct TBuiltPart {
        int TasksBefore = 0;  // tasks queued before this part
        std::vector<TConvertingRow> Rows;
        std::vector<int32_t> Durations;
        std::vector<TSkippedFile> Skipped;
    };

    TOutputFileNames OutputNames() const;
    void Build();
    void BuildInBackground(const std::string& outputPath);
    void HandOverPart(TBuiltPart& part, bool last);
    void TakePart(TBuiltPart& part);
    void BuildEnded();
    void StopBuilder();
    void QueueFile(int sourceIndex, TOutputFileNames& names, const std::string& outputPath, TBuiltPart& into);
    void Skip(int sourceIndex, const std::string& reason, TFailureCause cause, TBuiltPart& into);
    void Launch();
    // Runs an event on the main thread; a failing host callback must not
    // reach the component's threads.
    static void HandOver(const std::function<void()>& call);
    void AttachEvents();
    void TearDown();
    void SetState(int row, const std::string& state);
    void UpdateProgress();
    void EndRun();
    // The running clock of Elapsed: stopped while paused and at the end.
    void StartClock();
    void StopClock();

    std::vector<TSource> FSources;
    std::unique_ptr<IConversionEncoder> FEncoder;
    TConversionSettings FSettings;
    TConversionRunEvents FEvents;
    std::function<void()> FRowsAdded;
    std::shared_ptr<TEventGate> FGate;

    std::vector<TConvertingRow> FRows;
    std::vector<TSkippedFile> FSkipped;
    std::vector<int32_t> FDoneDurations;
    std::vector<int32_t> FFileDurations;
    int64_t FTotalDuration = 0;
    int FBarMax;
    int FPosition = 0;

    std::thread FBuilder;
    std::atomic<bool> FBuildStop{false};
    std::atomic<bool> FBuilderEnded{false};
    bool FBuilding = false;
    bool FStarted = false;
    bool FLaunched = false;  // the tasks were given to the component
    bool FHoldLaunch = false;  // the close question is open
    bool FPaused = false;
    bool FStopped = false;
    bool FConfirmClose = true;
    bool FEndPending = false;  // the component reported the end before the last task's own end
    bool FEnded = false;
    int FTerminated = 0;       // rows whose task has ended
    bool FTornDown = false;
    std::chrono::steady_clock::duration FRunTime{};  // up to the clock's last stop
    std::optional<std::chrono::steady_clock::time_point> FClockStart;
};
