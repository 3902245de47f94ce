/*
 * Checks where the program keeps its data: in the user's configuration folder, or beside the
 * program for a portable edition or when no home is known. The fixture points the program name and
 * both environment variables into temporary folders, and each test adds the marker file or empties
 * a variable before it asks TAppInfo.
 */
#include "appdirs/AppFolders.h"

#include "util/FileUtils.h"
#include "util/lxUtils.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// A program folder and a home of the test's own.
class AppFoldersTest : public ::testing::Test {
protected:
    // Only the folder part of the name matters here; no file called "convoy" is created.
    void SetUp() override { TlxUtils::OverrideProgramFileName(program.Path() + "convoy"); }
    void TearDown() override { TlxUtils::OverrideProgramFileName({}); }

    TempFolder program;
    TempFolder home;
    // Members are built in the order of declaration, so home has to stand above the two variables
    // that take its path.
    ScopedEnv homeEnv{"HOME", home.Path()};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", home.Path() + "config"};
};

}  // namespace

TEST_F(AppFoldersTest, NormalInstallationKeepsDataInTheConfigFolder)
{
    const std::string data = home.Path() + "config/Convoy/";
    EXPECT_FALSE(TlxUtils::IsPortableEdition());
    EXPECT_EQ(TAppInfo::DataFolder(), data);
    // Nothing in the test made this folder: asking for DataFolder did, and the same holds for
    // UserProfiles below.
    EXPECT_TRUE(TFileUtils::DirectoryExists(data));
    EXPECT_EQ(TAppInfo::SettingsFile(), data + "convoy.ini");
    EXPECT_EQ(TAppInfo::UserProfilesFolder(), data + "UserProfiles/");
    EXPECT_TRUE(TFileUtils::DirectoryExists(data + "UserProfiles"));
    EXPECT_EQ(TAppInfo::LanguageIniFile(), data + "Language/Language.ini");
}

TEST_F(AppFoldersTest, PortableInstallationKeepsDataBesideTheProgram)
{
    // The file is empty, so its presence alone makes the edition portable.
    program.Write("PortableEdition.ini", "");
    EXPECT_TRUE(TlxUtils::IsPortableEdition());
    EXPECT_EQ(TAppInfo::DataFolder(), program.Path());
    EXPECT_EQ(TAppInfo::SettingsFile(), program.Path() + "convoy.ini");
    EXPECT_EQ(TAppInfo::UserProfilesFolder(), program.Path() + "UserProfiles/");
    EXPECT_EQ(TAppInfo::LanguageIniFile(), program.Path() + "Language/Language.ini");
    EXPECT_FALSE(TFileUtils::DirectoryExists(home.Path() + "config/Convoy"));
}

TEST_F(AppFoldersTest, ProgramFoldersAndTheirSeparators)
{
    EXPECT_EQ(TAppInfo::ProgramFolder(), program.Path());
    // The library folder is the one without a closing separator, so a caller has to add it before
    // a file name.
    EXPECT_EQ(TAppInfo::LibraryFolder(), program.Path() + "LibAV");
    EXPECT_EQ(TAppInfo::SystemProfilesFolder(), program.Path() + "Profiles/");
    EXPECT_EQ(TAppInfo::LanguagesFolder(), program.Path() + "Language/");
}

TEST_F(AppFoldersTest, NoHomeMeansTheProgramFolder)
{
    // Both must be empty, since either one is enough to find a configuration folder.
    ScopedEnv noConfig("XDG_CONFIG_HOME", "");
    ScopedEnv noHome("HOME", "");
    EXPECT_EQ(TAppInfo::DataFolder(), program.Path());
}
