/*
 * Pins the text that the serializer writes for profiles and the way it reads such text back:
 * attribute order, escaping, line ends, optional attributes, and input that is ignored or raises.
 * ProfileText builds an expected file from ProfileAttrs, so many tests can compare whole files and
 * not just fragments. The later tests insert the optional attributes into that text, round-trip a
 * TProfileList, and check that the shipped profiles are written back unchanged.
 */
#include "profiles/Profile.h"
#include "profiles/ProfileList.h"
#include "serializer/XmlSerializer.h"
#include "support/TempFolder.h"
#include "util/FileUtils.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The profile file format as the serializer writes and reads it.
namespace {

// The order here is the order in the file, so it has to match the published properties of
// TProfile. VideoQuality and NormalizeLoudness are absent because an unset one is not written.
const char* const ProfileAttrs[] = {
    "SysProfileName", "Name", "SName", "Format", "FileExt", "NormType", "VideoCodec", "FrameSize", "VideoBitrate",
    "FrameRate", "FrameAspectRatio", "AudioCodec", "AudioBitrate", "AudioSampleRate", "AudioChannels",
    "NormTypeCandidates", "VideoCodecCandidates", "FrameSizeCandidates", "VideoBitrateCandidates",
    "FrameRateCandidates", "FrameAspectRatioCandidates", "AudioCodecCandidates", "AudioBitrateCandidates",
    "AudioSampleRateCandidates", "AudioChannelsCandidates"};

// The profile text with every attribute empty except those given.
std::string ProfileText(const std::vector<std::pair<std::string, std::string>>& values = {})
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TProfile";
    for (const char* name : ProfileAttrs) {
        std::string value;
        // The order of the given pairs does not matter, since the outer loop sets the order. If a
        // name is given twice the last value wins, and a name outside ProfileAttrs has no effect.
        // Values go in as they are, so callers must pass them already escaped.
        for (const auto& [n, v] : values)
            if (n == name)
                value = v;
        text += std::string(" ") + name + "=\"" + value + "\"";
    }
    // The closing tag is written out even for an element without children, and the file ends with
    // CR LF.
    return text + "></TProfile>\r\n";
}

}  // namespace

TEST(ProfileXml, WritesEmptyProfileExactly)
{
    TProfile profile;
    EXPECT_EQ(TXmlSerializer::SaveToString(profile), ProfileText());
}

TEST(ProfileXml, EscapesMarkupAndWritesLineEndsAsCrLf)
{
    TProfile profile;
    profile.SetName("Rock & <Roll> \"live\" 'mix'");
    profile.SetSName("one\r\ntwo");
    profile.SetFormat("a\nb");
    // Each line feed is written as CR LF and a carriage return already there is kept, so
    // "one\r\ntwo" gains a second one and becomes "one\r\r\ntwo". Markup characters and both kinds
    // of quote become numeric references.
    const std::string expected = ProfileText({{"Name", "Rock &#38; &#60;Roll&#62; &#34;live&#34; &#39;mix&#39;"},
                                              {"SName", "one\r\r\ntwo"},
                                              {"Format", "a\r\nb"}});
    EXPECT_EQ(TXmlSerializer::SaveToString(profile), expected);

    TempFolder dir;
    TXmlSerializer::SaveToFile(profile, dir.Path() + "p.xml");
    EXPECT_EQ(TempFolder::Read(dir.Path() + "p.xml"), expected);

    TProfile back;
    TXmlSerializer::LoadFromFile(back, dir.Path() + "p.xml");
    EXPECT_EQ(back.Name(), profile.Name());
    EXPECT_EQ(back.SName(), "one\r\ntwo");
    EXPECT_EQ(back.Format(), "a\nb");  // a lone line feed stays one
}

TEST(ProfileXml, TwoBareLineFeedsComeBackAsCrLf)
{
    TProfile profile;
    // This is saved as "a\r\n\r\nb". On reading, two line ends in a row become a single CR LF, so
    // this value does not survive the round trip, although a lone line feed does.
    profile.SetName("a\n\nb");
    TProfile back;
    TXmlSerializer::LoadFromString(back, TXmlSerializer::SaveToString(profile));
    EXPECT_EQ(back.Name(), "a\r\nb");
}

