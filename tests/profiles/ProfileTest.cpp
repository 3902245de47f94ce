/*
 * Checks a TProfile by itself: the values a new one holds, what its accessors rewrite, the answers
 * it derives from other fields, and how loading, saving and cloning treat the state kept in
 * memory. Each test builds its own profiles, and those that touch the disk get their own
 * TempFolder, so no test relies on another having run. Results are read through the accessors, or
 * from the raw text of the saved file where the stored form matters.
 */
#include "profiles/Profile.h"
#include "serializer/XmlSerializer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

TEST(Profile, NewProfileIsEmptySystemAndAudioOnly)
{
    TProfile profile;
    for (const TPublishedPropItem& prop : profile.PublishedProps()) {
        if (prop.Kind == TTypeKind::tkString)
            EXPECT_EQ(prop.GetString(profile), "") << prop.Name;
        else
            EXPECT_EQ(prop.GetOrdinal(profile), 0) << prop.Name;
    }
    // The 25 that every file has, then the optional ones of later versions.
    EXPECT_EQ(profile.PublishedProps().size(), 27u);
    // The properties stored in every file take indexes 0 to 24, so the optional ones start at 25.
    EXPECT_EQ(profile.PublishedProps()[25].Name, "VideoQuality");
    EXPECT_EQ(profile.PublishedProps()[26].Name, "NormalizeLoudness");
    EXPECT_FALSE(profile.DisableAudio());
    EXPECT_EQ(profile.FilePath(), "");
    EXPECT_TRUE(profile.IsSystemProfile());
    EXPECT_TRUE(profile.IsAudioOnly());
    // The name and extension pattern is applied even when both are empty, which leaves a space and
    // bare brackets.
    EXPECT_EQ(profile.DisplayName(), " ()");
    EXPECT_EQ(profile.ShortName(), "");
}

TEST(Profile, ReadAccessorsRewrite)
{
    struct TCase {
        std::string FileExt, Ext, VideoCodec, Video, AudioCodec, Audio;
    };
    // An extension without a dot gets one, while "" and "." stay as they are. The replaced codecs
    // are matched without regard to case, so "WMV3X" and "wmv3x" both read as "wmv2x"; other
    // values pass through unchanged.
    const TCase cases[] = {
        {"mp3", ".mp3", "WMV3X", "wmv2x", "wma9x", "wma7x"},
        {".mp3", ".mp3", "wmv3x", "wmv2x", "WMALSL", "wma7x"},
        {"", "", "wmv1x", "wmv1x", "wma8x", "wma8x"},
        {".", ".", "h264", "h264", "mp3", "mp3"},
    };
    for (const TCase& c : cases) {
        TProfile profile;
        profile.SetFileExt(c.FileExt);
        profile.SetVideoCodec(c.VideoCodec);
        profile.SetAudioCodec(c.AudioCodec);
        EXPECT_EQ(profile.GetFileExt(), c.Ext);
        EXPECT_EQ(profile.GetVideoCodec(), c.Video);
        EXPECT_EQ(profile.GetAudioCodec(), c.Audio);
    }
}

TEST(Profile, RewritesReachFilesAndClones)
{
    TempFolder dir;
    // The file starts with the raw spellings, so finding the new ones after a load and save shows
    // that the rewritten values are what gets stored.
    const std::string file =
        dir.Write("p.xml", "<TProfile Name=\"W\" FileExt=\"wmv\" VideoCodec=\"WMV3X\" AudioCodec=\"wmalsl\"/>");
    TProfile profile;
    profile.LoadFromFile(file);
    profile.SaveToFile(file);
    const std::string text = TempFolder::Read(file);
    EXPECT_NE(text.find(" FileExt=\".wmv\" "), std::string::npos);
    EXPECT_NE(text.find(" VideoCodec=\"wmv2x\" "), std::string::npos);
    EXPECT_NE(text.find(" AudioCodec=\"wma7x\" "), std::string::npos);

    TProfile original;
    original.SetFileExt("mp3");
    original.SetVideoCodec("wmv3x");
    const auto copy = original.Clone();
    // Comparing the saved texts covers all stored properties at once.
    EXPECT_EQ(TXmlSerializer::SaveToString(*copy), TXmlSerializer::SaveToString(original));
    EXPECT_EQ(copy->GetFileExt(), ".mp3");
    EXPECT_EQ(copy->GetVideoCodec(), "wmv2x");
}

