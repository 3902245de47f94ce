/*
 * Drives the form translator and the action link over small windows, with language files written
 * into a folder of the test's own. The fixture stores a file and selects it; a test then either
 * hands a window to the translator itself or installs the translator, so that selecting a language
 * is enough to reach the window. The test window holds one control for each rule, and its language
 * text pairs entries that must show with "not applied" entries that must not. The language
 * selection is shared by the whole process, so each test selects the language it needs before it
 * checks texts. The classes with Q_OBJECT live in this source file, which is why it includes its
 * own moc output at the end.
 */
#include "gui/i18n/lxActionLink.h"
#include "gui/i18n/lxFormTranslator.h"
#include "i18n/lxMultiLang.h"
#include "util/FileUtils.h"

#include "../../i18n/LanguageTestFolder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A composite widget of the program's own: its controls have a section of
// their own.
class TSubPanel : public QFrame {
    Q_OBJECT
public:
    // The name given here is the section header looked up for the controls inside. The test
    // language has lblInSub under both [TTestForm] and [TSubPanel], and only the second may win.
    explicit TSubPanel(QWidget* parent) : QFrame(parent) { TlxFormTranslator::SetOwnSection(this, "TSubPanel"); }
};

// A class of the program's own without a section: part of the window.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};

// The section comes from the object name, not from the class name.
class TTestWindow : public QDialog, public ILanguageListener {
    Q_OBJECT
public:
    // Each control covers one translation rule, and its object name is the key of its entry.
    // Everything hangs below the window in Qt's parent tree, so the window deletes it.
    TTestWindow()
    {
        // The section is this name with a T in front, so [TTestForm]. The class name TTestWindow
        // appears nowhere in the language text.
        setObjectName("TestForm");
        setWindowTitle("Test");
        actOpen = Make<QAction>("actOpen", "&Open", this);
        actOpen->setToolTip("Opens a file");
        // No tooltip is set, so Qt answers toolTip() with one derived from the text. The
        // translator must not take that for a hint of the action's own.
        actNoHint = Make<QAction>("actNoHint", "No hint", this);

        auto* bar = new QMenuBar(this);
        itmFile = bar->addMenu("&File");
        itmFile->setObjectName("itmFile");
        itmFile->addAction(actOpen);

        cbKind = new QComboBox(this);
        cbKind->setObjectName("cbKind");
        cbKind->addItems({"One", "Two", "Three", "Four", "Five"});
        cbKind->setCurrentIndex(1);
        // Connected only after the box is filled: addItems moves the index from -1 to 0 and
        // setCurrentIndex moves it to 1, and both would count. From here on a signal can only come
        // from the translation.
        connect(cbKind, &QComboBox::currentIndexChanged, this, [this] { ++comboSignals; });
        connect(cbKind, &QComboBox::currentTextChanged, this, [this] { ++comboSignals; });

        lvFiles = new QTreeWidget(this);
        lvFiles->setObjectName("lvFiles");
        lvFiles->setHeaderLabels({"Name", "Duration", "Target"});
        // Two rows of three cells, so that the four lines of lvFiles.Items end in the middle of
        // the second row.
        new QTreeWidgetItem(lvFiles, QStringList{"x1", "x2", "x3"});
        new QTreeWidgetItem(lvFiles, QStringList{"y1", "y2", "y3"});

        pnlMain = Make<QFrame>("pnlMain", this);
        lblName = Make<QLabel>("lblName", "Name:", pnlMain);
        lblEmpty = Make<QLabel>("lblEmpty", "", pnlMain);
        cbBox = Make<QCheckBox>("cbBox", "Box", pnlMain);
        gbGroup = Make<QGroupBox>("gbGroup", "Group", pnlMain);
        btnLinked = Make<QPushButton>("btnLinked", "", gbGroup);
        // The link gives the button its caption, which is why it is made with an empty one.
        TlxActionLink::Link(btnLinked, actOpen);
        edtName = Make<QLineEdit>("edtName", "John", gbGroup);
        edtName->setToolTip("Enter the name");

        auto* tabs = Make<QTabWidget>("tabs", this);
        tabFirst = Make<QWidget>("tabFirst", tabs);
        // The caption belongs to the tab widget, but its entry is found under the object name of
        // the page.
        tabs->addTab(tabFirst, "First");

        auto* sub = Make<TSubPanel>("pnlSub", this);
        lblInSub = Make<QLabel>("lblInSub", "Sub", sub);
        // A plain widget between the frame and the label: the translator has to descend through
        // levels without an entry and still stay in the window's section.
        auto* inner = Make<QWidget>("pnlInner", pnlMain);
        lblLink = Make<TLinkLabel>("lblLink", "Visit", inner);
    }

