/*
 * Checks TIniFile through the bytes it leaves on disk as well as through its own reads. The tests
 * cover lookup and defaults, edits that must leave the rest of the file alone, several writers on
 * one file, files that cannot be read or locked, and symbolic links. Where processes are needed
 * the test forks, and the child reports back only through its exit code. One test changes the
 * lock's wait limit, which the whole process shares, and sets it again before it ends.
 */
#include "util/IniFile.h"

#include "util/FileLock.h"
#include "util/FileUtils.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

TEST(IniFile, ReadsWithoutCaseAndFallsBackToDefaults)
{
    TempFolder dir;
    TIniFile ini(dir.Write("s.ini", "; comment\r\n[General]\r\nOutputPath = /music/out/ \r\nFlag=1\r\n"
                                    "Hex=0x1F\r\nDollar=$10\r\nBad=12abc\r\nNeg=-5\r\n[Other]\r\nFlag=0\r\n"));
    // The blanks around the name and the value in "OutputPath = /music/out/ " are not part of
    // either.
    EXPECT_EQ(ini.ReadString("general", "OUTPUTPATH", "d"), "/music/out/");
    EXPECT_EQ(ini.ReadString("General", "Missing", "d"), "d");
    EXPECT_EQ(ini.ReadString("Missing", "Flag", "d"), "d");
    EXPECT_TRUE(ini.ReadBool("General", "Flag", false));
    EXPECT_FALSE(ini.ReadBool("Other", "Flag", true));
    // Both 0x and $ mark hexadecimal: 0x1F is 16 + 15 = 31 and $10 is 16.
    EXPECT_EQ(ini.ReadInteger("General", "Hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("General", "Dollar", 0), 16);
    // "12abc" is rejected as a whole rather than read as 12, so the default comes back, here and
    // for ReadBool below.
    EXPECT_EQ(ini.ReadInteger("General", "Bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger("General", "Neg", 0), -5);
    EXPECT_TRUE(ini.ReadBool("General", "Bad", true));
    // Names come back in file order and in the file's spelling, although lookups ignore case.
    EXPECT_EQ(ini.ReadSection("General"), (TStringList{"OutputPath", "Flag", "Hex", "Dollar", "Bad", "Neg"}));
    EXPECT_EQ(ini.ReadSections(), (TStringList{"General", "Other"}));
}

TEST(IniFile, MissingFileReadsDefaultsAndIsCreatedOnWrite)
{
    TempFolder dir;
    TIniFile ini(dir.Path() + "new.ini");
    EXPECT_EQ(ini.ReadInteger("General", "X", 3), 3);
    EXPECT_TRUE(ini.WriteBool("General", "PreviewMute", true));
    // A new file gets plain line feeds, and true is stored as 1.
    EXPECT_EQ(TempFolder::Read(dir.Path() + "new.ini"), "[General]\nPreviewMute=1\n");
}

TEST(IniFile, WriteKeepsEverythingElseAsItWas)
{
    TempFolder dir;
    const std::string original = "; keep me\r\n[General]\r\nA=1\r\nb = two\r\n\r\n[News]\r\nLast=5\r\n";
    const std::string file = dir.Write("s.ini", original);
    TIniFile ini(file);

    ASSERT_TRUE(ini.WriteString("GENERAL", "B", "three"));
    // The line keeps its text up to the equals sign, so "b " stays although "B" was asked for.
    // What follows the sign, with its leading blank, is replaced.
    EXPECT_EQ(TempFolder::Read(file), "; keep me\r\n[General]\r\nA=1\r\nb =three\r\n\r\n[News]\r\nLast=5\r\n");

    ASSERT_TRUE(ini.WriteInteger("General", "C", 42));
    // A new key goes after the last key of its section, before the blank line, and takes the
    // file's CRLF line ends.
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

// The reader is built before the file exists, so the value is found only if a read looks at the
// file again and does not use what was there at construction.
TEST(IniFile, TwoObjectsOnOneFileNeverDisagree)
{
    TempFolder dir;
    TIniFile writer(dir.Path() + "s.ini");
    TIniFile reader(dir.Path() + "s.ini");
    writer.WriteString("General", "LastUsedProfile", "MP3 (.mp3)");
    EXPECT_EQ(reader.ReadString("General", "LastUsedProfile", ""), "MP3 (.mp3)");
}

namespace {

// Writes keys "<name>_0" to "<name>_9" in turns, `count` times in all, each
// write a read-change-write of its own; the last value of key k is the
// largest j < count with j % 10 == k.
void WriteKeys(const std::string& fileName, const std::string& name, int count)
{
    TIniFile ini(fileName);
    for (int j = 0; j < count; ++j)
        ini.WriteInteger("General", name + "_" + std::to_string(j % 10), j);
}

// `count` must be a multiple of 10 and at least 10. With 100 writes key 3 was last set at j = 93,
// which is 100 - 10 + 3; a lost key reads as -1 and fails.
void ExpectLastValues(const std::string& fileName, const std::vector<std::string>& names, int count)
{
    const TIniFile ini(fileName);
    for (const std::string& name : names) {
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(ini.ReadInteger("General", name + "_" + std::to_string(k), -1), count - 10 + k)
                << name << "_" << k;
    }
    // Ten keys for each writer and no more, so a key written twice on separate lines would show up
    // here.
    EXPECT_EQ(ini.ReadSection("General").size(), names.size() * 10);
    // No temporary is left beside the file.
    for (const auto& entry : std::filesystem::directory_iterator(TFileUtils::ExtractFilePath(fileName)))
        EXPECT_EQ(entry.path().string(), fileName);
}

}  // namespace

// Both sides change the same section at once. If one read the file, the other wrote it, and the
// first then wrote its older copy back, a key would vanish or return to an earlier value.
TEST(IniFile, WritersOfOneFileNeverLoseEachOthersKeys)
{
    constexpr int count = 100;
    {
        SCOPED_TRACE("two threads");
        TempFolder dir;
        const std::string file = dir.Write("s.ini", "[General]\n");
        std::thread other(WriteKeys, file, "thread", count);
        WriteKeys(file, "main", count);
        // The values are final only when both writers are done, so the join comes before the
        // check.
        other.join();
        ExpectLastValues(file, {"main", "thread"}, count);
    }
    {
        SCOPED_TRACE("two processes");
        TempFolder dir;
        const std::string file = dir.Path() + "s.ini";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            WriteKeys(file, "child", count);
            // _exit leaves without running exit handlers or flushing buffers copied from the
            // parent, and keeps the child from going on with the tests.
            _exit(0);
        }
        WriteKeys(file, "parent", count);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ExpectLastValues(file, {"child", "parent"}, count);
    }
    {
        SCOPED_TRACE("three processes");
        // With 40 writes the keys end at 30 to 39.
        constexpr int writes = 40;  // each one waits for the disk
        TempFolder dir;
        const std::string file = dir.Path() + "s.ini";
        std::vector<pid_t> children;
        for (const char* name : {"first", "second"}) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                WriteKeys(file, name, writes);
                _exit(0);
            }
            children.push_back(child);
        }
        WriteKeys(file, "parent", writes);
        // Each child is waited for by its own id, so no writer is still at work when the file is
        // checked.
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        ExpectLastValues(file, {"first", "second", "parent"}, writes);
    }
}

namespace {

// Runs `check` as a user who may not read a file of root's that is readable
// by root alone (mode 0600): as "nobody" in a child process when this one is
// root, else here after taking the read permission away. True when the check
// held.
bool AsUserWhoCannotRead(const std::string& file, const std::function<bool()>& check)
{
    if (geteuid() != 0) {
        // Mode 0 takes the permission from the owner too; 0600 afterwards lets the test read the
        // file back.
        chmod(file.c_str(), 0);
        const bool held = check();
        chmod(file.c_str(), 0600);
        return held;
    }
    // mkdtemp makes a folder that only its owner may enter, so it is opened up here: the refusal
    // then has to come from the file's own mode, and a replacement by rename would be possible.
    chmod(file.c_str(), 0600);
    chmod(TFileUtils::ExtractFilePath(file).c_str(), 0777);  // the folder is the user's
    const pid_t child = fork();
    // The group has to change first, because after setuid the process no longer has the right to
    // do so. If either call fails the exit code is 1, so the check is never passed while still
    // running as root.
    if (child == 0)
        _exit(setgid(65534) == 0 && setuid(65534) == 0 && check() ? 0 : 1);
    int status = 0;
    // Testing `child` first matters: after a failed fork it is -1, and waitpid would then wait for
    // any child.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST(IniFile, AFileThatCannotBeReadIsNeitherEmptyNorReplaced)
{
    const std::string settings = "[General]\nOutputPath=/music/\nDestFileExistAction=1\n";
    // A file that cannot be read reads as the defaults, says why, and refuses
    // every write, which would otherwise replace it with one key.
    const auto refuses = [](const std::string& file) {
        TIniFile ini(file);
        // The write comes before LastWriteError is asked, and && keeps that order.
        const bool ok = ini.ReadString("General", "OutputPath", "default") == "default"
                        && !ini.ReadProblem().empty() && !ini.WriteString("General", "LastUsedProfile", "MP3")
                        && !TIniFile::LastWriteError().empty();
        // In a forked child this failure is only printed, and the parent's test would not count
        // it; the returned value carries it there through the exit code.
        EXPECT_TRUE(ok) << ini.ReadProblem() << " / " << TIniFile::LastWriteError();
        return ok;
    };
    {
        SCOPED_TRACE("a file the user may not read");
        TempFolder dir;
        const std::string file = dir.Write("convoy.ini", settings);
        EXPECT_TRUE(AsUserWhoCannotRead(file, [&] { return refuses(file); }));
        // The old text must still be there in full, and the single entry counted below shows that
        // no temporary was left.
        EXPECT_EQ(TempFolder::Read(file), settings);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    }
    {
        SCOPED_TRACE("a folder");
        TempFolder dir;
        std::filesystem::create_directory(dir.Path() + "convoy.ini");
        refuses(dir.Path() + "convoy.ini");
        EXPECT_EQ(TIniFile(dir.Path() + "convoy.ini").ReadProblem(), "not an ordinary file (a folder)");
        EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "convoy.ini"));
    }
    {
        SCOPED_TRACE("a FIFO, which no reader or writer may wait for");
        TempFolder dir;
        // Opening a FIFO normally blocks until the other end is opened, so a plain open would hang
        // this test instead of failing it.
        ASSERT_EQ(mkfifo((dir.Path() + "convoy.ini").c_str(), 0600), 0);
        refuses(dir.Path() + "convoy.ini");
        EXPECT_TRUE(std::filesystem::is_fifo(dir.Path() + "convoy.ini"));
    }
}

TEST(IniFile, AWriteFailsWhenTheLockCannotBeHad)
{
    TempFolder dir;
    const std::string file = dir.Write("s.ini", "[General]\nA=1\n");
    // The limit is static, so it would hold for later tests as well if it were not set again
    // below. A short one keeps the refused write from taking long.
    TFileLock::SetWaitLimit(std::chrono::milliseconds(100));
    {
        // Another program holds the file for longer than a writer waits.
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        // A flock lock belongs to the open file, not to the process, so a second open in this same
        // process meets it as another program would.
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        EXPECT_FALSE(TIniFile(file).WriteString("General", "B", "2"));
        EXPECT_EQ(TIniFile::LastWriteError(), "another program holds the file locked");
        EXPECT_EQ(TempFolder::Read(file), "[General]\nA=1\n");
        // Closing the only descriptor of this open file releases the lock, and the next write can
        // succeed.
        close(fd);
    }
    EXPECT_TRUE(TIniFile(file).WriteString("General", "B", "2"));
    // A write that succeeds clears the message of the failed one before it.
    EXPECT_EQ(TIniFile::LastWriteError(), "");
    TFileLock::SetWaitLimit(std::chrono::seconds(10));
    EXPECT_EQ(TempFolder::Read(file), "[General]\nA=1\nB=2\n");
}

TEST(IniFile, AValueEndsAtAZeroByte)
{
    TempFolder dir;
    // The length is given because building from the literal alone would stop at the zero byte: 10
    // for the section line, 11 for the name and equals sign, 11 for the path, 1 for the zero, 10
    // for the rest and 1 for the line feed make 44.
    TIniFile ini(dir.Write("s.ini", std::string("[General]\nOutputPath=/music/out/\0/elsewhere\n", 44)));
    EXPECT_EQ(ini.ReadString("General", "OutputPath", ""), "/music/out/");
}

TEST(IniFile, ALinkedFileIsWrittenThroughAndKeepsItsPermissions)
{
    TempFolder dir;
    const std::string target = dir.Write("real/settings.ini", "[General]\nA=1\n");
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    const std::string link = dir.Path() + "convoy.ini";
    // A relative link is resolved from the folder that holds it, not from the current one. The
    // chain runs from chained.ini to convoy.ini to real/settings.ini.
    std::filesystem::create_symlink("real/settings.ini", link);
    const std::string chained = dir.Path() + "chained.ini";
    std::filesystem::create_symlink(link, chained);

    TIniFile ini(chained);
    ASSERT_TRUE(ini.WriteString("General", "B", "two"));
    ASSERT_TRUE(ini.DeleteKey("General", "A"));
    // Renaming a new file onto the name given would put an ordinary file in place of the link and
    // leave the target as it was.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_symlink(chained));
    EXPECT_EQ(TempFolder::Read(target), "[General]\nB=two\n");
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask removes the file type bits and leaves the permissions, which a replacement file has
    // to take over from the old one.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path() + "real"), {}), 1);

    // A link whose target does not exist yet creates it.
    std::filesystem::create_symlink("real/fresh.ini", dir.Path() + "fresh.ini");
    // The link dangles at this point, so the write has to follow it to a name that does not exist
    // yet.
    ASSERT_TRUE(TIniFile(dir.Path() + "fresh.ini").WriteBool("General", "C", true));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() + "fresh.ini"));
    EXPECT_EQ(TempFolder::Read(dir.Path() + "real/fresh.ini"), "[General]\nC=1\n");
}
