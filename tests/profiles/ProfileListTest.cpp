/*
 * Exercises a profile library against real files in temporary folders, and the combo box content
 * built from such a library. Most library tests start from one system profile loaded by
 * LibraryFixture, derive user profiles from it into a second folder, and then compare the list in
 * memory with the files on disk, often by loading that folder into a fresh list. Failed writes are
 * forced by paths that lead through a plain file; the list and its profiles must then be as
 * before. The last test covers start-up, where both folders are found through the program's path
 * and the environment.
 */
#include "appdirs/AppFolders.h"
#include "profiles/ProfileCombo.h"
#include "profiles/ProfileList.h"
#include "support/TempFolder.h"
#include "util/FileUtils.h"
#include "util/lxUtils.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <functional>

#include <sys/stat.h>

namespace {

// The texts go in without XML escaping, so callers pass only names that need none. An empty
// sysName makes a profile that is linked to no system profile.
std::string ProfileXml(const std::string& name, const std::string& ext, const std::string& sysName = "")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TProfile SysProfileName=\"" + sysName + "\" Name=\"" +
           name + "\" FileExt=\"" + ext + "\" AudioCodec=\"mp3\" AudioBitrate=\"128\"></TProfile>\r\n";
}

// Keeps the order of the list, so comparisons check the order as well as the names.
TStringList Names(const TProfileList& list)
{
    TStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names.push_back(list.Items(i)->Name());
    return names;
}

// A library of one system profile MP3 loaded from its own folder, and an
// empty user folder.
struct LibraryFixture : testing::Test {
    // Both folders are declared before the list and therefore outlive it.
    TempFolder system;
    TempFolder user;
    TProfileList list;

    void SetUp() override
    {
        system.Write("MP3.xml", ProfileXml("MP3", "mp3"));
        list.LoadFromFolder(system.Path(), true);
        ASSERT_EQ(list.Count(), 1);
    }
    // Looked up anew on each call. Index 0 stays right because user profiles are added behind it.
    TProfile& Mp3() { return *list.Items(0); }
};

}  // namespace

// Only three of the files count: good.xml, twin.xml and UPPER.XML. The extension matches in any
// case and equal names are no obstacle, while broken, empty or nameless files are skipped without
// an exception and the subfolder is not searched.
TEST(ProfileList, LoadFromFolderKeepsOnlyNamedReadableProfiles)
{
    TempFolder dir;
    dir.Write("good.xml", ProfileXml("Good", "mp3"));
    dir.Write("UPPER.XML", ProfileXml("Upper", "ogg"));
    dir.Write("twin.xml", ProfileXml("Good", "mp3"));
    dir.Write("broken.xml", "<TProfile Name=\"Broken\"");
    dir.Write("empty.xml", "");
    dir.Write("nameless.xml", "<TProfile FileExt=\"mp3\"/>");
    dir.Write("blankname.xml", "<TProfile Name=\"\" FileExt=\"mp3\"/>");
    dir.Write("notes.txt", ProfileXml("Text", "txt"));
    dir.Write("folder.xml/inner.xml", ProfileXml("Inner", "mp3"));

    TProfileList list;
    list.AddNew()->SetName("Before");
    // With false the list keeps what it holds, so "Before" stays in front of the loaded profiles.
    list.LoadFromFolder(dir.Path(), false);
    TStringList names = Names(list);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "Before");
    // The order in which a folder lists its files is not fixed. Only the loaded part is sorted, so
    // the check on the first place still means something.
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (TStringList{"Before", "Good", "Good", "Upper"}));
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_EQ(TFileUtils::ExtractFilePath(list.Items(i)->FilePath()), dir.Path());

    // With true the list is emptied even though the folder does not exist, and the missing folder
    // is no error.
    list.LoadFromFolder(dir.Path() + "no-such-folder", true);
    EXPECT_EQ(list.Count(), 0);
}

