/*
 * Names a window's controls in two passes over all its descendant widgets. The first maps each
 * label's buddy to the label's text; the second picks a name for each control, its own caption
 * before the mapped one, and strips access keys last, whichever source supplied the text. The map
 * has to be complete first, since a label can follow its buddy in the child list.
 */
#include "gui/common/AccessibleNames.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include <map>

namespace TAccessibleNames {
namespace {

// Qt gives helper widgets inside its composite controls object names that start with "qt_".
bool IsOwnControl(const QWidget* widget)
{
    const QString name = widget->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

QString CaptionOf(const QWidget* widget)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->title();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->textFormat() == Qt::RichText ? QString() : label->text();
    return {};
}

}  // namespace

QString StripAccessKeys(const QString& caption)
{
    QString result;
    result.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // In "&Add" the & is stepped over and A is copied; in "R&&D" the second & is copied. A
        // lone & at the end is dropped.
        if (caption[i] == '&' && i + 1 < caption.size())
            ++i;
        else if (caption[i] == '&')
            continue;
        result += caption[i];
    }
    return result;
}

void Apply(QWidget* form)
{
    if (!form)
        return;
    const QList<QWidget*> widgets = form->findChildren<QWidget*>();
    std::map<const QWidget*, QString> labelled;
    for (const QWidget* widget : widgets) {
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && label->buddy())
            labelled[label->buddy()] = label->text();
    }
    for (QWidget* widget : widgets) {
        // A child window's controls are also descendants of the form, but belong to another
        // window().
        if (!IsOwnControl(widget) || widget->window() != form)
            continue;
        if (qobject_cast<const QLabel*>(widget) && !CaptionOf(widget).isEmpty()) {
            // Qt names a label by the text it shows now: a value set at run
            // time replaces the design text.
            widget->setAccessibleName(QString());
            continue;
        }
        QString name = CaptionOf(widget);
        if (name.isEmpty()) {
            if (const auto it = labelled.find(widget); it != labelled.end())
                name = it->second;
        }
        name = StripAccessKeys(name);
        if (!name.isEmpty())
            widget->setAccessibleName(name);
    }
}

}  // namespace TAccessibleNames
