/*
 * Translates Qt windows in place from the loaded language file. A call enters at TranslateForm or
 * TranslateComponents, which picks the section, sets the window's title and font and lets a
 * TRootTranslator walk the child objects. The walk picks a treatment by class, and the texts pass
 * through one function that chooses between the file's entry and the built-in text. What must
 * outlive a walk (built-in texts, own sections, the first font) is stored as dynamic properties on
 * the Qt objects themselves, so repeated language changes work without a table of windows. Install
 * registers the walk over the top-level windows for language changes.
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

// The built-in texts of what the translator changed, kept on the object
// beside the text the translator gave it, so that the next language (English
// too) starts from the built-in text and not from the last translation.
// While the object still shows the given text, the kept one is its built-in
// text; a text the program has set since is the object's new built-in text.
constexpr const char* OriginalsProperty = "lxOriginals";

// True once a text was translated under this key. Callers need it when the entry is empty: only
// then is there something to put back.
bool HasOriginal(const QObject* holder, const QString& key)
{
    return holder->property(OriginalsProperty).toMap().contains(key);
}

// With "Open" kept as built-in and "Oeffnen" as given, a control showing "Oeffnen" yields "Open".
// If the program has meanwhile set "Close", the given text no longer matches and "Close" counts as
// built-in.
QString OriginalOf(const QObject* holder, const QString& key, const QString& shown)
{
    const QStringList kept = holder->property(OriginalsProperty).toMap().value(key).toStringList();
    return kept.size() == 2 && kept[1] == shown ? kept[0] : shown;
}

void KeepOriginal(QObject* holder, const QString& key, const QString& original, const QString& given)
{
    // toMap() returns a copy, so the changed map has to be written back to the property.
    QVariantMap originals = holder->property(OriginalsProperty).toMap();
    originals.insert(key, QStringList{original, given});
    holder->setProperty(OriginalsProperty, originals);
}

// The translation of one root: its section and the loaded file. In English
// mode every entry reads as empty, which puts the built-in texts back.
class TRootTranslator {
public:
    // The file is held by reference and English mode is read once, so a translator should live
    // only for one walk.
    TRootTranslator(const TlxLanguageIniFile& file, std::string section, bool notify)
        : FFile(file)
        , FSection(std::move(section))
        , FNotify(notify)
        , FEnglish(TlxMultiLang::Instance().IsEnglishMode())
    {
    }

    void TranslateChildren(const QObject* parent) const;
    // The caption of a window.
    QString Caption(QWidget* window) const
    {
        // Drops the first letter of the section: "TMainForm" looks up the entry "MainForm". The
        // section must not be empty, since substr(1) would throw; TranslateComponents ensures that
        // by falling back on SectionOf.
        const std::string entry = Entry(QString::fromStdString(FSection.substr(1)));
        return Text(window, QStringLiteral("caption"), window->windowTitle(), entry);
    }

private:
    std::string Entry(const QString& name, const char* suffix = "") const
    {
        return FEnglish ? std::string() : FFile.ReadString(FSection, name.toStdString() + suffix, "");
    }
    // What one text of `holder` becomes: the entry, or its built-in text when
    // the entry is empty.
    static QString Text(QObject* holder, const QString& key, const QString& shown, const std::string& entry)
    {
        // The original is worked out before KeepOriginal overwrites the pair it is read from.
        const QString original = OriginalOf(holder, key, shown);
        const QString text = entry.empty() ? original : Q(entry);
        // A text that was never translated gets no record. One that was keeps its record even when
        // the entry is empty: back in English the pair becomes "Open", "Open", so the next
        // language still finds its built-in text.
        if (!entry.empty() || HasOriginal(holder, key))
            KeepOriginal(holder, key, original, text);
        return text;
    }
    // The entry's lines, or none when it is empty.
    static std::vector<std::string> Lines(const std::string& entry)
    {
        return entry.empty() ? std::vector<std::string>{} : TlxLineMarker::SplitLines(entry);
    }
    static std::string LineAt(const std::vector<std::string>& lines, size_t at)
    {
        // A line past the end reads as an empty entry, which makes Text fall back on the built-in
        // text.
        return at < lines.size() ? lines[at] : std::string();
    }
    void Translate(QObject* object) const;
    void TranslateAction(QAction* action) const;
    void TranslateItemView(QAbstractItemView* view) const;
    void TranslateCombo(QComboBox* combo) const;
    void TranslateControl(QWidget* control) const;

    const TlxLanguageIniFile& FFile;
    std::string FSection;
    bool FNotify;
    bool FEnglish;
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
    // Walks up the base classes, so a subclass with an unrelated name is still caught through its
    // base, as QTextBrowser is through QTextEdit. The class name alone decides, by substring and
    // in any case.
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
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent. A page of a plain stacked widget gives nullptr and index -1.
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
    // For a tab page `property` stays unset; SetCaption repeats the same lookup and so does not
    // write through it.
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
        // The writable check leaves out texts that are only derived, such as the read-only "text"
        // of a spin box.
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
        // Children that are no widgets, such as actions, give nullptr here and go on to Translate.
        // Menus are popups, which Qt counts as windows, so they need the exception below to be
        // visited.
        auto* widget = qobject_cast<QWidget*>(child);
        // Other windows translate themselves when they are made.
        if (widget && widget->isWindow() && !qobject_cast<QMenu*>(widget))
            continue;
        // Runs before the descent and in the enclosing section: a container with its own section
        // has its own caption looked up here and only its children there.
        Translate(child);
        if (IsLeafControl(child))
            continue;
        if (const std::string own = OwnSectionOf(child); !own.empty())
            TranslateComponents(child, FNotify, own);
        else
            TranslateChildren(child);
    }
}

void TRootTranslator::Translate(QObject* object) const
{
    const QString name = object->objectName();
    // Skips only the object itself; TranslateChildren still visits what lies inside an unnamed
    // panel or layout widget.
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
        return;
    // Menus, item views and combo boxes are widgets too, so the general QWidget branch has to come
    // last.
    if (auto* action = qobject_cast<QAction*>(object)) {
        TranslateAction(action);
    } else if (auto* menu = qobject_cast<QMenu*>(object)) {
        menu->setTitle(Text(menu, QStringLiteral("title"), menu->title(), Entry(name)));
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
    const QString text = Text(action, QStringLiteral("text"), action->text(), Entry(action->objectName()));
    if (text != action->text())
        action->setText(text);
    // Without a hint of its own, the action's tool tip follows the new text by itself; setting one
    // here would stop that.
    if (hasHint) {
        const std::string entry = Entry(action->objectName(), ".Hint");
        const QString hint = Text(action, QStringLiteral("hint"), action->toolTip(), entry);
        if (hint != action->toolTip())
            action->setToolTip(hint);
    }
}

void TRootTranslator::TranslateItemView(QAbstractItemView* view) const
{
    QAbstractItemModel* model = view->model();
    // Other item views, such as a QTableView, are left as they are.
    const bool isList = qobject_cast<QTreeView*>(view) || qobject_cast<QListView*>(view);
    if (!model || !isList)
        return;
    const int columns = qobject_cast<QTreeView*>(view) ? model->columnCount() : 1;
    if (qobject_cast<QTreeView*>(view)) {
        const auto lines = Lines(Entry(view->objectName()));
        for (int i = 0; i < columns; ++i) {
            const QString key = QStringLiteral("column%1").arg(i);
            if (lines.empty() && !HasOriginal(view, key))
                continue;
            const QString shown = model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
            // The caption is read in the display role but written in setHeaderData's default edit
            // role. The model has to show what was set, or the kept pair will not match on the
            // next change.
            if (const QString text = Text(view, key, shown, LineAt(lines, static_cast<size_t>(i))); text != shown)
                model->setHeaderData(i, Qt::Horizontal, text);
        }
    }
    const auto lines = Lines(Entry(view->objectName(), ".Items"));
    if (lines.empty() && !HasOriginal(view, QStringLiteral("items")))
        return;
    // The empty pair only marks that this view's items were once translated. Without it, a later
    // language with no items entry would return above and leave the old translation standing.
    if (!lines.empty())
        KeepOriginal(view, QStringLiteral("items"), {}, {});
    // Row by row: the item's caption, then its other columns.
    size_t line = 0;
    // With two columns, the lines A, B, C, D give A and B to row 0 and C and D to row 1. Only
    // top-level rows are visited, and `line` advances for skipped cells too, which keeps the rest
    // aligned.
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < columns; ++column, ++line) {
            const QString key = QStringLiteral("item%1.%2").arg(row).arg(column);
            if (line >= lines.size() && !HasOriginal(view, key))
                continue;
            const QModelIndex index = model->index(row, column);
            const QString shown = index.data(Qt::DisplayRole).toString();
            if (const QString text = Text(view, key, shown, LineAt(lines, line)); text != shown)
                model->setData(index, text, Qt::DisplayRole);
        }
    }
}

void TRootTranslator::TranslateCombo(QComboBox* combo) const
{
    const auto lines = Lines(Entry(combo->objectName()));
    // Keeps handlers of the combo box from taking the new texts for a choice by the user.
    const QSignalBlocker blocker(combo);
    const int selected = combo->currentIndex();
    for (int i = 0; i < combo->count(); ++i) {
        const QString key = QStringLiteral("item%1").arg(i);
        // With two lines for three items, the third keeps its text, or gets its built-in one back
        // if an earlier language had changed it.
        if (static_cast<size_t>(i) >= lines.size() && !HasOriginal(combo, key))
            continue;
        combo->setItemText(i, Text(combo, key, combo->itemText(i), LineAt(lines, static_cast<size_t>(i))));
    }
    combo->setCurrentIndex(selected);
}

void TRootTranslator::TranslateControl(QWidget* control) const
{
    // A control tied to a command shows the command's caption and hint.
    if (TlxActionLink::ActionOf(control))
        return;
    QString caption;
    QMetaProperty property;
    const QString captionKey = QStringLiteral("caption");
    // CaptionOf comes first because it fills in the caption and property used after it. A control
    // whose built-in caption is empty stays empty even if the file has an entry for it.
    if (CaptionOf(control, caption, property) && !OriginalOf(control, captionKey, caption).isEmpty()
        && !IsDataClass(control)) {
        if (const QString text = Text(control, captionKey, caption, Entry(control->objectName())); text != caption)
            SetCaption(control, property, text);
    }
    // Independent of the caption, so text boxes and combo-like controls that reach this point can
    // still have their hints translated.
    if (!control->toolTip().isEmpty()) {
        const std::string entry = Entry(control->objectName(), ".Hint");
        const QString hint = Text(control, QStringLiteral("hint"), control->toolTip(), entry);
        if (hint != control->toolTip())
            control->setToolTip(hint);
    }
}

constexpr const char* FontProperty = "lxOriginalFont";

// The language's font on a window; in English mode the window's own font
// comes back.
void ApplyWindowFont(QWidget* window)
{
    const QVariant original = window->property(FontProperty);
    if (TlxMultiLang::Instance().IsEnglishMode()) {
        if (original.isValid())
            window->setFont(original.value<QFont>());
        return;
    }
    // Saved only the first time; on a change from one language to another the window already has
    // the former language's font.
    if (!original.isValid())
        window->setProperty(FontProperty, window->font());
    QFont font = window->font();
    ApplyFont(font);
    window->setFont(font);
}

}  // namespace

std::string SectionOf(const QObject* root)
{
    // An own section wins over the names. Otherwise an object named "MainForm" gives "TMainForm",
    // and one without a name gives its class name.
    if (const std::string own = OwnSectionOf(root); !own.empty())
        return own;
    if (root->objectName().isEmpty())
        return root->metaObject()->className();
    return ("T" + root->objectName()).toStdString();
}

void SetOwnSection(QWidget* container, const std::string& section)
{
    // Only stored here and read during a walk, so it must be set before the window is translated.
    // An empty section makes the container an ordinary part of its window again.
    container->setProperty(SectionProperty, QString::fromStdString(section));
}

void TranslateComponents(QObject* root, bool notify, const std::string& section)
{
    const TlxLanguageIniFile* file = TlxMultiLang::Instance().LanguageFile();
    // English mode needs a loaded file too: without one the function returns before any built-in
    // text is put back.
    if (!file || !root)
        return;
    const std::string name = section.empty() ? SectionOf(root) : section;
    const TRootTranslator translator(*file, name, notify);
    // A nested container is no window, so it gets neither title nor font here, only its children's
    // texts.
    if (auto* window = qobject_cast<QWidget*>(root); window && window->isWindow()) {
        if (const QString caption = translator.Caption(window); caption != window->windowTitle())
            window->setWindowTitle(caption);
        ApplyWindowFont(window);
    }
    translator.TranslateChildren(root);
}

void TranslateForm(QWidget* form, bool notify)
{
    TranslateComponents(form, notify, {});
    // The listener runs after all texts are in place, so it can renew those it composes itself. A
    // constructor passes false, as the window is not fully built then.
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
    // Replaces the whole font, so nothing of a former language's font remains. A file size of zero
    // or less keeps the application's size.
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
    // pointSize() is -1 for a font sized in pixels; 9 points stand in then.
    TlxSystemFont::Set({font.family().toStdString(), font.pointSize() > 0 ? font.pointSize() : 9});
    TlxMultiLang::Instance().SetWindowTranslator([] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // Hidden windows are in the list and are translated too. Menus are top-level as well
            // but are skipped, because they are reached through their window and looked up in its
            // section.
            if (window->isWindow() && !qobject_cast<QMenu*>(window))
                TranslateForm(window, true);
        }
    });
}

}  // namespace TlxFormTranslator
