#include "gui/common/lxBaseForm.h"

#include "gui/common/AccessibleNames.h"
#include "gui/common/ModalFormMonitor.h"
#include "gui/common/UIUtils.h"
#include "gui/i18n/lxFormTranslator.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace TlxFormBehaviour {
namespace {

// Windows that get activated on their own, rather than through a window
// above them: the main window and windows with their own taskbar button.
bool ActivatesOnItsOwn(const QWidget* form)
{
    return form == TUIUtils::MainWindow() || form->parentWidget() == nullptr;
}

}  // namespace

void FormCreated(QWidget* form)
{
    TlxFormTranslator::TranslateForm(form, false);
    TAccessibleNames::Apply(form);
}

void HandleEvent(QWidget* form, const QEvent* event)
{
    if (event->type() != QEvent::WindowActivate || !ActivatesOnItsOwn(form))
        return;
    TModalFormMonitor& monitor = TModalFormMonitor::Instance();
    if (!monitor.IsBusy())
        return;
    QWidget* busy = monitor.BusyWindow();
    if (busy && (busy == form || form->isAncestorOf(busy)))
        return;
    // After the activation has been handled, so that the busy window ends up
    // in front of this one.
    QTimer::singleShot(0, form, [] { TModalFormMonitor::Instance().BringBusyWindowToFront(); });
}

}  // namespace TlxFormBehaviour

TlxBaseForm::TlxBaseForm(QWidget* owner, Qt::WindowFlags flags)
    : TlxForm<QDialog>(owner, flags)
{
}

int TlxBaseForm::ShowModal()
{
    TModalFormMonitor& monitor = TModalFormMonitor::Instance();
    QPointer<QWidget> self(this);
    monitor.PushModalForm(this);
    const int result = exec();
    monitor.PopModalForm(self);
    return result;
}

TlxAppWindowBaseForm::TlxAppWindowBaseForm(QWidget* owner)
    : TlxBaseForm(nullptr, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    if (owner)
        connect(owner, &QObject::destroyed, this, &QObject::deleteLater);
}

TlxMainBaseForm::TlxMainBaseForm(QWidget* parent)
    : TlxForm<QMainWindow>(parent)
{
}
