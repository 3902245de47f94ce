// How the conversion run is built: a task per queued file, in the order of
// the list, at once or on a worker of its own whose parts the main thread
// takes in.
#include "conversion/ConversionRun.h"

#include "app/Options.h"
#include "conversion/OvxConversionUtils.h"
#include "conversion/SourceCheck.h"
#include "conversion/ToBeConvertedFile.h"
#include "i18n/OvxMessages.h"
#include "probe/AVProbe.h"
#include "profiles/Profile.h"
#include "util/Assert.h"
#include "util/FileUtils.h"
#include "util/OvxUtils.h"
#include "util/SyncCall.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

// Closes the probe however the step that opened it ends.
struct TProbeCloser {
    TAVProbe& Probe;
    ~TProbeCloser() { Probe.CloseFile(); }
};

// Why a source did not open: the right to read it, or what it holds.
TFailureCause SourceOpenCause(const std::string& fileName)
{
    std::error_code error;
    const bool denied = std::filesystem::is_regular_file(fileName, error) &&
                        !std::ifstream(fileName, std::ios::binary).is_open();
    return denied ? TFailureCause::NoPermission : TFailureCause::Damaged;
}

int32_t Milliseconds(int64_t microseconds)
{
    const int64_t ms = microseconds / 1000;  // -1 (unknown) gives 0
    return static_cast<int32_t>(std::clamp<int64_t>(ms, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

TOutputFileNames TConversionRun::OutputNames() const
{
    std::vector<std::string> sources;
    for (const TSource& source : FSources)
        sources.push_back(source.FileName);
    return TOutputFileNames(TOptions::OverwritesExistingFile(FSettings.DestFileExistAction), std::move(sources));
}

void TConversionRun::Build()
{
    TOutputFileNames names = OutputNames();

    TBuiltPart part;
    for (size_t i = 0; i < FSources.size(); ++i)
        QueueFile(static_cast<int>(i), names, FSettings.OutputPath(), part);
    TakePart(part);
}

void TConversionRun::BuildInBackground(const std::string& outputPath)
{
    TOutputFileNames names = OutputNames();

    // The rows come in in parts, so that a long list fills while the window
    // stays free and the main thread is not asked once per file.
    constexpr auto PartTime = std::chrono::milliseconds(100);
    TBuiltPart part;
    auto handedOver = std::chrono::steady_clock::now();
    for (size_t i = 0; i < FSources.size() && !FBuildStop.load(); ++i) {
        try {
            QueueFile(static_cast<int>(i), names, outputPath, part);
        } catch (const std::exception& error) {
            Skip(static_cast<int>(i), error.what(), TFailureCause::Other, part);
        }
        if (std::chrono::steady_clock::now() - handedOver >= PartTime) {
            HandOverPart(part, false);
            handedOver = std::chrono::steady_clock::now();
        }
    }
    HandOverPart(part, true);
    FBuilderEnded.store(true);
    TSyncCall::NotifyWaiters();
}

void TConversionRun::HandOverPart(TBuiltPart& part, bool last)
{
    const std::shared_ptr<TEventGate> gate = FGate;
    HandOver([&] {
        std::lock_guard guard(gate->Lock);
        if (!gate->Run)
            return;
        // The build ends even when the host's handler of the new rows fails.
        try {
            gate->Run->TakePart(part);
        } catch (...) {
            if (last)
                gate->Run->BuildEnded();
            throw;
        }
        if (last)
            gate->Run->BuildEnded();
    });
    TBuiltPart next;
    next.TasksBefore = part.TasksBefore + static_cast<int>(part.Rows.size());
    part = std::move(next);
}

void TConversionRun::TakePart(TBuiltPart& part)
{
    if (part.Rows.empty() && part.Skipped.empty())
        return;
    for (size_t i = 0; i < part.Rows.size(); ++i) {
        // The catalogue belongs to the main thread.
        part.Rows[i].State = TOvxRSStore::Instance().ConvertResult_Wait();
        FRows.push_back(std::move(part.Rows[i]));
        FDoneDurations.push_back(0);
        FFileDurations.push_back(part.Durations[i]);
        FTotalDuration += part.Durations[i];
    }
    for (TSkippedFile& skipped : part.Skipped)
        FSkipped.push_back(std::move(skipped));
    part.Rows.clear();
    part.Durations.clear();
    part.Skipped.clear();
    if (FBuilding && FRowsAdded)
        FRowsAdded();
}

void TConversionRun::BuildEnded()
{
    FBuilding = false;
    if (FStopped) {
        // Stopped while it was built: nothing starts, and the run ends once
        // the tasks queued meanwhile have ended (or at once without any).
        if (FRows.empty())
            EndRun();
        else
            FEncoder->StopAll(true);
        return;
    }
    if (FStarted && !FHoldLaunch)
        Launch();
}

void TConversionRun::StopBuilder()
{
    FBuildStop.store(true);
    if (!FBuilder.joinable())
        return;
    // The builder's last part waits for the main thread, and so may the
    // probe's log messages: they are served (into a closed gate) meanwhile.
    TSyncCall::WaitWhileServing([this] { return FBuilderEnded.load(); });
    FBuilder.join();
}

void TConversionRun::QueueFile(int sourceIndex, TOutputFileNames& names, const std::string& outputPath,
                               TBuiltPart& into)
{
    const TSource& file = FSources[static_cast<size_t>(sourceIndex)];
    TAVProbe& probe = FEncoder->Probe();
    const TProbeCloser closer{probe};
    if (!probe.LoadFile(file.FileName)) {
        Skip(sourceIndex, probe.LastErrMsg(), SourceOpenCause(file.FileName), into);
        return;
    }
    // What the profile cannot do without is looked for before any task is
    // made: the engine would fail on it with its own words, or not at all.
    if (const TFailureCause missing = MissingSourceStream(*file.Profile, probe.Context());
        missing != TFailureCause::None) {
        Skip(sourceIndex, std::string(FailureCauseText(missing).English), missing, into);
        return;
    }

    TInputOptions input = TOvxUtils::InputOptionsFromProbe(probe);
    if (file.Profile->IsAudioOnly())
        input.ExtOptions = "vn=1";
    const int index = FEncoder->QueueInput(input.FileName, &input);
    if (index < 0) {
        Skip(sourceIndex, FEncoder->LastErrMsg(), FEncoder->LastErrCause(), into);
        return;
    }
    // Refused tasks are discarded at once, so task indices stay row indices.
    CONVOY_ASSERT(index == into.TasksBefore + static_cast<int>(into.Rows.size()));

    TOutputOptions output;
    FSettings.FillOutputOptions(*file.Profile, probe, output);
    // The run names its outputs itself: at most a regular file is replaced.
    output.ExistingOutput =
        TOptions::OverwritesExistingFile(FSettings.DestFileExistAction) ? eoReplaceFile : eoKeep;
    const std::string outputName = names.Make(outputPath, input.FileName, output.FileExt);
    // A name the folder cannot hold fails before anything is converted.
    if (const int tooLong = TFileUtils::CheckNameLength(outputName)) {
        FEncoder->DiscardTask(index);
        names.Release(outputName);
        Skip(sourceIndex, outputName + ": " + std::strerror(tooLong), TFailureCause::NameTooLong, into);
        return;
    }
    output.FileName = outputName;
    if (!FEncoder->AssignOutput(index, outputName, &output)) {
        const std::string reason = FEncoder->LastErrMsg();
        const TFailureCause cause = FEncoder->LastErrCause();
        FEncoder->DiscardTask(index);
        names.Release(outputName);
        Skip(sourceIndex, reason, cause, into);
        return;
    }

    TFileStreamInfo info;
    probe.GetFileStreamInfo(info);
    TConvertingRow row;
    row.Caption = TFileUtils::ExtractFileName(input.FileName);
    row.DurationText = TOvxUtils::FormatDuration(info.Duration);
    row.Target = file.Profile->ShortName();
    row.SourceFileName = file.FileName;
    row.OutputFileName = outputName;
    row.SourceIndex = sourceIndex;
    into.Rows.push_back(std::move(row));
    into.Durations.push_back(Milliseconds(info.Duration));
}

void TConversionRun::Skip(int sourceIndex, const std::string& reason, TFailureCause cause, TBuiltPart& into)
{
    const TSource& file = FSources[static_cast<size_t>(sourceIndex)];
    into.Skipped.push_back({sourceIndex, file.FileName, reason, file.Profile->ShortName(),
                            cause == TFailureCause::None ? TFailureCause::Other : cause});
}
