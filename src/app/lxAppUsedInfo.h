#pragma once

#include "util/DBUtils.h"

#include <string>

// How long and how often the installed build has been used, kept in section
// "General" of a given ini file: the build it was first started with
// ("AppBuildVer"), the day of that start ("FirstUsedDate", whole days) and
// a capped count of starts ("UsedTimes"). A new build starts afresh.
class TlxAppUsedInfo {
public:
    // Counts one start of the running build, up to maxCount.
    static void RecordUse(const std::string& iniFileName, int maxCount);
    // True when the first start lies at least `days` back and the build was
    // started at least `count` times.
    static bool UsedEnough(const std::string& iniFileName, int days, int count);

    // The same for a given build and day (the running build and now above).
    static void RecordUse(const std::string& iniFileName, int maxCount, int buildNumber, TDateTime today);
    static bool UsedEnough(const std::string& iniFileName, int days, int count, TDateTime today);

    static int RunningBuildNumber();
};
