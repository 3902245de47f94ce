// A change of language in Options, with the main window open: every open
// window shows and reads out what a window made in that language does, the
// captions fit, and the way back to English gives the built-in texts again.
#include "gui/common/LanguageSwitch.h"
#include "gui/main/MainForm.h"
#include "gui/online/HasNewSoftVersionPromptForm.h"
#include "gui/online/NewsForm.h"
#include "gui/options/OptionsForm.h"
#include "i18n/lxMultiLang.h"
#include "online/NewsCenter.h"
#include "util/IniFile.h"

#include "FakeUserDialogs.h"
#include "GuiChecks.h"
#include "GuiTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The expected result of checks that return a list of findings. Comparing with an empty list,
// instead of testing for emptiness, makes a failure print the findings.
const std::vector<std::string> Nothing;

// Each test gets a main window that is already showing, and works on the options dialog through
// RunOptions, whose callback runs while the dialog is open.
class LanguageSwitchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Replaced before the window exists, so that nothing it does while it is made or shown can
        // start the real check.
        TMainForm::BackgroundCheckStarter() = [] {};
        TLanguageSwitch::Install();
        main = std::make_unique<TMainForm>();
        main->show();
        // Captions are measured against the laid-out window, so a test does not go on without it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }
    void TearDown() override
    {
        // The window goes first, so the change of language below no longer has to relabel it.
        main.reset();
        // Qt's own texts go back to English for the tests that follow.
        environment.UseLanguage("English.lng");
        // An empty translator: language changes in later tests do not call into this one.
        TlxMultiLang::Instance().SetWindowTranslator({});
        TMainForm::BackgroundCheckStarter() = checkStarter;
    }

    // Chooses a language in the dialog's box, by the name it shows, and lets
    // the windows lay themselves out.
    static void Choose(TOptionsForm& options, const char* language)
    {
        // Changing the box's index is all it takes; the tests see the new language before OK is
        // clicked. findText gives -1 for an unknown name, which would clear the selection, hence
        // the check before it is used.
        auto* box = options.findChild<QComboBox*>("cbLanguage");
        const int item = box->findText(QString::fromUtf8(language));
        ASSERT_GE(item, 0) << language;
        box->setCurrentIndex(item);
        QTest::qWait(20);
    }
    // What OK or Cancel leaves, with `act` run on the open dialog first.
    static bool RunOptions(const std::function<void(TOptionsForm&)>& act)
    {
        // Arranged before Execute, which returns only once the dialog has closed. For that reason
        // `act` has to end by clicking OK, which gives true, or Cancel, which gives false.
        WhenModalShown([&](QWidget* modal) { act(*qobject_cast<TOptionsForm*>(modal)); });
        return TOptionsForm::Execute(nullptr);
    }
    static std::string StoredLanguage()
    {
        // Opens the file anew at each call, so it reports what is stored and not what the running
        // program holds in memory.
        return TIniFile(TlxMultiLang::Instance().LanguageChoiceFile()).ReadString("General", "Language", "");
    }
    // The windows of their own that may be open beside the main window.
    static std::vector<QWidget*> OnlineWindows()
    {
        // The order is fixed because the texts saved in English are compared by index. An entry
        // may be null, so callers that cannot be sure a window is open have to check.
        return {THasNewSoftVersionPromptForm::Current(), TNewsForm::Current()};
    }
    static void ShowOnlineWindows()
    {
        THasNewSoftVersionPromptForm::ShowPrompt(std::make_shared<const TLatestSoftVerInfo>(
            "MajorVer=9\nBuildVer=1\nReleaseDate=20240301\nFileURL=https://example.org/a\n\nNotes.\n"));
        auto news = std::make_shared<TlxNewsEntry>();
        news->Title = "Spring news";
        news->Content = "First line";
        news->URLTitle = "Read more";
        news->URL = "https://example.org/spring.html";
        TNewsForm::ShowNews(news);
    }
    // Looks at every window that can be open at this point, not just the dialog, since a longer
    // caption may stop fitting in any of them.
    void ExpectFits(TOptionsForm& options) const
    {
        std::vector<QWidget*> windows = OnlineWindows();
        windows.push_back(main.get());
        windows.push_back(&options);
        for (QWidget* window : windows) {
            if (!window)
                continue;
            EXPECT_EQ(ClippedCaptions(window), Nothing) << window->objectName().toStdString();
            EXPECT_EQ(PlaceholderAccessibleNames(window), Nothing)
                << window->objectName().toStdString();
        }
    }

    // Saved when the fixture is constructed, before SetUp puts the empty one in place; TearDown
    // restores it.
    const std::function<void()> checkStarter = TMainForm::BackgroundCheckStarter();
    TGuiTestEnvironment environment;
    TScopedFakeDialogs dialogs;
    // Made in SetUp and not with the other members, because the replaced starter and the installed
    // switch have to come first.
    std::unique_ptr<TMainForm> main;
};

}  // namespace

