#include "util/InternetUtils.h"

#include "support/HttpTestServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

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
    withZero += '\0';
    withZero += "hidden";
    HttpTestServer server({{"/version.txt", {200, "Version=1.2.0\r\n", {}}},
                           {"/zero", {200, withZero, {}}},
                           {"/moved", {302, "", "/version.txt"}}});
    EXPECT_EQ(TInternetUtils::GetURLText(server.Url("/version.txt")), "Version=1.2.0\r\n");
    EXPECT_EQ(TInternetUtils::GetURLText(server.Url("/moved")), "Version=1.2.0\r\n");
    EXPECT_EQ(TInternetUtils::GetURLText(server.Url("/zero")), "1.2.3");
}

TEST(GetURLText, FailuresNameTheAddress)
{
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
    EXPECT_THROW(TInternetUtils::DownloadToFile(server.Url("/gone.xml"), target), EGetURLException);
    EXPECT_EQ(TempFolder::Read(target), "previous");
    TInternetUtils::DownloadToFile(server.Url("/news.xml"), target);
    EXPECT_EQ(TempFolder::Read(target), "<News/>");
}

TEST(URLFolder, UpToTheLastSlash)
{
    EXPECT_EQ(TInternetUtils::URLFolder("http://host/news/index.ini"), "http://host/news/");
    EXPECT_EQ(TInternetUtils::URLFolder("nohost"), "nohost");
}
