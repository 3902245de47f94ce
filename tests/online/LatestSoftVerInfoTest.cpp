/*
 * Checks the version file from its text to the decision to announce it. The text is parsed into
 * entries and release notes, a download feeds the same parser, and a separate date rule says when
 * the next download is due. Bad text and failed downloads end in the same exception type, so a
 * caller has one failure to handle.
 */
#include "online/CheckForSoftUpdates.h"
#include "online/LatestSoftVerInfo.h"

#include "i18n/lxRSStore.h"

#include "support/HttpTestServer.h"

#include "OnlineTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Turns the outcome into text, so a table row can compare it with the catalogue message; "valid"
// means that the constructor did not throw.
std::string FailureOf(const std::string& text)
{
    try {
        TLatestSoftVerInfo info(text);
    } catch (const ECannotGetLatestSoftVerInfoException& e) {
        return e.what();
    }
    return "valid";
}

}  // namespace

TEST(LatestSoftVerInfo, EntriesUpToTheFirstBlankLineThenReleaseNotes)
{
    // CRLF, a lone CR and a lone LF each end a line here. The line of two spaces and a tab counts
    // as blank, so it closes the entries.
    const TLatestSoftVerInfo info("MajorVer=2\r\nminorver=1\rBuildVer=15\nReleaseDate=20100301xyz\r\n"
                                  "buildver=99\r\nFileURL=https://example.org/setup.bin\r\n"
                                  "NoEqualsSign\r\nTitle= spaced \r\n"
                                  "  \t\r\nFirst line\r\n\r\nThird line\n");
    EXPECT_EQ(info.MajorVer(), 2);
    EXPECT_EQ(info.MinorVer(), 1);  // names compare without case
    EXPECT_EQ(info.BuildVer(), 15);  // the first of two equal names counts
    EXPECT_EQ(info.ReleaseVer(), 0);
    EXPECT_EQ(info.ReleaseDate(), Day(2010, 3, 1));  // characters after the eighth are ignored
    EXPECT_EQ(info.GetValue("Title"), " spaced ");  // values are not trimmed
    EXPECT_EQ(info.GetValue("NoEqualsSign"), "");
    EXPECT_EQ(info.FileURL(), "https://example.org/setup.bin");
    // Only the first blank line separates; later ones belong to the notes. The lone LF at the end
    // comes out as CRLF.
    EXPECT_EQ(info.ReleaseNotes(), "First line\r\n\r\nThird line\r\n");
}

TEST(LatestSoftVerInfo, InvalidFilesFailWithTheCatalogueMessage)
{
    const std::string failure = TlxRSStore::Instance().GetSoftUpdatesInfoFailure();
    ASSERT_NE(failure.find("Failed to get the latest version information"), std::string::npos);
    const struct {
        const char* why;
        const char* text;
    } cases[] = {
        {"hyphenated date", "MajorVer=1\nReleaseDate=2010-03-01\n"},
        {"blanks around the equals sign", "MajorVer = 1\nReleaseDate=20100301\n"},
        {"first line empty", "\nMajorVer=1\nReleaseDate=20100301\n"},
        {"an error page", "<html><body><h1>404 Not Found</h1></body></html>"},
        {"no major version", "MajorVer=0\nBuildVer=7\nReleaseDate=20100301\n"},
        {"no such day", "MajorVer=1\nReleaseDate=20100230\n"},
        {"short date", "MajorVer=1\nReleaseDate=201003\n"},
        {"empty", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FailureOf(c.text), failure) << c.why;
    // The smallest file that passes: a major version above zero and a real date of eight digits,
    // even without a final line end.
    EXPECT_EQ(FailureOf("MajorVer=1\nReleaseDate=20100301"), "valid");
}

TEST(LatestSoftVerInfo, OnlyMajorAndBuildDecideWhetherItIsNewer)
{
    const TLatestSoftVerInfo info("MajorVer=1\nMinorVer=0\nReleaseVer=0\nBuildVer=5\nReleaseDate=20100301\n");
    EXPECT_TRUE(info.IsNewer(1, 4));   // 1.0.0.4
    EXPECT_FALSE(info.IsNewer(1, 5));  // 1.2.0.5: the minor number does not count
    EXPECT_FALSE(info.IsNewer(2, 1));  // 2.0.0.1
    // Major 1 beats major 0, so build 5 against 900 is not looked at.
    EXPECT_TRUE(info.IsNewer(0, 900));
}

TEST(LatestSoftVerInfo, AddressesOtherThanWebAddressesAreDropped)
{
    const TLatestSoftVerInfo info("MajorVer=1\nReleaseDate=20100301\nFileURL=file:///bin/sh\n"
                                  "NewsURL=javascript:alert(1)\n");
    // The raw value stays readable; only the address getters filter it.
    EXPECT_EQ(info.GetValue("FileURL"), "file:///bin/sh");
    EXPECT_EQ(info.FileURL(), "");
    EXPECT_EQ(info.NewsURL(), "");
}

TEST(GetLatestVersionInfo, DownloadsOrFailsWithTheCatalogueMessage)
{
    // The huge file starts with valid entries, so its 2 MiB of notes are the only reason to refuse
    // it.
    HttpTestServer server({{"/latest.txt", {200, "MajorVer=3\nBuildVer=7\nReleaseDate=20240115\n\nNotes", {}}},
                           {"/huge.txt", {200, "MajorVer=3\nReleaseDate=20240115\n\n" + std::string(2 << 20, 'x'), {}}}});
    const ILatestSoftVerInfo info = TCheckForSoftUpdates::GetLatestVersionInfo(server.Url("/latest.txt"));
    EXPECT_EQ(info->MajorVer(), 3);
    EXPECT_EQ(info->ReleaseNotes(), "Notes\r\n");

    const std::string closed = "http://127.0.0.1:" + std::to_string(HttpTestServer::ClosedPort()) + "/latest.txt";
    for (const std::string& url : {server.Url("/missing.txt"), server.Url("/huge.txt"), closed, std::string(),
                                   std::string("file:///etc/passwd")})
        EXPECT_THROW(TCheckForSoftUpdates::GetLatestVersionInfo(url), ECannotGetLatestSoftVerInfoException) << url;
}

TEST(UpdateCheckSchedule, DueWhenSwitchedOnAndTheDateHasCome)
{
    // A time of 18:00, to show that the hour does not disturb the comparison of days.
    const TDateTime today = Day(2024, 3, 10) + 0.75;
    EXPECT_TRUE(TCheckForSoftUpdates::IsCheckDue(true, TDBUtils::NullDate, today));
    EXPECT_FALSE(TCheckForSoftUpdates::IsCheckDue(false, TDBUtils::NullDate, today));
    EXPECT_TRUE(TCheckForSoftUpdates::IsCheckDue(true, Day(2024, 3, 10), today));
    EXPECT_TRUE(TCheckForSoftUpdates::IsCheckDue(true, Day(2024, 3, 1), today));
    // Seven days ahead: skipped at every start until that day.
    const TDateTime next = TCheckForSoftUpdates::NextCheckDate(today);
    // The time is dropped: 10 March 18:00 plus seven days gives 17 March 0:00. The check at 18:00
    // on the 16th is therefore still early, and any hour of the 17th is due.
    EXPECT_EQ(next, Day(2024, 3, 17));
    for (int day = 0; day < 7; ++day)
        EXPECT_FALSE(TCheckForSoftUpdates::IsCheckDue(true, next, today + day)) << day;
    EXPECT_TRUE(TCheckForSoftUpdates::IsCheckDue(true, next, today + 7));
}
