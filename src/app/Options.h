#pragma once

#include "util/DBUtils.h"
#include "util/IniFile.h"

#include <functional>
#include <string>

// The user's settings, section "General" of the settings file in the data
// folder. Nothing is kept in memory: every read goes to the file and every
// write reaches it at once, so the news thread and the UI thread never
// disagree. Missing or non-numeric values read as their defaults, and so do
// all values of a file that cannot be read, which no write then replaces
// (ReadProblem tells the front ends, which say so once). A write that fails
// goes to the problem handler.
class TOptions {
public:
    static TOptions& Instance();
    // Drops the shared instance, so that the next Instance() opens the
    // settings file anew (tests point the data folder elsewhere first).
    static void ResetInstance();

    const std::string& FileName() const { return FIni.FileName(); }

    // Why the settings file cannot be read, as a message for the user (with
    // the file's name); empty when it can be, or does not exist yet.
    std::string ReadProblem() const;
    // Receives the message of every write that failed, on the writing thread
    // (the news thread writes too); empty: none. Set by the front end.
    static void SetProblemHandler(std::function<void(const std::string& message)> handler);

    bool CheckForUpdatesAtStartup() const;  // default true
    void SetCheckForUpdatesAtStartup(bool value);

    // Stored as whole days; NullDate (3000000) until a check set it.
    TDateTime CheckForUpdatesNextDate() const;
    void SetCheckForUpdatesNextDate(TDateTime value);

    // 0 "Rename", 1 "Overwrite"; see OverwritesExistingFile.
    int DestFileExistAction() const;
    void SetDestFileExistAction(int value);

    // Files the conversion window converts at once: 0 (the default) lets
    // the program choose by the number of files and cores.
    int SimultaneousConversions() const;
    void SetSimultaneousConversions(int value);

    std::string LastUsedProfile() const;
    void SetLastUsedProfile(const std::string& value);

    bool OpenOutputFolderAfterConversion() const;
    void SetOpenOutputFolderAfterConversion(bool value);

    // The stored folder, created when missing; the default output folder
    // when the stored one cannot be made.
    std::string OutputPath() const;
    void SetOutputPath(const std::string& value);
    // The folder that OutputPath would answer, creating nothing (it may not
    // exist yet).
    std::string PlannedOutputPath() const;
    // <documents>/<product name>/Output/, with a trailing separator.
    static std::string DefaultOutputPath();

    bool PreviewMute() const;
    void SetPreviewMute(bool value);

    bool ShutDownComputerAfterConversion() const;
    void SetShutDownComputerAfterConversion(bool value);

    // How a run treats an existing output file: only the low 8 bits count,
    // 0 renames the new file, anything else overwrites.
    static bool OverwritesExistingFile(int destFileExistAction);

private:
    explicit TOptions(const std::string& fileName);
    // Reports a failed write.
    void Written(bool ok) const;

    TIniFile FIni;
};
