// The "Check for Updates" command and the program's start and end of the
// background check.
#include "app/Options.h"
#include "gui/online/HasNewSoftVersionPromptForm.h"
#include "gui/online/OnlineCommands.h"
#include "i18n/lxRSStore.h"
#include "util/IniFile.h"
#include "util/VersionInfo.h"

#include "FakeUserDialogs.h"
#include "GuiTestSupport.h"
#include "OnlineGuiTestSupport.h"
#include "support/HttpTestServer.h"

#include <QCursor>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds the body a server hands out as its version file, one "Key=value" a line. VersionFile(99,
// 1) gives MajorVer=99 and BuildVer=1; the release date is the same each time, so two answers
// differ only in their version numbers.
std::string VersionFile(int major, int build)
{
    return "MajorVer=" + std::to_string(major) + "\nBuildVer=" + std::to_string(build) + "\nReleaseDate=20240301\n";
}

// Members are built in the order they stand here and destroyed in reverse, so the environment
// exists before the fake dialogs and outlives them. `running` holds the version of the running
// program, from which the answers below are derived.
class CheckForUpdatesTest : public ::testing::Test {
protected:
    // TearDown runs before the members are destroyed, so the windows close while the environment
    // and the fake dialogs still exist.
    void TearDown() override { CloseOnlineWindows(); }

    TGuiTestEnvironment environment;
    TScopedFakeDialogs dialogs;
    const TlxVersionInfo running;
};

}  // namespace

// The order of the cases matters. The newer version comes last because its announcement stays
// open: the cases before it expect no such window, and the second half of the test needs one.
TEST_F(CheckForUpdatesTest, EveryOutcomeIsAnswered)
{
    const int major = running.FileVersionMajor;
    const int build = running.FileVersionBuild;
    // /missing.txt is left out on purpose, so asking for it is a failure. The newer file differs
    // from the running version by one build alone: with build 100 running it offers 101 under the
    // same major number.
    HttpTestServer server({{"/newer.txt", {200, VersionFile(major, build + 1), {}}},
                           {"/same.txt", {200, VersionFile(major, build), {}}},
                           {"/page.html", {200, "<html><body>Welcome</body></html>", {}}}});
    const QString failure = QString::fromStdString(TlxRSStore::Instance().GetSoftUpdatesInfoFailure());
    const QString latest = QString::fromStdString(TlxRSStore::Instance().NoNewSoftVersion());
    const struct {
        std::string url;
        QString message;  // empty: the announcement instead
    } cases[] = {{server.Url("/missing.txt"), failure},
                 {server.Url("/page.html"), failure},
                 {"", failure},  // as shipped: no address
                 {server.Url("/same.txt"), latest},
                 {server.Url("/newer.txt"), {}}};
    for (const auto& c : cases) {
        // The fake collects messages over the whole test, so without clearing them the count of
        // one below would fail from the second case on.
        dialogs->Messages.clear();
        TOvxOnlineCommands::CheckForUpdatesAt(c.url, nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.url;  // the busy cursor is gone again
        if (c.message.isEmpty()) {
            EXPECT_TRUE(dialogs->Messages.empty()) << c.url;
            // An ASSERT rather than an EXPECT, since the next line dereferences the pointer.
            ASSERT_NE(THasNewSoftVersionPromptForm::Current(), nullptr) << c.url;
            EXPECT_EQ(THasNewSoftVersionPromptForm::Current()->Info()->BuildVer(), build + 1);
        } else {
            ASSERT_EQ(dialogs->Messages.size(), 1u) << c.url;
            EXPECT_EQ(dialogs->Messages[0].Text, c.message) << c.url;
            EXPECT_EQ(dialogs->Messages[0].Icon, QMessageBox::Information);
            EXPECT_EQ(THasNewSoftVersionPromptForm::Current(), nullptr) << c.url;
        }
    }

    // With the announcement open the command only brings it forward.
    const int requests = server.Requests();
    // Minimized first, so that being brought forward shows as a change of state.
    THasNewSoftVersionPromptForm::Current()->showMinimized();
    dialogs->Messages.clear();
    TOvxOnlineCommands::CheckForUpdates(nullptr);
    EXPECT_FALSE(THasNewSoftVersionPromptForm::Current()->isMinimized());
    EXPECT_EQ(server.Requests(), requests);
    // With no announcement open this command would report that no update address is set, as a
    // later test shows; an empty list means it stopped at the open window.
    EXPECT_TRUE(dialogs->Messages.empty());
}

// The busy dialog of a running check, when it is on the screen.
QProgressDialog* BusyDialog()
{
    // The check hands out no pointer to its dialog, so it is looked up among the top-level windows
    // by object name. A hidden dialog counts as none. Returns null when there is no match.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == "dlgCheckingForUpdates" && window->isVisible())
            return qobject_cast<QProgressDialog*>(window);
    }
    return nullptr;
}

