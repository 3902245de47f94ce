/*
 * Checks the user's settings against the ini file behind them: defaults, the stored form of each
 * value, bad values, and the output folder with its fallback. The setters write to the file at
 * once and the getters read it again, so the tests change the file behind a living instance and
 * expect the next read to see it. The last test follows the problem handler, first with a settings
 * file that cannot be read and then with one that is locked.
 */
#include "app/Options.h"
#include "util/FileLock.h"
#include "util/FileUtils.h"
#include "util/IniFile.h"

#include "AppTestFolder.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

using OptionsTest = AppTestFolder;

TEST_F(OptionsTest, FreshUserGetsTheDefaults)
{
    const auto& options = TOptions::Instance();
    EXPECT_EQ(options.FileName(), DataFolder() + "convoy.ini");
    EXPECT_TRUE(options.CheckForUpdatesAtStartup());
    EXPECT_EQ(options.CheckForUpdatesNextDate(), TDBUtils::NullDate);
    EXPECT_EQ(options.DestFileExistAction(), 0);
    EXPECT_EQ(options.LastUsedProfile(), "");
    EXPECT_FALSE(options.OpenOutputFolderAfterConversion());
    EXPECT_FALSE(options.PreviewMute());
    EXPECT_FALSE(options.ShutDownComputerAfterConversion());
    const std::string output = home.Path() + "Documents/Convoy/Output/";
    // Asking for the path is what creates the folder, so this line has to come before the check
    // that it exists.
    EXPECT_EQ(options.OutputPath(), output);
    EXPECT_TRUE(TFileUtils::DirectoryExists(output));
    EXPECT_FALSE(TFileUtils::FileExists(options.FileName()));  // reading writes nothing
}

TEST_F(OptionsTest, ValuesAreWrittenAtOnceInTheFileFormat)
{
    auto& options = TOptions::Instance();
    options.SetCheckForUpdatesAtStartup(false);
    options.SetPreviewMute(true);
    options.SetDestFileExistAction(1);
    options.SetLastUsedProfile("MP3 (mp3)");
    options.SetOpenOutputFolderAfterConversion(true);
    options.SetShutDownComputerAfterConversion(true);
    // A separate reader sees the values while the options object still lives, so no flush or
    // destructor is needed for them to arrive.
    const TIniFile file(options.FileName());
    EXPECT_EQ(file.ReadString("General", "CheckForUpdatesAtStartup", ""), "0");
    EXPECT_EQ(file.ReadString("General", "PreviewMute", ""), "1");
    EXPECT_EQ(file.ReadString("General", "DestFileExistAction", ""), "1");
    EXPECT_EQ(file.ReadString("General", "LastUsedProfile", ""), "MP3 (mp3)");
    // Nothing is cached: another instance reads the same.
    TOptions::ResetInstance();
    const auto& again = TOptions::Instance();
    EXPECT_FALSE(again.CheckForUpdatesAtStartup());
    EXPECT_TRUE(again.PreviewMute());
    EXPECT_TRUE(again.OpenOutputFolderAfterConversion());
    EXPECT_TRUE(again.ShutDownComputerAfterConversion());
    EXPECT_EQ(again.LastUsedProfile(), "MP3 (mp3)");
}

TEST_F(OptionsTest, StoredNumbersAndBadValues)
{
    TIniFile file(TOptions::Instance().FileName());
    // Reading the file name does not create its folder, and the test writes the file without the
    // setters, so it makes the folder itself.
    TFileUtils::ForceDirectories(DataFolder());
    file.WriteString("General", "CheckForUpdatesAtStartup", "yes");
    file.WriteString("General", "PreviewMute", "0x10");
    // Both "$" and "0x" mark hexadecimal numbers: $101 is 257, and 0x10 is 16, which counts as
    // true for a switch because it is not zero.
    file.WriteString("General", "DestFileExistAction", "$101");
    file.WriteString("General", "CheckForUpdatesNextDate", "45000");
    const auto& options = TOptions::Instance();
    EXPECT_TRUE(options.CheckForUpdatesAtStartup());  // not a number: the default
    EXPECT_TRUE(options.PreviewMute());
    EXPECT_EQ(options.DestFileExistAction(), 257);
    EXPECT_EQ(options.CheckForUpdatesNextDate(), 45000.0);  // 15 March 2023
}

TEST_F(OptionsTest, NextUpdateDateIsStoredAsWholeDays)
{
    auto& options = TOptions::Instance();
    // The time of day is lost on the way to the file: 45000.5 is written as "45000" and reads back
    // as 45000.0.
    options.SetCheckForUpdatesNextDate(45000.5);
    EXPECT_EQ(TIniFile(options.FileName()).ReadString("General", "CheckForUpdatesNextDate", ""), "45000");
    EXPECT_EQ(options.CheckForUpdatesNextDate(), 45000.0);
}

