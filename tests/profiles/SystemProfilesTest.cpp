// Checks of the system profiles shipped in data/Profiles.
#include "profiles/ProfileList.h"
#include "serializer/XmlSerializer.h"
#include "support/TempFolder.h"
#include "support/ToolProcess.h"
#include "util/FileUtils.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>

namespace {

const std::string ShippedFolder = CONVOY_SOURCE_DIR "/data/Profiles/";

TStringList ShippedFiles()
{
    TStringList files = TFileUtils::FindFiles(ShippedFolder, "*.xml");
    // Sorted so that the files are visited, and failures listed, in the same order everywhere.
    std::sort(files.begin(), files.end());
    return files;
}

// Pairs of a value and the candidates offered for it.
std::vector<std::pair<std::string, TStringList>> ValuesAndCandidates(const TProfile& p)
{
    // Codecs are read through the rewriting getters on both sides. A profile that stores wmv3x is
    // therefore looked up as wmv2x, and needs wmv2x among its candidates.
    return {{p.NormType(), p.GetNormTypeCandidates()},
            {p.GetVideoCodec(), p.GetVideoCodecCandidates()},
            {p.FrameSize(), p.GetFrameSizeCandidates()},
            {p.VideoBitrate(), p.GetVideoBitrateCandidates()},
            {p.FrameRate(), p.GetFrameRateCandidates()},
            {p.FrameAspectRatio(), p.GetFrameAspectRatioCandidates()},
            {p.GetAudioCodec(), p.GetAudioCodecCandidates()},
            {p.AudioBitrate(), p.GetAudioBitrateCandidates()},
            {p.AudioSampleRate(), p.GetAudioSampleRateCandidates()},
            {p.AudioChannels(), p.GetAudioChannelsCandidates()}};
}

// The second column of the ffmpeg CLI's listing after its "--" rule.
std::set<std::string> FFmpegList(const char* what)
{
    // Stays empty when the tool gives no listing, which the caller takes as a sign that it is not
    // available.
    std::set<std::string> names;
    std::istringstream lines(RunTool("ffmpeg", {"-hide_banner", what}).Output);
    std::string line;
    bool body = false;
    while (std::getline(lines, line)) {
        // Everything up to and including the rule is the legend for the flags. Without this skip,
        // words of the legend would be taken for names.
        if (!body) {
            body = TStrUtils::Trim(line).starts_with("--");
            continue;
        }
        // Flags come first and the name second: a line such as "V....D mpeg4 MPEG-4 part 2" gives
        // mpeg4. Lines with fewer than two fields add nothing.
        std::istringstream fields(line);
        std::string flags, name;
        if (fields >> flags >> name)
            names.insert(name);
    }
    return names;
}

// The encoder the engine is given for a codec value of a profile.
std::string EngineEncoder(const std::string& value)
{
    // Only codecs whose profile value differs from the encoder's name need an entry; any other
    // value is passed on as it is.
    static const std::pair<const char*, const char*> renamed[] = {
        {"h263", "h263p"},  {"h264", "libx264"}, {"wmv1x", "wmv1"}, {"wmv2x", "wmv2"},
        {"mp3", "libmp3lame"}, {"wma7x", "wmav1"}, {"wma8x", "wmav2"},
        {"mpeg4aac", "libfaac"}, {"libamr_nb", "libopencore_amrnb"}};
    for (const auto& [from, to] : renamed)
        if (TStrUtils::SameText(value, from))
            return to;
    return value;
}

}  // namespace

TEST(SystemProfiles, EachLoadsAsANamedSystemProfileInWrittenForm)
{
    const TStringList files = ShippedFiles();
    // Without a lower bound, an empty or wrong folder would let the loop run zero times and the
    // test pass with nothing checked.
    ASSERT_GE(files.size(), 20u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        TProfile profile;
        ASSERT_NO_THROW(profile.LoadFromFile(file));
        EXPECT_FALSE(profile.Name().empty());
        EXPECT_TRUE(profile.IsSystemProfile());
        EXPECT_FALSE(profile.Format().empty());
        // Two characters are the dot and at least one more, so neither an empty extension nor a
        // lone dot gets through.
        EXPECT_GE(profile.GetFileExt().size(), 2u);
        EXPECT_FALSE(profile.GetAudioCodec().empty());
        // Byte for byte what the program itself writes.
        EXPECT_EQ(TXmlSerializer::SaveToString(profile), TempFolder::Read(file));
        // Every value is among its candidates, so the settings dialog shows
        // it as one of the choices.
        for (const auto& [value, candidates] : ValuesAndCandidates(profile)) {
            // A property that offers no choices must have no value either, as the audio-only
            // profiles have for their video settings.
            if (candidates.empty())
                EXPECT_EQ(value, "");
            else
                EXPECT_TRUE(std::find(candidates.begin(), candidates.end(), value) != candidates.end()) << value;
        }
    }
}

TEST(SystemProfiles, ProgramFolderOffersThemUnderUniqueDisplayNames)
{
    TProfileList list;
    // Reads the copy beside the program instead of the source folder; equal counts show that no
    // shipped file was left out on the way.
    list.LoadFromFolder(CONVOY_PROGRAM_DIR "/Profiles", true);
    EXPECT_EQ(static_cast<size_t>(list.Count()), ShippedFiles().size());
    std::set<std::string> seen;
    for (int i = 0; i < list.Count(); ++i) {
        // Lowering the case first makes names that differ only in capitals collide, and going
        // through QString does this for letters beyond ASCII as well. The insertion reports false
        // for a key already seen.
        const std::string key = QString::fromStdString(list.Items(i)->DisplayName()).toLower().toStdString();
        EXPECT_TRUE(seen.insert(key).second) << key;
    }
}

TEST(SystemProfiles, NameContainersAndEncodersThatFFmpegHas)
{
    const std::set<std::string> encoders = FFmpegList("-encoders");
    const std::set<std::string> muxers = FFmpegList("-muxers");
    if (encoders.empty() || muxers.empty())
        GTEST_SKIP() << "the ffmpeg command-line tool is not available";

    // Formats the engine does not get; it picks the muxer by extension.
    const TStringList byExtension = {"aac", "ape", "dpg", "image", "m4a", "rmvb", "ts", "xwmv"};
    for (const std::string& file : ShippedFiles()) {
        SCOPED_TRACE(file);
        TProfile profile;
        profile.LoadFromFile(file);
        // Formats in the list above are exempt from the muxer check only; their codecs are still
        // looked up below.
        if (std::find(byExtension.begin(), byExtension.end(), profile.Format()) == byExtension.end()) {
            EXPECT_TRUE(muxers.count(profile.Format())) << profile.Format();
        }
        // Video and audio codecs can share one list because the encoder listing holds both kinds.
        // Entries that occur twice are merely looked up twice.
        TStringList codecs = profile.GetVideoCodecCandidates();
        for (const std::string& c : profile.GetAudioCodecCandidates())
            codecs.push_back(c);
        codecs.push_back(profile.GetAudioCodec());
        // An audio-only profile can have an empty video codec, and an empty name would fail the
        // lookup.
        if (!profile.IsAudioOnly())
            codecs.push_back(profile.GetVideoCodec());
        // The lookup uses the translated name, so h264 asks for libx264. The outcome depends on
        // the ffmpeg installed: an encoder left out of that build fails here.
        for (const std::string& codec : codecs)
            EXPECT_TRUE(encoders.count(EngineEncoder(codec))) << codec;
    }
}
