#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

// Knows whether the user is busy with a modal window: a window of the program
// shown modally, a message box, a folder picker or the file-open dialog. A
// background job (the news check) shows its windows only when nobody is busy,
// and a window that becomes active while a modal one is open brings the busy
// window forward instead of standing in front of it. GUI thread only.
class TModalFormMonitor : public QObject {
    Q_OBJECT
public:
    static TModalFormMonitor& Instance();

    // The program's modal windows, innermost last; modal loops nest, so the
    // window popped is always the top.
    void PushModalForm(QWidget* form);
    void PopModalForm(QWidget* form);
    QWidget* TopModalForm() const;

    // The file-open dialog now open; cleared only by the dialog it names.
    void SetCommonDialog(QWidget* dialog, QWidget* owner);
    void ClearCommonDialog(QWidget* dialog);

    // The owner of the message box or folder picker now open.
    void SetMessageBoxOwner(QWidget* owner);
    void ClearMessageBoxOwner();

    // True while a message box, a common dialog or any modal window is open.
    bool IsBusy() const;
    // The window the user is busy with, nullptr when not busy.
    QWidget* BusyWindow() const;

    // Brings the busy window (and the windows that own it) to the front.
    // Does nothing when not busy, or when it is already doing so.
    void BringBusyWindowToFront();

private:
    TModalFormMonitor() = default;

    std::vector<QPointer<QWidget>> FModalForms;
    QPointer<QWidget> FCommonDialog;
    QPointer<QWidget> FCommonDialogOwner;
    QPointer<QWidget> FMessageBoxOwner;
    bool FMessageBoxOpen = false;
    bool FBringingToFront = false;
};
