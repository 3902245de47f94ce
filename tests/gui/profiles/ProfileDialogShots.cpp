// Screenshots of the profile settings dialog, for a look at the layout in a
// language:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests-bin/convoy_profiledialog_shots <folder> German.lng
//
// writes <folder>/profile-<language>-<shown>.png (the dialog) and the same
// with -screen (the whole screen), for a video profile with a TV standard
// row, one without, a sound profile, and a user profile with a long name
// (long, and long-list with its list open). Not a test: it runs on the display
// it is given.
#include "ScreenshotProgram.h"
#include "gui/profiles/ProfileSettingsForm.h"
#include "profiles/ProfileList.h"
#include "util/FileUtils.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTimer>

#include <iostream>
#include <string>
#include <utility>

namespace {

int ShootProfileDialog(const TScreenshots& shots)
{
    TProfileList profiles;
    profiles.LoadProfiles();
    // The home is the program's own temporary one.
    const TProfile* longNamed = nullptr;
    for (int i = 0; i < profiles.Count() && !longNamed; ++i) {
        if (TFileUtils::ExtractFileName(profiles.Items(i)->FilePath()) == "MP4.xml")
            longNamed = profiles.SaveAsUserProfile(
                *profiles.Items(i), "Holiday videos for the living-room television, high quality, stereo sound",
                nullptr);
    }
    // The profile files shown, and the names of their pictures.
    const std::pair<const char*, const char*> shown[] = {
        {"VCD.xml", "standard"}, {"MP4.xml", "video"}, {"MP3.xml", "sound"}};
    const auto displayName = [&](const std::string& file) {
        for (int i = 0; i < profiles.Count(); ++i) {
            if (TFileUtils::ExtractFileName(profiles.Items(i)->FilePath()) == file)
                return QString::fromStdString(profiles.Items(i)->DisplayName());
        }
        return QString();
    };
    int result = 0;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        auto* box = dialog ? dialog->findChild<QComboBox*>(QStringLiteral("cbProfile")) : nullptr;
        if (!box) {
            std::cerr << "the dialog did not open\n";
            result = 1;
            return;
        }
        for (const auto& [profile, name] : shown) {
            const int item = box->findText(displayName(profile));
            if (item < 0) {
                std::cerr << "no profile " << profile << "\n";
                result = 1;
                continue;
            }
            box->setCurrentIndex(item);
            ServeEvents(200);
            shots.Shoot(*dialog, name);
        }
        if (longNamed) {
            box->setCurrentIndex(box->findText(QString::fromStdString(longNamed->DisplayName())));
            ServeEvents(200);
            shots.Shoot(*dialog, "long");
            box->showPopup();
            ServeEvents(300);
            shots.Shoot(*dialog, "long-list");
            box->hidePopup();
        }
        static_cast<QDialog*>(dialog)->reject();
    });
    TProfile* profile = nullptr;
    bool libraryChanged = false;
    TProfileSettingsForm::Execute(profiles, profile, nullptr, libraryChanged);
    return result;
}

}  // namespace

int main(int argc, char* argv[])
{
    return RunScreenshotProgram(argc, argv, "profile", ShootProfileDialog);
}
