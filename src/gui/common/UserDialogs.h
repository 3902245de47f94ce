#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

// The file and folder pickers and the message boxes of the program. Windows
// reach them through TOvxDialogFactory::Dialogs(), so that tests can answer
// them in place of a user; the program uses the desktop's dialogs. Every
// implementation tells the modal-state monitor while a dialog is open.
class IUserDialogs {
public:
    virtual ~IUserDialogs() = default;

    // An open dialog for existing files with multiple selection. `filter` is
    // the program's filter text: description and patterns in turn, separated
    // by "|" ("Audio Files|*.MP3;*.WAV|All Files|*.*"); patterns match
    // without regard to case; the first pair is selected. Answers the chosen
    // files in the dialog's order, none when cancelled.
    virtual QStringList ChooseFiles(QWidget* owner, const QString& filter) = 0;

    // A folder picker showing `prompt`, opened at `startFolder` when that
    // exists, offering a button that makes a new folder. Answers the chosen
    // folder, empty when cancelled.
    virtual QString ChooseFolder(QWidget* owner, const QString& prompt, const QString& startFolder) = 0;

    // A message box captioned with the program's name. `owner` nullptr makes
    // it application-modal. Answers the button pressed (Escape or closing
    // the box answers the escape button Qt picks: No, Cancel or Ok).
    virtual QMessageBox::StandardButton ShowMessage(QWidget* owner, QMessageBox::Icon icon, const QString& text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton,
                                                    bool topmost)
        = 0;
};

namespace TOvxDialogFactory {

IUserDialogs& Dialogs();
// Installs the dialogs to use; nullptr restores the desktop's.
void SetDialogs(std::shared_ptr<IUserDialogs> dialogs);

// "Desc|*.A;*.B|Desc2|*.*" as Qt name filters ("Desc (*.A *.B)", ...).
QStringList NameFiltersOf(const QString& filter);

// The open dialog of ChooseFiles: existing files, several at once, the
// first filter selected; its patterns match without regard to case.
std::unique_ptr<QFileDialog> CreateOpenDialog(QWidget* owner, const QString& filter);

}  // namespace TOvxDialogFactory
