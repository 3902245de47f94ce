/*
 * Supplies the program's dialogs, either the installed implementation or the desktop one. The
 * desktop dialogs run their own event loops and report to TModalFormMonitor around them: the file
 * dialog registers itself and its owner, while message boxes and the folder picker register just
 * an owner through a scope object. The open dialog is built by a separate function, with filter
 * text converted by NameFiltersOf.
 */
#include "gui/common/UserDialogs.h"

#include "gui/common/ModalFormMonitor.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace TOvxDialogFactory {
namespace {

// Tells the monitor who owns the box or picker for as long as it is open.
class MessageBoxOwnerScope {
public:
    explicit MessageBoxOwnerScope(QWidget* owner)
    {
        // The active window stands in for a missing owner in the monitor only; the box itself
        // stays without a parent. It has to be asked before the box opens and becomes active.
        TModalFormMonitor::Instance().SetMessageBoxOwner(owner ? owner : QApplication::activeWindow());
    }
    ~MessageBoxOwnerScope() { TModalFormMonitor::Instance().ClearMessageBoxOwner(); }
    MessageBoxOwnerScope(const MessageBoxOwnerScope&) = delete;
    MessageBoxOwnerScope& operator=(const MessageBoxOwnerScope&) = delete;
};

class TDesktopDialogs final : public IUserDialogs {
public:
    QStringList ChooseFiles(QWidget* owner, const QString& filter) override
    {
        const auto dialog = CreateOpenDialog(owner, filter);
        TModalFormMonitor& monitor = TModalFormMonitor::Instance();
        monitor.SetCommonDialog(dialog.get(), owner);
        const bool accepted = dialog->exec() == QDialog::Accepted;
        // Cleared before the dialog is destroyed on return; the chosen files can still be read
        // from it.
        monitor.ClearCommonDialog(dialog.get());
        return accepted ? dialog->selectedFiles() : QStringList();
    }

    QString ChooseFolder(QWidget* owner, const QString& prompt, const QString& startFolder) override
    {
        const MessageBoxOwnerScope scope(owner);
        // A path that is missing or is not a folder becomes empty, which leaves the starting place
        // to Qt.
        const QString start = QFileInfo(startFolder).isDir() ? startFolder : QString();
        // Qt's directory picker has a "Create New Folder" button of its own.
        return QFileDialog::getExistingDirectory(owner, prompt, start,
                                                 QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    }

    QMessageBox::StandardButton ShowMessage(QWidget* owner, QMessageBox::Icon icon, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton, bool topmost) override
    {
        QMessageBox box(icon, QApplication::applicationName(), text, buttons, owner);
        // With an owner, only that window and those it belongs to are blocked; without one, every
        // window of the application is.
        box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
        if (defaultButton != QMessageBox::NoButton)
            box.setDefaultButton(defaultButton);
        if (topmost)
            box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        const MessageBoxOwnerScope scope(owner);
        box.exec();
        return box.standardButton(box.clickedButton());
    }
};

std::shared_ptr<IUserDialogs>& Installed()
{
    // Created on first use, so it is ready however early SetDialogs is called.
    static std::shared_ptr<IUserDialogs> dialogs;
    return dialogs;
}

}  // namespace

IUserDialogs& Dialogs()
{
    static TDesktopDialogs desktop;
    // Looked up on each call, so a change takes effect at once. The reference does not keep the
    // installed object alive: fetch it anew instead of storing it.
    const auto& installed = Installed();
    return installed ? *installed : desktop;
}

void SetDialogs(std::shared_ptr<IUserDialogs> dialogs)
{
    Installed() = std::move(dialogs);
}

std::unique_ptr<QFileDialog> CreateOpenDialog(QWidget* owner, const QString& filter)
{
    auto dialog = std::make_unique<QFileDialog>(owner);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setOption(QFileDialog::ReadOnly, false);
    // Qt's own dialog matches name filters without regard to case on every
    // platform; a desktop-native one may not.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    const QStringList filters = NameFiltersOf(filter);
    dialog->setNameFilters(filters);
    if (!filters.isEmpty())
        dialog->selectNameFilter(filters.first());
    return dialog;
}

QStringList NameFiltersOf(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split('|');
    // "Audio Files|*.MP3;*.WAV|All Files|*.*" splits into four parts: i = 0 gives "Audio Files
    // (*.MP3 *.WAV)" and i = 2 gives "All Files (*.*)". A last description without patterns is
    // ignored, and empty text gives no filters.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
        // One arg call fills both places, so a "%2" within a description is left as it is.
        result << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(' '));
    }
    return result;
}

}  // namespace TOvxDialogFactory
