// The news window, and the news center's windows waiting for the user to be
// done with a modal window.
#include "gui/common/ModalFormMonitor.h"
#include "gui/common/lxBaseForm.h"
#include "gui/common/lxLinkLabel.h"
#include "gui/online/NewsForm.h"
#include "gui/online/OnlineCommands.h"
#include "i18n/lxMultiLang.h"
#include "util/FileUtils.h"
#include "util/IniFile.h"

#include "GuiTestSupport.h"
#include "OnlineGuiTestSupport.h"
#include "support/TempFolder.h"

#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace std::chrono_literals;

// Shows news items in the news window, directly or through the news center, and checks what
// remains of them on disk. This fixed day is given both to the center and to the items, so the
// results do not depend on the calendar. SetUp points a fresh center at a temporary folder; the
// helpers that store an item and look for it ask that center for its store, so they work only
// after SetUp. The last test runs the center itself, with a modal dialog open, to see that its
// window waits.
const TDateTime Today = Day(2024, 3, 15);

class NewsWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The center is one instance for the whole process, so whatever an earlier test left in it
        // is dropped before the new settings go in.
        TlxNewsCenter::ResetInstance();
        TNewsCenterSettings settings;
        settings.NewsFolder = news.Path() + "News/";
        // Short pauses keep the modal test quick: it waits for the center to ask a second time,
        // which comes after one such retry.
        settings.RetryInterval = 20ms;
        settings.FileRetryDelay = 1ms;
        settings.Today = Today;
        TNewsProgram program = TlxNewsCenter::RunningProgram();
        settings.Program = program;
        TlxNewsCenter::Instance().SetSettings(settings);
    }
    void TearDown() override
    {
        // The windows are closed while the center still exists. The temporary folder outlives
        // both, as members are destroyed after TearDown.
        CloseOnlineWindows();
        TlxNewsCenter::ResetInstance();
    }

    // An item stored in the news folder, as a download leaves it.
    std::shared_ptr<TlxNewsEntry> StoredItem(int id, const std::string& url = "https://example.org/convoy/spring.html")
    {
        auto entry = std::make_shared<TlxNewsEntry>(Today);
        entry->ID = id;
        entry->Title = "Spring news " + std::to_string(id);
        // The Windows line end is deliberate: the window is expected to show it as a single line
        // break.
        entry->Content = "First line\r\nSecond line";
        entry->URLTitle = "Read more";
        entry->URL = url;
        // Valid from 14 to 25 March around the fixed 15 March, so the item is current.
        entry->StartDate = Today - 1;
        entry->EndDate = Today + 10;
        const TNewsStore store = TlxNewsCenter::Instance().Store();
        // The file carries just the ID. The text to show travels in the returned entry, and the
        // file is there so that its removal can be checked.
        news.Write("News/" + std::to_string(id) + ".xml", "<TlxNewsEntry ID=\"" + std::to_string(id) + "\"/>");
        TIniFile ini(store.IniFileName());
        ini.WriteInteger(std::to_string(id), "StartDate", static_cast<int64_t>(Today - 1));
        ini.WriteInteger(std::to_string(id), "EndDate", static_cast<int64_t>(Today + 10));
        return entry;
    }
    // Either trace counts, the section in the INI file or the item's own file, so false means that
    // both are gone.
    bool Stored(int id) const
    {
        const TNewsStore store = TlxNewsCenter::Instance().Store();
        return TIniFile(store.IniFileName()).SectionExists(std::to_string(id))
               || TFileUtils::FileExists(store.ItemFileName(id));
    }

    TGuiTestEnvironment environment;
    TempFolder news;
};

}  // namespace

