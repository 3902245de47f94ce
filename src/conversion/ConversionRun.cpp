#include "conversion/ConversionRun.h"

#include "app/Options.h"
#include "conversion/OvxConversionUtils.h"
#include "conversion/ToBeConvertedFile.h"
#include "engine/OutputFile.h"
#include "i18n/OvxMessages.h"
#include "probe/AVProbe.h"
#include "profiles/Profile.h"
#include "util/Assert.h"
#include "util/FileUtils.h"
#include "util/OSUtils.h"
#include "util/OvxUtils.h"
#include "util/ShellUtils.h"
#include "util/StrUtils.h"
#include "util/SyncCall.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>
#include <set>

void TConversionRun::HandOver(const std::function<void()>& call)
{
    try {
        TSyncCall::SyncCall(call);
    } catch (...) {
    }
}

TConversionRun::TConversionRun(TToBeConvertedFileList& fileList, std::unique_ptr<IConversionEncoder> encoder,
                               TConversionSettings settings, int barMax, TBuild build)
    : FEncoder(std::move(encoder)), FSettings(std::move(settings)), FBarMax(barMax)
{
    CONVOY_ASSERT(FEncoder != nullptr);
    CONVOY_ASSERT(FSettings.OutputPath && FSettings.FillOutputOptions);
    // The entries themselves, not the list: files added to the list while
    // the run is built are no part of it.
    for (int i = 0; i < fileList.Count(); ++i)
        FSources.push_back({fileList.Items(i)->FileName(), fileList.Items(i)->Profile()});
    AttachEvents();
    try {
        FEncoder->LoadLibraries(FSettings.LibraryFolder);  // a failure shows when the first file opens
        // Each task takes the codec thread count when it is queued.
        FEncoder->SetCodecThreadCount(std::max(0, FSettings.CodecThreads));
        if (build == TBuild::Now) {
            Build();
        } else if (!FSources.empty()) {
            TCustomAVProbe::CheckLibs();
            FBuilding = true;
            // Read here: the settings belong to the main thread.
            FBuilder = std::thread(
                [this, outputPath = FSettings.OutputPath()] { BuildInBackground(outputPath); });
        }
    } catch (...) {
        TearDown();
        throw;
    }
}

TConversionRun::~TConversionRun()
{
    try {
        TearDown();
    } catch (...) {
    }
}

void TConversionRun::AttachEvents()
{
    FGate = std::make_shared<TEventGate>();
    FGate->Run = this;
    const std::shared_ptr<TEventGate> gate = FGate;
    FEncoder->SetEvents(
        [gate](int index, int, int, int currentDuration, float, float, int64_t, int totalOutputDuration) {
            HandOver([&] {
                std::lock_guard guard(gate->Lock);
                if (gate->Run)
                    gate->Run->EncoderProgress(index, currentDuration, totalOutputDuration);
            });
        },
        [gate](int index, bool finished, bool, const std::string& message, TFailureCause cause) {
            if (index < 0) {
                gate->EndSeen = true;
                TSyncCall::NotifyWaiters();
            }
            HandOver([&] {
                std::lock_guard guard(gate->Lock);
                if (gate->Run)
                    gate->Run->EncoderTerminate(index, finished, message, cause);
            });
        });
}

void TConversionRun::Start()
{
    if (FStarted)
        return;
    FStarted = true;
    if (!FBuilding)
        Launch();
}

void TConversionRun::Launch()
{
    FLaunched = true;
    // What a run that was killed left in the output folders goes now; files
    // that another run still writes stay.
    std::set<std::string> folders;
    for (const TConvertingRow& row : FRows)
        folders.insert(TFileUtils::ExtractFilePath(row.OutputFileName));
    for (const std::string& folder : folders)
        RemoveAbandonedTemporaries(folder);
    if (FRows.empty()) {
        // The component starts nothing and reports nothing for an empty run.
        EndRun();
        return;
    }
    StartClock();
    FEncoder->StartTasks(std::max(1, FSettings.Jobs));
    // The component starts its tasks running; a pause made while the run
    // was built holds them at once.
    if (FPaused) {
        FEncoder->PauseAll();
        StopClock();
    }
}

