#include "cli/DryRun.h"

#include "app/ToBeConvertedFile.h"
#include "cli/CliCommand.h"
#include "cli/ConvertOptions.h"
#include "cli/ConvertReport.h"
#include "conversion/ConversionRun.h"
#include "conversion/OutputSizeEstimate.h"
#include "probe/AVProbe.h"
#include "profiles/Profile.h"
#include "util/FileUtils.h"

#include <map>
#include <unistd.h>

namespace {

// The encoding component of a dry run: sources are probed and queued as for
// a run, but no output is created; what each output would take is noted
// instead. No task is ever started.
class TPlanningEncoder : public IConversionEncoder {
public:
    explicit TPlanningEncoder(std::unique_ptr<IConversionEncoder> inner) : FInner(std::move(inner)) {}

    int64_t EstimatedSize(int index) const
    {
        const auto found = FEstimates.find(index);
        return found == FEstimates.end() ? 0 : found->second;
    }

    bool LoadLibraries(const std::string& folder) override { return FInner->LoadLibraries(folder); }
    TAVProbe& Probe() override { return FInner->Probe(); }
    int QueueInput(const std::string& fileName, TInputOptions* options) override
    {
        return FInner->QueueInput(fileName, options);
    }
    // The run asks while the source is open in the probe.
    bool AssignOutput(int index, const std::string&, TOutputOptions* options) override
    {
        FEstimates[index] = EstimateOutputSize(*options, TSourceFacts::Of(FInner->Probe()));
        return true;
    }
    void DiscardTask(int index) override { FInner->DiscardTask(index); }
    void DiscardAllTasks() override { FInner->DiscardAllTasks(); }
    void SetCodecThreadCount(int count) override { FInner->SetCodecThreadCount(count); }
    void StartTasks(int) override {}
    void PauseAll() override {}
    void ResumeAll() override {}
    void StopAll(bool wait) override { FInner->StopAll(wait); }
    std::string LastErrMsg() const override { return FInner->LastErrMsg(); }
    void SetEvents(TProgressEvent onProgress, TTerminateEvent onTerminate) override
    {
        FInner->SetEvents(std::move(onProgress), std::move(onTerminate));
    }

private:
    std::unique_ptr<IConversionEncoder> FInner;
    std::map<int, int64_t> FEstimates;
};

}  // namespace

int PlanConvert(const TConvertOptions& options, TProfile& profile, TConversionSettings settings,
                TConvertReport& report, const TConvertEnvironment& environment)
{
    const std::string folder = settings.OutputPath();
    bool problems = false;
    const auto problem = [&](const std::string& text) {
        report.Run("problem", text);
        problems = true;
    };

    TToBeConvertedFileList list;
    for (const std::string& file : options.Files)
        list.Add(file, profile.Clone());
    auto encoder = std::make_unique<TPlanningEncoder>(environment.CreateEncoder());
    const TPlanningEncoder& plan = *encoder;
    const TConversionRun run(list, std::move(encoder), std::move(settings), 100);

    report.Run("note", CliText("CliDryRun"));
    report.Run("profile", CliText("CliProfileFmt", {profile.DisplayName()}));
    int64_t estimate = 0;
    int64_t replaced = 0;  // the space that the replaced files give back
    std::vector<std::string> replacements;
    for (int row = 0; row < static_cast<int>(run.Rows().size()); ++row) {
        TFileEvent event = RowEvent(run, row, "planned");
        event.Text.clear();
        // Only under "Overwrite": "Rename" picks names that are free.
        if (TFileUtils::FileExists(event.Output)) {
            event.Text = CliText("CliReplacesExisting");
            replacements.push_back(event.Output);
            replaced += std::max<int64_t>(0, TFileUtils::FileSize(event.Output));
        }
        report.File(event);
        estimate += plan.EstimatedSize(row);
    }
    const std::vector<TFileEvent> skipped = SkippedEvents(run);
    for (const TFileEvent& event : skipped)
        report.File(event);

    if (TFileUtils::DirectoryExists(folder)) {
        if (access(folder.c_str(), W_OK | X_OK) != 0)
            problem(CliText("CliFolderUnwritableFmt", {folder}));
    } else if (TFileUtils::CanForceDirectories(folder)) {
        report.Run("note", CliText("CliFolderCreatedFmt", {folder}));
    } else {
        problem(CliText("CliFolderUnwritableFmt", {folder}));
    }
    for (const std::string& output : replacements)
        report.Run("warning", CliText("CliWouldReplaceFmt", {output}));
    const int64_t free = environment.FreeSpace ? environment.FreeSpace(folder) : -1;
    report.Run("note", CliText("CliEstimateFmt",
                               {SizeText(estimate), free < 0 ? CliText("CliUnknownSize") : SizeText(free)}));
    if (free >= 0 && estimate - replaced > free)
        problem(CliText("CliNotEnoughSpaceFmt", {SizeText(estimate), SizeText(free)}));

    TRunSummary summary;
    summary.DryRun = true;
    summary.Converted = static_cast<int>(run.Rows().size());
    summary.FileCount = static_cast<int>(options.Files.size());
    summary.OutputFolder = folder;
    for (const TFileEvent& event : skipped)
        summary.Skipped.push_back({false, event.File, "", event.Message});
    report.Summary(summary);
    return problems || !skipped.empty() ? CliExitFailure : CliExitSuccess;
}