TEST_F(NewsWindowsTest, ShowsAnItemOnceAndOpensItsLink)
{
    // Records the addresses to be opened for as long as it lives, so the click at the end can be
    // checked by its target.
    TScopedOpener opener;
    TNewsForm::ShowNews(StoredItem(4));
    TNewsForm* form = TNewsForm::Current();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(Stored(4));  // shown once, gone from the news folder
    EXPECT_FALSE(form->isModal());
    EXPECT_EQ(form->parentWidget(), nullptr);
    EXPECT_EQ(form->windowTitle(), "Spring news 4");
    auto* content = form->findChild<QPlainTextEdit*>("mmContent");
    auto* link = form->findChild<TlxLinkLabel*>("lblURL");
    ASSERT_TRUE(content && link);
    EXPECT_EQ(content->toPlainText(), "First line\nSecond line");
    EXPECT_TRUE(content->isReadOnly());
    EXPECT_EQ(link->text(), "Read more");
    const int larger = TlxMultiLang::Instance().LargerFontSize();
    EXPECT_EQ(content->font().pointSize(), larger);
    EXPECT_EQ(link->font().pointSize(), larger);
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));

    // A second item goes into the same window; it is sizeable.
    form->showMinimized();
    // Current() must still be the same object afterwards: the open window is reused and restored,
    // not joined by a second one.
    TNewsForm::ShowNews(StoredItem(5));
    EXPECT_EQ(TNewsForm::Current(), form);
    EXPECT_FALSE(form->isMinimized());
    EXPECT_EQ(form->windowTitle(), "Spring news 5");
    EXPECT_FALSE(Stored(5));
    EXPECT_NE(form->minimumSize(), form->maximumSize());

    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(opener.Opener->Targets(), std::vector<std::string>{"https://example.org/convoy/spring.html"});
    // Following the link also closes the window. This is polled because Current() may not become
    // null until the event loop has run.
    EXPECT_TRUE(ProcessEventsUntil([] { return TNewsForm::Current() == nullptr; }));
}

