/*
 * Every box goes through Show, which settles the owner and the topmost flag and passes the request
 * to the installed dialogs. The calls return once that implementation has an answer.
 */
#include "gui/common/MsgBoxUtils.h"

#include "gui/common/UIUtils.h"
#include "gui/common/UserDialogs.h"
#include "util/Assert.h"

namespace TMsgBoxUtils {
namespace {

QWidget* OwnerFor(QWidget* owner, unsigned flags)
{
    // Wins over an owner that was passed: a null owner is what makes the box application-modal.
    if (flags & mbfTaskModal)
        return nullptr;
    // Without an owner the active window is used, or else the main window.
    return owner ? owner : TUIUtils::OwnerOrDefault(nullptr, false);
}

QMessageBox::StandardButton Show(QWidget* owner, unsigned flags, QMessageBox::Icon icon, const QString& text,
                                 QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return TOvxDialogFactory::Dialogs().ShowMessage(OwnerFor(owner, flags), icon, text, buttons, defaultButton,
                                                    (flags & mbfTopmost) != 0);
}

}  // namespace

void Inform(const QString& text, QWidget* owner, unsigned flags)
{
    Show(owner, flags, QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
}

void ShowError(const QString& text, QWidget* owner, unsigned flags)
{
    Show(owner, flags, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool Confirm(const QString& text, int defaultButton, QWidget* owner, unsigned flags)
{
    CONVOY_ASSERT(defaultButton >= 1 && defaultButton <= 3);
    // Stays NoButton for 3, so the user has to choose deliberately.
    QMessageBox::StandardButton def = QMessageBox::NoButton;
    if (defaultButton == 1)
        def = QMessageBox::Yes;
    else if (defaultButton == 2)
        def = QMessageBox::No;
    // Anything but Yes, such as closing the box, counts as a refusal.
    return Show(owner, flags, QMessageBox::NoIcon, text, QMessageBox::Yes | QMessageBox::No, def)
           == QMessageBox::Yes;
}

}  // namespace TMsgBoxUtils
