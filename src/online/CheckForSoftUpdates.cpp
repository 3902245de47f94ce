/*
 * Fetches and parses the latest-version file, and does the whole-day arithmetic that spaces the
 * automatic checks.
 */
#include "online/CheckForSoftUpdates.h"

#include "util/InternetUtils.h"

#include <cmath>

namespace TCheckForSoftUpdates {

ILatestSoftVerInfo GetLatestVersionInfo(const std::string& url, const std::atomic<bool>* cancel,
                                        const TInternetUtils::TTimeouts& timeouts)
{
    std::string text;
    try {
        text = TInternetUtils::GetURLText(url, timeouts, {MaxVersionFileBytes, cancel});
    } catch (const EGetURLException&) {
        throw ECannotGetLatestSoftVerInfoException();
    }
    return std::make_shared<const TLatestSoftVerInfo>(text);
}

bool IsCheckDue(bool checkAtStartup, TDateTime nextCheckDate, TDateTime today)
{
    // Only days count: with a next date of 45000.9, a check at 45000.2 is already due.
    return checkAtStartup && (TDBUtils::IsNullDate(nextCheckDate) || std::floor(today) >= std::floor(nextCheckDate));
}

TDateTime NextCheckDate(TDateTime today)
{
    // Dropping the time of day makes 45000.8 give 45007.
    return std::floor(today) + CheckIntervalDays;
}

}  // namespace TCheckForSoftUpdates
