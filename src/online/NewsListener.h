#pragma once

#include "online/LatestSoftVerInfo.h"
#include "util/DBUtils.h"

#include <memory>
#include <string>

class TlxNewsEntry;

// Everything the news center asks of the program. The news thread calls the
// questions marked "any thread" directly; the others it hands to the GUI
// thread and waits for them (through SyncCall).
class TlxNewsListener {
public:
    virtual ~TlxNewsListener() = default;

    virtual bool IsFreeProduct() const = 0;           // any thread
    virtual bool KeepShownPromotions() const = 0;     // any thread
    virtual std::string NewsInfoURL() const = 0;      // any thread
    virtual std::string LatestVerInfoFileURL() const = 0;  // any thread
    // An address in the program's own web folder: news items must link
    // there.
    virtual std::string ReferenceURL() const = 0;     // any thread
    // Whether the automatic update check is due.
    virtual bool ShouldCheckForUpdates() const = 0;   // any thread

    // GUI thread: whether windows may appear now (the user is not busy with
    // a modal window, a message box or a system dialog).
    virtual bool CanShowNow() = 0;
    // GUI thread: stores the date of the next automatic update check.
    virtual void SetNextUpdateCheckDate(TDateTime date) = 0;
    // GUI thread: the announcement of a newer version and the news window.
    virtual void ShowNewVersion(const ILatestSoftVerInfo& info) = 0;
    virtual void ShowNews(const std::shared_ptr<TlxNewsEntry>& entry) = 0;

protected:
    TlxNewsListener() = default;
    TlxNewsListener(const TlxNewsListener&) = default;
    TlxNewsListener& operator=(const TlxNewsListener&) = default;
};
