#pragma once

class QWidget;

// What the window tells the user about the settings file: once, at the
// start, that it cannot be read (the program then works with the defaults
// and leaves the file alone), and each write that failed.
namespace TSettingsProblems {

// Shows the read problem, if any, in a message box over `window` once the
// event loop runs, and has every failed write shown the same way from then
// on (writes fail on the news thread too: the box always opens on the main
// thread).
void Install(QWidget* window);

}  // namespace TSettingsProblems
