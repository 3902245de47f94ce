#include "appdirs/AppFolders.h"

#include "util/BuildInfo.h"
#include "util/FileUtils.h"
#include "util/VersionInfo.h"
#include "util/lxUtils.h"

namespace TAppInfo {

std::string ProgramFolder()
{
    return TFileUtils::ExtractFilePath(TlxUtils::ProgramFileName());
}

std::string DataFolder()
{
    if (TlxUtils::IsPortableEdition())
        return ProgramFolder();
    const std::string appData = TFileUtils::AppDataFolder();
    if (appData.empty())
        return ProgramFolder();
    // The build's own product name, never a translation's, so that the data
    // folder stays put when the user changes the language.
    const std::string folder = TFileUtils::IncludeTrailingPathDelimiter(appData)
                               + TlxVersionInfo::ProductNameOf() + TFileUtils::PathDelim;
    TFileUtils::ForceDirectories(folder);
    return folder;
}

std::string SettingsFile()
{
    // Named after the program, not after whichever executable asks, so that
    // convoy-cli uses the settings that the window stored.
    return DataFolder() + BuildInfo::ProgramName + ".ini";
}

std::string LibraryFolder()
{
    return ProgramFolder() + "LibAV";
}

std::string SystemProfilesFolder()
{
    return ProgramFolder() + "Profiles" + TFileUtils::PathDelim;
}

std::string UserProfilesFolder()
{
    const std::string folder = DataFolder() + "UserProfiles" + TFileUtils::PathDelim;
    TFileUtils::ForceDirectories(folder);
    return folder;
}

std::string LanguagesFolder()
{
    return ProgramFolder() + "Language" + TFileUtils::PathDelim;
}

std::string LanguageIniFile()
{
    return DataFolder() + "Language" + TFileUtils::PathDelim + "Language.ini";
}

}  // namespace TAppInfo
