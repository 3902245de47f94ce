/*
 * Exercises the helpers that reach outside the program: opening addresses and help pages, ending
 * the session, raising the open file limit, and reporting assertions and version data. Recording
 * fakes stand in for the shell and the power control, so nothing is launched or shut down. Both
 * are installed through static setters and the file limit belongs to the whole process, so tests
 * put them back for those that follow.
 */
#include "util/Assert.h"
#include "util/HelpUtils.h"
#include "util/OSUtils.h"
#include "util/ShellUtils.h"
#include "util/VersionInfo.h"
#include "util/lxUtils.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

struct RecordingOpener final : IShellOpener {
    std::vector<std::string> opened;
    bool Open(const std::string& target) override
    {
        opened.push_back(target);
        return true;
    }
};

// Reboot alone reports failure, which lets a test see that the result of the chosen call is passed
// on.
struct FakePower final : ISystemPower {
    std::vector<std::string> calls;
    bool LogOff() override { calls.push_back("logoff"); return true; }
    bool PowerOff() override { calls.push_back("poweroff"); return true; }
    bool Reboot() override { calls.push_back("reboot"); return false; }
};

// GoogleTest builds a new fixture for each test, so every test starts with an empty list of opened
// targets.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { TShellUtils::SetOpener(opener); }
    void TearDown() override { TShellUtils::SetOpener(nullptr); }
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
};

}  // namespace

TEST_F(ShellTest, MailAddressesAreEscaped)
{
    EXPECT_EQ(TShellUtils::MailToAddress("a@b.c", "", ""), "mailto:a@b.c");
    EXPECT_EQ(TShellUtils::MailToAddress("a@b.c", "50% <off>?", ""), "mailto:a@b.c?subject=50%25 %3Coff%3E%3F");
    // The carriage return is dropped and the line feed becomes %0A, so a CR LF pair yields one
    // escaped break. An empty subject or body leaves out its parameter.
    EXPECT_EQ(TShellUtils::MailToAddress("a@b.c", "", "x&y\r\nz"), "mailto:a@b.c?body=x%26y%0Az");
    EXPECT_EQ(TShellUtils::MailToAddress("a@b.c", "s", "b"), "mailto:a@b.c?subject=s&body=b");
    TShellUtils::SendMail("a@b.c", "s", "");
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"mailto:a@b.c?subject=s"}));
}

TEST_F(ShellTest, OnlyWebAndMailAddressesCountAsSafeFromTheNetwork)
{
    EXPECT_TRUE(TShellUtils::IsSafeRemoteAddress("https://example.org/x"));
    EXPECT_TRUE(TShellUtils::IsSafeRemoteAddress("HTTP://example.org"));
    EXPECT_TRUE(TShellUtils::IsSafeRemoteAddress("mailto:a@b.c"));
    EXPECT_FALSE(TShellUtils::IsSafeRemoteAddress("file:///bin/sh"));
    EXPECT_FALSE(TShellUtils::IsSafeRemoteAddress("/usr/bin/xterm"));
    EXPECT_FALSE(TShellUtils::IsSafeRemoteAddress("http://"));
}

TEST_F(ShellTest, HelpOpensTheTopicPageOrFallsBackToTheMainPage)
{
    TempFolder dir;
    const std::string help = dir.Write("English/convoy.html", "<html/>");
    dir.Write("English/about.html", "<html/>");
    // The second argument names a page in the folder of the first and wins if it exists; otherwise
    // the first is opened. Here the German folder has neither page, so the result is false and
    // nothing is opened.
    EXPECT_FALSE(THelpUtils::ShowHelp(dir.Path() + "German/convoy.html", "about.html"));
    EXPECT_TRUE(THelpUtils::ShowHelp(help, "about.html"));
    EXPECT_TRUE(THelpUtils::ShowHelp(help, "missing.html"));
    EXPECT_TRUE(THelpUtils::ShowHelp(help));
    EXPECT_EQ(opener->opened, (std::vector<std::string>{dir.Path() + "English/about.html", help, help}));
}

TEST(ExitSystem, GoesToTheInstalledPowerControlOnly)
{
    TOSUtils::SetSystemPower(nullptr);
    EXPECT_FALSE(TOSUtils::ExitSystem(TOSUtils::ekPowerOff));

    auto power = std::make_shared<FakePower>();
    TOSUtils::SetSystemPower(power);
    EXPECT_TRUE(TOSUtils::ExitSystem(0));
    EXPECT_TRUE(TOSUtils::ExitSystem(1));
    EXPECT_FALSE(TOSUtils::ExitSystem(2));
    // An unknown code throws before it reaches the control, so the list below still holds three
    // calls.
    EXPECT_THROW(TOSUtils::ExitSystem(3), EAssertionFailed);
    EXPECT_EQ(power->calls, (std::vector<std::string>{"logoff", "poweroff", "reboot"}));
    TOSUtils::SetSystemPower(nullptr);
}

TEST(OpenFileLimit, TheSoftLimitRisesToTheHardOne)
{
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    if (before.rlim_max < 64)
        GTEST_SKIP() << "the hard limit leaves no room to lower the soft one";
    rlimit lowered = before;
    // Only the soft limit is lowered, since a process without privileges could not raise the hard
    // one again.
    lowered.rlim_cur = 32;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);

    const long long result = TOSUtils::RaiseOpenFileLimit();
    rlimit after{};
    getrlimit(RLIMIT_NOFILE, &after);
    // Already at the hard limit: nothing changes.
    const long long again = TOSUtils::RaiseOpenFileLimit();
    // The old limit returns before the checks, which use values already stored.
    setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_EQ(after.rlim_cur, before.rlim_max);
    EXPECT_EQ(result, static_cast<long long>(before.rlim_max));
    EXPECT_EQ(again, result);
}

TEST(Assertion, NamesFileAndLine)
{
    try {
        CONVOY_ASSERT(1 + 1 == 3);
        FAIL();
    } catch (const EAssertionFailed& e) {
        // Searching backwards from position 0 can match only at the start, so this tests a prefix.
        EXPECT_EQ(std::string(e.what()).rfind("Assertion failure (", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("SystemUtilsTest.cpp, line "), std::string::npos) << e.what();
    }
}

TEST(VersionInfo, TheRunningProgramCarriesTheBuildIdentity)
{
    const TlxVersionInfo info;
    EXPECT_TRUE(info.HasVersionInfo);
    EXPECT_EQ(info.ProductName, "Convoy");
    EXPECT_EQ(info.CompanyName, "Convoy Project");
    EXPECT_EQ(info.FileVersionMajor, 1);
    // The build number comes from info itself, so the test holds for any build of 1.0.
    EXPECT_EQ(info.VersionText(), TlxUtils::VersionText(1, 0, info.FileVersionBuild, 0));
    EXPECT_EQ(TlxVersionInfo::ProductNameOf(), "Convoy");
    EXPECT_FALSE(TlxVersionInfo("/etc/hostname").HasVersionInfo);
}
