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
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <exception>
#include <thread>

namespace TOvxOnlineCommands {
namespace {

// A fetch that has not ended after this long gets its busy dialog.
constexpr int BusyDialogDelayMs = 1000;
constexpr int BusyDialogWidth = 360;

// What the fetch came to; neither information nor a failure when the user
// cancelled.
struct TFetchOutcome {
    ILatestSoftVerInfo Info;
    std::exception_ptr Failure;
};

// The dialog that says a check is under way and offers to end it; modal, so
// that the other windows keep painting but take no input meanwhile.
void SetUpBusyDialog(QProgressDialog& busy)
{
    const TOvxRSStore& messages = TOvxRSStore::Instance();
    busy.setObjectName(QStringLiteral("dlgCheckingForUpdates"));
    busy.setWindowTitle(QString::fromStdString(messages.Get("CheckingForUpdatesCaption")));
    busy.setLabelText(QString::fromStdString(messages.Get("CheckingForUpdates")));
    busy.setCancelButtonText(QString::fromStdString(messages.Get("CheckingForUpdatesCancel")));
    busy.setWindowModality(Qt::ApplicationModal);
    busy.setRange(0, 0);  // no measure of progress: a moving bar
    busy.setMinimumDuration(0);
    busy.setAutoClose(false);
    busy.setAutoReset(false);
    // Room around the text in every language, not only as much as it needs.
    busy.setMinimumWidth(BusyDialogWidth);
}

// Fetches on a helper thread while this thread keeps the windows painted.
// For the first second the user's input waits, as it would for a fetch made
// here; then the busy dialog's Cancel ends the check at once.
TFetchOutcome FetchLatestVersionInfo(const std::string& url, QWidget* owner,
                                     const TInternetUtils::TTimeouts& timeouts)
{
    TFetchOutcome outcome;
    std::atomic<bool> cancel{false};
    std::atomic<bool> ended{false};
    QEventLoop loop;
    std::thread fetch([&] {
        try {
            outcome.Info = TCheckForSoftUpdates::GetLatestVersionInfo(url, &cancel, timeouts);
        } catch (...) {
            outcome.Failure = std::current_exception();
        }
        // Set before the loop is told, so that a loop that has not seen the
        // call yet finds the fetch ended.
        ended = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    QTimer::singleShot(BusyDialogDelayMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!ended) {
        QProgressDialog busy(owner);
        SetUpBusyDialog(busy);
        QObject::connect(&busy, &QProgressDialog::canceled, &loop, [&] {
            cancel = true;
            loop.quit();
        });
        TUIUtils::ShowHourglass(false);
        busy.show();
        loop.exec();
        TUIUtils::ShowHourglass(true);
    }
    // A cancelled fetch sees its flag within a twentieth of a second.
    fetch.join();
    if (cancel)
        return {};
    return outcome;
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

void CheckForUpdatesAt(const std::string& url, QWidget* owner, const TInternetUtils::TTimeouts& timeouts)
{
    TUIUtils::ShowHourglass(true);
    const TFetchOutcome outcome = FetchLatestVersionInfo(url, owner, timeouts);
    TUIUtils::ShowHourglass(false);
    const ILatestSoftVerInfo& info = outcome.Info;
    if (!info && !outcome.Failure)
        return;  // the user ended the check: nothing to say
    QString failure;
    try {
        if (outcome.Failure)
            std::rethrow_exception(outcome.Failure);
    } catch (const std::exception& e) {
        failure = QString::fromStdString(e.what());
    }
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
