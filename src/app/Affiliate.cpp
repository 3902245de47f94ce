/*
 * Looks up the news address in the ini file beside the program, checking for and reading the file
 * afresh on every call.
 */
#include "app/Affiliate.h"

#include "appdirs/AppFolders.h"
#include "util/FileUtils.h"
#include "util/IniFile.h"

namespace TAffiliate {

std::string FileName()
{
    return TAppInfo::ProgramFolder() + "Links.ini";
}

std::string NewsInfoURL()
{
    const std::string file = FileName();
    if (!TFileUtils::FileExists(file))
        return {};
    return TIniFile(file).ReadString("General", "NewsInfoURL", "");
}

}  // namespace TAffiliate
