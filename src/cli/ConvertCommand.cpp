#include "cli/ConvertCommand.h"

#include "app/Options.h"
#include "cli/CliCommand.h"
#include "cli/ConvertOptions.h"
#include "cli/ConvertReport.h"
#include "cli/DryRun.h"
#include "cli/NotingEncoder.h"
#include "cli/VerifyQueue.h"
#include "conversion/ConversionRun.h"
#include "conversion/ConversionSchedule.h"
#include "conversion/MediaEncoderAdapter.h"
#include "conversion/ToBeConvertedFile.h"
#include "engine/OutputFile.h"
#include "i18n/OvxMessages.h"
#include "i18n/lxMultiLang.h"
#include "probe/CustomAVProbe.h"
#include "profiles/ProfileCombo.h"
#include "profiles/ProfileList.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"
#include "util/SyncCall.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <optional>
#include <ostream>
#include <sys/statvfs.h>
#include <unistd.h>

// convoy-cli convert: the conversion window's run on the command line, with
// the same profiles, settings and data folders. Every state change of a
// file, the overall progress whenever the bar would move, and a summary go to
// the report.
namespace {

std::atomic<bool> Interrupted{false};

extern "C" void OnInterrupt(int)
{
    Interrupted = true;
}

// Ctrl+C, and the requests to end that a service manager or a closing
// terminal sends (SIGTERM, SIGHUP), stop the run as the window's cancel does,
// for the time of one run.
class TInterruptGuard {
public:
    TInterruptGuard()
    {
        Interrupted = false;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < std::size(Signals); ++i)
            sigaction(Signals[i], &action, &FPrevious[i]);
    }
    ~TInterruptGuard()
    {
        for (size_t i = 0; i < std::size(Signals); ++i)
            sigaction(Signals[i], &FPrevious[i], nullptr);
    }
    TInterruptGuard(const TInterruptGuard&) = delete;
    TInterruptGuard& operator=(const TInterruptGuard&) = delete;

private:
    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction FPrevious[std::size(Signals)] {};
};

// Ends the process when a stop has not ended the run within the grace time:
// a task may wait in a call that no stop request reaches (a file system that
// does not answer). What the tasks were writing is removed first, so that
// the forced end leaves no temporary file either.
class TStopWatchdog {
public:
    TStopWatchdog(std::chrono::milliseconds grace, std::ostream& err) : FGrace(grace), FErr(err) {}
    ~TStopWatchdog()
    {
        {
            std::lock_guard guard(FLock);
            FDone = true;
        }
        FWake.notify_all();
        if (FThread.joinable())
            FThread.join();
    }
    TStopWatchdog(const TStopWatchdog&) = delete;
    TStopWatchdog& operator=(const TStopWatchdog&) = delete;

    void Arm()
    {
        FThread = std::thread([this] {
            std::unique_lock guard(FLock);
            if (FWake.wait_for(guard, FGrace, [this] { return FDone; }))
                return;
            RemoveTemporariesInProgress();
            FErr << "convoy-cli convert: the run did not stop in time; ending the program" << std::endl;
            std::_Exit(CliExitFailure);
        });
    }

private:
    std::chrono::milliseconds FGrace;
    std::ostream& FErr;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FDone = false;
    std::thread FThread;
};

bool WritableFolder(const std::string& folder)
{
    return TFileUtils::DirectoryExists(folder) && access(folder.c_str(), W_OK | X_OK) == 0;
}

// The checks of --verify: a finished file counts once its check has passed.
class TChecks {
public:
    TChecks(const TConversionRun& run, const TNotingEncoder& notes, TConvertReport& report)
        : FRun(run), FNotes(notes), FReport(report), FProblems(run.Rows().size()), FPassed(run.Rows().size())
    {
    }

    void Start(int row)
    {
        const TConvertingRow& r = FRun.Rows()[static_cast<size_t>(row)];
        const TNotingEncoder::TNote* note = FNotes.Note(row);
        FQueue.Add(row, r.OutputFileName,
                   note ? TVerifyExpectation::Of(note->Options, note->Source) : TVerifyExpectation{});
        TFileEvent event = RowEvent(FRun, row, "verifying");
        event.Text = CliText("CliVerifying");
        FReport.File(event);
    }

    void TakeResults()
    {
        for (const TVerifyQueue::TResult& result : FQueue.TakeResults()) {
            const auto row = static_cast<size_t>(result.Row);
            TFileEvent event = RowEvent(FRun, result.Row);
            if (result.Checked && result.Problem.empty()) {
                FPassed[row] = true;
                event.State = "finished";
                event.Text = CliText("CliVerified");
            } else {
                FProblems[row] = result.Checked ? CliText("CliVerifyFailedFmt", {result.Problem})
                                                : CliText("CliNotVerified");
                event.State = "failed";
                event.Text = TOvxRSStore::Instance().ConvertResult_Error();
                event.Message = FProblems[row];
                event.Cause = FailureCauseText(TFailureCause::Other).Name;
            }
            FReport.File(event);
        }
    }

