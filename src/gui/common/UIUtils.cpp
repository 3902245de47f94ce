/*
 * Window helpers around three pieces of shared state: the registered main window, a stack of
 * suspended objects and a count of busy cursors. Suspending pushes an entry and resuming pops the
 * latest, so the calls must pair in reverse order; TScopedEventSuspension does this by its
 * lifetime. The other helpers hold no state and act directly on the widgets they are given.
 */
#include "gui/common/UIUtils.h"

#include "util/Assert.h"

#include <QApplication>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QWidget>

#include <vector>

namespace TUIUtils {
namespace {

// Turns null by itself when the window is destroyed, so MainWindow() can answer nullptr.
QPointer<QWidget> mainWindow;

struct SuspendedEvent {
    QPointer<QObject> object;
    bool wasBlocked = false;
};
std::vector<SuspendedEvent> suspendedEvents;
int hourglassDepth = 0;

bool HasSignal(const QObject* object, const char* name)
{
    const QMetaObject* meta = object->metaObject();
    // methodCount() includes inherited methods, so signals of base classes are found too.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal && method.name() == name)
            return true;
    }
    return false;
}

}  // namespace

void SetMainWindow(QWidget* window)
{
    mainWindow = window;
}

QWidget* MainWindow()
{
    return mainWindow;
}

QWidget* OwnerOrDefault(QWidget* control, bool preferMain)
{
    if (control)
        return control;
    if (preferMain)
        return mainWindow;
    QWidget* active = QApplication::activeWindow();
    return active ? active->window() : mainWindow.data();
}

void SuspendEvent(QObject* object, const char* signalName, bool suspend)
{
    if (suspend) {
        CONVOY_ASSERT(object && HasSignal(object, signalName));
        // blockSignals returns the previous state. Suspending one object twice stores false, then
        // true; the first resume therefore keeps it blocked and the second frees it.
        suspendedEvents.push_back({object, object->blockSignals(true)});
        return;
    }
    CONVOY_ASSERT(!suspendedEvents.empty());
    const SuspendedEvent entry = suspendedEvents.back();
    suspendedEvents.pop_back();
    // An object destroyed in the meantime still gives up its entry, which keeps the stack in step.
    if (entry.object)
        entry.object->blockSignals(entry.wasBlocked);
}

void ShowHourglass(bool on)
{
    if (on) {
        ++hourglassDepth;
        // Qt stacks override cursors, so each one set needs its own restore; the count keeps
        // surplus calls with false from removing a cursor set elsewhere.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (hourglassDepth > 0) {
        --hourglassDepth;
        QApplication::restoreOverrideCursor();
    }
}

void FocusControl(QWidget* control)
{
    if (!control)
        return;
    // Innermost page set first, so that every enclosing page becomes current.
    QWidget* child = control;
    for (QWidget* parent = control->parentWidget(); parent; child = parent, parent = parent->parentWidget()) {
        if (auto* stack = qobject_cast<QStackedWidget*>(parent)) {
            stack->setCurrentWidget(child);
            // A tab widget keeps its pages in an inner stack, so the page's parent is the stack
            // and the tab widget sits one level higher.
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
                tabs->setCurrentWidget(child);
        }
    }
    // Checked after the pages are switched, because a control on a hidden page is not visible.
    if (control->isVisible() && control->isEnabled() && control->focusPolicy() != Qt::NoFocus)
        control->setFocus(Qt::OtherFocusReason);
}

void FocusAndSelectAll(QLineEdit* edit)
{
    if (!edit)
        return;
    FocusControl(edit);
    edit->selectAll();
}

void SetUpToolbar(QToolBar* bar, const QString& name, Qt::ToolButtonStyle style)
{
    bar->setObjectName(name);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->setIconSize(QSize(24, 24));
    bar->setToolButtonStyle(style);
}

void ShowOrRestore(QWidget* form)
{
    if (!form)
        return;
    if (form->isMinimized())
        form->showNormal();
    else
        form->show();
}

void BringFormChainToFront(QWidget* form)
{
    if (!form)
        return;
    // The parent may be a control inside the owner window, hence window(). The recursion raises
    // owners first, leaving the form on top and active.
    if (QWidget* parent = form->parentWidget(); parent && parent->window() != form)
        BringFormChainToFront(parent->window());
    form->raise();
    form->activateWindow();
}

}  // namespace TUIUtils

TScopedEventSuspension::TScopedEventSuspension(QObject* object, const char* signalName)
{
    TUIUtils::SuspendEvent(object, signalName, true);
}

TScopedEventSuspension::~TScopedEventSuspension()
{
    // Resuming ignores the object and name; the top of the stack decides.
    TUIUtils::SuspendEvent(nullptr, nullptr, false);
}
