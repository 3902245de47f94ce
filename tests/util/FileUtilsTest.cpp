/*
 * Checks the file helpers against real files, with a fresh TempFolder in the tests that touch the
 * disk, so that names from one test cannot disturb another. Expected paths are joined straight
 * onto dir.Path(), which ends with a separator. The helpers report failure in different ways, and
 * the tests pin down which: an empty string, -1, false, an errno value or an exception.
 */
#include "util/FileUtils.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace TFileUtils;

// Only a dot inside the last part of the path starts an extension, and a dot that opens the name
// does not. ChangeFileExt appends when there is nothing to replace.
TEST(FileNames, PartsOfAPath)
{
    EXPECT_EQ(BaseName("/music/a.b.mp3"), "a.b");
    EXPECT_EQ(BaseName("/music/.hidden"), ".hidden");
    EXPECT_EQ(ExtractFilePath("/music/a.mp3"), "/music/");
    EXPECT_EQ(ExtractFileExt("/mu.sic/a"), "");
    EXPECT_EQ(ChangeFileExt("/music/a.wav", ".mp3"), "/music/a.mp3");
    EXPECT_EQ(ChangeFileExt("/music/convoy", ".ini"), "/music/convoy.ini");
}

TEST(MakeUniqueFileName, FreeNamesStayAndTakenOnesGetTheNextIndex)
{
    TempFolder dir;
    const std::string& d = dir.Path();
    EXPECT_EQ(MakeUniqueFileName(d + "a.mp3"), d + "a.mp3");

    dir.Write("a.mp3", "x");
    EXPECT_EQ(MakeUniqueFileName(d + "a.mp3"), d + "a[1].mp3");
    dir.Write("a[1].mp3", "x");
    EXPECT_EQ(MakeUniqueFileName(d + "a.mp3"), d + "a[2].mp3");
    // An index already at the end is replaced, not extended.
    EXPECT_EQ(MakeUniqueFileName(d + "a[1].mp3"), d + "a[2].mp3");
    // The given index is dropped before the search: a.mp3 and a[1].mp3 are taken, so the answer is
    // 2 although a[7].mp3 itself is free. For b[7].mp3 the bare b.mp3 is free and wins.
    EXPECT_EQ(MakeUniqueFileName(d + "a[7].mp3"), d + "a[2].mp3");
    EXPECT_EQ(MakeUniqueFileName(d + "b[7].mp3"), d + "b.mp3");
}

TEST(MakeUniqueFileName, BracketedTextThatIsNoIndexIsKept)
{
    TempFolder dir;
    const std::string& d = dir.Path();
    dir.Write("song[live].mp3", "x");
    // "[live]" holds no number, so it is part of the name and the index goes behind it.
    EXPECT_EQ(MakeUniqueFileName(d + "song[live].mp3"), d + "song[live][1].mp3");
    // A "[" that starts the name is no index.
    dir.Write("[3].mp3", "x");
    EXPECT_EQ(MakeUniqueFileName(d + "[3].mp3"), d + "[3][1].mp3");
    // Brackets in a folder name do not count.
    dir.Write("x[2]/b.mp3", "x");
    EXPECT_EQ(MakeUniqueFileName(d + "x[2]/b.mp3"), d + "x[2]/b[1].mp3");
}

// The mark is stripped from the result. A file without it and a missing file both give an empty
// string, so a caller cannot tell them apart by the result.
TEST(ReadUtf8TextFile, NeedsTheByteOrderMark)
{
    TempFolder dir;
    // A \x escape takes in the hex digits that follow it; "H" and "l" are none, so these literals
    // need no split.
    EXPECT_EQ(ReadUtf8TextFile(dir.Write("bom.txt", "\xEF\xBB\xBFH\xC3\xA9llo")), "H\xC3\xA9llo");
    EXPECT_EQ(ReadUtf8TextFile(dir.Write("plain.txt", "H\xC3\xA9llo")), "");
    EXPECT_EQ(ReadUtf8TextFile(dir.Path() + "missing.txt"), "");
}

TEST(FindFiles, MatchesMasksWithoutCaseAndSkipsFolders)
{
    TempFolder dir;
    dir.Write("a.xml", "");
    dir.Write("B.XML", "");
    dir.Write("c.txt", "");
    dir.Write("sub.xml/inner.xml", "");
    auto found = FindFiles(dir.Path(), "*.xml", faOrdinaryFiles);
    // The test does not rely on the order of the result. Sorting is by byte value, which puts "B"
    // before "a".
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (TStringList{dir.Path() + "B.XML", dir.Path() + "a.xml"}));
    // The three are a.xml, B.XML and c.txt: the folder sub.xml is skipped, and the file inside it
    // is not searched for.
    EXPECT_EQ(FindFiles(dir.Path(), "*.*", faOrdinaryFiles).size(), 3u);
    EXPECT_TRUE(FindFiles(dir.Path() + "missing", "*", faOrdinaryFiles).empty());
}

