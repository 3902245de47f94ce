#pragma once

#include "util/DBUtils.h"
#include "util/IniFile.h"

#include <string>

// The user's settings, section "General" of the settings file in the data
// folder. Nothing is kept in memory: every read goes to the file and every
// write reaches it at once, so the news thread and the UI thread never
// disagree. Missing or non-numeric values read as their defaults; write
// failures are not reported.
class TOptions {
public:
    static TOptions& Instance();
    // Drops the shared instance, so that the next Instance() opens the
    // settings file anew (tests point the data folder elsewhere first).
    static void ResetInstance();

    const std::string& FileName() const { return FIni.FileName(); }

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

    TIniFile FIni;
};
