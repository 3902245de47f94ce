#pragma once

class QAbstractButton;
class QAction;
class QWidget;

// Ties a button to a command, as the program's buttons are: the button
// shows the command's caption, hint, enabled and visible state, checked
// state for a checkable command, and triggers it when clicked. Linking again
// replaces the previous command (a Pause button that becomes Resume).
// Translation leaves linked controls alone: they follow their command.
namespace TlxActionLink {

void Link(QAbstractButton* button, QAction* action);
void Unlink(QAbstractButton* button);
// The command a control is tied to (a tool button's default action counts),
// nullptr when none.
QAction* ActionOf(const QWidget* control);

}  // namespace TlxActionLink
