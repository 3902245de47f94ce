/*
 * Shows modal message boxes titled with the application's display name; Inform and Confirm build
 * the box, and Show sets its modality and waits until the user closes it.
 */
#include "gui/MsgBoxUtils.h"

#include "gui/UIUtils.h"
#include "util/Assert.h"

#include <QApplication>
#include <QMessageBox>

namespace TMsgBoxUtils {
namespace {

// A task-modal box gets no parent, and Show makes a box without one block the whole application
// instead of a single window.
QWidget* OwnerFor(QWidget* owner, unsigned flags)
{
    if (flags & mbfTaskModal)
        return nullptr;
    return owner ? owner : TUIUtils::OwnerOrDefault(nullptr, false);
}

int Show(QMessageBox& box, unsigned flags)
{
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setWindowModality(box.parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    if (flags & mbfTopmost)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return box.exec();
}

}  // namespace

void Inform(const QString& text, QWidget* owner, unsigned flags)
{
    QMessageBox box(QMessageBox::Information, QString(), text, QMessageBox::Ok, OwnerFor(owner, flags));
    Show(box, flags);
}

bool Confirm(const QString& text, int defaultButton, QWidget* owner, unsigned flags)
{
    // Yes is 1 and No is 2; 3 is accepted but leaves the default button to Qt.
    CONVOY_ASSERT(defaultButton >= 1 && defaultButton <= 3);
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Yes | QMessageBox::No,
                    OwnerFor(owner, flags));
    if (defaultButton == 1)
        box.setDefaultButton(QMessageBox::Yes);
    else if (defaultButton == 2)
        box.setDefaultButton(QMessageBox::No);
    return Show(box, flags) == QMessageBox::Yes;
}

}  // namespace TMsgBoxUtils
