/*
 * Answers the news center by forwarding each question to the program's shared settings objects or
 * to the callbacks the windows supplied. Addresses and the update schedule are read anew at each
 * call, so a changed setting counts at the next question. The object's own state is just the set
 * of callbacks, fixed at construction.
 */
#include "online/OvxNewsListener.h"

#include "app/Local.h"
#include "app/Options.h"
#include "online/CheckForSoftUpdates.h"

TOvxNewsListener::TOvxNewsListener(TOvxNewsWindows windows)
    : FWindows(std::move(windows))
{
}

std::string TOvxNewsListener::NewsInfoURL() const
{
    return TLocal::Instance().NewsInfoURL();
}

std::string TOvxNewsListener::LatestVerInfoFileURL() const
{
    return TLocal::Instance().LatestVerInfoFileURL();
}

std::string TOvxNewsListener::ReferenceURL() const
{
    return TLocal::Instance().ProductWebsiteURL();
}

bool TOvxNewsListener::ShouldCheckForUpdates() const
{
    const TOptions& options = TOptions::Instance();
    return TCheckForSoftUpdates::IsCheckDue(options.CheckForUpdatesAtStartup(), options.CheckForUpdatesNextDate(),
                                            TDBUtils::Now());
}

bool TOvxNewsListener::CanShowNow()
{
    // Without a callback the answer is false, so nothing appears; calling an empty std::function
    // would throw.
    return FWindows.CanShowNow && FWindows.CanShowNow();
}

void TOvxNewsListener::SetNextUpdateCheckDate(TDateTime date)
{
    TOptions::Instance().SetCheckForUpdatesNextDate(date);
}

void TOvxNewsListener::ShowNewVersion(const ILatestSoftVerInfo& info)
{
    // An unset callback drops the announcement silently.
    if (FWindows.ShowPrompt)
        FWindows.ShowPrompt(info);
}

void TOvxNewsListener::ShowNews(const std::shared_ptr<TlxNewsEntry>& entry)
{
    if (FWindows.ShowNews)
        FWindows.ShowNews(entry);
}
