// The news center's worker thread from start to end. These tests run the
// thread for real; they are the ones to run under ThreadSanitizer
// (names starting with "NewsCenter").
#include "online/NewsCenter.h"

#include "support/HttpTestServer.h"

#include "NewsTestFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const TDateTime Today = Day(2024, 3, 15);
// Only a guard against a hang: the tests wait for events, not for time.
constexpr auto Guard = 60s;

// Answers the center's questions as a test sets them and records what the
// center hands over. Without a registered main thread the hand-overs run on
// the worker itself.
class TFakeListener final : public TlxNewsListener {
public:
    ~TFakeListener() override
    {
        // Tells how many hand-overs reached the listener.
        if (Gone)
            Gone->set_value(static_cast<size_t>(Asked) + NextDates.size() + ShownVersions.size() + ShownNews.size());
    }

    // Set before the start.
    std::string IndexURL, VersionURL;
    bool DueForUpdateCheck = false;
    std::function<bool(int asked)> AllowShowing = [](int) { return true; };
    std::function<void()> WhileReadingIndexURL;
    std::promise<size_t>* Gone = nullptr;

    bool IsFreeProduct() const override { return false; }
    bool KeepShownPromotions() const override { return false; }
    std::string NewsInfoURL() const override
    {
        if (WhileReadingIndexURL)
            WhileReadingIndexURL();
        return IndexURL;
    }
    std::string LatestVerInfoFileURL() const override { return VersionURL; }
    std::string ReferenceURL() const override { return "https://example.org/convoy/"; }
    bool ShouldCheckForUpdates() const override { return DueForUpdateCheck; }

    bool CanShowNow() override
    {
        std::lock_guard guard(Lock);
        const bool allowed = AllowShowing(++Asked);
        Changed.notify_all();
        return allowed;
    }
    void SetNextUpdateCheckDate(TDateTime date) override
    {
        std::lock_guard guard(Lock);
        NextDates.push_back(date);
    }
    void ShowNewVersion(const ILatestSoftVerInfo& info) override
    {
        std::lock_guard guard(Lock);
        ShownVersions.push_back(info);
    }
    void ShowNews(const std::shared_ptr<TlxNewsEntry>& entry) override
    {
        std::lock_guard guard(Lock);
        ShownNews.push_back(entry->ID);
    }

    // Waits until CanShowNow has been asked `count` times.
    bool WaitUntilAsked(int count)
    {
        std::unique_lock guard(Lock);
        return Changed.wait_for(guard, Guard, [&] { return Asked >= count; });
    }

    mutable std::mutex Lock;
    std::condition_variable Changed;
    int Asked = 0;
    std::vector<TDateTime> NextDates;
    std::vector<ILatestSoftVerInfo> ShownVersions;
    std::vector<int> ShownNews;
};

class NewsCenterTest : public ::testing::Test, protected NewsTestFolder {
protected:
    void TearDown() override { TlxNewsCenter::ResetInstance(); }

    // One start of the program on `today`, with a fresh center.
    TlxNewsCenter& Start(TDateTime today = Today, std::chrono::milliseconds retry = 1ms)
    {
        TlxNewsCenter::ResetInstance();
        TlxNewsCenter& center = TlxNewsCenter::Instance();
        TNewsCenterSettings settings;
        settings.NewsFolder = Folder();
        settings.RetryInterval = retry;
        settings.FileRetryDelay = 1ms;
        settings.Today = today;
        settings.Program = Program();
        center.SetSettings(settings);
        center.SetListener(listener);
        center.Start();
        return center;
    }
    // A start that runs to its end.
    void Run(TDateTime today = Today) { ASSERT_TRUE(Start(today).WaitFor(Guard)); }

    std::shared_ptr<TFakeListener> listener = std::make_shared<TFakeListener>();
};

}  // namespace