    // Counts the calls so that tests can tell whether the window was notified: TranslateForm
    // leaves 0 with false and gives 1 with true.
    void LanguageChanged() override { ++languageChanges; }

    // Builds an object and names it in one step, since a control without a name has no key.
    // Nothing here keeps the object: the caller passes a parent among the arguments, and that
    // parent owns it. Static, so that a test can also fill a dialog of another class.
    template <typename T, typename... Args>
    static T* Make(const char* name, Args&&... args)
    {
        auto* object = new T(std::forward<Args>(args)...);
        object->setObjectName(name);
        return object;
    }

    // Plain pointers for the tests to read through, owned by the parent tree and valid as long as
    // the window.
    QAction *actOpen, *actNoHint;
    QMenu* itmFile;
    QComboBox* cbKind;
    QTreeWidget* lvFiles;
    QFrame* pnlMain;
    QLabel *lblName, *lblEmpty, *lblInSub, *lblLink;
    QCheckBox* cbBox;
    QGroupBox* gbGroup;
    QPushButton* btnLinked;
    QLineEdit* edtName;
    QWidget* tabFirst;
    // Fed by the index signal and the text signal alike, so one change of selection may count
    // twice; the tests only compare it with 0.
    int comboSignals = 0;
    int languageChanges = 0;
};

// UTF-8 bytes written as escapes. A literal is split where the next letter is a hex digit:
// "\x96ffnet" would be read as one long escape. {CrLf} separates the lines of an entry with
// several texts. A "not applied" entry gives its reason as its value, so a wrongly applied one
// explains itself in the failure message.
const char* const TestLanguage =
    "[TTestForm]\n"
    "TestForm=Testfenster\n"
    "actOpen=\xC3\x96" "&ffnen\n"
    "actOpen.Hint=\xC3\x96" "ffnet eine Datei\n"
    "actNoHint=Ohne Hinweis\n"
    "actNoHint.Hint=not applied: the action has no hint\n"
    "itmFile=&Datei\n"
    "cbKind=Eins{CrLf}Zwei{CrLf}Drei\n"
    "lvFiles=Name{CrLf}Dauer{CrLf}Ziel\n"
    "lvFiles.Items=a{CrLf}b{CrLf}c{CrLf}d\n"
    "lblName=Name des Profils:\n"
    "lblEmpty=not applied: the caption is empty\n"
    "cbBox=K\xC3\xA4stchen\n"
    "gbGroup=Gruppe\n"
    "btnLinked=not applied: the button follows its action\n"
    "edtName=not applied: a text box shows data\n"
    "edtName.Hint=Namen eingeben\n"
    "tabFirst=Erste Seite\n"
    "lblInSub=not applied: the panel has its own section\n"
    "lblLink=Besuchen\n"
    "[TSubPanel]\n"
    "lblInSub=Im Unterbereich\n"
    "[TOtherForm]\n"
    "TestForm=not applied: another window's section\n"
    "lblName=not applied either\n";

