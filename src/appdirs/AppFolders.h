#pragma once

#include <string>

// Where every file and folder of the program lies. A portable installation
// (a "PortableEdition.ini" beside the program) keeps all user data in the
// program folder; otherwise user data lives in the per-user configuration
// folder under the product name of the build. The program's names and
// copyright are in app/AppIdentity.h.
namespace TAppInfo {

std::string ProgramFolder();          // ends with a separator
std::string DataFolder();             // ends with a separator; created
std::string SettingsFile();           // DataFolder + "convoy.ini", for every executable
std::string LibraryFolder();          // ProgramFolder + "LibAV", no separator
std::string SystemProfilesFolder();   // ProgramFolder + "Profiles/"
std::string UserProfilesFolder();     // DataFolder + "UserProfiles/"; created
std::string LanguagesFolder();        // ProgramFolder + "Language/"
std::string LanguageIniFile();        // DataFolder + "Language/Language.ini"

}  // namespace TAppInfo
