/*
 * Starts the program: sets up the Qt application and the services that are registered globally,
 * then shows the main window and runs the event loop.
 */
#include "gui/DesktopShellOpener.h"
#include "gui/MainWindow.h"
#include "gui/UIUtils.h"
#include "util/OSUtils.h"
#include "util/ShellUtils.h"
#include "util/SyncCall.h"
#include "util/VersionInfo.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The callback only posts to the application object, so another thread may call it;
    // ServeSyncCalls itself runs later, on the main thread, from the event loop.
    TSyncCall::RegisterMainThread([] {
        QMetaObject::invokeMethod(
            qApp, [] { TSyncCall::ServeSyncCalls(); }, Qt::QueuedConnection);
    });
    const TlxVersionInfo version;
    QApplication::setApplicationName(QString::fromStdString(version.ProductName));
    QApplication::setApplicationDisplayName(QString::fromStdString(version.ProductName));
    QApplication::setOrganizationName(QString::fromStdString(version.CompanyName));
    QApplication::setApplicationVersion(QString::fromStdString(version.FileVersion));

    TShellUtils::SetOpener(std::make_shared<TDesktopShellOpener>());
    TOSUtils::SetSystemPower(TOSUtils::CreateSystemPower());

    TMainWindow window;
    TUIUtils::SetMainWindow(&window);
    window.show();
    return QApplication::exec();
}