class FormTranslatorTest : public ::testing::Test {
protected:
    // The file has to be in the folder before the selection reads it. Tests call this again after
    // another language to get back to the same texts.
    void Load(const char* content)
    {
        env.WriteLanguage("Test.lng", content);
        TlxMultiLang::Instance().SetLanguage("Test.lng");
    }

    // Made anew for each test, so no language file is left over from the test before.
    LanguageTestFolder env;
};

}  // namespace

TEST_F(FormTranslatorTest, TranslatesEveryKindOfControl)
{
    Load(TestLanguage);
    TTestWindow form;
    TlxFormTranslator::TranslateForm(&form, false);

    EXPECT_EQ(form.windowTitle(), "Testfenster");
    EXPECT_EQ(form.actOpen->text(), "\xC3\x96&ffnen");
    EXPECT_EQ(form.actOpen->toolTip(), "\xC3\x96" "ffnet eine Datei");
    EXPECT_EQ(form.actNoHint->text(), "Ohne Hinweis");
    // The action has no hint of its own, so the tooltip follows the new text and the
    // actNoHint.Hint entry stays unused.
    EXPECT_EQ(form.actNoHint->toolTip(), "Ohne Hinweis");
    EXPECT_EQ(form.itmFile->title(), "&Datei");

    // Three lines for five items: the rest keep their texts and the
    // selection stays, without a change signal.
    const QStringList items = {"Eins", "Zwei", "Drei", "Four", "Five"};
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ(form.cbKind->itemText(i), items[i]);
    EXPECT_EQ(form.cbKind->currentIndex(), 1);
    EXPECT_EQ(form.comboSignals, 0);

    EXPECT_EQ(form.lvFiles->headerItem()->text(1), "Dauer");
    EXPECT_EQ(form.lvFiles->headerItem()->text(2), "Ziel");
    // The lines fill the cells row by row: with three columns, a, b and c go to the first row, and
    // d, the fourth, to the first cell of the second. The lines end there, so y2 and y3 stay.
    const QTreeWidgetItem* first = form.lvFiles->topLevelItem(0);
    const QTreeWidgetItem* second = form.lvFiles->topLevelItem(1);
    EXPECT_EQ(QStringList({first->text(0), first->text(1), first->text(2)}), QStringList({"a", "b", "c"}));
    EXPECT_EQ(QStringList({second->text(0), second->text(1), second->text(2)}), QStringList({"d", "y2", "y3"}));

    EXPECT_EQ(form.lblName->text(), "Name des Profils:");
    EXPECT_EQ(form.lblEmpty->text(), "");
    EXPECT_EQ(form.cbBox->text(), "K\xC3\xA4stchen");
    EXPECT_EQ(form.gbGroup->title(), "Gruppe");
    // Compared with the action and not with a literal: the button's text comes through the link,
    // and its own entry is ignored.
    EXPECT_EQ(form.btnLinked->text(), form.actOpen->text());
    EXPECT_EQ(form.edtName->text(), "John");
    EXPECT_EQ(form.edtName->toolTip(), "Namen eingeben");
    auto* tabs = form.findChild<QTabWidget*>("tabs");
    EXPECT_EQ(tabs->tabText(0), "Erste Seite");
    EXPECT_EQ(form.lblInSub->text(), "Im Unterbereich");
    EXPECT_EQ(form.lblLink->text(), "Besuchen");
    EXPECT_EQ(form.languageChanges, 0);
}

TEST_F(FormTranslatorTest, EnglishLeavesWindowsAsDesigned)
{
    // The English file is given German entries on purpose. Unchanged texts then show that entries
    // are ignored for English, not that they were absent.
    env.WriteLanguage("English.lng", TestLanguage);
    TlxMultiLang::Instance().SetLanguage("English.lng");
    TTestWindow form;
    const QFont font = form.font();
    TlxFormTranslator::TranslateForm(&form, true);
    EXPECT_EQ(form.windowTitle(), "Test");
    EXPECT_EQ(form.actOpen->text(), "&Open");
    EXPECT_EQ(form.lblName->text(), "Name:");
    EXPECT_EQ(form.font(), font);
    // The listener is told even though no text changed.
    EXPECT_EQ(form.languageChanges, 1);
}

