// The conversion window converting a batch for bench/convert_bench.py:
//
//   convoy_convertingform_bench <output folder> <profile file>=<source> ...
//
// Runs the window on the offscreen platform with the settings it converts a
// batch with (as many files at once as the options say, by default the
// program's own choice for the batch and the cores), replacing existing
// outputs. Exits 0 when every file finished; prints the jobs it ran.
#include "conversion/ConversionSettings.h"
#include "conversion/MediaEncoderAdapter.h"
#include "conversion/ToBeConvertedFile.h"
#include "gui/conversion/ConvertingForm.h"
#include "profiles/Profile.h"
#include "util/SyncCall.h"
#include "util/lxUtils.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <iostream>
#include <memory>
#include <string>

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::cerr << "usage: convoy_convertingform_bench <output folder> <profile file>=<source> ...\n";
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TlxUtils::OverrideProgramFileName(CONVOY_PROGRAM_DIR "/convoy");
    QApplication app(argc, argv);
    TSyncCall::RegisterMainThread([] {
        QMetaObject::invokeMethod(qApp, [] { TSyncCall::ServeSyncCalls(); }, Qt::QueuedConnection);
    });

    TToBeConvertedFileList list;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        const size_t split = argument.find('=');
        auto profile = std::make_unique<TProfile>();
        profile->LoadFromFile(argument.substr(0, split));
        list.Add(argument.substr(split + 1), std::move(profile));
    }
    TConversionSettings settings = TConversionSettings::ForWindow(list.Count());
    std::cout << "jobs: " << settings.Jobs << ", codec threads: " << settings.CodecThreads << '\n';
    settings.OutputPath = [folder = std::string(argv[1]) + "/"] { return folder; };
    settings.DestFileExistAction = 1;
    settings.OpenOutputFolder = false;
    settings.ShutDown = false;

    QWidget owner;
    int finished = 0;
    {
        TConvertingForm form(list, &owner, TMediaEncoderAdapter::Create(), std::move(settings));
        // The pause button goes when the run has ended; looked at now and then,
        // as a busy wait would take processor time from the run.
        const auto* pause = form.findChild<QPushButton*>(QStringLiteral("btnResumePause"));
        QEventLoop loop;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (pause->isHidden())
                loop.quit();
        });
        look.start(100);
        form.show();
        loop.exec();
        const QAbstractItemModel* model = form.findChild<QTreeView*>(QStringLiteral("lvFiles"))->model();
        for (int row = 0; row < model->rowCount(); ++row)
            finished += model->data(model->index(row, 3)).toString() == "Finish" ? 1 : 0;
    }
    TSyncCall::UnregisterMainThread();
    std::cout << "finished: " << finished << " of " << list.Count() << '\n';
    return finished == list.Count() ? 0 : 1;
}
