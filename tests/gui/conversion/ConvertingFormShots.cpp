// Screenshots of the conversion window during and after a real run, for a
// look at the layout in a language:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests-bin/convoy_convertingform_shots <folder> German.lng
//
// writes <folder>/converting-<language>-running.png and -ended.png (the
// window), and the same with -screen (the whole screen). Not a test: it runs
// on the display it is given and never switches the machine off.
#include "ScreenshotProgram.h"
#include "conversion/ConversionSettings.h"
#include "conversion/MediaEncoderAdapter.h"
#include "conversion/ToBeConvertedFile.h"
#include "gui/conversion/ConvertingForm.h"
#include "profiles/Profile.h"
#include "support/MadeMedia.h"
#include "support/TempFolder.h"

#include <QAbstractItemModel>
#include <QMainWindow>
#include <QPushButton>
#include <QTreeView>

#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

std::unique_ptr<TProfile> Profile(const std::string& file)
{
    auto profile = std::make_unique<TProfile>();
    profile->LoadFromFile(std::string(CONVOY_SOURCE_DIR) + "/data/Profiles/" + file);
    return profile;
}

QString State(const TConvertingForm& form, int row)
{
    const QAbstractItemModel* model = form.findChild<QTreeView*>(QStringLiteral("lvFiles"))->model();
    return model->data(model->index(row, 3)).toString();
}

int ShootConversion(const TScreenshots& shots)
{
    // Some short files, one that takes a while, one that fails, two behind.
    TempFolder in;
    TempFolder out;
    const std::vector<std::string> tone = {"-f", "lavfi", "-i", "sine=frequency=660:duration=2", "-ac", "2",
                                           "-c:a", "pcm_s16le"};
    const std::vector<std::string> movie = {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=20",
                                            "-f", "lavfi", "-i", "sine=duration=20", "-c:v", "mpeg4", "-q:v", "4",
                                            "-c:a", "libvorbis", "-shortest"};
    const std::vector<std::string> silent = {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2",
                                             "-c:v", "mpeg4"};
    TToBeConvertedFileList list;
    const struct {
        const char* Name;
        const std::vector<std::string>& Arguments;
        const char* Profile;
    } files[] = {
        {"Morning interview.wav", tone, "MP3.xml"},
        {"Birthday.wav", tone, "OGG.xml"},
        {"Holiday on the coast, part one.mkv", movie, "MP4.xml"},
        {"Film without sound.mp4", silent, "MP3.xml"},
        {"Evening news.wav", tone, "FLAC.xml"},
        {"Concert.mkv", movie, "AVI-DivX.xml"},
    };
    for (const auto& file : files) {
        const std::string source = in.Path() + file.Name;
        if (!MakeMediaFile(source, file.Arguments)) {
            std::cerr << "cannot make " << source << '\n';
            return 1;
        }
        list.Add(source, Profile(file.Profile));
    }

    QMainWindow owner;
    owner.setWindowTitle(QStringLiteral("Convoy"));
    owner.resize(768, 540);
    owner.show();

    TConversionSettings settings = TConversionSettings::FromOptions();
    settings.OutputPath = [folderName = out.Path()] { return folderName; };
    settings.OpenOutputFolder = false;
    settings.ShutDown = false;
    TConvertingForm form(list, &owner, TMediaEncoderAdapter::Create(), std::move(settings));
    form.show();
    if (!ServeEventsUntil([&] { return State(form, 2).endsWith('%') && State(form, 2).chopped(1).toInt() >= 20; },
                          300000)) {
        std::cerr << "the third file never got under way\n";
        return 1;
    }
    shots.Shoot(form, "running");
    const auto ended = [&] { return !form.findChild<QPushButton*>(QStringLiteral("btnResumePause"))->isVisible(); };
    if (!ServeEventsUntil(ended, 600000)) {
        std::cerr << "the run did not end\n";
        return 1;
    }
    shots.Shoot(form, "ended");
    form.close();
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    return RunScreenshotProgram(argc, argv, "converting", ShootConversion);
}
