#include "util/DBUtils.h"

#include <ctime>

namespace TDBUtils {

bool IsNullDate(TDateTime date)
{
    return date == NullDate;
}

TDateTime Now()
{
    // 25569 days lie between 30 December 1899 and the Unix epoch.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const double localSeconds = static_cast<double>(now) + static_cast<double>(local.tm_gmtoff);
    return 25569.0 + localSeconds / 86400.0;
}

}  // namespace TDBUtils