TEST(FileSize, BytesOrMinusOne)
{
    TempFolder dir;
    EXPECT_EQ(FileSize(dir.Write("f", "12345")), 5);
    EXPECT_EQ(FileSize(dir.Path() + "missing"), -1);
    // A folder counts as having no size, just like a missing file.
    EXPECT_EQ(FileSize(dir.Path()), -1);
}

TEST(OpenFileStream, RetriesThenRaisesWithTheFileName)
{
    TempFolder dir;
    auto stream = OpenFileStream(dir.Write("f", "abc"), TFileMode::fmOpenRead);
    std::string text;
    *stream >> text;
    EXPECT_EQ(text, "abc");

    const std::string missing = dir.Path() + "missing";
    try {
        OpenFileStream(missing, TFileMode::fmOpenRead, std::chrono::milliseconds(1));
        // Reached only when nothing was thrown; without it the test would pass in silence.
        FAIL() << "no exception";
    } catch (const EFOpenError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos);
    }
    // Creating makes the file.
    OpenFileStream(missing, TFileMode::fmCreate, std::chrono::milliseconds(1));
    EXPECT_TRUE(FileExists(missing));
}

TEST(XdgFolders, ConfigAndDocumentsAreCreated)
{
    TempFolder home;
    ScopedEnv homeEnv("HOME", home.Path() + "home");
    {
        // The inner scope puts the old value back before the next ScopedEnv for this name saves
        // it.
        ScopedEnv xdg("XDG_CONFIG_HOME", home.Path() + "cfg");
        EXPECT_EQ(AppDataFolder(), home.Path() + "cfg");
        EXPECT_TRUE(DirectoryExists(home.Path() + "cfg"));
    }
    // A relative path in XDG_CONFIG_HOME does not count, so the folder falls back to .config below
    // HOME.
    ScopedEnv noXdg("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(AppDataFolder(), home.Path() + "home/.config");
    const std::string documents = DocumentsFolder();
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the folder's own name open.
    EXPECT_EQ(documents.rfind(home.Path() + "home", 0), 0u) << documents;
    EXPECT_TRUE(DirectoryExists(documents));
}

TEST(WriteFileAtomically, ReplacesWholeAndLeavesNoTemporary)
{
    TempFolder dir;
    // The old text is longer than the new one, so writing over it without cutting it off would
    // leave a tail.
    const std::string file = dir.Write("f.ini", "old content that is longer");
    ASSERT_TRUE(WriteFileAtomically(file, "new"));
    EXPECT_EQ(TempFolder::Read(file), "new");
    // One entry means that only f.ini itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    EXPECT_FALSE(WriteFileAtomically(dir.Path() + "no/such/folder/f.ini", "x"));
}

TEST(RenameNoReplace, TakesOnlyAFreeName)
{
    namespace fs = std::filesystem;
    // What stands at the name before the rename; only a free name is taken,
    // and the file keeps its old name otherwise.
    const struct {
        const char* Case;
        std::function<void(const std::string& name)> Make;
        int Result;
    } cases[] = {
        {"free", [](const std::string&) {}, 0},
        {"a file", [](const std::string& name) { std::ofstream(name) << "theirs"; }, EEXIST},
        {"a folder", [](const std::string& name) { fs::create_directory(name); }, EEXIST},
        {"a dangling link", [](const std::string& name) { fs::create_symlink("nowhere", name); }, EEXIST},
    };
    // Each case gets its own folder, so "out.mp3" is free until Make puts something there. A
    // dangling link looks absent to exists(), which follows links, and must still be refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TempFolder dir;
        const std::string from = dir.Write("new.part", "ours");
        const std::string to = dir.Path() + "out.mp3";
        c.Make(to);
        EXPECT_EQ(RenameNoReplace(from, to), c.Result);
        // The source is gone exactly when the rename succeeded.
        EXPECT_EQ(fs::exists(from), c.Result != 0);
        const std::string kept = c.Result == 0 ? "ours" : "theirs";
        // The folder and the dangling link have no content to compare, so only the first two cases
        // get here.
        if (fs::is_regular_file(to)) {
            EXPECT_EQ(TempFolder::Read(to), kept);
        }
    }
}

TEST(CheckNameLength, HoldsTheFileSystemsNameAndPathLimits)
{
    TempFolder dir;
    const std::string longest(255, 'n');  // the name limit of the usual file systems
    EXPECT_EQ(CheckNameLength(dir.Path() + longest), 0);
    EXPECT_EQ(CheckNameLength(dir.Path() + longest + "x"), ENAMETOOLONG);
    // A folder that does not exist yet counts with its length.
    std::string deep = dir.Path();
    // Each part has 200 characters, below the name limit, so only the length of the whole path,
    // beyond Linux's 4096 bytes, can cause the error.
    while (deep.size() < 4200)
        deep += std::string(200, 'd') + "/";
    EXPECT_EQ(CheckNameLength(deep + "a.mp3"), ENAMETOOLONG);
    EXPECT_EQ(CheckNameLength(dir.Path() + "d/a.mp3"), 0);
}
