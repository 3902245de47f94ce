/*
 * Runs the update check on demand, and starts and stops the background one. On demand,
 * CheckForUpdates() finds the address, and CheckForUpdatesAt() fetches from it through a helper
 * thread and turns the result or the exception into a window or a message. For the background
 * check, the news center is given a listener built from ProgramNewsWindows().
 * StartNewsAndUpdateCheck() also ties the stop to the end of the application.
 */
#include "gui/online/OnlineCommands.h"

#include "app/Local.h"
#include "app/Options.h"
#include "gui/common/ModalFormMonitor.h"
#include "gui/common/MsgBoxUtils.h"
#include "gui/common/UIUtils.h"
#include "gui/online/HasNewSoftVersionPromptForm.h"
#include "gui/online/NewsForm.h"
#include "i18n/OvxMessages.h"
#include "i18n/lxRSStore.h"
#include "online/CheckForSoftUpdates.h"
#include "online/NewsCenter.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <exception>
#include <thread>

namespace TOvxOnlineCommands {
namespace {

// Fetches on a helper thread while this thread keeps the windows painted;
// the user's input waits, as it would for a fetch made here.
ILatestSoftVerInfo FetchLatestVersionInfo(const std::string& url)
{
    ILatestSoftVerInfo info;
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread fetch([&] {
        try {
            info = TCheckForSoftUpdates::GetLatestVersionInfo(url);
        } catch (...) {
            // An exception leaving the thread function would end the program, so it is carried
            // over and thrown again on the calling thread.
            failure = std::current_exception();
        }
        // Queued, so that a fetch that ends before exec() starts is not missed: the quit waits in
        // the event queue of the loop's thread.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Only after the join may info and failure be read, as the helper writes both without a lock.
    fetch.join();
    if (failure)
        std::rethrow_exception(failure);
    return info;
}

}  // namespace

void CheckForUpdates(QWidget* owner)
{
    if (THasNewSoftVersionPromptForm* prompt = THasNewSoftVersionPromptForm::Current()) {
        TUIUtils::ShowOrRestore(prompt);
        TUIUtils::BringFormChainToFront(prompt);
        return;
    }
    const std::string address = TLocal::Instance().LatestVerInfoFileURL();
    if (address.empty())
        TMsgBoxUtils::Inform(QString::fromStdString(TOvxRSStore::Instance().Get("NoUpdateAddress")), owner);
    else
        CheckForUpdatesAt(address, owner);
}

void CheckForUpdatesAt(const std::string& url, QWidget* owner)
{
    ILatestSoftVerInfo info;
    QString failure;
    TUIUtils::ShowHourglass(true);
    try {
        info = FetchLatestVersionInfo(url);
    } catch (const std::exception& e) {
        failure = QString::fromStdString(e.what());
    }
    TUIUtils::ShowHourglass(false);
    // info stays empty when the fetch threw, and failure then holds the exception's text.
    if (!info)
        TMsgBoxUtils::Inform(failure, owner);
    else if (info->IsNewer())
        THasNewSoftVersionPromptForm::ShowPrompt(info, nullptr);
    else
        TMsgBoxUtils::Inform(QString::fromStdString(TlxRSStore::Instance().NoNewSoftVersion()), owner);
}

TOvxNewsWindows ProgramNewsWindows()
{
    return {[] { return !TModalFormMonitor::Instance().IsBusy(); },
            [](const ILatestSoftVerInfo& info) { THasNewSoftVersionPromptForm::ShowPrompt(info, nullptr); },
            [](const std::shared_ptr<TlxNewsEntry>& entry) { TNewsForm::ShowNews(entry, nullptr); }};
}

void StartNewsAndUpdateCheck()
{
    TlxNewsCenter& center = TlxNewsCenter::Instance();
    if (center.IsStarted())
        return;
    // The worker reads the settings and the addresses; both exist before it
    // starts, made on this thread.
    TOptions::Instance();
    TLocal::Instance();
    center.SetListener(std::make_shared<TOvxNewsListener>(ProgramNewsWindows()));
    center.Start();
    // However the program ends its event loop, the check stops while the
    // main thread still serves hand-overs.
    static QMetaObject::Connection stopAtQuit;
    // The connection is kept between calls, so that a start after a stop does not connect the
    // signal a second time.
    if (!stopAtQuit)
        stopAtQuit = QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, &StopNewsAndUpdateCheck);
}

void StopNewsAndUpdateCheck()
{
    TlxNewsCenter::Instance().Stop(TlxCheckNewsThread::DefaultStopTimeout);
}

}  // namespace TOvxOnlineCommands