TEST_F(NewsWindowsTest, AHugeItemIsCutAndWrapsAnywhere)
{
    auto entry = StoredItem(7);
    entry->Content = std::string(1000000, 'x');
    TNewsForm::ShowNews(entry);
    const auto* content = TNewsForm::Current()->findChild<QPlainTextEdit*>("mmContent");
    // Of the 1000000 characters the first 64 * 1024 = 65536 are kept.
    EXPECT_EQ(content->toPlainText(), QString(64 * 1024, 'x'));
    // The text has no space in it, so wrapping at words alone would leave it as one endless line.
    EXPECT_EQ(content->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    EXPECT_EQ(content->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

TEST_F(NewsWindowsTest, ALinkThatIsNoWebAddressIsNotOpened)
{
    TScopedOpener opener;
    // The item is still shown with its link; only opening the address is refused.
    TNewsForm::ShowNews(StoredItem(6, "file:///etc/passwd"));
    QTest::mouseClick(TNewsForm::Current()->findChild<TlxLinkLabel*>("lblURL"), Qt::LeftButton);
    EXPECT_TRUE(opener.Opener->Targets().empty());
}

TEST_F(NewsWindowsTest, TheGermanWindowKeepsTheItemsTitle)
{
    // The language is set before the window exists and again while it is open, since either
    // translation could put the form's own caption over the item's title.
    environment.UseLanguage("German.lng");
    TNewsForm::ShowNews(StoredItem(7));
    EXPECT_EQ(TNewsForm::Current()->windowTitle(), "Spring news 7");
    TlxMultiLang::Instance().SetLanguage("German.lng");  // translates the open windows again
    EXPECT_EQ(TNewsForm::Current()->windowTitle(), "Spring news 7");
}

// The center's windows wait while the user is busy with a modal window and
// appear once it has closed.
TEST_F(NewsWindowsTest, NewsCenterWindowsWaitForAModalWindow)
{
    TScopedMainThread mainThread;
    TlxNewsCenter& center = TlxNewsCenter::Instance();
    const TNewsStore store = center.Store();
    {
        // The block ends this object's life before the same file is opened again below.
        TIniFile ini(store.IniFileName());
        // Makes the program look already in use: the same build as the one running, first used
        // five days ago and started three times.
        ini.WriteInteger("General", "AppBuildVer", TlxNewsCenter::RunningProgram().BuildVer);
        ini.WriteInteger("General", "FirstUsedDate", static_cast<int64_t>(Today - 5));
        ini.WriteInteger("General", "UsedTimes", 3);
    }
    // The casts write the dates as whole day numbers, here 14 and 16 March, so the item is current
    // on the fixed day.
    news.Write("News/8.xml", "<TlxNewsEntry ID=\"8\" StartDate=\"" + std::to_string(static_cast<int>(Today - 1))
                                 + "\" EndDate=\"" + std::to_string(static_cast<int>(Today + 1))
                                 + "\" Title=\"Waited\" URL=\"https://example.org/convoy/a.html\"/>");
    TIniFile(store.IniFileName()).WriteInteger("8", "StartDate", static_cast<int64_t>(Today - 1));
    TIniFile(store.IniFileName()).WriteInteger("8", "EndDate", static_cast<int64_t>(Today + 1));

    // Atomic because the count may be raised on another thread than the one that reads it in the
    // wait below.
    std::atomic<int> asked{0};
    TOvxNewsWindows windows = TOvxOnlineCommands::ProgramNewsWindows();
    // The capture copies the program's own function before the assignment replaces it. Calling
    // windows.CanShowNow from inside the lambda instead would make it call itself without end.
    windows.CanShowNow = [&asked, canShow = windows.CanShowNow] {
        ++asked;
        return canShow();
    };
    // The program's listener, but with a home page in the item's web folder
    // (the shipped files have none).
    class TListener final : public TlxNewsListener {
    public:
        explicit TListener(TOvxNewsWindows windows) : FProgram(std::move(windows)) {}
        bool IsFreeProduct() const override { return false; }
        bool KeepShownPromotions() const override { return false; }
        // With no news or version address there is nothing to download, so the item stored above
        // is the only one that can appear.
        std::string NewsInfoURL() const override { return {}; }
        std::string LatestVerInfoFileURL() const override { return {}; }
        std::string ReferenceURL() const override { return "https://example.org/convoy/"; }
        bool ShouldCheckForUpdates() const override { return false; }
        bool CanShowNow() override { return FProgram.CanShowNow(); }
        void SetNextUpdateCheckDate(TDateTime) override {}
        void ShowNewVersion(const ILatestSoftVerInfo& info) override { FProgram.ShowNewVersion(info); }
        void ShowNews(const std::shared_ptr<TlxNewsEntry>& entry) override { FProgram.ShowNews(entry); }

    private:
        // Holds the program's real listener, so the decision to wait and the showing of the window
        // are the program's own; only the addresses and settings are the test's.
        TOvxNewsListener FProgram;
    };
    center.SetListener(std::make_shared<TListener>(windows));

    TlxBaseForm dialog(nullptr);
    // Starts as true so that the test fails if the callback below never runs.
    bool appearedWhileBusy = true;
    // Has to be registered before ShowModal, which does not return until the dialog is closed. The
    // center is started from inside the callback, so its first question already meets an open
    // dialog.
    WhenModalShown([&](QWidget*) {
        center.Start();
        // Asked twice while the dialog is open: the second time after a
        // retry pause.
        EXPECT_TRUE(ProcessEventsUntil([&] { return asked >= 2; }));
        // Noted before the dialog is rejected, because from then on the news window is allowed to
        // appear.
        appearedWhileBusy = TNewsForm::Current() != nullptr;
        dialog.reject();
    });
    dialog.ShowModal();
    EXPECT_FALSE(appearedWhileBusy);
    ASSERT_TRUE(ProcessEventsUntil([] { return TNewsForm::Current() != nullptr; }));
    EXPECT_EQ(TNewsForm::Current()->windowTitle(), "Waited");
    // The listener's function refers to the local counter, so the center must be done before this
    // body ends.
    EXPECT_TRUE(center.WaitFor(60s));
}