TEST(ProfileList, RemoveFreesOnlyItsOwnProfiles)
{
    TProfileList list;
    TProfile* first = list.AddNew();
    list.AddNew()->SetName("second");
    TProfile stranger;
    // A profile on the stack: it must be left alone, since freeing it would be undefined
    // behaviour.
    list.Remove(&stranger);
    EXPECT_EQ(list.Count(), 2);
    list.Remove(first);
    EXPECT_EQ(Names(list), (TStringList{"second"}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// NameExists takes the text as it is. Cutting blanks off is left to CheckProfileName.
TEST_F(LibraryFixture, NamesCompareWithoutCaseButUntrimmed)
{
    EXPECT_TRUE(list.NameExists("mp3"));
    EXPECT_FALSE(list.NameExists(" MP3"));
    EXPECT_FALSE(list.NameExists("MP"));
}

// The cleaned name comes back through the second argument whatever the result is; the start value
// "unchanged" shows whether it was written. Control characters are cut off like blanks, but only
// at the ends: the blank inside "My MP3" stays.
TEST_F(LibraryFixture, NameChecks)
{
    struct TCase {
        const char* Text;
        TProfileNameCheck Check;
        const char* Name;
    };
    const TCase cases[] = {
        {"", TProfileNameCheck::pncEmpty, ""},
        {" \t\r\n", TProfileNameCheck::pncEmpty, ""},
        {"MP3", TProfileNameCheck::pncExists, "MP3"},  // its own name, too
        {"  mp3\t", TProfileNameCheck::pncExists, "mp3"},
        {"\x01 My MP3 \r\n", TProfileNameCheck::pncOK, "My MP3"},
    };
    for (const TCase& c : cases) {
        std::string name = "unchanged";
        EXPECT_EQ(list.CheckProfileName(c.Text, name), c.Check) << c.Text;
        EXPECT_EQ(name, c.Name);
    }
    EXPECT_STREQ(TProfileList::ProfileNameMessage(TProfileNameCheck::pncEmpty).English,
                 "Please enter the name of profile.");
    EXPECT_STREQ(TProfileList::ProfileNameMessage(TProfileNameCheck::pncEmpty).Key, "ProfileNameCannotBeEmpty");
    EXPECT_STREQ(TProfileList::ProfileNameMessage(TProfileNameCheck::pncExists).English,
                 "The name of profile already exists.");
    EXPECT_STREQ(TProfileList::ProfileNameMessage(TProfileNameCheck::pncExists).Key, "ProfileAlreadyExists");
}

// The new file takes its name from the source's file, not from the new profile name. MP3.xml in
// the system folder does not count as taken, as only the target folder matters; the second save
// finds MP3.xml there and becomes MP3[1].xml.
TEST_F(LibraryFixture, SaveAsTwiceGivesNumberedFiles)
{
    const auto apply = [](TProfile& p) { p.SetAudioBitrate("192"); };
    TProfile* first = list.SaveAsUserProfile(Mp3(), "My MP3", apply, user.Path());
    TProfile* second = list.SaveAsUserProfile(Mp3(), "Other MP3", apply, user.Path());
    EXPECT_EQ(first->FilePath(), user.Path() + "MP3.xml");
    EXPECT_EQ(second->FilePath(), user.Path() + "MP3[1].xml");
    EXPECT_EQ(Names(list), (TStringList{"MP3", "My MP3", "Other MP3"}));
    EXPECT_EQ(Mp3().AudioBitrate(), "128");  // the source is untouched
    EXPECT_EQ(Mp3().FilePath(), system.Path() + "MP3.xml");

    TProfileList reloaded;
    reloaded.LoadFromFolder(user.Path(), true);
    ASSERT_EQ(reloaded.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        // The link goes to the system profile's name, so it holds after a reload and for a copy of
        // a copy.
        EXPECT_EQ(reloaded.Items(i)->SysProfileName(), "MP3");
        EXPECT_EQ(reloaded.Items(i)->AudioBitrate(), "192");
        EXPECT_EQ(reloaded.Items(i)->GetFileExt(), ".mp3");
    }

    // A user profile's own "Save As..." starts from its file name.
    TProfile* third = list.SaveAsUserProfile(*second, "Third", nullptr, user.Path());
    // The old number is dropped before a free one is sought: MP3[1].xml leads to MP3[2].xml, not
    // to MP3[1][1].xml.
    EXPECT_EQ(third->FilePath(), user.Path() + "MP3[2].xml");
    EXPECT_EQ(third->SysProfileName(), "MP3");
}

TEST_F(LibraryFixture, SaveAsFromAProfileWithoutFileStillWritesAFile)
{
    TProfile unsaved;
    unsaved.SetName("Fresh");
    TProfile* mine = list.SaveAsUserProfile(unsaved, "Mine", nullptr, user.Path());
    // With no file to take a name from, a fixed one is used, and not the profile's name "Fresh" or
    // "Mine".
    EXPECT_EQ(mine->FilePath(), user.Path() + "Profile.xml");
    EXPECT_TRUE(TFileUtils::FileExists(mine->FilePath()));
}

// The target folder is really a plain file, so nothing can be written below it. The list must
// still hold only the system profile.
TEST_F(LibraryFixture, FailedSaveAsAddsNothing)
{
    const std::string notAFolder = user.Write("file", "x");
    EXPECT_THROW(list.SaveAsUserProfile(Mp3(), "Mine", nullptr, notAFolder), std::exception);
    EXPECT_EQ(list.Count(), 1);
}

// A rename changes the name inside the file and never the file's own name, and it can do without
// an edit function. The last check makes sure no second or temporary file is left behind.
TEST_F(LibraryFixture, SaveAndRenameKeepTheFileName)
{
    TProfile* mine = list.SaveAsUserProfile(Mp3(), "Mine", nullptr, user.Path());
    TProfileList::SaveUserProfile(*mine, [](TProfile& p) { p.SetAudioChannels("1"); });
    TProfileList::RenameUserProfile(*mine, "Renamed", nullptr);
    EXPECT_EQ(mine->FilePath(), user.Path() + "MP3.xml");

    TProfileList reloaded;
    reloaded.LoadFromFolder(user.Path(), true);
    ASSERT_EQ(reloaded.Count(), 1);
    EXPECT_EQ(reloaded.Items(0)->Name(), "Renamed");
    EXPECT_EQ(reloaded.Items(0)->AudioChannels(), "1");
    EXPECT_EQ(TFileUtils::FindFiles(user.Path(), "*").size(), 1u);
}

// Both actions change the profile before the write fails, so they have to put back the name and
// the bit rate of 128. The file path must survive too, even though it points to a place that
// cannot be written.
TEST_F(LibraryFixture, FailedSaveOrRenameLeavesTheProfileAsItWas)
{
    const auto apply = [](TProfile& p) { p.SetAudioBitrate("64"); };
    const std::function<void(TProfile&)> actions[] = {
        [&](TProfile& p) { TProfileList::SaveUserProfile(p, apply); },
        [&](TProfile& p) { TProfileList::RenameUserProfile(p, "Renamed", apply); },
    };
    // Each action gets a fresh profile, removed again at the end of its pass, so the second does
    // not start from what the first one left.
    for (const auto& action : actions) {
        TProfile* mine = list.SaveAsUserProfile(Mp3(), "Mine", nullptr, user.Path());
        // A path that leads through a plain file cannot be written; the
        // failed write leaves the profile pointing there.
        const std::string blocked = user.Write("blocked", "x") + "/Mine.xml";
        EXPECT_THROW(mine->SaveToFile(blocked), std::exception);
        ASSERT_EQ(mine->FilePath(), blocked);

        EXPECT_THROW(action(*mine), std::exception);
        EXPECT_EQ(mine->Name(), "Mine");
        EXPECT_EQ(mine->AudioBitrate(), "128");
        EXPECT_EQ(mine->FilePath(), blocked);
        list.Remove(mine);
    }
}

TEST_F(LibraryFixture, DeleteRemovesFileAndProfile)
{
    TProfile* mine = list.SaveAsUserProfile(Mp3(), "Mine", nullptr, user.Path());
    const std::string file = mine->FilePath();

    // A copy held elsewhere: its file and the library's object of that file
    // go; the copy is left to its holder, and no longer counts as a user
    // profile of the library.
    auto copy = mine->Clone();
    // The clone is another object, so the library must recognise it by its file and not by its
    // address.
    EXPECT_TRUE(list.HoldsUserProfile(*copy));
    // The result is the system profile the deleted one was derived from, which leaves the caller
    // with a profile to go on with.
    EXPECT_EQ(list.DeleteUserProfile(copy.get()), &Mp3());
    EXPECT_FALSE(TFileUtils::FileExists(file));
    EXPECT_EQ(Names(list), (TStringList{"MP3"}));
    EXPECT_FALSE(list.HoldsUserProfile(*copy));
    EXPECT_EQ(copy->Name(), "Mine");

    // The library's own object; a file that is gone already is no error.
    TProfile* again = list.SaveAsUserProfile(Mp3(), "Again", nullptr, user.Path());
    std::filesystem::remove(again->FilePath());
    EXPECT_EQ(list.DeleteUserProfile(again), &Mp3());
    EXPECT_EQ(Names(list), (TStringList{"MP3"}));
}

TEST_F(LibraryFixture, FindSystemProfile)
{
    // A system profile has no link of its own, so it leads nowhere, not even to itself.
    EXPECT_EQ(list.FindSystemProfile(Mp3()), nullptr);
    TProfile user1;
    user1.SetSysProfileName("mp3");
    EXPECT_EQ(list.FindSystemProfile(user1), &Mp3());
    user1.SetSysProfileName("Gone");
    EXPECT_EQ(list.FindSystemProfile(user1), nullptr);

    // A user profile that happens to bear the name does not count.
    TProfile* impostor = list.AddNew();
    // It has the right name, but its own link marks it as a user profile, and only system profiles
    // may be found.
    impostor->SetName("Gone");
    impostor->SetSysProfileName("MP3");
    EXPECT_EQ(list.FindSystemProfile(user1), nullptr);
}

TEST(ProfileCombo, SortsWithoutCaseAndSelects)
{
    TProfileList list;
    // Only an empty list gives -1. As soon as there are items, a text without a match selects the
    // first.
    EXPECT_EQ(TProfileCombo::Build(list, "").ItemIndex, -1);
    EXPECT_TRUE(TProfileCombo::Build(list, "x").Items.empty());

    const char* names[] = {"wav", "MP4", "aac", "Mp3", "FLAC"};
    for (const char* name : names) {
        TProfile* p = list.AddNew();
        p->SetName(name);
        p->SetFileExt("x");
    }
    // Matches the whole shown text without regard to case, so "mp4 (.X)" finds "MP4 (.x)". In the
    // sorted order aac, FLAC, Mp3, MP4, wav that is index 3.
    const TProfileCombo::TContent content = TProfileCombo::Build(list, "mp4 (.X)");
    TStringList texts;
    for (const auto& item : content.Items)
        texts.push_back(item.Text);
    EXPECT_EQ(texts, (TStringList{"aac (.x)", "FLAC (.x)", "Mp3 (.x)", "MP4 (.x)", "wav (.x)"}));
    EXPECT_EQ(content.ItemIndex, 3);
    // MP4 was added second, so an item has to carry its profile: its place in the box says nothing
    // about its place in the list.
    EXPECT_EQ(content.Items[3].Profile, list.Items(1));

    EXPECT_EQ(TProfileCombo::Build(list, "").ItemIndex, 0);
    EXPECT_EQ(TProfileCombo::Build(list, "Gone (.x)").ItemIndex, 0);
}

// Equal texts are not merged. They keep the order of the list, and the selection falls on the
// first of them.
TEST(ProfileCombo, EqualTextsAreAllShown)
{
    TProfileList list;
    for (int i = 0; i < 2; ++i) {
        TProfile* p = list.AddNew();
        p->SetName("Same");
        p->SetFileExt("mp3");
    }
    const TProfileCombo::TContent content = TProfileCombo::Build(list, "same (.mp3)");
    ASSERT_EQ(content.Items.size(), 2u);
    EXPECT_EQ(content.Items[0].Profile, list.Items(0));
    EXPECT_EQ(content.ItemIndex, 0);
}

TEST(ProfileList, StartUpReadsSystemThenUserProfilesFromTheProgramFolders)
{
    TempFolder program;
    TempFolder home;
    // Sends the user's settings folder into the temporary one, so the test neither reads nor
    // writes real profiles.
    ScopedEnv config("XDG_CONFIG_HOME", home.Path());
    TlxUtils::OverrideProgramFileName(program.Path() + "convoy");
    // Its destructor takes the override back even when an assertion leaves the test early;
    // otherwise later tests would look for their files in a deleted folder.
    struct TRestore {
        ~TRestore() { TlxUtils::OverrideProgramFileName({}); }
    } restore;
    program.Write("Profiles/MP3.xml", ProfileXml("MP3", "mp3"));
    ASSERT_TRUE(TFileUtils::WriteFileAtomically(TAppInfo::UserProfilesFolder() + "MP3.xml",
                                                ProfileXml("My MP3", "mp3", "MP3")));

    TProfileList list;
    // Must be gone after LoadProfiles, which starts from an empty list.
    list.AddNew()->SetName("stale");
    list.LoadProfiles();
    EXPECT_EQ(Names(list), (TStringList{"MP3", "My MP3"}));
    EXPECT_EQ(list.FindSystemProfile(*list.Items(1)), list.Items(0));
}