TEST(ProfileXml, AttributeOrderDoesNotMatter)
{
    TProfile original;
    int n = 0;
    for (const TPublishedPropItem& prop : original.PublishedProps()) {
        // The numbered values all differ, so a value that lands in the wrong property shows up.
        // FileExt gets one that already has its dot, and ordinals take their maximum to differ
        // from the default 0.
        if (prop.Kind == TTypeKind::tkString)
            prop.SetString(original, prop.Name == "FileExt" ? ".ext" : "value " + std::to_string(++n));
        else
            prop.SetOrdinal(original, prop.MaxOrdinal);
    }

    std::string reversed;
    for (const TPublishedPropItem& prop : original.PublishedProps()) {
        const std::string value =
            prop.Kind == TTypeKind::tkString ? prop.GetString(original) : std::to_string(prop.GetOrdinal(original));
        // Putting each attribute in front of the earlier ones reverses the order. The values need
        // no escaping because they hold only letters, digits, spaces and a dot.
        reversed = " " + prop.Name + "=\"" + value + "\"" + reversed;
    }
    TProfile back;
    // The unknown attribute and the child element called Name must both leave the profile
    // untouched.
    TXmlSerializer::LoadFromString(back, "<TProfile Unknown=\"1\"" + reversed + "><Name>x</Name></TProfile>");
    EXPECT_EQ(TXmlSerializer::SaveToString(back), TXmlSerializer::SaveToString(original));
}

TEST(ProfileXml, ReadsAttributesInAnyOrderAndIgnoresStrangers)
{
    TProfile profile;
    // The name of the root element is not checked, attribute names are case-sensitive, and child
    // elements do not set string properties. The named entity &amp; is understood although the
    // writer uses numeric references.
    TXmlSerializer::LoadFromString(profile,
                                   "<?xml version=\"1.0\"?>\n"
                                   "<Whatever Extra=\"x\" AudioCodec=\"mp3\" Name=\"MP3 &amp; more\" "
                                   "name=\"lower case is another attribute\" FileExt=\"mp3\">\n"
                                   "  <Name>not an attribute</Name><VideoCodec IsListItem=\"True\"/>text\n"
                                   "</Whatever>");
    EXPECT_EQ(profile.Name(), "MP3 & more");
    EXPECT_EQ(profile.AudioCodec(), "mp3");
    EXPECT_EQ(profile.FileExt(), ".mp3");
    EXPECT_EQ(profile.VideoCodec(), "");
}

TEST(ProfileXml, MissingAttributesLeaveValuesAlone)
{
    TProfile profile;
    profile.SetName("Kept");
    profile.SetAudioBitrate("128");
    // An absent attribute keeps the current value, while one that is present but empty clears it.
    // The serializer thus merges into the object; TProfile's own LoadFromFile does not keep old
    // values this way.
    TXmlSerializer::LoadFromString(profile, "<TProfile/>");
    EXPECT_EQ(profile.Name(), "Kept");
    TXmlSerializer::LoadFromString(profile, "<TProfile Name=\"\"/>");
    EXPECT_EQ(profile.Name(), "");
    EXPECT_EQ(profile.AudioBitrate(), "128");
}

TEST(ProfileXml, EmptyInputChangesNothingAndBadInputRaises)
{
    TempFolder dir;
    TProfile profile;
    profile.SetName("Kept");
    TXmlSerializer::LoadFromFile(profile, dir.Write("empty.xml", ""));
    TXmlSerializer::LoadFromString(profile, " \r\n\t ");
    std::istringstream stream("<TProfile Name=\"read\"/>");
    // The stream has text but is placed at its end. Reading starts from the current position,
    // finds nothing, and acts as for empty input.
    stream.seekg(0, std::ios::end);
    TXmlSerializer::LoadFromStream(profile, stream);
    EXPECT_EQ(profile.Name(), "Kept");

    EXPECT_THROW(TXmlSerializer::LoadFromFile(profile, dir.Path() + "missing.xml"), EFOpenError);
    // The Name attribute here is well formed and only the closing tag is missing. That Name is
    // still "Kept" afterwards shows that no value is applied before the whole text has parsed.
    EXPECT_THROW(TXmlSerializer::LoadFromFile(profile, dir.Write("bad.xml", "<TProfile Name=\"x\">")), EXmlParseError);
    EXPECT_THROW(TXmlSerializer::LoadFromString(profile, "just text"), EXmlParseError);
    EXPECT_THROW(TXmlSerializer::SaveToFile(profile, dir.Path() + "no/such/folder.xml"), EFCreateError);
    EXPECT_EQ(profile.Name(), "Kept");
}