TEST_F(OptionsTest, ExistingFilePolicyCountsTheLowEightBits)
{
    // Only value modulo 256 matters, and anything but 0 overwrites: 256 and 512 leave 0 and do
    // not, 257 leaves 1 and does, and so does 127.
    const std::pair<int, bool> cases[] = {{0, false}, {1, true}, {256, false}, {257, true}, {127, true}, {512, false}};
    for (const auto& [value, overwrites] : cases)
        EXPECT_EQ(TOptions::OverwritesExistingFile(value), overwrites) << value;
}

TEST_F(OptionsTest, StoredOutputFolderIsCreated)
{
    auto& options = TOptions::Instance();
    const std::string folder = home.Path() + "videos/converted/";
    options.SetOutputPath(folder);
    EXPECT_EQ(options.OutputPath(), folder);
    EXPECT_TRUE(TFileUtils::DirectoryExists(folder));
}

TEST_F(OptionsTest, OutputFolderThatCannotBeMadeFallsBackToTheDefault)
{
    auto& options = TOptions::Instance();
    // A folder below a plain file can never be created.
    const std::string blocked = home.Write("blocker", "x") + "/Output/";
    options.SetOutputPath(blocked);
    // The read falls back and creates the default folder, but does not write it to the file.
    EXPECT_EQ(options.OutputPath(), home.Path() + "Documents/Convoy/Output/");
    EXPECT_TRUE(TFileUtils::DirectoryExists(home.Path() + "Documents/Convoy/Output/"));
    // The stored text stays until the user picks another folder.
    EXPECT_EQ(TIniFile(options.FileName()).ReadString("General", "OutputPath", ""), blocked);
}

TEST_F(OptionsTest, DefaultOutputFolderUsesTheTranslatedProductName)
{
    // The product name of the local settings goes into the output folder only. The settings file
    // stays below the build's name, so a renamed product still finds its settings.
    program.Write("Language/English/Local.ini", "[General]\nProductName=Convoy Deluxe\n");
    EXPECT_EQ(TOptions::DefaultOutputPath(), home.Path() + "Documents/Convoy Deluxe/Output/");
    EXPECT_EQ(TOptions::Instance().FileName(), DataFolder() + "convoy.ini");
}

TEST_F(OptionsTest, AStoredFolderWithAZeroByteIsTheFolderBeforeIt)
{
    const std::string folder = home.Path() + "music/";
    // The zero byte is built as a string of length one, because a zero inside a literal would end
    // the text when it is turned into a std::string.
    home.Write("config/Convoy/convoy.ini", "[General]\nOutputPath=" + folder + std::string(1, '\0') + "x/\n");
    EXPECT_EQ(TOptions::Instance().OutputPath(), folder);
    EXPECT_EQ(TOptions::Instance().PlannedOutputPath(), folder);
}

TEST_F(OptionsTest, AFileThatCannotBeReadIsToldOnceAndNoWriteReportsOnIt)
{
    std::vector<std::string> reported;
    // The handler keeps a reference to the local vector, so it has to be removed before the vector
    // goes out of scope.
    TOptions::SetProblemHandler([&](const std::string& message) { reported.push_back(message); });
    // A folder at the settings file's name: a read failure whatever the user.
    std::filesystem::create_directories(DataFolder() + "convoy.ini");
    auto& options = TOptions::Instance();
    EXPECT_EQ(options.ReadProblem(), "The settings file '" + DataFolder() + "convoy.ini"
                                         + "' cannot be read (not an ordinary file (a folder)). The program works "
                                           "with the default settings and leaves the file as it is.");
    // With an unreadable file the getters give their defaults and the setters leave the file
    // alone.
    EXPECT_EQ(options.DestFileExistAction(), 0);
    options.SetPreviewMute(true);  // refused, and said at the start already
    EXPECT_TRUE(reported.empty());

    // A write that fails on a file that can be read is reported.
    std::filesystem::remove(DataFolder() + "convoy.ini");
    home.Write("config/Convoy/convoy.ini", "[General]\nPreviewMute=0\n");
    // The same instance drops the problem as soon as an ordinary file is in place, so the state is
    // not fixed at the first read.
    EXPECT_EQ(options.ReadProblem(), "");
    // The limit is shared by the whole process. 50 ms keeps the locked write short, and the ten
    // seconds set afterwards keep later tests from giving up that early.
    TFileLock::SetWaitLimit(std::chrono::milliseconds(50));
    const int fd = open(options.FileName().c_str(), O_RDONLY | O_CLOEXEC);
    // An flock lock belongs to the open file, not to the process, so this descriptor blocks
    // another one opened by the same program and can play the other program here.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    options.SetPreviewMute(true);
    // Closing the only descriptor releases the lock, so the read at the end of the test is not
    // held up.
    close(fd);
    TFileLock::SetWaitLimit(std::chrono::seconds(10));
    TOptions::SetProblemHandler(nullptr);
    EXPECT_EQ(reported, std::vector<std::string>{"The settings could not be saved to '" + options.FileName()
                                                 + "': another program holds the file locked"});
    // The refused write left the stored 0 in place.
    EXPECT_FALSE(options.PreviewMute());
}
