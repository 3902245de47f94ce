#include "app/Local.h"
#include "app/Options.h"
#include "gui/common/DesktopShellOpener.h"
#include "gui/common/LanguageSwitch.h"
#include "gui/common/UIUtils.h"
#include "gui/main/MainForm.h"
#include "gui/main/SettingsProblems.h"
#include "gui/main/ProgramInstance.h"
#include "gui/online/OnlineCommands.h"
#include "i18n/lxMultiLang.h"
#include "media/FFmpegLoader.h"
#include "util/OSUtils.h"
#include "util/DesktopServices.h"
#include "util/ShellUtils.h"
#include "util/SyncCall.h"
#include "util/VersionInfo.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QTimer>

#include <clocale>

namespace {

// Files handed over by the desktop ("Open With"), in the order given, by
// absolute name: a running program may take them, whose folder differs.
QStringList GivenFiles(const QStringList& arguments)
{
    QStringList files;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        files << QFileInfo(arguments[i]).absoluteFilePath();
    return files;
}

}  // namespace

int main(int argc, char* argv[])
{
    // A batch holds many files open at a time.
    TOSUtils::RaiseOpenFileLimit();
    // The program's units: the media library loader exists before anything
    // asks it for a library.
    FFLoader();
    // The language is chosen before any window exists, so that every window
    // is translated as it is created.
    TlxMultiLang::Instance().LoadStartupLanguage();

    QApplication app(argc, argv);
    // Qt hands the user's locale to the C library; the media libraries read
    // and write numbers ("29.97") with the C locale's decimal point, so
    // numbers stay in that locale. Texts shown to the user format their
    // numbers through QLocale.
    std::setlocale(LC_NUMERIC, "C");
    TLanguageSwitch::Install();
    const TlxVersionInfo version;
    QApplication::setApplicationName(QString::fromStdString(version.ProductName));
    QApplication::setOrganizationName(QString::fromStdString(version.CompanyName));
    QApplication::setApplicationVersion(QString::fromStdString(version.FileVersion));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/convoy.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("convoy"));

    // Worker threads hand their events to this thread; a posted call makes it
    // serve them from its event loop.
    TSyncCall::RegisterMainThread([] {
        QMetaObject::invokeMethod(qApp, [] { TSyncCall::ServeSyncCalls(); }, Qt::QueuedConnection);
    });

    TShellUtils::SetOpener(std::make_shared<TDesktopShellOpener>());
    TOSUtils::SetSystemPower(TOSUtils::CreateSystemPower());
    TDesktopServices::SetNotifier(TDesktopServices::SessionBusNotifier());

    // One program per user: a running one takes the files and comes to the
    // front, and this start ends.
    const QStringList given = GivenFiles(QApplication::arguments());
    const bool handedOver = TProgramInstance::HandOver(given);
    TInstanceServer instance;
    // When the socket cannot be made, this program runs on its own.
    if (!handedOver)
        instance.Listen();

    int result = 0;
    if (!handedOver) {
        TMainForm window;
        TUIUtils::SetMainWindow(&window);
        window.AcceptHandOvers(instance);
        window.show();
        TSettingsProblems::Install(&window);
        // The window paints before the files are read.
        QTimer::singleShot(0, &window, [&window, given] { window.AddGivenFiles(given); });
        result = QApplication::exec();
        TOvxOnlineCommands::StopNewsAndUpdateCheck();
    }
    TSyncCall::UnregisterMainThread();
    TOptions::SetProblemHandler(nullptr);

    // The single instances go in the reverse order of their creation.
    TOptions::ResetInstance();
    TLocal::ResetInstance();
    TlxMultiLang::ResetInstance();
    return result;
}
