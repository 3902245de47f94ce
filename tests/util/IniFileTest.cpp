#include "util/IniFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

TEST(IniFile, ReadsWithoutCaseAndFallsBackToDefaults)
{
    TempFolder dir;
    TIniFile ini(dir.Write("s.ini", "; comment\r\n[General]\r\nOutputPath = /music/out/ \r\nFlag=1\r\n"
                                    "Hex=0x1F\r\nDollar=$10\r\nBad=12abc\r\nNeg=-5\r\n[Other]\r\nFlag=0\r\n"));
    EXPECT_EQ(ini.ReadString("general", "OUTPUTPATH", "d"), "/music/out/");
    EXPECT_EQ(ini.ReadString("General", "Missing", "d"), "d");
    EXPECT_EQ(ini.ReadString("Missing", "Flag", "d"), "d");
    EXPECT_TRUE(ini.ReadBool("General", "Flag", false));
    EXPECT_FALSE(ini.ReadBool("Other", "Flag", true));
    EXPECT_EQ(ini.ReadInteger("General", "Hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("General", "Dollar", 0), 16);
    EXPECT_EQ(ini.ReadInteger("General", "Bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger("General", "Neg", 0), -5);
    EXPECT_TRUE(ini.ReadBool("General", "Bad", true));
    EXPECT_EQ(ini.ReadSection("General"), (TStringList{"OutputPath", "Flag", "Hex", "Dollar", "Bad", "Neg"}));
    EXPECT_EQ(ini.ReadSections(), (TStringList{"General", "Other"}));
}

TEST(IniFile, MissingFileReadsDefaultsAndIsCreatedOnWrite)
{
    TempFolder dir;
    TIniFile ini(dir.Path() + "new.ini");
    EXPECT_EQ(ini.ReadInteger("General", "X", 3), 3);
    EXPECT_TRUE(ini.WriteBool("General", "PreviewMute", true));
    EXPECT_EQ(TempFolder::Read(dir.Path() + "new.ini"), "[General]\nPreviewMute=1\n");
}

TEST(IniFile, WriteKeepsEverythingElseAsItWas)
{
    TempFolder dir;
    const std::string original = "; keep me\r\n[General]\r\nA=1\r\nb = two\r\n\r\n[News]\r\nLast=5\r\n";
    const std::string file = dir.Write("s.ini", original);
    TIniFile ini(file);

    ASSERT_TRUE(ini.WriteString("GENERAL", "B", "three"));
    EXPECT_EQ(TempFolder::Read(file), "; keep me\r\n[General]\r\nA=1\r\nb =three\r\n\r\n[News]\r\nLast=5\r\n");

    ASSERT_TRUE(ini.WriteInteger("General", "C", 42));
    EXPECT_EQ(TempFolder::Read(file),
              "; keep me\r\n[General]\r\nA=1\r\nb =three\r\nC=42\r\n\r\n[News]\r\nLast=5\r\n");

    ASSERT_TRUE(ini.WriteString("Fresh", "K", "v"));
    EXPECT_EQ(ini.ReadString("fresh", "k", ""), "v");
    EXPECT_EQ(ini.ReadString("News", "Last", ""), "5");

    ASSERT_TRUE(ini.DeleteKey("General", "a"));
    EXPECT_FALSE(ini.ValueExists("General", "A"));
    ASSERT_TRUE(ini.EraseSection("News"));
    EXPECT_FALSE(ini.SectionExists("News"));
    EXPECT_EQ(ini.ReadString("General", "C", ""), "42");
}

TEST(IniFile, TwoObjectsOnOneFileNeverDisagree)
{
    TempFolder dir;
    TIniFile writer(dir.Path() + "s.ini");
    TIniFile reader(dir.Path() + "s.ini");
    writer.WriteString("General", "LastUsedProfile", "MP3 (.mp3)");
    EXPECT_EQ(reader.ReadString("General", "LastUsedProfile", ""), "MP3 (.mp3)");
}
