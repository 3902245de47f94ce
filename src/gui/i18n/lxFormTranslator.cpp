/*
 * Walks the object tree of a window and replaces captions, hints and item texts with entries of
 * the loaded language file. TranslateForm calls TranslateComponents, which picks the section, sets
 * the window's title and font and hands the children to a TRootTranslator. That class goes down
 * the tree and chooses a method by the object's type; at a container with its own section it calls
 * TranslateComponents again. Texts are overwritten in place and the old ones are not kept, so an
 * entry missing in the next language leaves the previous language's text standing.
 */
#include "gui/i18n/lxFormTranslator.h"

#include "gui/i18n/lxActionLink.h"
#include "i18n/SystemFont.h"
#include "i18n/lxMultiLang.h"

#include <QAbstractItemModel>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeView>

namespace TlxFormTranslator {
namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// The translation of one root: its section and the loaded file.
class TRootTranslator {
public:
    TRootTranslator(const TlxLanguageIniFile& file, std::string section, bool notify)
        : FFile(file), FSection(std::move(section)), FNotify(notify)
    {
    }

    void TranslateChildren(const QObject* parent) const;

private:
    // An absent entry reads as an empty string, so callers test for empty and leave the text
    // alone. "btnOK" with the suffix ".Hint" looks up "btnOK.Hint" in the section.
    std::string Entry(const QString& name, const char* suffix = "") const
    {
        return FFile.ReadString(FSection, name.toStdString() + suffix, "");
    }
    void Translate(QObject* object) const;
    void TranslateAction(QAction* action) const;
    void TranslateItemView(QAbstractItemView* view) const;
    void TranslateCombo(QComboBox* combo) const;
    void TranslateControl(QWidget* control) const;

