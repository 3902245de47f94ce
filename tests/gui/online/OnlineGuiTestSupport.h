#pragma once

#include "gui/online/HasNewSoftVersionPromptForm.h"
#include "gui/online/NewsForm.h"
#include "online/NewsCenter.h"
#include "util/ShellUtils.h"
#include "util/SyncCall.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Records what the windows hand to the desktop to open.
class TRecordingOpener final : public IShellOpener {
public:
    bool Open(const std::string& target) override
    {
        std::lock_guard guard(Lock);
        Opened.push_back(target);
        return true;
    }
    std::vector<std::string> Targets() const
    {
        std::lock_guard guard(Lock);
        return Opened;
    }

private:
    mutable std::mutex Lock;
    std::vector<std::string> Opened;
};

// Installs a recording opener for the life of the object.
class TScopedOpener {
public:
    TScopedOpener() { TShellUtils::SetOpener(Opener); }
    ~TScopedOpener() { TShellUtils::SetOpener(nullptr); }
    TScopedOpener(const TScopedOpener&) = delete;
    TScopedOpener& operator=(const TScopedOpener&) = delete;
    std::shared_ptr<TRecordingOpener> Opener = std::make_shared<TRecordingOpener>();
};

// This thread serves the hand-overs of worker threads from its event loop,
// as the program's main thread does.
class TScopedMainThread {
public:
    TScopedMainThread()
    {
        TSyncCall::RegisterMainThread([] {
            QMetaObject::invokeMethod(qApp, [] { TSyncCall::ServeSyncCalls(); }, Qt::QueuedConnection);
        });
    }
    ~TScopedMainThread()
    {
        TlxNewsCenter::ResetInstance();
        TSyncCall::UnregisterMainThread();
    }
    TScopedMainThread(const TScopedMainThread&) = delete;
    TScopedMainThread& operator=(const TScopedMainThread&) = delete;
};

// Runs the event loop until `done` answers true; false when the guard time
// (only there against a hang) passes first.
inline bool ProcessEventsUntil(const std::function<bool()>& done, int guardMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > guardMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Closes the announcement and the news window when open, so that the next
// test starts without them.
inline bool CloseOnlineWindows()
{
    if (THasNewSoftVersionPromptForm* prompt = THasNewSoftVersionPromptForm::Current())
        prompt->close();
    if (TNewsForm* news = TNewsForm::Current())
        news->close();
    return ProcessEventsUntil([] { return !THasNewSoftVersionPromptForm::Current() && !TNewsForm::Current(); });
}

inline TDateTime Day(int year, int month, int day)
{
    return static_cast<TDateTime>(QDate(1899, 12, 30).daysTo(QDate(year, month, day)));
}
