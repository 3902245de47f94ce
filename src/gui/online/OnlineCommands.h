#pragma once

class QWidget;

// What the main window and the program's start-up ask of the update check
// and the news center.
namespace TOvxOnlineCommands {

// The "Check for Updates" command: brings an open announcement window
// forward, or checks the latest version now and tells the user the outcome.
void CheckForUpdates(QWidget* owner);

// Start-up: starts the background news and update check once per program run.
void StartNewsAndUpdateCheck();

// Program end: stops the background check, waiting at most 5000 ms.
void StopNewsAndUpdateCheck();

}  // namespace TOvxOnlineCommands
