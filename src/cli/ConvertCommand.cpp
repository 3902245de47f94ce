#include "cli/ConvertCommand.h"

#include "app/Options.h"
#include "app/ToBeConvertedFile.h"
#include "cli/CliCommand.h"
#include "cli/ConvertOptions.h"
#include "conversion/ConversionRun.h"
#include "conversion/MediaEncoderAdapter.h"
#include "i18n/lxMultiLang.h"
#include "probe/CustomAVProbe.h"
#include "profiles/ProfileCombo.h"
#include "profiles/ProfileList.h"
#include "util/FileUtils.h"
#include "util/StrUtils.h"
#include "util/SyncCall.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <ostream>
#include <sched.h>
#include <thread>
#include <unistd.h>

// convoy-cli convert: the conversion window's run on the command line, with
// the same profiles, settings and data folders. One line per state change of
// a file, an overall line whenever the bar would move, and a summary.
namespace {

std::atomic<bool> Interrupted{false};

extern "C" void OnInterrupt(int)
{
    Interrupted = true;
}

// Ctrl+C stops the run as the window's cancel does, for the time of one run.
class TInterruptGuard {
public:
    TInterruptGuard()
    {
        Interrupted = false;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &FPrevious);
    }
    ~TInterruptGuard() { sigaction(SIGINT, &FPrevious, nullptr); }
    TInterruptGuard(const TInterruptGuard&) = delete;
    TInterruptGuard& operator=(const TInterruptGuard&) = delete;

private:
    struct sigaction FPrevious {};
};

std::string Label(const TConversionRun& run, int row)
{
    return FormatText("[%d/%d] %s", row + 1, static_cast<int>(run.Rows().size()),
                      run.Rows()[static_cast<size_t>(row)].Caption.c_str());
}

void PrintRowChange(const TConversionRun& run, int row, std::ostream& out)
{
    const TConvertingRow& r = run.Rows()[static_cast<size_t>(row)];
    out << Label(run, row) << ": " << r.State;
    if (r.Result == TConvertingRow::crFailed)
        out << ": " << (r.Message.empty() ? std::string("stopped before the end") : r.Message);
    out << '\n' << std::flush;
}

// Answers the exit code.
int PrintSummary(const TConversionRun& run, int fileCount, std::ostream& out)
{
    int finished = 0;
    for (const TConvertingRow& row : run.Rows())
        finished += row.Result == TConvertingRow::crFinished ? 1 : 0;
    out << FormatText("Converted %d of %d files", finished, fileCount);
    if (run.Stopped())
        out << " (stopped)";
    out << '\n';
    for (const TConvertingRow& row : run.Rows()) {
        if (row.Result == TConvertingRow::crFinished)
            out << "  done: " << row.SourceFileName << " -> " << row.OutputFileName << '\n';
        else
            out << "  failed: " << row.SourceFileName
                << (row.Message.empty() ? std::string() : ": " + row.Message) << '\n';
    }
    for (const TSkippedFile& skipped : run.Skipped())
        out << "  not converted: " << skipped.FileName << ": " << skipped.Reason << '\n';
    out << std::flush;
    return finished == fileCount ? CliExitSuccess : CliExitFailure;
}

bool WritableFolder(const std::string& folder)
{
    return TFileUtils::DirectoryExists(folder) && access(folder.c_str(), W_OK | X_OK) == 0;
}

int Convert(const TConvertOptions& options, TProfile& profile, std::ostream& out, std::ostream& err,
            const TConvertEnvironment& environment)
{
    TConversionSettings settings = TConversionSettings::FromOptions();
    settings.FillOutputOptions = environment.FillOutputOptions;
    // A command line has no desktop to open a folder on, and switching the
    // machine off is not what a script expects: the window's after-run
    // choices stay with the window.
    settings.OpenOutputFolder = false;
    settings.ShutDown = false;
    if (options.Overwrite)
        settings.DestFileExistAction = 1;
    if (!options.OutputFolder.empty()) {
        const std::string folder = TFileUtils::IncludeTrailingPathDelimiter(options.OutputFolder);
        TFileUtils::ForceDirectories(folder);
        settings.OutputPath = [folder] { return folder; };
    }
    const std::string folder = settings.OutputPath();
    if (!WritableFolder(folder)) {
        err << "convoy-cli convert: the output folder '" << folder << "' cannot be written to\n";
        return CliExitFailure;
    }

    const int fileCount = static_cast<int>(options.Files.size());
    const int cores = std::max(1, environment.Cores);
    settings.Jobs = options.Jobs > 0 ? options.Jobs : std::min(cores, fileCount);
    settings.CodecThreads = std::max(1, cores / settings.Jobs);

    TInterruptGuard interruptGuard;
    try {
        TToBeConvertedFileList list;
        for (const std::string& file : options.Files)
            list.Add(file, profile.Clone());
        TConversionRun run(list, environment.CreateEncoder(), settings, 100);
        out << "Profile: " << profile.DisplayName() << '\n';
        for (int row = 0; row < static_cast<int>(run.Rows().size()); ++row)
            out << Label(run, row) << " -> " << run.Rows()[static_cast<size_t>(row)].OutputFileName << ": "
                << run.Rows()[static_cast<size_t>(row)].State << '\n';
        for (const TSkippedFile& skipped : run.Skipped())
            out << skipped.FileName << ": not converted: " << skipped.Reason << '\n';
        out << std::flush;

        run.SetEvents({[&](int row) { PrintRowChange(run, row, out); },
                       [&](int position) { out << "Overall: " << position << "%\n" << std::flush; }, nullptr});
        run.Start();
        while (!run.Ended()) {
            TSyncCall::WaitWhileServing([&] { return run.Ended() || (Interrupted && !run.Stopped()); });
            if (Interrupted && !run.Stopped()) {
                out << "Interrupted: stopping the run\n" << std::flush;
                run.Stop();
            }
        }
        return PrintSummary(run, fileCount, out);
    } catch (const EAVProbeError& e) {
        // The media libraries did not load.
        err << "convoy-cli convert: " << e.what() << '\n';
        return CliExitFailure;
    }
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
                err << "convoy-cli convert: '" << name << "' is not a readable profile: " << e.what() << '\n';
                return nullptr;
            }
            if (!profile->Name().empty())
                return profile;
            err << "convoy-cli convert: '" << name << "' is not a profile (it has no name)\n";
            return nullptr;
        }
        err << "convoy-cli convert: unknown profile '" << name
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

// The processors this process may run on (fewer than the machine has when it
// is pinned to some of them).
int AvailableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

int RunConvertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    TConvertEnvironment environment;
    environment.CreateEncoder = TMediaEncoderAdapter::Create;
    environment.Cores = AvailableCores();
    return RunConvert(args, out, err, environment);
}

int RunConvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const TConvertEnvironment& environment)
{
    TConvertOptions options;
    std::string problem;
    if (!ParseConvertOptions(args, options, problem)) {
        err << "convoy-cli convert: " << problem << '\n' << "usage: convoy-cli convert " << ConvertUsage << '\n';
        return CliExitUsage;
    }
    // Messages in the language the user chose for the program.
    TlxMultiLang::Instance().LoadStartupLanguage();
    int exitCode = CliExitSuccess;
    const std::unique_ptr<TProfile> profile = ChooseProfile(options.ProfileName, err, exitCode);
    if (!profile)
        return exitCode;
    return Convert(options, *profile, out, err, environment);
}
