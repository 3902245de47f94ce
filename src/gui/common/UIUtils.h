#pragma once

#include <qnamespace.h>

class QLineEdit;
class QObject;
class QString;
class QToolBar;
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
// restores the most recently suspended one. Calls nest. TScopedEventSuspension
// pairs them for a block.
void SuspendEvent(QObject* object, const char* signalName, bool suspend);

// on = true: the busy cursor until the matching call with false. Calls nest.
void ShowHourglass(bool on);

// Brings the tab pages holding `control` to the front (innermost first) and
// gives it the focus when it can take it.
void FocusControl(QWidget* control);
void FocusAndSelectAll(QLineEdit* edit);

// A toolbar that stays where the window put it, with 24-pixel icons and
// without the menu for hiding bars.
void SetUpToolbar(QToolBar* bar, const QString& name, Qt::ToolButtonStyle style);

void ShowOrRestore(QWidget* form);
// The outermost window containing `form` first, then the form itself.
void BringFormChainToFront(QWidget* form);

}  // namespace TUIUtils

// The object's signals silenced (TUIUtils::SuspendEvent) from the guard's
// construction to the end of its block, however the block is left. Guards
// nest like the calls they pair.
class TScopedEventSuspension {
public:
    TScopedEventSuspension(QObject* object, const char* signalName);
    ~TScopedEventSuspension();
    TScopedEventSuspension(const TScopedEventSuspension&) = delete;
    TScopedEventSuspension& operator=(const TScopedEventSuspension&) = delete;
};
