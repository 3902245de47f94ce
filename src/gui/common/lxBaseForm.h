#pragma once

#include <QDialog>
#include <QMainWindow>

class QEvent;
class QWidget;

// What every window of the program does, whatever Qt class it is built on:
// it is translated when it is created, and when it becomes active while the
// user is busy with a modal window elsewhere, it brings that window forward.
namespace TlxFormBehaviour {

void FormCreated(QWidget* form);
void HandleEvent(QWidget* form, const QEvent* event);

}  // namespace TlxFormBehaviour

// Base of every window. `TBase` is QDialog for the dialogs and the other
// windows of the program, QMainWindow for the main window.
//
// A window builds its controls in its constructor, giving each control its
// component name as object name, and ends the constructor with
// FormCreated(): the translation manager then translates the window, and
// every named control gets its caption (or its label's) as accessible name.
// Steps that depend on translated captions (layout by text widths) come
// after it.
template <class TBase>
class TlxForm : public TBase {
public:
    using TBase::TBase;

protected:
    void FormCreated() { TlxFormBehaviour::FormCreated(this); }

    bool event(QEvent* event) override
    {
        TlxFormBehaviour::HandleEvent(this, event);
        return TBase::event(event);
    }
};

// The base of dialogs and secondary windows. A window with an owner stays
// above it (Qt keeps a dialog above its parent). Dialogs are opened by a
// class operation `Execute` of their own that creates the dialog on the
// stack with an owner from TUIUtils::OwnerOrDefault, calls ShowModal and
// returns its result; the stack frees the dialog, also on an exception.
class TlxBaseForm : public TlxForm<QDialog> {
    Q_OBJECT
public:
    explicit TlxBaseForm(QWidget* owner, Qt::WindowFlags flags = {});

    // Shows the window modally and returns QDialog::Accepted or Rejected;
    // the modal-state monitor knows the window meanwhile.
    int ShowModal();
};

// A window with a taskbar button of its own and no parent window (the
// announcement of a new version, a news item): it is not kept above the
// owner, but closes with it. Deletes itself when closed.
class TlxAppWindowBaseForm : public TlxBaseForm {
    Q_OBJECT
public:
    explicit TlxAppWindowBaseForm(QWidget* owner);
};

// The base of the main window.
class TlxMainBaseForm : public TlxForm<QMainWindow> {
    Q_OBJECT
public:
    explicit TlxMainBaseForm(QWidget* parent = nullptr);
};
