#include "gui/common/ModalFormMonitor.h"

#include "gui/common/UIUtils.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

TModalFormMonitor& TModalFormMonitor::Instance()
{
    static TModalFormMonitor* monitor = new TModalFormMonitor;  // lives as long as the application
    return *monitor;
}

void TModalFormMonitor::PushModalForm(QWidget* form)
{
    FModalForms.emplace_back(form);
}

void TModalFormMonitor::PopModalForm(QWidget* form)
{
    // Normally the top; a window destroyed inside its own loop leaves a null
    // entry that goes with it.
    auto it = std::find(FModalForms.rbegin(), FModalForms.rend(), form);
    if (it != FModalForms.rend())
        FModalForms.erase(std::next(it).base());
    std::erase_if(FModalForms, [](const QPointer<QWidget>& entry) { return entry.isNull(); });
}

QWidget* TModalFormMonitor::TopModalForm() const
{
    for (auto it = FModalForms.rbegin(); it != FModalForms.rend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

void TModalFormMonitor::SetCommonDialog(QWidget* dialog, QWidget* owner)
{
    FCommonDialog = dialog;
    FCommonDialogOwner = owner;
}

void TModalFormMonitor::ClearCommonDialog(QWidget* dialog)
{
    if (FCommonDialog == dialog) {
        FCommonDialog = nullptr;
        FCommonDialogOwner = nullptr;
    }
}

void TModalFormMonitor::SetMessageBoxOwner(QWidget* owner)
{
    FMessageBoxOwner = owner;
    FMessageBoxOpen = true;
}

void TModalFormMonitor::ClearMessageBoxOwner()
{
    FMessageBoxOwner = nullptr;
    FMessageBoxOpen = false;
}

bool TModalFormMonitor::IsBusy() const
{
    // Qt's own modal state stands in for a count of modal loops: it also sees
    // modal windows that were not opened through the program's base window.
    return FMessageBoxOpen || FCommonDialog || TopModalForm() || QApplication::activeModalWidget();
}

QWidget* TModalFormMonitor::BusyWindow() const
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (FCommonDialog)
        return FCommonDialog;
    return TopModalForm();
}

void TModalFormMonitor::BringBusyWindowToFront()
{
    if (FBringingToFront || !IsBusy())
        return;
    FBringingToFront = true;
    if (FMessageBoxOpen && FMessageBoxOwner) {
        TUIUtils::BringFormChainToFront(FMessageBoxOwner->window());
    } else if (FCommonDialog) {
        if (FCommonDialogOwner)
            TUIUtils::BringFormChainToFront(FCommonDialogOwner->window());
    } else if (QWidget* top = TopModalForm()) {
        TUIUtils::BringFormChainToFront(top);
    }
    // The box or dialog itself last, so that it ends up in the foreground.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
    FBringingToFront = false;
}