    bool Done() const { return FQueue.Done(); }
    bool HasResults() const { return FQueue.HasResults(); }
    void Cancel() { FQueue.Cancel(); }
    bool Passed(int row) const { return FPassed[static_cast<size_t>(row)]; }
    const std::string& Problem(int row) const { return FProblems[static_cast<size_t>(row)]; }

private:
    const TConversionRun& FRun;
    const TNotingEncoder& FNotes;
    TConvertReport& FReport;
    std::vector<std::string> FProblems;  // per row, why its check failed
    std::vector<bool> FPassed;
    TVerifyQueue FQueue;
};

// Answers the exit code.
int Summarise(const TConversionRun& run, const TChecks* checks, bool stopped, int fileCount,
              const std::string& folder, TConvertReport& report)
{
    TRunSummary summary;
    summary.FileCount = fileCount;
    summary.Stopped = stopped;
    summary.Percent = run.Position();
    summary.OutputFolder = folder;
    for (int i = 0; i < static_cast<int>(run.Rows().size()); ++i) {
        const TConvertingRow& row = run.Rows()[static_cast<size_t>(i)];
        const bool done = row.Result == TConvertingRow::crFinished && (!checks || checks->Passed(i));
        const std::string& problem = checks ? checks->Problem(i) : std::string();
        summary.Converted += done ? 1 : 0;
        const std::string failure =
            row.Result == TConvertingRow::crFailed ? FailureText(row.Cause, row.Message) : row.Message;
        summary.Files.push_back({done, row.SourceFileName, row.OutputFileName, problem.empty() ? failure : problem});
    }
    for (const TFileEvent& event : SkippedEvents(run))
        summary.Skipped.push_back({false, event.File, "", event.Message});
    report.Summary(summary);
    return summary.Converted == fileCount ? CliExitSuccess : CliExitFailure;
}

int Convert(const TConvertOptions& options, TProfile& profile, TConversionSettings settings,
            TConvertReport& report, std::ostream& err, const TConvertEnvironment& environment)
{
    const std::string folder = settings.OutputPath();
    if (!WritableFolder(folder)) {
        err << "convoy-cli convert: " << TStrUtils::Printable(CliText("CliFolderUnwritableFmt", {folder}))
            << '\n';
        return CliExitFailure;
    }

    TInterruptGuard interruptGuard;
    TToBeConvertedFileList list;
    for (const std::string& file : options.Files)
        list.Add(file, profile.Clone());
    auto encoder = std::make_unique<TNotingEncoder>(environment.CreateEncoder(), false);
    const TNotingEncoder& notes = *encoder;
    TConversionRun run(list, std::move(encoder), std::move(settings), 100);
    report.Run("profile", CliText("CliProfileFmt", {profile.DisplayName()}));
    for (int row = 0; row < static_cast<int>(run.Rows().size()); ++row)
        report.File(RowEvent(run, row));
    for (const TFileEvent& event : SkippedEvents(run))
        report.File(event);

    std::optional<TChecks> checks;
    if (options.Verify)
        checks.emplace(run, notes, report);
    run.SetEvents({[&](int row) {
                       if (checks && run.Rows()[static_cast<size_t>(row)].Result == TConvertingRow::crFinished)
                           checks->Start(row);
                       else
                           report.File(RowEvent(run, row));
                   },
                   [&](int position) { report.Overall(position); }, nullptr});
    run.Start();
    bool stopping = false;
    TStopWatchdog watchdog(environment.StopGrace, err);
    const auto ended = [&] { return run.Ended() && (!checks || checks->Done()); };
    // A reader of the report that went away stops the run as an interrupt
    // does: nobody would learn what it did.
    const auto stopAsked = [&] { return !stopping && (Interrupted || report.OutputLost()); };
    while (!ended()) {
        TSyncCall::WaitWhileServing([&] { return ended() || (checks && checks->HasResults()) || stopAsked(); });
        if (checks)
            checks->TakeResults();
        if (stopAsked()) {
            stopping = true;
            if (report.OutputLost())
                err << "convoy-cli convert: the standard output was closed: stopping the run\n";
            else
                report.Run("interrupted", CliText("CliInterrupted"));
            if (checks)
                checks->Cancel();
            watchdog.Arm();
            run.Stop();
        }
    }
    return Summarise(run, checks ? &*checks : nullptr, stopping, static_cast<int>(options.Files.size()), folder,
                     report);
}