TEST_F(FormTranslatorTest, WindowsWithoutClassOfTheirOwnUseTheirObjectName)
{
    // The window is a bare QWidget, so a lookup by class name would find [QWidget] and show its
    // "not applied" text. The title's key is the window's object name without the T.
    Load("[TPlainForm]\nPlainForm=Schlicht\nlblText=Text\n[QWidget]\nlblText=not applied\n");
    QWidget plain;
    plain.setObjectName("PlainForm");
    auto* label = new QLabel("Label", &plain);
    label->setObjectName("lblText");
    EXPECT_EQ(TlxFormTranslator::SectionOf(&plain), "TPlainForm");
    TlxFormTranslator::TranslateForm(&plain, false);
    EXPECT_EQ(plain.windowTitle(), "Schlicht");
    EXPECT_EQ(label->text(), "Text");
}

// TranslateForm is not called here: with the translator installed, the selection alone changes the
// texts and notifies the window once.
TEST_F(FormTranslatorTest, ALanguageChangeReachesOpenWindows)
{
    TlxFormTranslator::Install();
    TTestWindow form;
    Load(TestLanguage);
    EXPECT_EQ(form.windowTitle(), "Testfenster");
    EXPECT_EQ(form.lblName->text(), "Name des Profils:");
    EXPECT_EQ(form.languageChanges, 1);
}

// Every text the translator can change, in one list.
std::vector<std::string> TextsOf(TTestWindow& form)
{
    // The order is relied on: the test below replaces entry 11, counted from 0, which is the text
    // of lblLink. New texts belong after it, or that index must move too.
    QStringList texts{form.windowTitle(), form.actOpen->text(), form.actOpen->toolTip(), form.actNoHint->text(),
                      form.itmFile->title(), form.lblName->text(), form.cbBox->text(), form.gbGroup->title(),
                      form.btnLinked->text(), form.edtName->toolTip(), form.lblInSub->text(), form.lblLink->text(),
                      form.findChild<QTabWidget*>("tabs")->tabText(0), QString::number(form.cbKind->currentIndex())};
    for (int i = 0; i < form.cbKind->count(); ++i)
        texts << form.cbKind->itemText(i);
    for (int column = 0; column < 3; ++column) {
        texts << form.lvFiles->headerItem()->text(column) << form.lvFiles->topLevelItem(0)->text(column)
              << form.lvFiles->topLevelItem(1)->text(column);
    }
    // Standard strings, so that a failed comparison prints readable text.
    std::vector<std::string> result;
    for (const QString& text : texts)
        result.push_back(text.toStdString());
    return result;
}

TEST_F(FormTranslatorTest, TheNextLanguageStartsFromTheBuiltInTexts)
{
    TlxFormTranslator::Install();
    TTestWindow form;
    const auto english = TextsOf(form);
    Load(TestLanguage);
    // Without a visible change here, the comparisons with English below would pass even if nothing
    // was ever translated.
    ASSERT_NE(TextsOf(form), english);

    // Back in English, even with an English file that has entries.
    env.WriteLanguage("English.lng", TestLanguage);
    TlxMultiLang::Instance().SetLanguage("English.lng");
    EXPECT_EQ(TextsOf(form), english);

    // A language without most entries shows English where it has none, not
    // the texts of the language before it.
    Load(TestLanguage);
    env.WriteLanguage("Other.lng", "[TTestForm]\nlblLink=Visiter\n");
    TlxMultiLang::Instance().SetLanguage("Other.lng");
    auto expected = english;
    // Position 11 in TextsOf is lblLink, the only control with an entry in Other.lng. All the
    // others must be back at their built-in texts.
    expected[11] = "Visiter";
    EXPECT_EQ(TextsOf(form), expected);

    // A text the program sets after a translation is the control's text from
    // then on.
    Load(TestLanguage);
    form.lblName->setText("Set by the program");
    TlxMultiLang::Instance().SetLanguage("English.lng");
    // Going back to English restores "Visit" for the untouched label, but must not overwrite this
    // one with "Name:".
    EXPECT_EQ(form.lblName->text().toStdString(), "Set by the program");
    EXPECT_EQ(form.lblLink->text().toStdString(), "Visit");
}

