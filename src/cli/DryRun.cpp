/*
 * Plans a conversion without carrying it out: it builds a real TConversionRun around a
 * TNotingEncoder in dry-run mode and reports what the run holds. The rows give the planned
 * outputs, the encoder's notes give the figures for the size estimate, and the run's skipped files
 * give the rest. The output folder and its free space are checked afterwards. Problems and skipped
 * files decide the exit code, while notes and warnings do not.
 */
#include "cli/DryRun.h"

#include "cli/CliCommand.h"
#include "cli/ConvertOptions.h"
#include "cli/ConvertReport.h"
#include "cli/NotingEncoder.h"
#include "conversion/ConversionRun.h"
#include "conversion/OutputSizeEstimate.h"
#include "conversion/ToBeConvertedFile.h"
#include "profiles/Profile.h"
#include "profiles/VideoQuality.h"
#include "util/FileUtils.h"

#include <unistd.h>

int PlanConvert(const TConvertOptions& options, TProfile& profile, TConversionSettings settings,
                TConvertReport& report, const TConvertEnvironment& environment)
{
    // Read before `settings` is moved into the run below.
    const std::string folder = settings.OutputPath();
    bool problems = false;
    // Reports a problem and remembers it for the exit code, so anything that should make the dry
    // run fail must go through here.
    const auto problem = [&](const std::string& text) {
        report.Run("problem", text);
        problems = true;
    };

    TToBeConvertedFileList list;
    for (const std::string& file : options.Files)
        list.Add(file, profile.Clone());
    auto encoder = std::make_unique<TNotingEncoder>(environment.CreateEncoder(), true);
    // Stays valid after the move below, which hands over the pointer and leaves the encoder where
    // it is; the run then owns it until this function returns.
    const TNotingEncoder& notes = *encoder;
    // The run is built but never started, so Launch, which also removes abandoned temporaries from
    // the output folders, is not reached.
    const TConversionRun run(list, std::move(encoder), std::move(settings), 100);

    report.Run("note", CliText("CliDryRun"));
    report.Run("profile", CliText("CliProfileFmt", {profile.DisplayName()}));
    int64_t estimate = 0;
    bool qualityBased = false;
    const TQualityLevel quality = TVideoQuality::Parse(profile.VideoQuality());
    int64_t replaced = 0;  // the space that the replaced files give back
    std::vector<std::string> replacements;
    for (int row = 0; row < static_cast<int>(run.Rows().size()); ++row) {
        TFileEvent event = RowEvent(run, row, "planned");
        // Drops the row's state text, so that Text is either empty or the note on a replacement.
        event.Text.clear();
        // Only under "Overwrite": "Rename" picks names that are free.
        if (TFileUtils::FileExists(event.Output)) {
            event.Text = CliText("CliReplacesExisting");
            replacements.push_back(event.Output);
            // A negative size counts as 0, so it cannot lower the sum.
            replaced += std::max<int64_t>(0, TFileUtils::FileSize(event.Output));
        }
        report.File(event);
        // Row numbers serve as task indices, and the encoder erases the note of a discarded task,
        // so the two stay in step. A row without a note adds nothing to the estimate.
        if (const TNotingEncoder::TNote* note = notes.Note(row)) {
            estimate += EstimateOutputSize(note->Options, note->Source, quality);
            qualityBased = qualityBased || IsQualityBased(note->Options, note->Source, quality);
        }
    }
    const std::vector<TFileEvent> skipped = SkippedEvents(run);
    for (const TFileEvent& event : skipped)
        report.File(event);

    if (TFileUtils::DirectoryExists(folder)) {
        // Creating a file in a folder takes both write and search permission on it.
        if (access(folder.c_str(), W_OK | X_OK) != 0)
            problem(CliText("CliFolderUnwritableFmt", {folder}));
    } else if (TFileUtils::CanForceDirectories(folder)) {
        report.Run("note", CliText("CliFolderCreatedFmt", {folder}));
    } else {
        problem(CliText("CliFolderUnwritableFmt", {folder}));
    }
    for (const std::string& output : replacements)
        report.Run("warning", CliText("CliWouldReplaceFmt", {output}));
    // Without a FreeSpace function the space counts as unknown, which also turns off the
    // comparison below.
    const int64_t free = environment.FreeSpace ? environment.FreeSpace(folder) : -1;
    report.Run("note", CliText("CliEstimateFmt",
                               {SizeText(estimate), free < 0 ? CliText("CliUnknownSize") : SizeText(free)}));
    if (qualityBased)
        report.Run("note", CliText("CliQualityEstimate"));
    // With an estimate of 5 GB, 2 GB replaced and 4 GB free, 3 GB is compared with 4 GB and no
    // problem is reported. The message names the full estimate.
    if (free >= 0 && estimate - replaced > free)
        problem(CliText("CliNotEnoughSpaceFmt", {SizeText(estimate), SizeText(free)}));

    TRunSummary summary;
    summary.DryRun = true;
    // Counts the planned rows, as nothing was converted. Files stays empty, so the text summary
    // lists only skipped files.
    summary.Converted = static_cast<int>(run.Rows().size());
    summary.FileCount = static_cast<int>(options.Files.size());
    summary.OutputFolder = folder;
    for (const TFileEvent& event : skipped)
        summary.Skipped.push_back({false, event.File, "", event.Message});
    report.Summary(summary);
    return problems || !skipped.empty() ? CliExitFailure : CliExitSuccess;
}
