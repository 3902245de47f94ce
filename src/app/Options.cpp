/*
 * Reads and writes the user's settings, each getter and setter working on one key of the same ini
 * file with the default given at the read. The output folder takes more work: OutputPath creates
 * the folder it answers, while PlannedOutputPath only checks whether that could be done. Both fall
 * back to DefaultOutputPath.
 */
#include "app/Options.h"

#include "app/AppIdentity.h"
#include "appdirs/AppFolders.h"
#include "util/FileUtils.h"

#include <cmath>

namespace {

constexpr std::string_view General = "General";

TOptions* sharedInstance = nullptr;

struct TInstanceCleanup {
    ~TInstanceCleanup() { TOptions::ResetInstance(); }
} instanceCleanup;

}  // namespace

TOptions& TOptions::Instance()
{
    // The file's path is fixed when the instance is created; a data folder that moves later is
    // noticed only after ResetInstance.
    if (!sharedInstance)
        sharedInstance = new TOptions(TAppInfo::SettingsFile());
    return *sharedInstance;
}

void TOptions::ResetInstance()
{
    delete sharedInstance;
    sharedInstance = nullptr;
}

TOptions::TOptions(const std::string& fileName)
    : FIni(fileName)
{
}

bool TOptions::CheckForUpdatesAtStartup() const
{
    return FIni.ReadBool(General, "CheckForUpdatesAtStartup", true);
}

void TOptions::SetCheckForUpdatesAtStartup(bool value)
{
    FIni.WriteBool(General, "CheckForUpdatesAtStartup", value);
}

TDateTime TOptions::CheckForUpdatesNextDate() const
{
    return static_cast<TDateTime>(FIni.ReadInteger(General, "CheckForUpdatesNextDate", static_cast<int>(TDBUtils::NullDate)));
}

void TOptions::SetCheckForUpdatesNextDate(TDateTime value)
{
    // Only the day is stored, the time of day is cut off: 45000.75 is written as 45000 and reads
    // back as the start of that day.
    FIni.WriteInteger(General, "CheckForUpdatesNextDate", static_cast<int64_t>(std::trunc(value)));
}

int TOptions::DestFileExistAction() const
{
    return FIni.ReadInteger(General, "DestFileExistAction", 0);
}

void TOptions::SetDestFileExistAction(int value)
{
    FIni.WriteInteger(General, "DestFileExistAction", value);
}

std::string TOptions::LastUsedProfile() const
{
    return FIni.ReadString(General, "LastUsedProfile", "");
}

void TOptions::SetLastUsedProfile(const std::string& value)
{
    FIni.WriteString(General, "LastUsedProfile", value);
}

bool TOptions::OpenOutputFolderAfterConversion() const
{
    return FIni.ReadBool(General, "OpenOutputFolderAfterConversion", false);
}

void TOptions::SetOpenOutputFolderAfterConversion(bool value)
{
    FIni.WriteBool(General, "OpenOutputFolderAfterConversion", value);
}

std::string TOptions::DefaultOutputPath()
{
    // Without a documents folder (no home) the output goes to the data
    // folder rather than to the root of the file system.
    std::string base = TFileUtils::DocumentsFolder();
    base = base.empty() ? TAppInfo::DataFolder() : TFileUtils::IncludeTrailingPathDelimiter(base);
    // ProductName() may be overridden by the current language, so this default can change with the
    // language. A stored output path does not.
    return base + TAppInfo::ProductName() + TFileUtils::PathDelim + "Output" + TFileUtils::PathDelim;
}

std::string TOptions::OutputPath() const
{
    const std::string fallback = DefaultOutputPath();
    std::string value = FIni.ReadString(General, "OutputPath", fallback);
    // A value stored as empty counts as not set.
    if (value.empty())
        value = fallback;
    TFileUtils::ForceDirectories(value);
    // Whether the folder is there now decides, not the result of creating it. The fallback serves
    // this call only: the stored setting stays, so a folder on a drive that is absent for a while
    // is used again once it is back.
    if (!TFileUtils::DirectoryExists(value)) {
        value = fallback;
        TFileUtils::ForceDirectories(value);
    }
    return value;
}

std::string TOptions::PlannedOutputPath() const
{
    const std::string fallback = DefaultOutputPath();
    const std::string value = FIni.ReadString(General, "OutputPath", fallback);
    // Applies the same choice as OutputPath without touching the disk's contents, so it suits
    // showing the folder before a run.
    return !value.empty() && TFileUtils::CanForceDirectories(value) ? value : fallback;
}

void TOptions::SetOutputPath(const std::string& value)
{
    FIni.WriteString(General, "OutputPath", value);
}

bool TOptions::PreviewMute() const
{
    return FIni.ReadBool(General, "PreviewMute", false);
}

void TOptions::SetPreviewMute(bool value)
{
    FIni.WriteBool(General, "PreviewMute", value);
}

bool TOptions::ShutDownComputerAfterConversion() const
{
    return FIni.ReadBool(General, "ShutDownComputerAfterConversion", false);
}

void TOptions::SetShutDownComputerAfterConversion(bool value)
{
    FIni.WriteBool(General, "ShutDownComputerAfterConversion", value);
}

bool TOptions::OverwritesExistingFile(int destFileExistAction)
{
    // The higher bits are ignored: 1 and 0x101 overwrite, while 0 and 0x100 rename.
    return (destFileExistAction & 0xFF) != 0;
}