TEST_F(LanguageSwitchTest, OpenWindowsFollowToGermanAndBackToEnglish)
{
    ShowOnlineWindows();
    // The English texts are recorded before the first change and serve as the expected result of
    // the way back.
    const auto englishMain = ShownTexts(main.get());
    std::vector<TShownTexts> englishOnline;
    for (QWidget* window : OnlineWindows())
        englishOnline.push_back(ShownTexts(window));
    EXPECT_TRUE(RunOptions([&](TOptionsForm& options) {
        const auto englishOptions = ShownTexts(&options);
        ExpectFits(options);

        Choose(options, "Deutsch");
        EXPECT_EQ(options.windowTitle().toStdString(), "Optionen");
        EXPECT_EQ(options.findChild<QLabel*>("lblLanguage")->text().toStdString(), "Sprache:");
        EXPECT_EQ(main->findChild<QAction*>("actFileAdd")->iconText().toStdString(), "Hinzuf\xC3\xBCgen...");
        EXPECT_EQ(StoredLanguage(), "German");
        {
            // Windows made in German show what the switched ones do.
            TOptionsForm germanOptions(nullptr);
            // A freshly made window is the reference, so a text that the switch misses shows up
            // without a list of German texts here. Both references are gone at the end of the
            // block, before the next change of language.
            EXPECT_EQ(ShownDifferences(ShownTexts(&options), ShownTexts(&germanOptions)), Nothing);
            TMainForm germanMain;
            EXPECT_EQ(ShownDifferences(ShownTexts(main.get()), ShownTexts(&germanMain)), Nothing);
        }
        ExpectFits(options);

        Choose(options, "English");
        EXPECT_EQ(ShownDifferences(ShownTexts(&options), englishOptions), Nothing);
        EXPECT_EQ(ShownDifferences(ShownTexts(main.get()), englishMain), Nothing);
        for (size_t i = 0; i < englishOnline.size(); ++i)
            EXPECT_EQ(ShownDifferences(ShownTexts(OnlineWindows()[i]), englishOnline[i]), Nothing);
        // The choice is stored at once, while the dialog is still open.
        EXPECT_EQ(StoredLanguage(), "English");
        ExpectFits(options);

        // Ends on a language other than the one at the start, so the checks after OK show that the
        // choice was kept.
        Choose(options, "Deutsch");
        options.findChild<QPushButton*>("btnOK")->click();
    }));
    EXPECT_EQ(TlxMultiLang::Instance().LanguageFileName(), "German.lng");
    EXPECT_EQ(StoredLanguage(), "German");
    EXPECT_EQ(main->findChild<QAction*>("actFileStart")->text().toStdString(), "&Konvertierung starten");
    // The fixture only destroys the main window, so the test closes these itself.
    for (QWidget* window : OnlineWindows())
        window->close();
    TlxNewsCenter::ResetInstance();
}

TEST_F(LanguageSwitchTest, CancelGoesBackToTheLanguageTheDialogOpenedWith)
{
    // Selected before the dialog opens, which makes German the language that Cancel has to return
    // to. The main window is already open and follows, so its texts are recorded after this.
    environment.UseLanguage("German.lng");
    const auto germanMain = ShownTexts(main.get());
    EXPECT_FALSE(RunOptions([&](TOptionsForm& options) {
        EXPECT_EQ(options.findChild<QComboBox*>("cbLanguage")->currentText().toStdString(), "Deutsch");
        Choose(options, "English");
        // Shows that the main window really was in English before Cancel; otherwise the checks
        // below would prove nothing.
        EXPECT_EQ(main->findChild<QAction*>("actFileStart")->text().toStdString(), "&Start Convert");
        options.findChild<QPushButton*>("btnCancel")->click();
    }));
    // Cancel has to undo the change in three places: the running program, the stored choice and
    // the open window.
    EXPECT_EQ(TlxMultiLang::Instance().LanguageFileName(), "German.lng");
    EXPECT_EQ(StoredLanguage(), "German");
    EXPECT_EQ(ShownDifferences(ShownTexts(main.get()), germanMain), Nothing);
}