TEST(Profile, CandidateListsAreCutAtEveryComma)
{
    TProfile profile;
    // Empty pieces count: "a,,b," has three commas and so gives four entries, the last one empty.
    // Spaces after a comma are kept too, as in " 320x240".
    profile.SetNormTypeCandidates("a,,b,");
    profile.SetFrameSizeCandidates("640x480 (VGA), 320x240");
    // WMA9X and wmalsl are dropped in any case, not replaced by wma7x as the single codec accessor
    // would do. WMV3x goes the same way in the video list.
    profile.SetAudioCodecCandidates("wma7x,WMA9X,wma8x,wmalsl");
    profile.SetVideoCodecCandidates("wmv1x,WMV3x,wmv2x");
    EXPECT_EQ(profile.GetNormTypeCandidates(), (TStringList{"a", "", "b", ""}));
    EXPECT_EQ(profile.GetFrameSizeCandidates(), (TStringList{"640x480 (VGA)", " 320x240"}));
    EXPECT_EQ(profile.GetAudioCodecCandidates(), (TStringList{"wma7x", "wma8x"}));
    EXPECT_EQ(profile.GetVideoCodecCandidates(), (TStringList{"wmv1x", "wmv2x"}));
    // A list that was never set has no entries at all, not one empty entry.
    EXPECT_TRUE(profile.GetAudioBitrateCandidates().empty());
    profile.SetAudioChannelsCandidates("1 (Mono),2 (Stereo)");
    EXPECT_EQ(profile.GetAudioChannelsCandidates(), (TStringList{"1 (Mono)", "2 (Stereo)"}));
}

TEST(Profile, DerivedAnswers)
{
    TProfile profile;
    profile.SetName("MP3");
    profile.SetFileExt("mp3");
    EXPECT_EQ(profile.DisplayName(), "MP3 (.mp3)");
    EXPECT_EQ(profile.ShortName(), "MP3");
    // With "mp3" the upper-cased extension and the name are both "MP3", so only "ogg" shows that
    // the extension is preferred. A lone dot leaves nothing to show and the name is used; SName
    // goes before both.
    profile.SetFileExt("ogg");
    EXPECT_EQ(profile.ShortName(), "OGG");
    profile.SetFileExt(".");
    EXPECT_EQ(profile.ShortName(), "MP3");
    profile.SetSName("DivX");
    EXPECT_EQ(profile.ShortName(), "DivX");

    EXPECT_TRUE(profile.IsAudioOnly());
    // A frame rate alone is enough to make the profile count as having video.
    profile.SetFrameRate("25");
    EXPECT_FALSE(profile.IsAudioOnly());
    profile.SetSysProfileName("MP3");
    EXPECT_FALSE(profile.IsSystemProfile());
}

TEST(Profile, DisableAudioAndFilePathLiveInMemoryOnly)
{
    TempFolder dir;
    TProfile profile;
    profile.SetName("P");
    profile.SetDisableAudio(true);
    profile.SaveToFile(dir.Path() + "p.xml");
    EXPECT_EQ(profile.FilePath(), dir.Path() + "p.xml");
    // The search is for part of a word, so an attribute with "Disable" anywhere in its name would
    // fail here.
    EXPECT_EQ(TempFolder::Read(dir.Path() + "p.xml").find("Disable"), std::string::npos);

    const auto copy = profile.Clone();
    EXPECT_TRUE(copy->DisableAudio());
    EXPECT_EQ(copy->FilePath(), profile.FilePath());

    // The file cannot carry the flag, so loading must reset it; otherwise the old setting would
    // stick to the newly loaded profile.
    profile.LoadFromFile(dir.Path() + "p.xml");
    EXPECT_FALSE(profile.DisableAudio());
}

TEST(Profile, FailedLoadKeepsFilePath)
{
    TempFolder dir;
    TProfile profile;
    // A successful load comes first, so that the two failing ones have a path and a name they
    // could wrongly replace.
    profile.LoadFromFile(dir.Write("good.xml", "<TProfile Name=\"Good\"/>"));
    EXPECT_THROW(profile.LoadFromFile(dir.Write("bad.xml", "<TProfile Name=")), EXmlParseError);
    EXPECT_THROW(profile.LoadFromFile(dir.Path() + "missing.xml"), std::exception);
    EXPECT_EQ(profile.FilePath(), dir.Path() + "good.xml");
    EXPECT_EQ(profile.Name(), "Good");
}

TEST(Profile, SaveFailureRaisesButRecordsThePath)
{
    TempFolder dir;
    TProfile profile;
    // The folder does not exist, so the file cannot be created. Unlike a failed load, a failed
    // save still leaves the new path in the profile.
    EXPECT_THROW(profile.SaveToFile(dir.Path() + "missing/p.xml"), EFCreateError);
    EXPECT_EQ(profile.FilePath(), dir.Path() + "missing/p.xml");
}

TEST(Profile, UserProfileClonesPointAtTheSystemProfile)
{
    TProfile system;
    system.SetName("MP3");
    const auto user = system.CloneAsUserProfile();
    EXPECT_EQ(user->SysProfileName(), "MP3");
    EXPECT_EQ(user->Name(), "MP3");
    user->SetName("My MP3");
    // Cloning a user profile passes on its reference, "MP3", and not its own name, "My MP3". User
    // profiles therefore point straight at the system profile and never form a chain here.
    const auto second = user->CloneAsUserProfile();
    EXPECT_EQ(second->SysProfileName(), "MP3");
    EXPECT_EQ(system.SysProfileName(), "");
}
