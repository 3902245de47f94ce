/*
 * Records program starts in a settings file of a temporary folder and checks when the recorded use
 * counts as enough. The tests pass the build number and the day themselves, so the results do not
 * depend on the clock. They read the stored values back through a new TIniFile, which shows what
 * really reached the file.
 */
#include "app/lxAppUsedInfo.h"
#include "util/IniFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

constexpr TDateTime Day = 45000.4;  // 15 March 2023, morning

}  // namespace

TEST(AppUsedInfoTest, CountsStartsUpToTheMaximum)
{
    TempFolder folder;
    const std::string file = folder.Path() + "News.ini";
    std::vector<int> counts;
    // With a maximum of 3 the fourth start leaves the count at 3, and the first day stays 45000
    // although the later starts fall on 45001 to 45003.
    for (int start = 0; start < 4; ++start) {
        TlxAppUsedInfo::RecordUse(file, 3, 7, Day + start);
        counts.push_back(TIniFile(file).ReadInteger("General", "UsedTimes", -1));
    }
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 3}));
    EXPECT_EQ(TIniFile(file).ReadInteger("General", "AppBuildVer", -1), 7);
    EXPECT_EQ(TIniFile(file).ReadString("General", "FirstUsedDate", ""), "45000");
}

TEST(AppUsedInfoTest, UsedEnoughNeedsTheDaysAndTheStarts)
{
    TempFolder folder;
    const std::string file = folder.Path() + "News.ini";
    EXPECT_FALSE(TlxAppUsedInfo::UsedEnough(file, 1, 3, Day));  // nothing recorded
    TlxAppUsedInfo::RecordUse(file, 3, 7, Day);
    TlxAppUsedInfo::RecordUse(file, 3, 7, Day);
    TlxAppUsedInfo::RecordUse(file, 3, 7, Day);
    EXPECT_FALSE(TlxAppUsedInfo::UsedEnough(file, 1, 3, Day));        // same day
    // From 45000.4 to 45001.0001 is only about 0.6 of a day, so one day means a change of date,
    // not 24 hours.
    EXPECT_TRUE(TlxAppUsedInfo::UsedEnough(file, 1, 3, 45001.0001));   // the day after
    EXPECT_FALSE(TlxAppUsedInfo::UsedEnough(file, 1, 4, 45001.0001));  // too few starts
}

TEST(AppUsedInfoTest, ANewBuildStartsAfresh)
{
    TempFolder folder;
    const std::string file = folder.Path() + "News.ini";
    for (int start = 0; start < 3; ++start)
        TlxAppUsedInfo::RecordUse(file, 3, 7, Day);
    // Build 8 replaces the record of build 7: the first day becomes 45010 and the count 1. On day
    // 45011 the one day has passed, but one start is fewer than three.
    TlxAppUsedInfo::RecordUse(file, 3, 8, Day + 10);
    const TIniFile ini(file);
    EXPECT_EQ(ini.ReadInteger("General", "AppBuildVer", -1), 8);
    EXPECT_EQ(ini.ReadInteger("General", "FirstUsedDate", -1), 45010);
    EXPECT_EQ(ini.ReadInteger("General", "UsedTimes", -1), 1);
    EXPECT_FALSE(TlxAppUsedInfo::UsedEnough(file, 1, 3, Day + 11));
}

TEST(AppUsedInfoTest, BrokenValuesAreRepaired)
{
    TempFolder folder;
    // The build number matches, so the record is repaired and not begun anew: the count ends at 2,
    // where a new build would give 1.
    const std::string file = folder.Write("News.ini", "[General]\nAppBuildVer=7\nFirstUsedDate=3000000\nUsedTimes=junk\n");
    TlxAppUsedInfo::RecordUse(file, 3, 7, Day);
    const TIniFile ini(file);
    EXPECT_EQ(ini.ReadInteger("General", "FirstUsedDate", -1), 45000);
    EXPECT_EQ(ini.ReadInteger("General", "UsedTimes", -1), 2);
}

TEST(AppUsedInfoTest, RunningBuildIsRecorded)
{
    TempFolder folder;
    const std::string file = folder.Path() + "News.ini";
    TlxAppUsedInfo::RecordUse(file, 3);
    EXPECT_EQ(TIniFile(file).ReadInteger("General", "AppBuildVer", -1), TlxAppUsedInfo::RunningBuildNumber());
    EXPECT_EQ(TIniFile(file).ReadInteger("General", "UsedTimes", -1), 1);
}
