#pragma once

#include "online/OvxNewsListener.h"
#include "util/InternetUtils.h"

#include <string>

class QWidget;

// What the main window and the program's start-up ask of the update check
// and the news center.
namespace TOvxOnlineCommands {

// The "Check for Updates" command: brings an open announcement window
// forward, or checks the latest version now and tells the user the outcome.
void CheckForUpdates(QWidget* owner);

// Start-up: starts the background news and update check once per program run.
void StartNewsAndUpdateCheck();

// Program end: stops the background check, waiting at most 5000 ms. The
// application's aboutToQuit does it too.
void StopNewsAndUpdateCheck();

// The check on demand of the given address: the busy cursor while the file
// is fetched, and after a second a busy dialog whose Cancel ends the check
// without a word; then the announcement when a newer version exists, else a
// message (the failure's, or that this version is the latest one).
// `timeouts` bound the fetch (a server that goes quiet for their silence
// time fails it).
void CheckForUpdatesAt(const std::string& url, QWidget* owner, const TInternetUtils::TTimeouts& timeouts = {});

// The windows as the news listener uses them: shown only while the user is
// not busy with a modal window, a message box or a system dialog.
TOvxNewsWindows ProgramNewsWindows();

}  // namespace TOvxOnlineCommands
