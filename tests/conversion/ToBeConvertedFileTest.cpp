/*
 * Exercises the conversion queue on fixture files. Add takes over the profile and probes the file
 * for its duration, and the pointer it returns keeps identifying the entry while others are moved
 * or removed. The list's probe is expected to be closed again after use. The last test unloads a
 * library from the shared loader and has to load it again before it ends.
 */
#include "conversion/ToBeConvertedFile.h"
#include "MediaFixtures.h"
#include "media/FFmpegLoader.h"
#include "probe/AVProbe.h"
#include "profiles/Profile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A profile that says when it is freed.
class TTracedProfile : public TProfile {
public:
    // Holds a reference to the caller's flag, so the flag must live until the profile is freed.
    // Clearing it here makes a later true speak for this object.
    explicit TTracedProfile(bool& freed) : FFreed(freed) { FFreed = false; }
    ~TTracedProfile() override { FFreed = true; }

private:
    bool& FFreed;
};

std::unique_ptr<TProfile> Mp3Profile()
{
    auto profile = std::make_unique<TProfile>();
    profile->SetName("MP3");
    profile->SetFileExt("mp3");
    return profile;
}

int64_t FFprobeDuration(const std::string& fileName)
{
    // The duration arrives as text in seconds and is rounded to microseconds, because a plain cast
    // could lose one: "1.234567" gives 1234567.
    return std::llround(MediaFixtures::FFprobe(fileName)["format"].toObject()["duration"].toString().toDouble() * 1e6);
}

}  // namespace

TEST(ToBeConvertedFileList, TheSamePathTwiceGivesTwoEntriesWithTheirOwnProfiles)
{
    TToBeConvertedFileList list;
    const std::string wav = MediaFixtures::Path("tone.wav");
    auto* first = list.Add(wav, Mp3Profile());
    auto* second = list.Add(wav, Mp3Profile());
    ASSERT_EQ(list.Count(), 2);
    EXPECT_NE(first, second);
    EXPECT_NE(first->Profile(), second->Profile());
    EXPECT_EQ(first->Duration(), FFprobeDuration(wav));
    EXPECT_EQ(second->Duration(), first->Duration());
    EXPECT_EQ(list.IndexOf(second), 1);

    EXPECT_EQ(list.Remove(first), 0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0), second);
    // The entry has left the list, so removing it again finds nothing, gives -1 and leaves the
    // remaining entry alone.
    EXPECT_EQ(list.Remove(first), -1);
    EXPECT_EQ(list.Items(0)->Profile()->Name(), "MP3");
}

TEST(ToBeConvertedFileList, FilesTheProbeCannotReadAreQueuedWithoutDuration)
{
    TToBeConvertedFileList list;
    for (const char* name : {"text.txt", "random.mp4", "missing.wav"}) {
        // An unreadable file is no error for Add: the entry is queued with a duration of -1.
        // Missing libraries, in the last test, do raise one.
        auto* entry = list.Add(MediaFixtures::Path(name), Mp3Profile());
        EXPECT_EQ(entry->Duration(), -1) << name;
    }
    EXPECT_EQ(list.Count(), 3);
    // The probe is closed between calls.
    EXPECT_EQ(list.Probe().Context(), nullptr);

    // A new name is probed again.
    auto* entry = list.Items(0);
    entry->SetFileName(MediaFixtures::Path("tone.flac"));
    EXPECT_EQ(entry->Duration(), FFprobeDuration(MediaFixtures::Path("tone.flac")));
    EXPECT_EQ(list.Probe().Context(), nullptr);
}

TEST(ToBeConvertedFile, SetProfileKeepsTheCurrentAndFreesAReplacedOne)
{
    TToBeConvertedFileList list;
    bool firstFreed = false, secondFreed = false;
    auto* entry = list.Add(MediaFixtures::Path("tone.wav"), std::make_unique<TTracedProfile>(firstFreed));
    TProfile* current = entry->Profile();
    // Setting the profile the entry already holds must not free it, or the entry would keep a
    // dangling pointer.
    entry->SetProfile(current);
    EXPECT_FALSE(firstFreed);
    EXPECT_EQ(entry->Profile(), current);

    entry->SetProfile(new TTracedProfile(secondFreed));
    EXPECT_TRUE(firstFreed);
    EXPECT_FALSE(secondFreed);
    // The second profile writes to its flag when freed, and the flag goes out of scope before the
    // list does, so the list is emptied here.
    list.Clear();
    EXPECT_TRUE(secondFreed);
    EXPECT_EQ(list.Count(), 0);
    list.Clear();  // an empty list stays empty
    EXPECT_EQ(list.Count(), 0);
}

TEST(ToBeConvertedFileList, MovesKeepEveryEntry)
{
    TToBeConvertedFileList list;
    // All three entries share one path, so only their addresses tell them apart. The order goes
    // from a b c to b a c, then to b c a.
    auto* a = list.Add(MediaFixtures::Path("text.txt"), Mp3Profile());
    auto* b = list.Add(MediaFixtures::Path("text.txt"), Mp3Profile());
    auto* c = list.Add(MediaFixtures::Path("text.txt"), Mp3Profile());
    list.MoveUp(b);
    EXPECT_EQ(list.Items(0), b);
    EXPECT_EQ(list.Items(1), a);
    list.MoveDown(a);
    EXPECT_EQ(list.Items(1), c);
    EXPECT_EQ(list.Items(2), a);
}

TEST(ToBeConvertedFileList, MissingMediaLibrariesRefuseTheEntryAndFreeItsProfile)
{
    TToBeConvertedFileList list;
    list.Add(MediaFixtures::Path("tone.wav"), Mp3Profile());
    // Unloads until the loader reports the library gone, as one call need not be enough.
    while (FFLoader().LibLoaded(flAVFormat))
        FFLoader().UnloadLib(flAVFormat);

    bool freed = false;
    try {
        // The list has already taken the profile when the error is raised, so it must be freed on
        // the way out and no half-made entry may stay.
        list.Add(MediaFixtures::Path("tone.wav"), std::make_unique<TTracedProfile>(freed));
        ADD_FAILURE() << "no error";
    } catch (const EAVProbeError& e) {
        EXPECT_STREQ(e.what(), "LibAVFormat not loaded.");
    }
    EXPECT_TRUE(freed);
    EXPECT_EQ(list.Count(), 1);

    ASSERT_TRUE(list.Probe().LoadLibraries(""));
    EXPECT_GT(list.Add(MediaFixtures::Path("tone.wav"), Mp3Profile())->Duration(), 0);
}
