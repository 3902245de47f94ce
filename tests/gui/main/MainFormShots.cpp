// Screenshots of the main window and the dialogs it opens, for a look at them
// in a language:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests-bin/convoy_mainform_shots <folder> German.lng
//
// writes <folder>/main-<language>-<name>.png (the window) and -screen.png
// (the whole screen): "adding" (the progress of adding many files), "added"
// and "about". Not a test.
#include "ScreenshotProgram.h"
#include "gui/main/FileAdder.h"
#include "gui/main/MainForm.h"
#include "gui/options/AboutForm.h"
#include "support/MadeMedia.h"
#include "support/TempFolder.h"

#include <QProgressDialog>
#include <QTimer>

#include <filesystem>
#include <iostream>
#include <string>

namespace {

int ShootMainForm(const TScreenshots& shots)
{
    TMainForm::BackgroundCheckStarter() = [] {};
    TempFolder in;
    const std::string tone = in.Path() + "tone.mp3";
    if (!MakeMediaFile(tone, {"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "libmp3lame"})) {
        std::cerr << "cannot make the file\n";
        return 1;
    }
    QStringList files;
    for (int i = 0; i < 2000; ++i) {
        const std::string name = in.Path() + "Track " + std::to_string(1000 + i) + " of a long album name.mp3";
        std::filesystem::create_symlink(tone, name);
        files << QString::fromStdString(name);
    }

    TFileAdder::ProgressDelay() = 0;
    TMainForm form;
    form.show();
    ServeEvents(300);
    form.AddGivenFiles(files);
    QProgressDialog* progress = nullptr;
    ServeEventsUntil([&] {
        progress = form.findChild<QProgressDialog*>(QStringLiteral("dlgAddProgress"));
        return !form.Adding() || (progress && progress->isVisible() && progress->value() > 100);
    }, 20000);
    if (progress && form.Adding())
        shots.Shoot(*progress, "adding");
    else
        std::cerr << "the adding ended before its progress showed\n";
    ServeEventsUntil([&] { return !form.Adding(); }, 60000);
    shots.Shoot(form, "added");

    QTimer::singleShot(500, [&] {
        if (auto* about = form.findChild<TAboutForm*>()) {
            shots.Shoot(*about, "about");
            about->close();
        }
    });
    TAboutForm::Execute(&form);
    form.close();
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    return RunScreenshotProgram(argc, argv, "main", ShootMainForm);
}