// CheckForUpdatesAt returns only when the check is over, so the test cannot touch the dialog after
// the call. A timer started beforehand does it from the events served while the call waits.
TEST_F(CheckForUpdatesTest, AServerThatSaysNothingGetsABusyDialogWhoseCancelEndsTheCheckSilently)
{
    HttpTestServer server({{"/quiet.txt", {200, VersionFile(99, 1), {}, false, true}}});
    // Only Cancel can end this check in the time of the test.
    const TInternetUtils::TTimeouts patient{std::chrono::seconds(300), std::chrono::seconds(300),
                                            std::chrono::seconds(300)};
    const struct {
        const char* Language;
        QString Caption;
        QString Text;
        QString Cancel;
    } languages[] = {{"English.lng", "Check for Updates", "Looking for a newer version...", "Cancel"},
                     {"German.lng", "Nach Updates suchen", "Es wird nach einer neueren Version gesucht...",
                      "Abbrechen"}};
    for (const auto& language : languages) {
        environment.UseLanguage(language.Language);
        dialogs->Messages.clear();
        bool seen = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QProgressDialog* busy = BusyDialog();
            if (!busy || seen)
                return;
            // Set before the click, so that a later tick of the 20 ms timer neither repeats the
            // checks nor clicks again.
            seen = true;
            EXPECT_EQ(busy->windowTitle(), language.Caption);
            EXPECT_EQ(busy->labelText(), language.Text);
            EXPECT_TRUE(busy->isModal());
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // Cancel does not look busy
            auto* cancel = busy->findChild<QPushButton*>();
            // Inside the lambda a failed ASSERT leaves only the lambda, not the test.
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(cancel->text(), language.Cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        watch.start(20);
        TOvxOnlineCommands::CheckForUpdatesAt(server.Url("/quiet.txt"), nullptr, patient);
        EXPECT_TRUE(seen) << language.Language;
        EXPECT_EQ(BusyDialog(), nullptr);
        EXPECT_TRUE(dialogs->Messages.empty()) << language.Language;
        EXPECT_EQ(THasNewSoftVersionPromptForm::Current(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// Of the three limits, 15 s, an hour and 1 s, the last is the silence time and runs out first.
// Unlike a cancelled check, this one ends with the failure message.
TEST_F(CheckForUpdatesTest, AServerThatGoesQuietEndsTheCheckAfterTheSilenceTime)
{
    HttpTestServer server({{"/quiet.txt", {200, VersionFile(99, 1), {}, false, true}}});
    // The total time alone would hold the check for an hour.
    const TInternetUtils::TTimeouts timeouts{std::chrono::seconds(15), std::chrono::seconds(3600),
                                             std::chrono::seconds(1)};
    TOvxOnlineCommands::CheckForUpdatesAt(server.Url("/quiet.txt"), nullptr, timeouts);
    ASSERT_EQ(dialogs->Messages.size(), 1u);
    EXPECT_EQ(dialogs->Messages[0].Text, QString::fromStdString(TlxRSStore::Instance().GetSoftUpdatesInfoFailure()));
    EXPECT_EQ(BusyDialog(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The command has its own text for a missing address, whereas CheckForUpdatesAt with an empty one
// gives the general failure message.
TEST_F(CheckForUpdatesTest, TheShippedStateSaysThatNoUpdateAddressIsSet)
{
    TOvxOnlineCommands::CheckForUpdates(nullptr);
    ASSERT_EQ(dialogs->Messages.size(), 1u);
    EXPECT_EQ(dialogs->Messages[0].Text, "No update address is set for this build.");
}

TEST_F(CheckForUpdatesTest, TheBackgroundCheckStartsOnceAndStopsAtTheEnd)
{
    TScopedMainThread mainThread;
    TOvxOnlineCommands::StartNewsAndUpdateCheck();
    TOvxOnlineCommands::StartNewsAndUpdateCheck();
    TlxNewsCenter& center = TlxNewsCenter::Instance();
    EXPECT_TRUE(center.IsStarted());
    // The check runs in the background, so its results may be read only after this wait. The
    // minute is an upper limit; WaitFor returns as soon as the check has ended.
    ASSERT_TRUE(center.WaitFor(std::chrono::seconds(60)));
    // No address is shipped: nothing to show, and the next check is a week on.
    EXPECT_EQ(TOptions::Instance().CheckForUpdatesNextDate(), std::floor(TDBUtils::Now()) + 7);
    // The default of 0 would mean no run was counted; 1 shows that the second start added none.
    EXPECT_EQ(TIniFile(center.Store().IniFileName()).ReadInteger("General", "UsedTimes", 0), 1);
    EXPECT_TRUE(dialogs->Messages.empty());
    TOvxOnlineCommands::StopNewsAndUpdateCheck();
}

TEST_F(CheckForUpdatesTest, TheEndOfTheEventLoopStopsTheBackgroundCheck)
{
    TScopedMainThread mainThread;
    HttpTestServer server({{"/news.ini", {200, std::string(4096, ';'), {}, true}}});
    // The program's listener, asking a server that never finishes its answer.
    class THangingNews final : public TlxNewsListener {
    public:
        // The other answers are neutral: no update check, no addresses and nothing shown. That
        // leaves the news request as the one thing that can keep the check busy.
        explicit THangingNews(std::string url) : FURL(std::move(url)) {}
        bool IsFreeProduct() const override { return false; }
        bool KeepShownPromotions() const override { return false; }
        std::string NewsInfoURL() const override { return FURL; }
        std::string LatestVerInfoFileURL() const override { return {}; }
        std::string ReferenceURL() const override { return {}; }
        bool ShouldCheckForUpdates() const override { return false; }
        bool CanShowNow() override { return false; }
        void SetNextUpdateCheckDate(TDateTime) override {}
        void ShowNewVersion(const ILatestSoftVerInfo&) override {}
        void ShowNews(const std::shared_ptr<TlxNewsEntry>&) override {}

    private:
        std::string FURL;
    };
    TlxNewsCenter& center = TlxNewsCenter::Instance();
    // The listener has to be in place before the start, so that the check asks this server.
    center.SetListener(std::make_shared<THangingNews>(server.Url("/news.ini")));
    TOvxOnlineCommands::StartNewsAndUpdateCheck();
    // Waits until the request has arrived, so the check is known to be in the middle of its
    // download when it is stopped.
    ASSERT_TRUE(ProcessEventsUntil([&] { return server.Requests() > 0; }));
    // A wait of zero only asks for the state: false means still running.
    EXPECT_FALSE(center.WaitFor(std::chrono::milliseconds(0)));
    // The test runs no event loop of its own that could end, so the signal is raised by hand. The
    // direct call returns after the directly connected slots have run, which is why the next line
    // can expect the check to be over without waiting.
    QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
    EXPECT_TRUE(center.WaitFor(std::chrono::milliseconds(0)));
}
