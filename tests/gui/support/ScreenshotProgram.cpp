/*
 * Sets up a private environment for a program that takes pictures of windows, runs its callback
 * and takes the setup down again. No exec() runs here, so the callback has to pump events itself,
 * through ServeEvents or ServeEventsUntil.
 */
#include "ScreenshotProgram.h"

#include "gui/common/LanguageSwitch.h"
#include "i18n/lxMultiLang.h"
#include "support/TempFolder.h"
#include "util/SyncCall.h"
#include "util/lxUtils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QWidget>

#include <filesystem>
#include <iostream>
#include <utility>

TScreenshots::TScreenshots(std::string folder, std::string prefix)
    : FFolder(std::move(folder))
    , FPrefix(std::move(prefix))
{
}

void TScreenshots::Shoot(QWidget& window, const std::string& name) const
{
    const std::string path = FFolder + "/" + FPrefix + "-" + name;
    // Lets pending layout and paint events run first, so the pictures show the window's current
    // state.
    QApplication::processEvents();
    window.grab().save(QString::fromStdString(path + ".png"));
    QApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(path + "-screen.png"));
    std::cout << path << ".png\n";
}

int RunScreenshotProgram(int argc, char** argv, const std::string& kind,
                         const std::function<int(const TScreenshots&)>& shots)
{
    if (argc != 3) {
        std::cerr << "usage: " << std::filesystem::path(argv[0]).filename().string()
                  << " <folder> <language file>\n";
        return 2;
    }
    const std::string language = argv[2];
    // Declared before the variables and the application, so the folder outlives them; both
    // variables are set before the language is chosen.
    TempFolder home;
    ScopedEnv homeEnv("HOME", home.Path());
    ScopedEnv configEnv("XDG_CONFIG_HOME", home.Path() + "config");
    TlxUtils::OverrideProgramFileName(CONVOY_PROGRAM_DIR "/convoy");
    TlxMultiLang::Instance().SetLanguage(language);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Convoy"));
    TLanguageSwitch::Install();
    TSyncCall::RegisterMainThread([] {
        // Queued to the main thread, so waiting calls are served only when `shots` processes
        // events.
        QMetaObject::invokeMethod(qApp, [] { TSyncCall::ServeSyncCalls(); }, Qt::QueuedConnection);
    });
    // "German.lng" with kind "main" gives the prefix "main-German".
    const int result = shots(TScreenshots(argv[1], kind + "-" + language.substr(0, language.find('.'))));
    TSyncCall::UnregisterMainThread();
    return result;
}

bool ServeEventsUntil(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // Tested after `done`, so a condition already met succeeds even with a time of 0.
        if (timer.elapsed() > milliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void ServeEvents(int milliseconds)
{
    ServeEventsUntil([] { return false; }, milliseconds);
}
