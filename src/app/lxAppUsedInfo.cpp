/*
 * Keeps a small record of use in an ini file and answers whether the build has been used long and
 * often enough. RecordUse maintains the record, UsedEnough only reads it. UsedEnough does not
 * compare build numbers, so after an update RecordUse must run first or the old build's record
 * answers.
 */
#include "app/lxAppUsedInfo.h"

#include "util/IniFile.h"
#include "util/VersionInfo.h"

#include <cmath>

namespace {

constexpr std::string_view General = "General";

}  // namespace

int TlxAppUsedInfo::RunningBuildNumber()
{
    return TlxVersionInfo().FileVersionBuild;
}

void TlxAppUsedInfo::RecordUse(const std::string& iniFileName, int maxCount)
{
    RecordUse(iniFileName, maxCount, RunningBuildNumber(), TDBUtils::Now());
}

bool TlxAppUsedInfo::UsedEnough(const std::string& iniFileName, int days, int count)
{
    return UsedEnough(iniFileName, days, count, TDBUtils::Now());
}

void TlxAppUsedInfo::RecordUse(const std::string& iniFileName, int maxCount, int buildNumber, TDateTime today)
{
    TIniFile ini(iniFileName);
    const auto day = static_cast<int64_t>(std::trunc(today));
    // Another build number, or none, starts the record again with this start as the first.
    if (ini.ReadInteger(General, "AppBuildVer", -1) != buildNumber) {
        ini.WriteInteger(General, "AppBuildVer", buildNumber);
        ini.WriteInteger(General, "FirstUsedDate", day);
        ini.WriteInteger(General, "UsedTimes", 1);
        return;
    }
    if (TDBUtils::IsNullDate(ini.ReadInteger(General, "FirstUsedDate", static_cast<int>(TDBUtils::NullDate))))
        ini.WriteInteger(General, "FirstUsedDate", day);
    if (ini.ReadInteger(General, "UsedTimes", 0) <= 0)
        ini.WriteInteger(General, "UsedTimes", 1);
    // At the cap nothing is written: with maxCount 5, a count of 4 becomes 5 and stays there.
    if (const int used = ini.ReadInteger(General, "UsedTimes", 0); used < maxCount)
        ini.WriteInteger(General, "UsedTimes", used + 1);
}

bool TlxAppUsedInfo::UsedEnough(const std::string& iniFileName, int days, int count, TDateTime today)
{
    const TIniFile ini(iniFileName);
    const TDateTime first = ini.ReadInteger(General, "FirstUsedDate", static_cast<int>(TDBUtils::NullDate));
    // Without a record the null date lies far in the future, so the answer is false. A first day
    // of 45000 and 7 days give true from 45007 on, if the count suffices.
    if (first + days > today)
        return false;
    return ini.ReadInteger(General, "UsedTimes", 0) >= count;
}
