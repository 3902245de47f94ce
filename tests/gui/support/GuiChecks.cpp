/*
 * Walks the object tree of a live form and checks its captions, tool tips and accessible names
 * against a language file, the text on screen or the room a control has. The walks share IsOurs,
 * which picks the objects that count. The checks return their findings as strings, so an empty
 * vector means nothing was found. ShownTexts takes a snapshot instead, and ShownDifferences
 * compares two of them. The shell recorder stands apart: it replaces the opener of TShellUtils
 * while it lives.
 */
#include "GuiChecks.h"

#include "gui/i18n/lxActionLink.h"
#include "gui/i18n/lxFormTranslator.h"
#include "i18n/lxLanguageIniFile.h"

#include "gui/common/AccessibleNames.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QTreeView>

class TScopedShellRecorder::TRecorder : public IShellOpener {
public:
    bool Open(const std::string& target) override
    {
        // The caller is told that the opening worked, so it goes on as it would on a real desktop
        // although nothing opens.
        Opened.push_back(target);
        return true;
    }
    std::vector<std::string> Opened;
};

TScopedShellRecorder::TScopedShellRecorder()
    : FRecorder(std::make_shared<TRecorder>())
{
    TShellUtils::SetOpener(FRecorder);
}

TScopedShellRecorder::~TScopedShellRecorder()
{
    // Hands over null, not the opener set before, so only one recorder should live at a time.
    TShellUtils::SetOpener(nullptr);
}

const std::vector<std::string>& TScopedShellRecorder::Opened() const
{
    return FRecorder->Opened;
}

namespace {

bool IsOurs(const QObject* object, const QWidget* form, const std::set<std::string>& ignore)
{
    const QString name = object->objectName();
    // Results and language entries are keyed by object name, so an unnamed object cannot be
    // reported. Names starting with "qt_" belong to children that Qt's own widgets create.
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || ignore.count(name.toStdString()))
        return false;
    const auto* widget = qobject_cast<const QWidget*>(object);
    // findChildren also descends into child dialogs, whose widgets have another window() and are
    // left out here. A QMenu is a window of its own and needs the exception; objects that are no
    // widgets, such as actions, pass without a window test.
    return !widget || widget->window() == form || qobject_cast<const QMenu*>(widget);
}

bool HasCaption(const QObject* object)
{
    if (const auto* action = qobject_cast<const QAction*>(object))
        return !action->isSeparator() && !action->text().isEmpty();
    if (const auto* menu = qobject_cast<const QMenu*>(object))
        return !menu->title().isEmpty();
    // Must come before the button and label tests, which would otherwise count the text of a
    // widget linked to an action. The action is judged by the first test when the walk reaches it.
    if (const auto* widget = qobject_cast<const QWidget*>(object); widget && TlxActionLink::ActionOf(widget))
        return false;
    if (const auto* button = qobject_cast<const QAbstractButton*>(object))
        return !button->text().isEmpty();
    if (const auto* label = qobject_cast<const QLabel*>(object))
        return !label->text().isEmpty();
    if (const auto* group = qobject_cast<const QGroupBox*>(object))
        return !group->title().isEmpty();
    if (const auto* combo = qobject_cast<const QComboBox*>(object))
        return combo->count() > 0;
    // A tree view counts even without columns; any other kind of object has no caption to
    // translate.
    return qobject_cast<const QTreeView*>(object) != nullptr;
}

}  // namespace

std::vector<std::string> UntranslatedCaptions(QWidget* form, const std::string& languageFile,
                                              const std::set<std::string>& ignore)
{
    const TlxLanguageIniFile file(languageFile);
    const std::string section = TlxFormTranslator::SectionOf(form);
    std::vector<std::string> missing;
    // The title's key is the section name without its first character. SectionOf must not return
    // an empty string, since substr(1) would throw. The title is checked whatever `ignore` holds.
    if (file.ReadString(section, section.substr(1), "").empty())
        missing.push_back(section.substr(1));
    for (const QObject* object : form->findChildren<QObject*>()) {
        if (!IsOurs(object, form, ignore) || !HasCaption(object))
            continue;
        const std::string name = object->objectName().toStdString();
        // With an empty default, an absent entry and one with empty text look the same, and both
        // are reported.
        if (file.ReadString(section, name, "").empty())
            missing.push_back(name);
    }
    return missing;
}

std::vector<std::string> ControlsWithoutAccessibleName(QWidget* form)
{
    std::vector<std::string> unnamed;
    for (const QWidget* widget : form->findChildren<QWidget*>()) {
        // IsOurs lets menus through for the caption checks; here they are dropped.
        if (!IsOurs(widget, form, {}) || qobject_cast<const QMenu*>(widget) || widget->isWindow())
            continue;
        // Panels, separators and bars only hold controls.
        const QByteArray kind = widget->metaObject()->className();
        // The class name is compared exactly because QLabel derives from QFrame: a cast to QFrame
        // would skip the labels too.
        if (kind == "QWidget" || kind == "QFrame" || qobject_cast<const QToolBar*>(widget)
            || qobject_cast<const QMenuBar*>(widget))
            continue;
        // A label that shows nothing has nothing to read.
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && label->text().isEmpty())
            continue;
        if (AccessibleName(widget).isEmpty())
            unnamed.push_back(widget->objectName().toStdString());
    }
    return unnamed;
}

QString AccessibleName(const QWidget* widget)
{
    // Qt's query takes a non-const object, hence the cast. Qt keeps ownership of the interface, so
    // it is not deleted here. Without an interface the name is empty, which
    // ControlsWithoutAccessibleName reports as unnamed.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget));
    return face ? face->text(QAccessible::Name) : QString();
}

