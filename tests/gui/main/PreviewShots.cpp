// Screenshots of the main window previewing a video and a sound file, for a
// look at the preview in a language:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests-bin/convoy_preview_shots <folder> German.lng
//
// writes <folder>/preview-<language>-video.png and -sound.png (the window),
// and the same with -screen (the whole screen). Not a test: it plays on the
// display and the sound device it is given (SDL_AUDIODRIVER=disk or dummy
// keeps it quiet).
#include "gui/main/MainForm.h"
#include "i18n/lxFormTranslator.h"
#include "i18n/lxMultiLang.h"
#include "player/FFPlayer.h"
#include "support/TempFolder.h"
#include "util/SyncCall.h"
#include "util/lxUtils.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QTreeView>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

namespace {

bool Make(const std::string& arguments, const std::string& target)
{
    return std::system(("ffmpeg -nostdin -y -loglevel error " + arguments + " '" + target + "'").c_str()) == 0;
}

// Serves events for the time given.
void Serve(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void Shoot(TMainForm& form, const std::string& folder, const std::string& name)
{
    QApplication::processEvents();
    form.grab().save(QString::fromStdString(folder + "/" + name + ".png"));
    QApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(folder + "/" + name + "-screen.png"));
    std::cout << folder << "/" << name << ".png\n";
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::cerr << "usage: convoy_preview_shots <folder> <language file>\n";
        return 2;
    }
    const std::string folder = argv[1];
    const std::string language = argv[2];
    TempFolder home;
    ScopedEnv homeEnv("HOME", home.Path());
    ScopedEnv configEnv("XDG_CONFIG_HOME", home.Path() + "config");
    TlxUtils::OverrideProgramFileName(CONVOY_PROGRAM_DIR "/convoy");
    TlxMultiLang::Instance().SetLanguage(language);

    QApplication app(argc, argv);
    TlxFormTranslator::Install();
    TSyncCall::RegisterMainThread([] {
        QMetaObject::invokeMethod(qApp, [] { TSyncCall::ServeSyncCalls(); }, Qt::QueuedConnection);
    });
    TMainForm::BackgroundCheckStarter() = [] {};

    TempFolder in;
    const std::string video = in.Path() + "Holiday on the coast.mp4";
    const std::string sound = in.Path() + "Morning interview.wav";
    if (!Make("-f lavfi -i testsrc2=size=640x360:rate=25:duration=20 -f lavfi -i sine=frequency=440:duration=20 "
              "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest",
              video)
        || !Make("-f lavfi -i sine=frequency=330:duration=20 -f lavfi -i sine=frequency=550:duration=20 "
                 "-filter_complex amerge=inputs=2 -c:a pcm_s16le",
                 sound)) {
        std::cerr << "cannot make the files\n";
        return 1;
    }

    int result = 0;
    {
        TMainForm form;
        form.show();
        form.AddFiles({QString::fromStdString(video), QString::fromStdString(sound)});
        auto* list = form.findChild<QTreeView*>(QStringLiteral("lvFiles"));
        auto* play = form.findChild<QAction*>(QStringLiteral("actPreviewPlay"));
        const std::string prefix = "preview-" + language.substr(0, language.find('.'));
        const struct {
            int Row;
            const char* Name;
        } shots[] = {{0, "-video"}, {1, "-sound"}};
        for (const auto& shot : shots) {
            list->setCurrentIndex(list->model()->index(shot.Row, 0));
            play->trigger();
            Serve(2500);
            if (form.findChild<QLabel*>(QStringLiteral("lblPreviewPosition"))->text().isEmpty()) {
                std::cerr << "the preview did not start: " << form.Player().LastErrMsg() << '\n';
                result = 1;
            }
            Shoot(form, folder, prefix + shot.Name);
        }
        // Paused: the combined button offers Play again.
        form.findChild<QAction*>(QStringLiteral("actPreviewPause"))->trigger();
        Serve(300);
        Shoot(form, folder, prefix + "-paused");
        form.close();
    }
    TSyncCall::UnregisterMainThread();
    return result;
}