TEST_F(NewsCenterTest, NoNewsOnTheFirstStartsOfABuildOrOnTheirFirstDay)
{
    HttpTestServer server({{"/latest.txt", {200, "MajorVer=1\nBuildVer=11\nReleaseDate=20240301\n", {}}}});
    listener->VersionURL = server.Url("/latest.txt");
    listener->DueForUpdateCheck = true;
    StoreItem(4, Today - 1, Today + 10);

    Run(Today);  // first start: the update check still runs
    EXPECT_TRUE(listener->ShownNews.empty());
    ASSERT_EQ(listener->ShownVersions.size(), 1u);
    EXPECT_EQ(listener->ShownVersions[0]->BuildVer(), 11);
    EXPECT_EQ(listener->NextDates, std::vector<TDateTime>{Today + 7});

    listener->DueForUpdateCheck = false;
    Run(Today);
    Run(Today + 0.5);  // the third start, but on the day of the first
    EXPECT_TRUE(listener->ShownNews.empty());
    EXPECT_EQ(Ini().ReadInteger("General", "UsedTimes", 0), 3);

    Run(Today + 1);
    EXPECT_EQ(listener->ShownNews, std::vector<int>{4});
    EXPECT_EQ(listener->ShownVersions.size(), 1u);
    EXPECT_EQ(listener->NextDates.size(), 1u);
}

TEST_F(NewsCenterTest, AnnouncesOnlyANewerVersionAndAlwaysMovesTheCheckDate)
{
    HttpTestServer server({{"/newer.txt", {200, "MajorVer=1\nBuildVer=11\nReleaseDate=20240301\n", {}}},
                           {"/same.txt", {200, "MajorVer=1\nMinorVer=9\nBuildVer=10\nReleaseDate=20240301\n", {}}},
                           {"/page.html", {200, "<html>Moved</html>", {}}}});
    const std::string closed = "http://127.0.0.1:" + std::to_string(HttpTestServer::ClosedPort()) + "/x.txt";
    const struct {
        std::string url;
        bool announced;
    } cases[] = {{server.Url("/newer.txt"), true}, {server.Url("/same.txt"), false},
                 {server.Url("/page.html"), false}, {closed, false}, {"", false}};
    for (const auto& c : cases) {
        listener = std::make_shared<TFakeListener>();
        listener->VersionURL = c.url;
        listener->DueForUpdateCheck = true;
        Run();
        EXPECT_EQ(listener->ShownVersions.size(), c.announced ? 1u : 0u) << c.url;
        EXPECT_EQ(listener->NextDates, std::vector<TDateTime>{Today + 7}) << c.url;
    }
}

TEST_F(NewsCenterTest, WindowsWaitUntilTheyMayAppear)
{
    MarkUsed(Today - 5);
    StoreItem(4, Today - 1, Today + 10);
    listener->AllowShowing = [](int asked) { return asked >= 4; };
    Run();
    EXPECT_EQ(listener->Asked, 4);
    EXPECT_EQ(listener->ShownNews, std::vector<int>{4});
}

TEST_F(NewsCenterTest, StopEndsTheWaitForAMomentToShow)
{
    MarkUsed(Today - 5);
    StoreItem(4, Today - 1, Today + 10);
    listener->AllowShowing = [](int) { return false; };
    TlxNewsCenter& center = Start(Today, 1h);
    ASSERT_TRUE(listener->WaitUntilAsked(1));
    EXPECT_TRUE(center.Stop());
    EXPECT_TRUE(listener->ShownNews.empty());
}

TEST_F(NewsCenterTest, StopEndsADownloadFromAHangingServer)
{
    HttpTestServer server({{"/index.ini", {200, std::string(4096, ';'), {}, true}}});
    listener->IndexURL = server.Url("/index.ini");
    TlxNewsCenter& center = Start();
    while (server.Requests() == 0)
        std::this_thread::sleep_for(10ms);
    // The program's own wait at its end.
    EXPECT_TRUE(center.Stop(TlxCheckNewsThread::DefaultStopTimeout));
}

TEST_F(NewsCenterTest, ARunThatOverrunsTheStopIsLetGoAndShowsNothing)
{
    MarkUsed(Today - 5);
    StoreItem(4, Today - 1, Today + 10);
    std::promise<void> reading, release;
    std::promise<size_t> gone;
    auto released = release.get_future().share();
    listener->WhileReadingIndexURL = [&reading, released] {
        reading.set_value();
        released.wait();
    };
    listener->Gone = &gone;
    TlxNewsCenter& center = Start();
    reading.get_future().wait();
    EXPECT_FALSE(center.Stop(10ms));
    // Nothing of the run is held here any more; it ends by itself and drops
    // its listener last.
    std::weak_ptr<TFakeListener> watched = listener;
    listener.reset();
    TlxNewsCenter::ResetInstance();
    release.set_value();
    std::future<size_t> handOvers = gone.get_future();
    ASSERT_EQ(handOvers.wait_for(Guard), std::future_status::ready);
    EXPECT_EQ(handOvers.get(), 0u);
    EXPECT_TRUE(watched.expired());
}