TEST_F(FormTranslatorTest, LanguageFontReplacesTheWindowFont)
{
    Load("[General]\nUseSystemFont=0\nFontName=Serif\nFontSize=15\n");
    TTestWindow form;
    // Taken before the translation, as the value that English has to restore.
    const QFont designed = form.font();
    TlxFormTranslator::TranslateForm(&form, false);
    EXPECT_EQ(form.font().family(), "Serif");
    EXPECT_EQ(form.font().pointSize(), 15);
    // English gives the window its own font back.
    TlxMultiLang::Instance().SetLanguage("English.lng");
    TlxFormTranslator::TranslateForm(&form, false);
    EXPECT_EQ(form.font(), designed);
}

TEST_F(FormTranslatorTest, ShippedGermanTranslatesTheOptionsDialog)
{
    std::string german;
    ASSERT_TRUE(TFileUtils::ReadFileBytes(std::string(CONVOY_SOURCE_DIR) + "/data/Language/German.lng", german));
    // Languages are selected by file name, so the shipped file is copied into the test's program
    // folder first.
    env.program.Write("Language/German.lng", german);
    TlxMultiLang::Instance().SetLanguage("German.lng");

    QDialog dialog;
    // Gives the section TOptionsForm. The dialog is a small copy with a few of the control names,
    // so the test needs no real options window.
    dialog.setObjectName("OptionsForm");
    dialog.setWindowTitle("Options");
    auto* check = TTestWindow::Make<QCheckBox>("cbCheckForUpdatesAtStartup", "Check for updates at startup", &dialog);
    auto* combo = TTestWindow::Make<QComboBox>("cbDestFileExistAction", &dialog);
    combo->addItems({"Rename", "Overwrite"});
    combo->setCurrentIndex(1);
    auto* cancel = TTestWindow::Make<QPushButton>("btnCancel", "Cancel", &dialog);
    TlxFormTranslator::TranslateForm(&dialog, false);
    EXPECT_EQ(dialog.windowTitle(), "Optionen");
    EXPECT_EQ(check->text(), "Beim Start nach Updates suchen");
    EXPECT_EQ(combo->itemText(0), "Umbenennen");
    // Split because the b after \x9C would be read as part of the escape.
    EXPECT_EQ(combo->itemText(1), "\xC3\x9C" "berschreiben");
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(cancel->text(), "Abbrechen");
}

TEST(ActionLinkTest, ButtonFollowsItsActionAndRelinks)
{
    QAction pause("Pause"), resume("Resume");
    int paused = 0, resumed = 0;
    // Counted on the actions and not on the button, so a click counts only if it arrives through
    // the link.
    QObject::connect(&pause, &QAction::triggered, [&] { ++paused; });
    QObject::connect(&resume, &QAction::triggered, [&] { ++resumed; });
    QPushButton button;
    TlxActionLink::Link(&button, &pause);
    EXPECT_EQ(button.text(), "Pause");
    EXPECT_EQ(TlxActionLink::ActionOf(&button), &pause);
    button.click();
    // Linking again has to drop the first action: the second click raises resumed to 1 and leaves
    // paused at 1.
    TlxActionLink::Link(&button, &resume);
    button.click();
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(button.text(), "Resume");
    resume.setEnabled(false);
    EXPECT_FALSE(button.isEnabled());
    // The former action may no longer change the button's caption.
    pause.setText("Changed");
    EXPECT_EQ(button.text(), "Resume");
}

#include "FormTranslatorTest.moc"
