#include "app/AppIdentity.h"

#include "app/Local.h"
#include "i18n/OvxMessages.h"
#include "util/StrUtils.h"
#include "util/VersionInfo.h"

#include <ctime>

namespace TAppInfo {

std::string ProductName()
{
    const std::string local = TLocal::Instance().ProductName();
    return local.empty() ? TlxVersionInfo::ProductNameOf() : local;
}

std::string CompanyName()
{
    const std::string local = TLocal::Instance().CompanyName();
    return local.empty() ? TlxVersionInfo().CompanyName : local;
}

std::string CopyrightText(int currentYear)
{
    // The range starts only when there is a second year: 2009 gives "2009", 2024 gives "2009 -
    // 2024".
    const std::string years = currentYear < 2010 ? std::string("2009") : FormatText("%d - %d", 2009, currentYear);
    return TlxMessageFormat::Format(TOvxRSStore::Instance().CopyrightFmt(), {years, CompanyName()});
}

std::string CopyrightText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, so 124 stands for 2024.
    return CopyrightText(local.tm_year + 1900);
}

}  // namespace TAppInfo