void TConversionRun::Pause()
{
    if (FEnded || FPaused)
        return;
    // Before the tasks are given to the component, they start paused.
    if (FLaunched)
        FEncoder->PauseAll();
    FPaused = true;
    StopClock();
}

void TConversionRun::Resume()
{
    if (!FPaused)
        return;
    if (FLaunched)
        FEncoder->ResumeAll();
    FPaused = false;
    StartClock();
}

void TConversionRun::Stop()
{
    if (FEnded)
        return;
    FStopped = true;
    // While the run is built, the rest of it is not: its end sees the stop.
    FBuildStop.store(true);
    if (!FBuilding)
        FEncoder->StopAll(true);
}

bool TConversionRun::CloseQuery(const std::function<bool()>& confirm)
{
    if (FEnded || !FConfirmClose)
        return true;
    // The run counts as paused while the question is open, but the pause
    // command stays offered: answering no goes back to where it was.
    const bool running = !FPaused && FLaunched;
    if (running) {
        FEncoder->PauseAll();
        StopClock();
    }
    // A build that ends while the question is open starts nothing yet.
    FHoldLaunch = true;
    const bool yes = confirm();
    FHoldLaunch = false;
    if (yes)
        return true;  // the tasks stay paused until the run is torn down
    if (running) {
        FEncoder->ResumeAll();
        StartClock();
    }
    if (FStarted && !FBuilding && !FLaunched && !FStopped && !FEnded)
        Launch();
    return false;
}

void TConversionRun::SetOpenOutputFolder(bool value)
{
    FSettings.OpenOutputFolder = value;
    TOptions::Instance().SetOpenOutputFolderAfterConversion(value);
}

void TConversionRun::SetShutDown(bool value)
{
    FSettings.ShutDown = value;
    TOptions::Instance().SetShutDownComputerAfterConversion(value);
}

void TConversionRun::EncoderProgress(int index, int currentDuration, int totalOutputDuration)
{
    if (index < 0 || index >= static_cast<int>(FRows.size()))
        return;
    TConvertingRow& row = FRows[static_cast<size_t>(index)];
    if (row.Result == TConvertingRow::crFinished || row.Result == TConvertingRow::crFailed)
        return;
    // Before the engine knows an output time it reports a huge position.
    int current = currentDuration;
    if (totalOutputDuration < currentDuration || current < 0)
        current = 0;
    row.Result = TConvertingRow::crRunning;
    FDoneDurations[static_cast<size_t>(index)] = current;
    // In 64 bits, so that files beyond six hours still show sound figures.
    row.Percent = totalOutputDuration <= 0 ? -1 : static_cast<int>(int64_t{current} * 100 / totalOutputDuration);
    SetState(index, row.Percent < 0 ? std::string("n/a") : FormatText("%d%%", row.Percent));
    UpdateProgress();
}

void TConversionRun::EncoderTerminate(int index, bool finished, const std::string& message, TFailureCause cause)
{
    if (index < 0) {
        // Each event comes on a thread of its own, so the end of the run may
        // overtake the last task's own end; it waits for it.
        FEndPending = true;
        if (FTerminated >= static_cast<int>(FRows.size()))
            EndRun();
        return;
    }
    if (index >= static_cast<int>(FRows.size()))
        return;
    TConvertingRow& row = FRows[static_cast<size_t>(index)];
    if (row.Result == TConvertingRow::crFinished || row.Result == TConvertingRow::crFailed)
        return;
    ++FTerminated;
    if (finished) {
        // The planned name may have been taken while the file was written.
        if (const std::string written = FEncoder->WrittenFileName(index); !written.empty())
            row.OutputFileName = written;
        row.Result = TConvertingRow::crFinished;
        row.Percent = 100;
        FDoneDurations[static_cast<size_t>(index)] = FFileDurations[static_cast<size_t>(index)];
        SetState(index, TOvxRSStore::Instance().ConvertResult_Finish());
        UpdateProgress();
    } else {
        row.Result = TConvertingRow::crFailed;
        row.Message = message;
        // A task stopped before its end has no failure of its own.
        row.Cause = message.empty() ? TFailureCause::None
                    : cause == TFailureCause::None ? TFailureCause::Other
                                                   : cause;
        SetState(index, TOvxRSStore::Instance().ConvertResult_Error());
    }
    if (FEndPending && FTerminated >= static_cast<int>(FRows.size()))
        EndRun();
}

