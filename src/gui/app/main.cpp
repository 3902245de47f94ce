#include "gui/common/DesktopShellOpener.h"
#include "gui/main/MainForm.h"
#include "gui/common/UIUtils.h"
#include "i18n/lxFormTranslator.h"
#include "i18n/lxMultiLang.h"
#include "util/OSUtils.h"
#include "util/ShellUtils.h"
#include "util/SyncCall.h"
#include "util/VersionInfo.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // The language is chosen before any window exists, so that every window
    // is translated as it is created.
    TlxMultiLang::Instance().LoadStartupLanguage();
    QApplication app(argc, argv);
    TlxFormTranslator::Install();
    const TlxVersionInfo version;
    QApplication::setApplicationName(QString::fromStdString(version.ProductName));
    QApplication::setApplicationDisplayName(QString::fromStdString(version.ProductName));
    QApplication::setOrganizationName(QString::fromStdString(version.CompanyName));
    QApplication::setApplicationVersion(QString::fromStdString(version.FileVersion));

    // Worker threads hand their events to this thread; a posted call makes it
    // serve them from its event loop.
    TSyncCall::RegisterMainThread([] {
        QMetaObject::invokeMethod(qApp, [] { TSyncCall::ServeSyncCalls(); }, Qt::QueuedConnection);
    });

    TShellUtils::SetOpener(std::make_shared<TDesktopShellOpener>());
    TOSUtils::SetSystemPower(TOSUtils::CreateSystemPower());

    TMainForm window;
    TUIUtils::SetMainWindow(&window);
    window.show();
    const int result = QApplication::exec();
    TSyncCall::UnregisterMainThread();
    return result;
}
