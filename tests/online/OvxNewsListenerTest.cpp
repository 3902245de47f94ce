// The program's answers to the news center: addresses from the installation
// and the language, the update schedule from the settings.
#include "online/NewsCenter.h"
#include "online/OvxNewsListener.h"

#include "app/Local.h"
#include "app/Options.h"
#include "util/FileUtils.h"

#include "app/AppTestFolder.h"

#include "OnlineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class OvxNewsListenerTest : public AppTestFolder {
protected:
    void TearDown() override
    {
        TlxNewsCenter::ResetInstance();
        AppTestFolder::TearDown();
    }
};

}  // namespace

TEST_F(OvxNewsListenerTest, AddressesComeFromTheLanguageAndTheInstallation)
{
    program.Write("Language/English/Local.ini", "[URL]\nProductWebsiteURL=https://example.org/convoy/\n"
                                                 "LatestVerInfoFileURL=https://example.org/convoy/latest.txt\n"
                                                 "NewsInfoURL=https://example.org/news.ini\n");
    const TOvxNewsListener listener({});
    EXPECT_EQ(listener.ReferenceURL(), "https://example.org/convoy/");
    EXPECT_EQ(listener.LatestVerInfoFileURL(), "https://example.org/convoy/latest.txt");
    EXPECT_EQ(listener.NewsInfoURL(), "https://example.org/news.ini");
    program.Write("Links.ini", "[General]\nNewsInfoURL=https://partner.example/news.ini\n");
    EXPECT_EQ(listener.NewsInfoURL(), "https://partner.example/news.ini");
    EXPECT_FALSE(listener.IsFreeProduct());
    EXPECT_FALSE(listener.KeepShownPromotions());
}

TEST_F(OvxNewsListenerTest, TheScheduleIsTheSettings)
{
    TOvxNewsListener listener({});
    EXPECT_TRUE(listener.ShouldCheckForUpdates());  // a fresh user
    listener.SetNextUpdateCheckDate(TDBUtils::Now() + 7.5);
    EXPECT_EQ(TOptions::Instance().CheckForUpdatesNextDate(), std::trunc(TDBUtils::Now() + 7.5));
    EXPECT_FALSE(listener.ShouldCheckForUpdates());
    TOptions::Instance().SetCheckForUpdatesNextDate(TDBUtils::Now() - 1);
    EXPECT_TRUE(listener.ShouldCheckForUpdates());
    TOptions::Instance().SetCheckForUpdatesAtStartup(false);
    EXPECT_FALSE(listener.ShouldCheckForUpdates());
}

// The shipped files leave every address empty: a start then fails quietly,
// as with an unreachable server, and still moves the next check a week on.
TEST_F(OvxNewsListenerTest, EmptyAddressesFailQuietlyAtStart)
{
    int shown = 0;
    auto listener = std::make_shared<TOvxNewsListener>(
        TOvxNewsWindows{[] { return true; }, [&](const ILatestSoftVerInfo&) { ++shown; },
                        [&](const std::shared_ptr<TlxNewsEntry>&) { ++shown; }});
    // Made on this thread first, as the program's start-up does.
    TOptions::Instance();
    TLocal::Instance();
    TlxNewsCenter& center = TlxNewsCenter::Instance();
    center.SetListener(listener);
    center.Start();
    ASSERT_TRUE(center.WaitFor(std::chrono::seconds(60)));
    EXPECT_EQ(shown, 0);
    EXPECT_GE(TOptions::Instance().CheckForUpdatesNextDate(), std::trunc(TDBUtils::Now()) + 7);
    EXPECT_TRUE(TFileUtils::FileExists(DataFolder() + "News/News.ini"));  // the start was counted
}
