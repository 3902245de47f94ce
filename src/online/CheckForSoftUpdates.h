#pragma once

#include "online/LatestSoftVerInfo.h"
#include "util/DBUtils.h"
#include "util/InternetUtils.h"

#include <atomic>
#include <cstddef>
#include <string>

// Finding out whether a newer version of the program has been published.
// The on-demand check with its messages and the announcement window are the
// GUI's (gui/online); the automatic check at start runs on the news thread.
namespace TCheckForSoftUpdates {

// The latest-version file is small; anything larger is no such file.
inline constexpr size_t MaxVersionFileBytes = 1024 * 1024;
// Days between two automatic checks.
inline constexpr int CheckIntervalDays = 7;

// Downloads and parses the latest-version file. A failed download (an empty
// address included) and an invalid file both raise
// ECannotGetLatestSoftVerInfoException; other exceptions pass. Blocks until
// the download ends, fails by `timeouts` (a server that sends nothing for
// their silence time included) or `cancel` becomes true; any thread.
ILatestSoftVerInfo GetLatestVersionInfo(const std::string& url, const std::atomic<bool>* cancel = nullptr,
                                        const TInternetUtils::TTimeouts& timeouts = {});

// The automatic check is due when it is switched on and the next-check date
// is unset or has come.
bool IsCheckDue(bool checkAtStartup, TDateTime nextCheckDate, TDateTime today);

// The next-check date after a check made today.
TDateTime NextCheckDate(TDateTime today);

}  // namespace TCheckForSoftUpdates