std::vector<std::string> PlaceholderAccessibleNames(QWidget* form)
{
    std::vector<std::string> wrong;
    for (const QWidget* widget : form->findChildren<QWidget*>()) {
        if (!IsOurs(widget, form, {}) || widget->isWindow())
            continue;
        // Stays empty for other kinds of widget and for labels set to rich text, whose text() is
        // markup and not what the user sees; the test below then passes them over.
        QString shown;
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            shown = TAccessibleNames::StripAccessKeys(button->text());
        else if (const auto* label = qobject_cast<const QLabel*>(widget); label && label->textFormat() != Qt::RichText)
            shown = TAccessibleNames::StripAccessKeys(label->text());
        else if (const auto* group = qobject_cast<const QGroupBox*>(widget))
            shown = TAccessibleNames::StripAccessKeys(group->title());
        if (!shown.isEmpty() && AccessibleName(widget) != shown) {
            wrong.push_back(widget->objectName().toStdString() + ": \"" + AccessibleName(widget).toStdString()
                            + "\" shows \"" + shown.toStdString() + "\"");
        }
    }
    return wrong;
}

TShownTexts ShownTexts(QWidget* form)
{
    // The form is not among its own children, so its title is entered separately under a fixed
    // key.
    TShownTexts shown{{"window.caption", form->windowTitle().toStdString()}};
    for (QObject* object : form->findChildren<QObject*>()) {
        if (!IsOurs(object, form, {}))
            continue;
        const std::string name = object->objectName().toStdString();
        // Assigns through operator[], so of two objects with the same name the later one
        // overwrites the earlier one's text.
        const auto put = [&](const char* what, const QString& text) { shown[name + "." + what] = text.toStdString(); };
        if (const auto* action = qobject_cast<const QAction*>(object)) {
            put("text", action->text());
            // Unless set explicitly, Qt derives the icon text and tool tip from the action's text,
            // so one changed text can show up under three keys.
            put("iconText", action->iconText());
            put("hint", action->toolTip());
            continue;
        }
        if (const auto* menu = qobject_cast<const QMenu*>(object))
            put("title", menu->title());
        auto* widget = qobject_cast<QWidget*>(object);
        // Menus end here with just their title, being windows; so do objects that are neither
        // action nor widget.
        if (!widget || widget->isWindow())
            continue;
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            put("text", button->text());
        else if (const auto* label = qobject_cast<const QLabel*>(widget))
            put("text", label->text());
        else if (const auto* group = qobject_cast<const QGroupBox*>(widget))
            put("text", group->title());
        else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            // Joined in order into one value, so a moved item shows as a difference just as a
            // changed one does.
            put("items", items.join('|'));
        } else if (const auto* view = qobject_cast<const QTreeView*>(widget); view && view->model()) {
            QStringList columns;
            for (int i = 0; i < view->model()->columnCount(); ++i)
                columns << view->model()->headerData(i, Qt::Horizontal).toString();
            put("columns", columns.join('|'));
        }
        // Entered even when empty, so a control without a tool tip still has its key in the map.
        put("hint", widget->toolTip());
        put("name", AccessibleName(widget));
    }
    return shown;
}

std::vector<std::string> ShownDifferences(const TShownTexts& a, const TShownTexts& b)
{
    std::vector<std::string> differences;
    TShownTexts keys = a;
    // insert leaves keys that already exist alone, so this is the union of both key sets; its
    // values are not used.
    keys.insert(b.begin(), b.end());
    for (const auto& [key, unused] : keys) {
        const auto inA = a.find(key);
        const auto inB = b.find(key);
        const std::string textA = inA == a.end() ? "(none)" : inA->second;
        const std::string textB = inB == b.end() ? "(none)" : inB->second;
        // Presence is tested apart from the text, so a control that really shows "(none)" still
        // differs from a missing one.
        if (inA == a.end() || inB == b.end() || textA != textB)
            differences.push_back(key + ": \"" + textA + "\" / \"" + textB + "\"");
    }
    return differences;
}

std::vector<std::string> ClippedCaptions(QWidget* form)
{
    std::vector<std::string> clipped;
    for (const QWidget* widget : form->findChildren<QWidget*>()) {
        // isVisibleTo asks whether the widget would show if the form did, so the form itself may
        // be hidden. Sizes are read as they stand, so the layout must have run before the call.
        if (!IsOurs(widget, form, {}) || widget->isWindow() || !widget->isVisibleTo(form))
            continue;
        const auto* label = qobject_cast<const QLabel*>(widget);
        if (!label && !qobject_cast<const QAbstractButton*>(widget))
            continue;
        // Across, the whole caption; down, a line of it (a button inside a
        // box's frame may be lower than its padding asks for), or every line
        // of a label that wraps.
        QSize needed(widget->sizeHint().width(), widget->fontMetrics().height());
        // A wrapping label may be narrower than its size hint, so its minimum width counts; the
        // height is what its lines take at the present width.
        if (label && label->wordWrap())
            needed = QSize(widget->minimumSizeHint().width(), widget->heightForWidth(widget->width()));
        // Either direction is enough: a button of 80x20 that needs 95x16 is reported for its
        // width, though its height suffices.
        if (widget->width() < needed.width() || widget->height() < needed.height()) {
            clipped.push_back(widget->objectName().toStdString() + ": " + std::to_string(widget->width()) + "x"
                              + std::to_string(widget->height()) + " needs " + std::to_string(needed.width()) + "x"
                              + std::to_string(needed.height()));
        }
    }
    return clipped;
}

std::string ShippedLanguageFile(const std::string& name)
{
    // Only builds the path, below the source folder fixed at build time; whether the file exists
    // is not checked.
    return std::string(CONVOY_SOURCE_DIR) + "/data/Language/" + name;
}
