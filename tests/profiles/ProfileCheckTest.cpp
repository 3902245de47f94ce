// Profile files may come from anywhere: the container and extension they ask
// for must give one ordinary file in the output folder.
#include "media/EntryPoints.h"
#include "media/FFmpegLoader.h"
#include "profiles/Profile.h"
#include "profiles/ProfileCheck.h"
#include "support/TempFolder.h"
#include "util/FileUtils.h"

#include <gtest/gtest.h>

namespace {

struct TCase {
    const char* Format;
    const char* FileExt;  // as written in the file (XML escapes allowed)
    const char* Refused;  // the attribute named in the message; empty: accepted
};

const TCase Cases[] = {
    // Muxers that write no file of their own, several files or nothing.
    {"tee", "mp4", "Format"},
    {"TEE", "mp4", "Format"},
    {"segment", "mp4", "Format"},
    {"stream_segment", "ts", "Format"},
    {"ssegment", "ts", "Format"},
    {"hls", "m3u8", "Format"},
    {"dash", "mpd", "Format"},
    {"image2", "png", "Format"},
    {"image2pipe", "png", "Format"},
    {"pgmyuv", "pgm", "Format"},
    {"fifo", "mp4", "Format"},
    {"rtsp", "sdp", "Format"},
    {"null", "mp4", "Format"},
    // Anything that is no muxer name: protocols, paths, lists, options.
    {"file:mp4", "mp4", "Format"},
    {"http://host/x", "mp4", "Format"},
    {"../mp4", "mp4", "Format"},
    {"mp4,tee", "mp4", "Format"},
    {"mp4 ", "mp4", "Format"},
    {"mp4&#10;", "mp4", "Format"},
    // Extensions that are no plain extension.
    {"mp4", "mp4/../../x", "FileExt"},
    {"mp4", "../x", "FileExt"},
    {"mp4", "/tmp/x", "FileExt"},
    {"mp4", "mp4|x", "FileExt"},
    {"mp4", "%d.mp4", "FileExt"},
    {"mp4", "mp4:x", "FileExt"},
    {"mp4", "a.b.c", "FileExt"},
    {"mp4", "..mp4", "FileExt"},
    {"mp4", "mp4.", "FileExt"},
    {"mp4", "mp4&#10;[1/1] x: Finish", "FileExt"},
    {"mp4", "mp4&#9;", "FileExt"},
    {"mp4", "mp 4", "FileExt"},
    {"mp4", "m\xc3\xa4", "FileExt"},
    // No container named: the extension picks one that is refused.
    {"", "m3u8", "FileExt"},
    {"", "mpd", "FileExt"},
    {"image", "jpg", "FileExt"},
    {"ts", "PNG", "FileExt"},
    {"", "a.png", "FileExt"},
    // Accepted.
    {"mp4", "mp4", ""},
    {"mp4", ".mp4", ""},
    {"matroska", "mkv", ""},
    {"stream_segment_x", "mp4", ""},  // unknown to the libraries: the run says so
    {"m4a", "m4a", ""},
    {"", "mp3", ""},
    {"mp4", "m3u8", ""},  // the container is named; the extension is only a name
    {"mp4", "part.mp4", ""},
    {"mp3", "", ""},
    {"mp3", ".", ""},
};

// Loads each case from a file of its own.
void ExpectCases()
{
    TempFolder folder;
    for (const TCase& c : Cases) {
        SCOPED_TRACE(std::string(c.Format) + " / " + c.FileExt);
        const std::string file = folder.Write(
            "p.xml", std::string("<TProfile Name=\"P\" Format=\"") + c.Format + "\" FileExt=\"" + c.FileExt + "\"/>");
        TProfile profile;
        if (!*c.Refused) {
            EXPECT_NO_THROW(profile.LoadFromFile(file));
            EXPECT_EQ(profile.FilePath(), file);
            continue;
        }
        try {
            profile.LoadFromFile(file);
            ADD_FAILURE() << "loaded";
        } catch (const EProfileRefused& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(std::string("property ") + c.Refused + ":"), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
        EXPECT_EQ(profile.FilePath(), "");
    }
}

void LoadLibraries()
{
    static const bool loaded = FFLoader().LoadLibs(ProbeLibraries);
    ASSERT_TRUE(loaded) << FFLoader().LastErrMsg();
}

}  // namespace

TEST(ProfileCheck, HostileContainersAndExtensionsAreRefusedBeforeAndAfterTheLibrariesLoad)
{
    // Before: the fixed list alone (when no other test has loaded them yet).
    if (!AVFormatLib.av_guess_format)
        ExpectCases();
    LoadLibraries();
    ExpectCases();
}

TEST(ProfileCheck, TheFixedListHoldsEveryMuxerWithoutAFileOfItsOwn)
{
    // So that the check gives the same answers before the libraries load.
    LoadLibraries();
    void* state = nullptr;
    int refused = 0;
    while (const AVOutputFormat* muxer = AVFormatLib.av_muxer_iterate(&state)) {
        SCOPED_TRACE(muxer->name);
        const bool noFile = (muxer->flags & AVFMT_NOFILE) != 0;
        if (noFile) {
            ++refused;
            EXPECT_TRUE(TProfileCheck::IsListedMuxer(muxer->name));
        }
        for (const std::string& extension : TStrUtils::Split(muxer->extensions ? muxer->extensions : "", ",")) {
            const AVOutputFormat* picked =
                AVFormatLib.av_guess_format(nullptr, ("output." + extension).c_str(), nullptr);
            ASSERT_NE(picked, nullptr) << extension;
            const bool pickedRefused = (picked->flags & AVFMT_NOFILE) || TProfileCheck::IsListedMuxer(picked->name);
            EXPECT_EQ(TProfileCheck::IsListedExtension(extension), pickedRefused) << extension;
        }
    }
    EXPECT_GE(refused, 5);
}

TEST(ProfileCheck, EveryShippedProfileIsAccepted)
{
    LoadLibraries();
    const TStringList files = TFileUtils::FindFiles(CONVOY_SOURCE_DIR "/data/Profiles/", "*.xml");
    ASSERT_GE(files.size(), 20u);
    for (const std::string& file : files) {
        TProfile profile;
        EXPECT_NO_THROW(profile.LoadFromFile(file)) << file;
        EXPECT_EQ(TProfileCheck::Problem(profile), "") << file;
    }
}
