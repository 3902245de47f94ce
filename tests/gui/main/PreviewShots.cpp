// Screenshots of the main window previewing a video and a sound file, for a
// look at the preview in a language:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests-bin/convoy_preview_shots <folder> German.lng
//
// writes <folder>/preview-<language>-video.png and -sound.png (the window),
// and the same with -screen (the whole screen). Not a test: it plays on the
// display and the sound device it is given (SDL_AUDIODRIVER=disk or dummy
// keeps it quiet).
#include "ScreenshotProgram.h"
#include "gui/main/MainForm.h"
#include "player/FFPlayer.h"
#include "support/MadeMedia.h"
#include "support/TempFolder.h"

#include <QAction>
#include <QLabel>
#include <QTreeView>

#include <iostream>
#include <string>

namespace {

int ShootPreview(const TScreenshots& shots)
{
    TMainForm::BackgroundCheckStarter() = [] {};

    TempFolder in;
    const std::string video = in.Path() + "Holiday on the coast.mp4";
    const std::string sound = in.Path() + "Morning interview.wav";
    if (!MakeMediaFile(video, {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=20", "-f", "lavfi", "-i",
                               "sine=frequency=440:duration=20", "-c:v", "libx264", "-preset", "ultrafast",
                               "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"})
        || !MakeMediaFile(sound, {"-f", "lavfi", "-i", "sine=frequency=330:duration=20", "-f", "lavfi", "-i",
                                  "sine=frequency=550:duration=20", "-filter_complex", "amerge=inputs=2", "-c:a",
                                  "pcm_s16le"})) {
        std::cerr << "cannot make the files\n";
        return 1;
    }

    int result = 0;
    TMainForm form;
    form.show();
    form.AddFiles({QString::fromStdString(video), QString::fromStdString(sound)});
    ServeEventsUntil([&] { return !form.Adding(); }, 20000);
    auto* list = form.findChild<QTreeView*>(QStringLiteral("lvFiles"));
    auto* play = form.findChild<QAction*>(QStringLiteral("actPreviewPlay"));
    const struct {
        int Row;
        const char* Name;
    } rows[] = {{0, "video"}, {1, "sound"}};
    for (const auto& row : rows) {
        list->setCurrentIndex(list->model()->index(row.Row, 0));
        play->trigger();
        ServeEvents(2500);
        if (form.findChild<QLabel*>(QStringLiteral("lblPreviewPosition"))->text().isEmpty()) {
            std::cerr << "the preview did not start: " << form.Player().LastErrMsg() << '\n';
            result = 1;
        }
        shots.Shoot(form, row.Name);
    }
    // Paused: the combined button offers Play again.
    form.findChild<QAction*>(QStringLiteral("actPreviewPause"))->trigger();
    ServeEvents(300);
    shots.Shoot(form, "paused");
    form.close();
    return result;
}

}  // namespace

int main(int argc, char* argv[])
{
    return RunScreenshotProgram(argc, argv, "preview", ShootPreview);
}
