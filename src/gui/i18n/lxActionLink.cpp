/*
 * Keeps a button in step with a QAction. A tool button takes the action as its default action and
 * Qt does the rest; for other buttons Link copies the action's state, copies it again at each
 * change and passes clicks on to the action. The action and the helper that carries the
 * connections are kept as dynamic properties of the button, where Unlink and ActionOf find them.
 */
#include "gui/i18n/lxActionLink.h"

#include <QAbstractButton>
#include <QAction>
#include <QToolButton>
#include <QVariant>

namespace TlxActionLink {
namespace {

constexpr const char* ActionProperty = "lxAction";
constexpr const char* LinkProperty = "lxActionLink";

void Sync(QAbstractButton* button, const QAction* action)
{
    button->setText(action->text());
    // Without a tool tip of its own an action answers with its text less the mnemonic, so "&Open"
    // would give the hint "Open". A fresh action with the same text shows what that answer is, and
    // the button then gets no hint.
    button->setToolTip(action->toolTip() == QAction(action->text()).toolTip() ? QString() : action->toolTip());
    button->setEnabled(action->isEnabled());
    button->setVisible(action->isVisible());
    button->setCheckable(action->isCheckable());
    if (action->isCheckable())
        button->setChecked(action->isChecked());
}

}  // namespace

void Link(QAbstractButton* button, QAction* action)
{
    // A null action only ends the link; a plain button keeps the caption and state it last showed.
    Unlink(button);
    if (!action)
        return;
    if (auto* tool = qobject_cast<QToolButton*>(button)) {
        tool->setDefaultAction(action);
        return;
    }
    // The connections live on a helper owned by the button, so that
    // relinking or either side going away ends them.
    auto* link = new QObject(button);
    button->setProperty(ActionProperty, QVariant::fromValue<QObject*>(action));
    button->setProperty(LinkProperty, QVariant::fromValue<QObject*>(link));
    QObject::connect(action, &QAction::changed, link, [button, action] { Sync(button, action); });
    QObject::connect(action, &QObject::destroyed, link, [button] { Unlink(button); });
    QObject::connect(button, &QAbstractButton::clicked, link, [action] { action->trigger(); });
    Sync(button, action);
}

void Unlink(QAbstractButton* button)
{
    if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->defaultAction())
        tool->setDefaultAction(nullptr);
    if (auto* link = button->property(LinkProperty).value<QObject*>()) {
        // Cut the connections now; the helper itself may be running the slot
        // that got here, so it goes later.
        if (auto* action = button->property(ActionProperty).value<QObject*>())
            QObject::disconnect(action, nullptr, link, nullptr);
        QObject::disconnect(button, nullptr, link, nullptr);
        link->deleteLater();
    }
    // An invalid QVariant removes a dynamic property, so ActionOf finds nothing afterwards.
    button->setProperty(LinkProperty, QVariant());
    button->setProperty(ActionProperty, QVariant());
}

QAction* ActionOf(const QWidget* control)
{
    if (const auto* tool = qobject_cast<const QToolButton*>(control); tool && tool->defaultAction())
        return tool->defaultAction();
    return qobject_cast<QAction*>(control->property(ActionProperty).value<QObject*>());
}

}  // namespace TlxActionLink
