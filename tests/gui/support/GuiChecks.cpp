/*
 * Gives GUI tests a recorder for shell opens and two audits of a form's children. The recorder
 * shares its TRecorder with TShellUtils from construction until the destructor passes null. Both
 * audits walk the child tree, use IsOurs to drop objects that are not the form's own, and return
 * the object names that failed, so an empty result means success. The caption audit compares names
 * with a language file and does not look at the translated text itself.
 */
#include "GuiChecks.h"

#include "gui/i18n/lxActionLink.h"
#include "gui/i18n/lxFormTranslator.h"
#include "i18n/lxLanguageIniFile.h"

#include <QAbstractButton>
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
        Opened.push_back(target);
        // Reports success, so the calling code carries on as if the target had opened.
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
    TShellUtils::SetOpener(nullptr);
}

const std::vector<std::string>& TScopedShellRecorder::Opened() const
{
    return FRecorder->Opened;
}

namespace {

// Unnamed objects and those with Qt's internal "qt_" prefix are dropped. Non-widgets such as
// actions pass on their name alone. A QMenu is a window of its own, so window() would not return
// the form and it needs the separate test. The form must itself be top-level, or window() would
// never equal it.
bool IsOurs(const QObject* object, const QWidget* form, const std::set<std::string>& ignore)
{
    const QString name = object->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || ignore.count(name.toStdString()))
        return false;
    const auto* widget = qobject_cast<const QWidget*>(object);
    return !widget || widget->window() == form || qobject_cast<const QMenu*>(widget);
}

bool HasCaption(const QObject* object)
{
    if (const auto* action = qobject_cast<const QAction*>(object))
        return !action->isSeparator() && !action->text().isEmpty();
    if (const auto* menu = qobject_cast<const QMenu*>(object))
        return !menu->title().isEmpty();
    // Has to come before the button and label tests, otherwise a widget tied to an action would be
    // counted by its own text.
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
    // A tree view counts even when it is empty, because its captions are column headers and not a
    // text property.
    return qobject_cast<const QTreeView*>(object) != nullptr;
}

}  // namespace

std::vector<std::string> UntranslatedCaptions(QWidget* form, const std::string& languageFile,
                                              const std::set<std::string>& ignore)
{
    const TlxLanguageIniFile file(languageFile);
    const std::string section = TlxFormTranslator::SectionOf(form);
    std::vector<std::string> missing;
    // findChildren does not return the form itself, so its title is checked here. Its key is the
    // section name without the first character, which means the section must not be empty.
    if (file.ReadString(section, section.substr(1), "").empty())
        missing.push_back(section.substr(1));
    for (const QObject* object : form->findChildren<QObject*>()) {
        if (!IsOurs(object, form, ignore) || !HasCaption(object))
            continue;
        const std::string name = object->objectName().toStdString();
        // The default is an empty string, so an entry with an empty value is reported just like
        // one that is absent.
        if (file.ReadString(section, name, "").empty())
            missing.push_back(name);
    }
    return missing;
}

std::vector<std::string> ControlsWithoutAccessibleName(QWidget* form)
{
    std::vector<std::string> unnamed;
    for (const QWidget* widget : form->findChildren<QWidget*>()) {
        // IsOurs lets menus through, so they are excluded again here.
        if (!IsOurs(widget, form, {}) || qobject_cast<const QMenu*>(widget) || widget->isWindow())
            continue;
        // Panels, separators and bars only hold controls.
        const QByteArray kind = widget->metaObject()->className();
        // The class name is compared exactly because a cast would match subclasses too: QLabel
        // derives from QFrame and would escape the check.
        if (kind == "QWidget" || kind == "QFrame" || qobject_cast<const QToolBar*>(widget)
            || qobject_cast<const QMenuBar*>(widget))
            continue;
        if (widget->accessibleName().isEmpty())
            unnamed.push_back(widget->objectName().toStdString());
    }
    return unnamed;
}

std::string ShippedLanguageFile(const std::string& name)
{
    return std::string(CONVOY_SOURCE_DIR) + "/data/Language/" + name;
}
