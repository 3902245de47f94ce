#pragma once

class QLineEdit;
class QObject;
class QWidget;

// Small window helpers shared by every window. The stacks behind
// SuspendEvent and ShowHourglass serve the GUI thread only.
namespace TUIUtils {

// The window the program registers as its main window.
void SetMainWindow(QWidget* window);
QWidget* MainWindow();

// `control` when given; else the main window (preferMain) or the active
// top-level window.
QWidget* OwnerOrDefault(QWidget* control, bool preferMain);

// suspend = true: silences the object's signals and remembers that the
// named signal (which the object must have) was suspended; suspend = false
// restores the most recently suspended one. Calls nest.
void SuspendEvent(QObject* object, const char* signalName, bool suspend);

// on = true: the busy cursor until the matching call with false. Calls nest.
void ShowHourglass(bool on);

// Brings the tab pages holding `control` to the front (innermost first) and
// gives it the focus when it can take it.
void FocusControl(QWidget* control);
void FocusAndSelectAll(QLineEdit* edit);

void ShowOrRestore(QWidget* form);
// The outermost window containing `form` first, then the form itself.
void BringFormChainToFront(QWidget* form);

}  // namespace TUIUtils
