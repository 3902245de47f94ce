// A screenshot of the busy dialog of "Check for Updates", for a look at it in
// a language:
//
//   tests/gui/support/run-on-desktop.sh build/tests-bin/convoy_checkforupdates_shots <folder> German.lng
//
// writes <folder>/update-<language>-busy.png (the dialog) and the same with
// -screen, while a server on 127.0.0.1 says nothing; then cancels the
// check. Not a test: it runs on the display it is given.
#include "ScreenshotProgram.h"
#include "gui/online/OnlineCommands.h"
#include "support/HttpTestServer.h"

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>

#include <iostream>

namespace {

int ShootBusyDialog(const TScreenshots& shots)
{
    HttpTestServer server({{"/quiet.txt", {200, "MajorVer=99\n", {}, false, true}}});
    int result = 1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* busy = qobject_cast<QProgressDialog*>(window);
            if (busy && busy->isVisible() && result != 0) {
                result = 0;
                ServeEvents(300);
                shots.Shoot(*busy, "busy");
                busy->cancel();
            }
        }
    });
    watch.start(50);
    TOvxOnlineCommands::CheckForUpdatesAt(server.Url("/quiet.txt"), nullptr);
    if (result != 0)
        std::cerr << "the busy dialog did not show\n";
    return result;
}

}  // namespace

int main(int argc, char* argv[])
{
    return RunScreenshotProgram(argc, argv, "update", ShootBusyDialog);
}