void TConversionRun::SetState(int row, const std::string& state)
{
    TConvertingRow& target = FRows[static_cast<size_t>(row)];
    if (target.State == state)
        return;
    target.State = state;
    if (FEvents.RowChanged)
        FEvents.RowChanged(row);
}

int64_t TConversionRun::DoneDuration() const
{
    return std::accumulate(FDoneDurations.begin(), FDoneDurations.end(), int64_t{0});
}

void TConversionRun::StartClock()
{
    if (FLaunched && !FEnded && !FClockStart)
        FClockStart = std::chrono::steady_clock::now();
}

void TConversionRun::StopClock()
{
    if (!FClockStart)
        return;
    FRunTime += std::chrono::steady_clock::now() - *FClockStart;
    FClockStart.reset();
}

int64_t TConversionRun::Elapsed() const
{
    std::chrono::steady_clock::duration time = FRunTime;
    if (FClockStart)
        time += std::chrono::steady_clock::now() - *FClockStart;
    return std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
}

int64_t TConversionRun::TimeLeft(int64_t done, int64_t total, int64_t elapsed)
{
    // A pace taken from less than a percent or the first seconds (opening
    // the files, the codecs' start) says little about the rest.
    constexpr int64_t FirstMilliseconds = 3000;
    if (total <= 0 || done <= 0 || done * 100 < total || elapsed < FirstMilliseconds)
        return -1;
    if (done >= total)
        return 0;
    // In double: milliseconds times milliseconds leave 64 bits for long runs.
    return static_cast<int64_t>(static_cast<double>(elapsed) * static_cast<double>(total - done)
                                / static_cast<double>(done));
}

void TConversionRun::UpdateProgress()
{
    const int64_t done = DoneDuration();
    const int position = done < FTotalDuration
                             ? static_cast<int>(std::min<int64_t>(done * FBarMax / FTotalDuration, FBarMax))
                             : FBarMax;
    if (position == FPosition)
        return;
    FPosition = position;
    if (FEvents.ProgressChanged)
        FEvents.ProgressChanged(position);
}

void TConversionRun::EndRun()
{
    if (FEnded)
        return;
    FEnded = true;
    FEndPending = false;
    FPaused = false;
    StopClock();
    if (FEvents.RunEnded)
        FEvents.RunEnded();
    // A cancelled run does not go on to the actions after it, nor does a run
    // that had nothing to convert: the user who just started it is at the
    // machine, and there is no output to show.
    if (FStopped || FRows.empty())
        return;
    if (FSettings.OpenOutputFolder)
        TShellUtils::ShellOpenFile(FSettings.OutputPath());
    if (FSettings.ShutDown)
        TOSUtils::ExitSystem(TOSUtils::ekPowerOff);
}

void TConversionRun::TearDown()
{
    if (FTornDown)
        return;
    FTornDown = true;
    // The handlers stay with the component (replacing them could race with a
    // worker calling them); closing the gate makes them do nothing.
    {
        std::lock_guard guard(FGate->Lock);
        FGate->Run = nullptr;
    }
    StopBuilder();
    FEncoder->StopAll(true);
    // Terminate events still on their way are served (into the closed gate)
    // until the component has reported the end, for at most a second.
    if (FLaunched && !FRows.empty())
        TSyncCall::WaitWhileServing([gate = FGate] { return gate->EndSeen.load(); }, std::chrono::milliseconds(1000));
    // The component removes what a task that did not finish wrote, and an
    // output named like a result exists only once complete: nothing is
    // left to clean up here.
    FEncoder->DiscardAllTasks();
}
