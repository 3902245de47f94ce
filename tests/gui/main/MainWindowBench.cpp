// The main window's bench driver (bench/mainwindow_bench.py runs it on a
// display of its own): starts as the program does and prints, as
// "<event> <milliseconds>" lines,
//   painted    the wall clock (ms since the epoch) when the window first painted,
//   added      ms from handing the files over until the list holds them all,
//   stall      the longest the window's event loop did not turn meanwhile,
//   converting ms from Start Convert until the conversion window painted,
//   built      ms from Start Convert until the conversion window listed every
//              file (its run opens them on a worker while it shows),
//   buildstall the longest the event loop did not turn meanwhile.
// Usage: convoy_mainwindow_bench [--convert] [FILE-LIST]
// FILE-LIST names one file a line, handed over as the command line does.

#include "gui/common/UIUtils.h"
#include "gui/conversion/ConvertingForm.h"
#include "gui/i18n/lxFormTranslator.h"
#include "gui/main/MainForm.h"
#include "i18n/lxMultiLang.h"
#include "media/FFmpegLoader.h"
#include "util/SyncCall.h"
#include "util/lxUtils.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

void Print(const char* event, qint64 milliseconds)
{
    std::printf("%s %lld\n", event, static_cast<long long>(milliseconds));
    std::fflush(stdout);
}

// Waits for the first paint of a window whose class is `className`.
class TPaintWatch : public QObject {
public:
    TPaintWatch(const char* className, std::function<void()> painted)
        : FClassName(className), FPainted(std::move(painted))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (FPainted && event->type() == QEvent::Paint && watched->isWidgetType()
            && qstrcmp(static_cast<QWidget*>(watched)->window()->metaObject()->className(), FClassName) == 0) {
            auto painted = std::move(FPainted);
            FPainted = nullptr;
            QTimer::singleShot(0, this, painted);
        }
        return false;
    }

private:
    const char* FClassName;
    std::function<void()> FPainted;
};

QStringList ReadFileList(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList names;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.isEmpty())
            names << line;
    }
    return names;
}

}  // namespace

int main(int argc, char* argv[])
{
    // The build's program folder: its profiles and language files.
    TlxUtils::OverrideProgramFileName(CONVOY_PROGRAM_DIR "/convoy");
    FFLoader();
    TlxMultiLang::Instance().LoadStartupLanguage();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    TlxFormTranslator::Install();
    TSyncCall::RegisterMainThread([] {
        QMetaObject::invokeMethod(qApp, [] { TSyncCall::ServeSyncCalls(); }, Qt::QueuedConnection);
    });
    QStringList arguments = QApplication::arguments().mid(1);
    const bool convert = arguments.removeAll(QStringLiteral("--convert")) > 0;
    const QStringList files = arguments.isEmpty() ? QStringList() : ReadFileList(arguments.first());

    // No news or update check during a measurement.
    TMainForm::BackgroundCheckStarter() = [] {};
    TMainForm window;
    TUIUtils::SetMainWindow(&window);
    QElapsedTimer clock;
    qint64 stall = 0;
    qint64 lastTurn = 0;
    QTimer turns;
    turns.setInterval(5);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        stall = std::max(stall, clock.elapsed() - lastTurn);
        lastTurn = clock.elapsed();
    });
    const auto startConvert = [&] {
        static TPaintWatch converting("TConvertingForm", [&] {
            Print("converting", clock.elapsed());
            stall = 0;
            lastTurn = clock.elapsed();
            turns.start();
            auto* built = new QTimer(&window);
            QObject::connect(built, &QTimer::timeout, [&] {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    const auto* form = qobject_cast<TConvertingForm*>(widget);
                    if (form && !form->Building()) {
                        Print("built", clock.elapsed());
                        Print("buildstall", stall);
                        // The run itself is no part of the measurement.
                        std::_Exit(0);
                    }
                }
            });
            built->start(1);
        });
        clock.restart();
        window.findChild<QAction*>(QStringLiteral("actFileStart"))->trigger();
    };
    TPaintWatch painted("TMainForm", [&] {
        Print("painted", QDateTime::currentMSecsSinceEpoch());
        if (files.isEmpty()) {
            QApplication::quit();
            return;
        }
        clock.start();
        turns.start();
        window.AddGivenFiles(files);
        auto* finished = new QTimer(&window);
        QObject::connect(finished, &QTimer::timeout, [&, finished] {
            if (window.Adding())
                return;
            finished->stop();
            turns.stop();
            Print("added", clock.elapsed());
            Print("stall", stall);
            if (convert)
                QTimer::singleShot(0, &window, startConvert);
            else
                QApplication::quit();
        });
        finished->start(1);
    });
    window.show();
    const int result = QApplication::exec();
    TSyncCall::UnregisterMainThread();
    return result;
}
