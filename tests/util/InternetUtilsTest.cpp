/*
 * Checks fetching, downloading and address handling, the network parts over real connections to an
 * HttpTestServer inside the test program. Each of those tests sets up its routes as path and
 * Response, whose fields are given in order: status, body, location, stall, silent. Expected
 * failures show as EGetURLException, and ErrorOf turns that into text where the message matters.
 * The hanging-server tests rely on the server's request counter and on its held connections, while
 * the URLFolder and IsWebAddress tests only compare strings.
 */
#include "util/InternetUtils.h"

#include "support/HttpTestServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Catches only EGetURLException, so another type of exception fails the test; a fetch that
// succeeds gives "no error", which shows up as a mismatch.
std::string ErrorOf(const std::string& url)
{
    try {
        TInternetUtils::GetURLText(url, {std::chrono::seconds(5), std::chrono::seconds(10)});
    } catch (const EGetURLException& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(GetURLText, FetchesTextFollowsRedirectsAndCutsAtZeroBytes)
{
    std::string withZero = "1.2.3";
    // Appended as a character because a literal would end at the zero. The body is 5 + 1 + 6 = 12
    // bytes, of which the first 5 are expected back.
    withZero += '\0';
    withZero += "hidden";
    HttpTestServer server({{"/version.txt", {200, "Version=1.2.0\r\n", {}}},
                           {"/zero", {200, withZero, {}}},
                           {"/moved", {302, "", "/version.txt"}}});
    EXPECT_EQ(TInternetUtils::GetURLText(server.Url("/version.txt")), "Version=1.2.0\r\n");
    // The Location sent is only "/version.txt", so the fetch has to resolve it against the address
    // it came from.
    EXPECT_EQ(TInternetUtils::GetURLText(server.Url("/moved")), "Version=1.2.0\r\n");
    EXPECT_EQ(TInternetUtils::GetURLText(server.Url("/zero")), "1.2.3");
}

TEST(GetURLText, FailuresNameTheAddress)
{
    // With no routes the server answers 404 with a page, which must not be returned as if it were
    // the text.
    HttpTestServer server({});
    const std::string missing = server.Url("/missing.txt");
    EXPECT_EQ(ErrorOf(missing), "Cannot open url '" + missing + "'");

    const std::string refused = "http://127.0.0.1:" + std::to_string(HttpTestServer::ClosedPort()) + "/x";
    EXPECT_EQ(ErrorOf(refused), "Cannot open url '" + refused + "'");

    EXPECT_EQ(ErrorOf("file:///etc/passwd"), "Cannot open url 'file:///etc/passwd'");
}

TEST(DownloadToFile, WritesTheTextAndKeepsTheFileOnFailure)
{
    TempFolder dir;
    HttpTestServer server({{"/news.xml", {200, "<News/>", {}}}});
    const std::string target = dir.Write("news.xml", "previous");
    // The target already has content, so a failed fetch that emptied or replaced it would be
    // noticed by the next check.
    EXPECT_THROW(TInternetUtils::DownloadToFile(server.Url("/gone.xml"), target), EGetURLException);
    EXPECT_EQ(TempFolder::Read(target), "previous");
    TInternetUtils::DownloadToFile(server.Url("/news.xml"), target);
    EXPECT_EQ(TempFolder::Read(target), "<News/>");
}

TEST(URLFolder, UpToTheLastSlash)
{
    EXPECT_EQ(TInternetUtils::URLFolder("http://host/news/index.ini"), "http://host/news/");
    // Without a slash the input comes back whole.
    EXPECT_EQ(TInternetUtils::URLFolder("nohost"), "nohost");
}

TEST(GetURLText, ABodyAboveTheBoundFailsWhetherAnnouncedOrNot)
{
    const std::string big(3000, 'x');
    HttpTestServer server({{"/big", {200, big, {}}}, {"/small", {200, "ok", {}}}});
    const TInternetUtils::TFetchLimits limits{2048, nullptr};
    EXPECT_THROW(TInternetUtils::GetURLText(server.Url("/big"), {}, limits), EGetURLException);
    EXPECT_EQ(TInternetUtils::GetURLText(server.Url("/small"), {}, limits), "ok");
    // The bound is inclusive: the same 3000 bytes that fail against 2048 pass against exactly
    // 3000.
    EXPECT_EQ(TInternetUtils::GetURLText(server.Url("/big"), {}, {3000, nullptr}), big);
}

TEST(GetURLText, AFetchFromAHangingServerEndsWhenCancelled)
{
    HttpTestServer server({{"/slow", {200, std::string(100000, 'x'), {}, true}}});
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        // Waits until the request has arrived, so that the flag stops a fetch in progress and not
        // one yet to begin.
        while (server.Requests() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        cancel = true;
    });
    // Without the flag this would wait for the total timeout.
    const TInternetUtils::TTimeouts patient{std::chrono::seconds(300), std::chrono::seconds(300),
                                            std::chrono::seconds(300)};
    EXPECT_THROW(TInternetUtils::GetURLText(server.Url("/slow"), patient, {0, &cancel}), EGetURLException);
    // The thread refers to the server and the flag, so it has to end before they go out of scope.
    canceller.join();
}

TEST(GetURLText, AServerThatSendsNothingForTheSilenceTimeEndsTheFetch)
{
    // One that never answers, one that stops halfway; the total time alone
    // would keep the fetch for an hour.
    HttpTestServer server({{"/quiet", {200, "never sent", {}, false, true}},
                           {"/halfway", {200, std::string(100000, 'x'), {}, true}}});
    // Only the last value, one second of silence, is short enough to end these fetches soon.
    const TInternetUtils::TTimeouts timeouts{std::chrono::seconds(15), std::chrono::seconds(3600),
                                             std::chrono::seconds(1)};
    // The server handles one connection at a time, so "/halfway" is answered only once the failed
    // "/quiet" fetch has closed its own.
    for (const char* path : {"/quiet", "/halfway"})
        EXPECT_THROW(TInternetUtils::GetURLText(server.Url(path), timeouts), EGetURLException) << path;
}

TEST(IsWebAddress, OnlyHttpAndHttpsWithAHost)
{
    // Covers an upper-case scheme, an address without a path, and a numeric host with port and
    // query.
    for (const char* good : {"http://example.org/a.txt", "HTTPS://example.org", "https://127.0.0.1:8080/x?y=1"})
        EXPECT_TRUE(TInternetUtils::IsWebAddress(good)) << good;
    for (const char* bad : {"", "file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/x", "http://",
                            "mailto:a@b.org", "/etc/passwd", "example.org/news.xml", "http:///etc/passwd"})
        EXPECT_FALSE(TInternetUtils::IsWebAddress(bad)) << bad;
}