TEST(ProfileXml, WholeLibraryRoundTrips)
{
    TProfileList list;
    list.AddNew()->SetName("One");
    list.AddNew()->SetName("Two");
    const std::string text = TXmlSerializer::SaveToString(list);
    // The list marker comes before the item's own attributes.
    EXPECT_NE(text.find("<TProfileList><TProfile IsListItem=\"True\" SysProfileName=\"\" Name=\"One\""),
              std::string::npos);

    TProfileList back;
    // The old entry must be gone after the read: a count of 3 would mean that items were appended
    // to the list and not replaced.
    back.AddNew()->SetName("Old");
    TXmlSerializer::LoadFromString(back, text);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.Items(0)->Name(), "One");
    EXPECT_EQ(back.Items(1)->Name(), "Two");
}

TEST(ProfileXml, AQualityLevelAndLoudnessAreWrittenOnlyWhenSetAndLoadBack)
{
    TempFolder dir;
    TProfile profile;
    profile.SetName("Q");
    profile.SetVideoBitrate("1500");
    profile.SetVideoQuality("Small");
    profile.SaveToFile(dir.Path() + "q.xml");
    std::string expected = ProfileText({{"Name", "Q"}, {"VideoBitrate", "1500"}});
    // Optional attributes follow the fixed ones, so the new text goes just before the end of the
    // opening tag. The same search later puts NormalizeLoudness after VideoQuality.
    expected.insert(expected.find("></TProfile>"), " VideoQuality=\"Small\"");
    EXPECT_EQ(TempFolder::Read(dir.Path() + "q.xml"), expected);

    TProfile back;
    back.LoadFromFile(dir.Path() + "q.xml");
    EXPECT_EQ(back.VideoQuality(), "Small");
    EXPECT_EQ(back.VideoBitrate(), "1500");
    EXPECT_EQ(back.Clone()->VideoQuality(), "Small");

    // Loudness normalisation likewise, after it.
    back.SetNormalizeLoudness(true);
    back.SaveToFile(dir.Path() + "loud.xml");
    expected.insert(expected.find("></TProfile>"), " NormalizeLoudness=\"1\"");
    EXPECT_EQ(TempFolder::Read(dir.Path() + "loud.xml"), expected);
    TProfile loud;
    loud.LoadFromFile(dir.Path() + "loud.xml");
    EXPECT_TRUE(loud.NormalizeLoudness());

    // A file of before has neither, whatever the object held.
    loud.LoadFromFile(dir.Write("old.xml", ProfileText({{"Name", "Old"}})));
    // The object held "Small" and true before this load, so the empty values come from
    // LoadFromFile resetting what the file does not mention.
    EXPECT_EQ(loud.VideoQuality(), "");
    EXPECT_FALSE(loud.NormalizeLoudness());
}

TEST(ProfileXml, ShippedProfilesWriteBackByteForByte)
{
    const TStringList files = TFileUtils::FindFiles(CONVOY_SOURCE_DIR "/data/Profiles/", "*.xml");
    // Without this check a wrong folder would give an empty list and the test would pass having
    // compared nothing.
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        TProfile profile;
        profile.LoadFromFile(file);
        // This holds only for files already in the writer's form, including attribute order,
        // escapes and line ends. A shipped profile with the codec "wmv3x", for example, would come
        // back as "wmv2x" and fail.
        EXPECT_EQ(TXmlSerializer::SaveToString(profile), TempFolder::Read(file));
    }
}