// The profile named on the command line, the stored last used one, or the
// first of the sorted list; null after a message, with the exit code set.
std::unique_ptr<TProfile> ChooseProfile(const std::string& name, std::ostream& err, int& exitCode)
{
    exitCode = CliExitUsage;
    TProfileList profiles;
    profiles.LoadProfiles();
    const TProfileCombo::TContent combo =
        TProfileCombo::Build(profiles, name.empty() ? TOptions::Instance().LastUsedProfile() : name);
    if (!name.empty()) {
        for (const TProfileCombo::TItem& item : combo.Items) {
            if (TStrUtils::SameText(item.Text, name))
                return item.Profile->Clone();
        }
        if (TFileUtils::FileExists(name)) {
            auto profile = std::make_unique<TProfile>();
            try {
                profile->LoadFromFile(name);
            } catch (const std::exception& e) {
                err << "convoy-cli convert: '" << TStrUtils::Printable(name)
                    << "' is not a readable profile: " << TStrUtils::Printable(e.what()) << '\n';
                return nullptr;
            }
            if (!profile->Name().empty())
                return profile;
            err << "convoy-cli convert: '" << TStrUtils::Printable(name)
                << "' is not a profile (it has no name)\n";
            return nullptr;
        }
        err << "convoy-cli convert: unknown profile '" << TStrUtils::Printable(name)
            << "'; 'convoy-cli profiles' lists the names, or give a profile file\n";
        return nullptr;
    }
    if (combo.ItemIndex < 0) {
        err << "convoy-cli convert: no profiles found\n";
        exitCode = CliExitFailure;
        return nullptr;
    }
    return combo.Items[static_cast<size_t>(combo.ItemIndex)].Profile->Clone();
}

// Bytes the user may still write below `folder` (or below its nearest
// existing parent); -1 when the file system does not tell.
int64_t FreeSpace(const std::string& folder)
{
    const std::string existing = TFileUtils::NearestExistingFolder(folder);
    struct statvfs info {};
    if (existing.empty() || statvfs(existing.c_str(), &info) != 0)
        return -1;
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

}  // namespace

int RunConvertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    TConvertEnvironment environment;
    environment.CreateEncoder = TMediaEncoderAdapter::Create;
    environment.Cores = AvailableCores();
    environment.FreeSpace = FreeSpace;
    return RunConvert(args, out, err, environment);
}

int RunConvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const TConvertEnvironment& environment)
{
    TConvertOptions options;
    std::string problem;
    if (!ParseConvertOptions(args, options, problem)) {
        err << "convoy-cli convert: " << TStrUtils::Printable(problem) << '\n'
            << "usage: convoy-cli convert " << ConvertUsage << '\n';
        return CliExitUsage;
    }
    // Messages in the language the user chose for the program.
    TlxMultiLang::Instance().LoadStartupLanguage();
    int exitCode = CliExitSuccess;
    const std::unique_ptr<TProfile> profile = ChooseProfile(options.ProfileName, err, exitCode);
    if (!profile)
        return exitCode;

    TConversionSettings settings = TConversionSettings::FromOptions();
    settings.FillOutputOptions = environment.FillOutputOptions;
    // A command line has no desktop to open a folder on, and switching the
    // machine off is not what a script expects: the window's after-run
    // choices stay with the window.
    settings.OpenOutputFolder = false;
    settings.ShutDown = false;
    if (options.Overwrite)
        settings.DestFileExistAction = 1;
    // The folder is settled once for the run; a dry run creates nothing.
    std::string folder;
    if (!options.OutputFolder.empty()) {
        folder = TFileUtils::IncludeTrailingPathDelimiter(options.OutputFolder);
        if (!options.DryRun)
            TFileUtils::ForceDirectories(folder);
    } else {
        folder = options.DryRun ? TOptions::Instance().PlannedOutputPath() : TOptions::Instance().OutputPath();
    }
    settings.OutputPath = [folder] { return folder; };
    const TSchedule schedule =
        ChooseSchedule(static_cast<int>(options.Files.size()), options.Jobs, environment.Cores);
    settings.Jobs = schedule.Jobs;
    settings.CodecThreads = schedule.CodecThreads;

    const std::unique_ptr<TConvertReport> report = TConvertReport::Create(options.Json, out);
    // The run works with the defaults then; the file stays as it is.
    if (const std::string unreadable = TOptions::Instance().ReadProblem(); !unreadable.empty())
        report->Run("warning", unreadable);
    try {
        if (options.DryRun)
            return PlanConvert(options, *profile, std::move(settings), *report, environment);
        return Convert(options, *profile, std::move(settings), *report, err, environment);
    } catch (const EAVProbeError& e) {
        // The media libraries did not load.
        err << "convoy-cli convert: " << TStrUtils::Printable(e.what()) << '\n';
        return CliExitFailure;
    }
}