    const TlxLanguageIniFile& FFile;
    std::string FSection;
    bool FNotify;
};

constexpr const char* SectionProperty = "lxSection";

std::string OwnSectionOf(const QObject* object)
{
    return object->property(SectionProperty).toString().toStdString();
}

// Qt's own controls keep their inner widgets; nothing in them is ours.
bool IsLeafControl(const QObject* object)
{
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractItemView*>(object)
           || qobject_cast<const QAbstractSpinBox*>(object) || qobject_cast<const QLineEdit*>(object)
           || qobject_cast<const QTextEdit*>(object) || qobject_cast<const QPlainTextEdit*>(object);
}

// Text boxes, memos and combo boxes show data, not captions.
bool IsDataClass(const QObject* object)
{
    // The base classes are checked too, so a QLineEdit descendant counts as data whatever its own
    // name is. The part may stand anywhere in a class name, in upper or lower case.
    for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
        const QString name = QString::fromLatin1(meta->className());
        for (const char* part : {"Edit", "Memo", "Combo"}) {
            if (name.contains(QLatin1String(part), Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

// The tab widget that shows a page, with the page's index.
QTabWidget* TabWidgetOf(QWidget* page, int& index)
{
    // QTabWidget keeps its pages in an inner QStackedWidget, so a page's tab widget is its
    // grandparent. The index is -1 for a widget that is not a page.
    auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    index = tabs ? tabs->indexOf(page) : -1;
    return index >= 0 ? tabs : nullptr;
}

// The caption of a control: a tab page's tab text, else its "text" or
// "title" property when it has a writable one.
bool CaptionOf(QWidget* control, QString& caption, QMetaProperty& property)
{
    int index = -1;
    if (QTabWidget* tabs = TabWidgetOf(control, index)) {
        caption = tabs->tabText(index);
        return true;
    }
    const QMetaObject* meta = control->metaObject();
    for (const char* name : {"text", "title"}) {
        const int at = meta->indexOfProperty(name);
        if (at < 0)
            continue;
        property = meta->property(at);
        // A "text" property that is read-only or of another type is passed over and "title" is
        // tried next, which is where QGroupBox has its caption.
        if (property.isWritable() && property.metaType().id() == QMetaType::QString) {
            caption = property.read(control).toString();
            return true;
        }
    }
    return false;
}

void SetCaption(QWidget* control, const QMetaProperty& property, const QString& caption)
{
    int index = -1;
    if (QTabWidget* tabs = TabWidgetOf(control, index))
        tabs->setTabText(index, caption);
    else
        property.write(control, caption);
}

void TRootTranslator::TranslateChildren(const QObject* parent) const
{
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Other windows translate themselves when they are made.
        if (widget && widget->isWindow() && !qobject_cast<QMenu*>(widget))
            continue;
        Translate(child);
        if (IsLeafControl(child))
            continue;
        // The container itself was translated just above from the outer section; only what lies
        // inside it is looked up in its own.
        if (const std::string own = OwnSectionOf(child); !own.empty())
            TranslateComponents(child, FNotify, own);
        else
            TranslateChildren(child);
    }
}

void TRootTranslator::Translate(QObject* object) const
{
    const QString name = object->objectName();
    // Only the object itself is left out here: TranslateChildren still goes on to its children, so
    // an unnamed panel does not hide the named controls in it.
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
        return;
    // The order counts: menus, item views and combo boxes are QWidgets as well, so the general
    // branch has to come last or it would take them.
    if (auto* action = qobject_cast<QAction*>(object)) {
        TranslateAction(action);
    } else if (auto* menu = qobject_cast<QMenu*>(object)) {
        if (const std::string title = Entry(name); !title.empty())
            menu->setTitle(Q(title));
    } else if (auto* view = qobject_cast<QAbstractItemView*>(object)) {
        TranslateItemView(view);
    } else if (auto* combo = qobject_cast<QComboBox*>(object)) {
        TranslateCombo(combo);
    } else if (auto* control = qobject_cast<QWidget*>(object)) {
        TranslateControl(control);
    }
}

void TRootTranslator::TranslateAction(QAction* action) const
{
    // Qt makes up a tool tip from the text; only a tool tip set on purpose
    // is a hint.
    const bool hasHint = !action->toolTip().isEmpty() && action->toolTip() != QAction(action->text()).toolTip();
    if (const std::string caption = Entry(action->objectName()); !caption.empty())
        action->setText(Q(caption));
    if (hasHint) {
        if (const std::string hint = Entry(action->objectName(), ".Hint"); !hint.empty())
            action->setToolTip(Q(hint));
    }
}

void TRootTranslator::TranslateItemView(QAbstractItemView* view) const
{
    QAbstractItemModel* model = view->model();
    const bool isList = qobject_cast<QTreeView*>(view) || qobject_cast<QListView*>(view);
    if (!model || !isList)
        return;
    const int columns = qobject_cast<QTreeView*>(view) ? model->columnCount() : 1;
    if (qobject_cast<QTreeView*>(view)) {
        if (const std::string value = Entry(view->objectName()); !value.empty()) {
            const auto lines = TlxLineMarker::SplitLines(value);
            for (int i = 0; i < columns && i < static_cast<int>(lines.size()); ++i)
                model->setHeaderData(i, Qt::Horizontal, Q(lines[static_cast<size_t>(i)]));
        }
    }
    const std::string items = Entry(view->objectName(), ".Items");
    if (items.empty())
        return;
    // Row by row: the item's caption, then its other columns.
    const auto lines = TlxLineMarker::SplitLines(items);
    size_t line = 0;
    for (int row = 0; row < model->rowCount() && line < lines.size(); ++row) {
        for (int column = 0; column < columns && line < lines.size(); ++column)
            model->setData(model->index(row, column), Q(lines[line++]), Qt::DisplayRole);
    }
}

void TRootTranslator::TranslateCombo(QComboBox* combo) const
{
    const std::string value = Entry(combo->objectName());
    if (value.empty())
        return;
    // Changing the selected item's text can emit currentTextChanged; slots waiting for a new
    // choice must not run because of a translation.
    const QSignalBlocker blocker(combo);
    const int selected = combo->currentIndex();
    const auto lines = TlxLineMarker::SplitLines(value);
    for (int i = 0; i < combo->count() && i < static_cast<int>(lines.size()); ++i)
        combo->setItemText(i, Q(lines[static_cast<size_t>(i)]));
    combo->setCurrentIndex(selected);
}

void TRootTranslator::TranslateControl(QWidget* control) const
{
    // A control tied to a command shows the command's caption and hint.
    if (TlxActionLink::ActionOf(control))
        return;
    QString caption;
    QMetaProperty property;
    // A caption that is empty now stays empty, even when the file has an entry for the control.
    if (CaptionOf(control, caption, property) && !caption.isEmpty() && !IsDataClass(control)) {
        if (const std::string text = Entry(control->objectName()); !text.empty())
            SetCaption(control, property, Q(text));
    }
    if (!control->toolTip().isEmpty()) {
        if (const std::string hint = Entry(control->objectName(), ".Hint"); !hint.empty())
            control->setToolTip(Q(hint));
    }
}

}  // namespace

std::string SectionOf(const QObject* root)
{
    if (const std::string own = OwnSectionOf(root); !own.empty())
        return own;
    if (root->objectName().isEmpty())
        return root->metaObject()->className();
    return ("T" + root->objectName()).toStdString();
}

// Takes effect at the next translation, which reads the property afresh. An empty section undoes
// it, as the container then counts as part of its window again.
void SetOwnSection(QWidget* container, const std::string& section)
{
    container->setProperty(SectionProperty, QString::fromStdString(section));
}

void TranslateComponents(QObject* root, bool notify, const std::string& section)
{
    const TlxLanguageIniFile* file = TlxMultiLang::Instance().LanguageFile();
    if (!file || !root)
        return;
    const std::string name = section.empty() ? SectionOf(root) : section;
    if (auto* window = qobject_cast<QWidget*>(root); window && window->isWindow()) {
        // The caption's entry is the section name without its first letter: "TMainForm" holds it
        // under "MainForm". SectionOf gives at least a class name or a "T", so the name is not
        // empty here and substr(1) stays in range.
        if (const std::string caption = file->ReadString(name, name.substr(1), ""); !caption.empty())
            window->setWindowTitle(Q(caption));
        QFont font = window->font();
        ApplyFont(font);
        window->setFont(font);
    }
    TRootTranslator(*file, name, notify).TranslateChildren(root);
}

void TranslateForm(QWidget* form, bool notify)
{
    TranslateComponents(form, notify, {});
    // Comes last, so that the listener finds the new captions in place. It is told even when no
    // language file is loaded, as TranslateComponents just returns then.
    if (notify) {
        if (auto* listener = dynamic_cast<ILanguageListener*>(form))
            listener->LanguageChanged();
    }
}

void ApplyFont(QFont& font)
{
    const TlxLanguageIniFile* file = TlxMultiLang::Instance().LanguageFile();
    if (!file)
        return;
    // Starting from the application's font and not from the one passed in drops the family and
    // size an earlier language set. A file size of 0 or less keeps the application's size.
    font = QApplication::font();
    if (file->UseSystemFont())
        return;
    // The character set has no meaning for Qt's Unicode fonts.
    font.setFamily(Q(file->FontName()));
    if (const int size = file->FontSize(); size > 0)
        font.setPointSize(size);
}

void Install()
{
    const QFont font = QApplication::font();
    // A font sized in pixels has the point size -1; 9 is passed on then.
    TlxSystemFont::Set({font.family().toStdString(), font.pointSize() > 0 ? font.pointSize() : 9});
    TlxMultiLang::Instance().SetWindowTranslator([] {
        // Qt lists hidden windows here too, so they are already translated when they show again.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isWindow() && !qobject_cast<QMenu*>(window))
                TranslateForm(window, true);
        }
    });
}

}  // namespace TlxFormTranslator
