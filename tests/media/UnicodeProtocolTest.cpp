#include "media/UnicodeProtocol.h"
#include "media/EntryPoints.h"
#include "media/FFmpegLoader.h"
#include "support/MadeMedia.h"
#include "support/TempFolder.h"
#include "util/FileUtils.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(UnicodeProtocol, NamesAndURLs)
{
    // A relative name with a colon is a file, not a protocol address.
    const struct {
        const char* Name;
        const char* LibName;
    } names[] = {
        { "/music/song.mp3", "/music/song.mp3" },
        { "/música/песня.mp3", "/música/песня.mp3" },
        { "/music/Song: Live.mp3", "/music/Song: Live.mp3" },
        { "http://host/a.mp3", "http://host/a.mp3" },
        { "pipe:1", "pipe:1" },
        { "Song: Live.wav", "file:Song: Live.wav" },
        { "mp3:a.mp3", "file:mp3:a.mp3" },
        { "C:\\Music\\a.mp3", "file:C:\\Music\\a.mp3" },
        { "a.mp3", "a.mp3" },
    };
    for (const auto& entry : names) {
        EXPECT_FALSE(NeedsUnicodeProtocol(entry.Name)) << entry.Name;
        EXPECT_EQ(ToLibFileName(entry.Name), entry.LibName);
        EXPECT_EQ(FromLibFileName(ToLibFileName(entry.Name)), entry.Name);
    }
    EXPECT_EQ(FromLibFileName("file:/music/a.mp3"), "/music/a.mp3");
    const std::string name = "/tmp/песня: live.mp3";
    const std::string url = EncodeUnicodeURL(name);
    EXPECT_EQ(url, "unicode:utf8:" + name);
    EXPECT_TRUE(IsUnicodeURL(url));
    EXPECT_EQ(DecodeUnicodeURL(url), name);
    EXPECT_EQ(FromLibFileName(url), name);
    // The bare prefix is no URL; a name that only starts alike is no URL.
    EXPECT_FALSE(IsUnicodeURL("unicode:utf8:"));
    EXPECT_EQ(FromLibFileName("unicode:utf8:"), "unicode:utf8:");
    EXPECT_FALSE(IsUnicodeURL("unicode:utf16:x"));
    EXPECT_TRUE(IsUnicodeURL("unicode:utf8:x"));
}

class UnicodeProtocolFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FFLoader().LoadLibs(ProbeLibraries)) << FFLoader().LastErrMsg(); }
    void TearDown() override { FFLoader().UnloadLibs(ProbeLibraries); }
    TempFolder folder;
};

TEST_F(UnicodeProtocolFiles, AURLOpensTheFileItNames)
{
    // A name with non-ASCII letters and a colon of its own.
    const std::string name = folder.Path() + "Ünï: тест.wav";
    ASSERT_TRUE(MakeMediaFile(name, {"-f", "lavfi", "-i", "sine=duration=0.5"}));

    AVFormatContext* context = nullptr;
    ASSERT_EQ(OpenInputContext(&context, EncodeUnicodeURL(name), nullptr, nullptr), 0);
    ASSERT_NE(context, nullptr);
    EXPECT_STREQ(context->iformat->name, "wav");
    EXPECT_EQ(FromLibFileName(context->url), name);
    // The size query leaves the position where it was.
    const int64_t position = AVFormatLib.avio_seek(context->pb, 0, SEEK_CUR);
    EXPECT_EQ(AVFormatLib.avio_size(context->pb), static_cast<int64_t>(TFileUtils::FileSize(name)));
    EXPECT_EQ(AVFormatLib.avio_seek(context->pb, 0, SEEK_CUR), position);
    AVFormatLib.avformat_close_input(&context);

    // A missing file gives the library's error and no context.
    context = nullptr;
    EXPECT_EQ(OpenInputContext(&context, EncodeUnicodeURL(folder.Path() + "missing ü.wav"), nullptr, nullptr),
        AVERROR(ENOENT));
    EXPECT_EQ(context, nullptr);
}

TEST_F(UnicodeProtocolFiles, OutputIOWritesThroughAURL)
{
    const std::string name = folder.Path() + "выход: 1.bin";
    AVIOContext* io = nullptr;
    ASSERT_EQ(OpenFileIO(&io, EncodeUnicodeURL(name), AVIO_FLAG_WRITE, nullptr, nullptr), 0);
    const unsigned char bytes[] = { 'd', 'a', 't', 'a' };
    AVFormatLib.avio_write(io, bytes, sizeof bytes);
    EXPECT_EQ(AVFormatLib.avio_closep(&io), 0);
    EXPECT_EQ(TempFolder::Read(name), "data");
    // Plain names go their usual way.
    ASSERT_EQ(OpenFileIO(&io, folder.Path() + "plain.bin", AVIO_FLAG_WRITE, nullptr, nullptr), 0);
    EXPECT_EQ(AVFormatLib.avio_closep(&io), 0);
    EXPECT_TRUE(TFileUtils::FileExists(folder.Path() + "plain.bin"));
}

TEST_F(UnicodeProtocolFiles, ASourceNameIsNoImageSequenceUnlessTheCallerAsksForOne)
{
    // Frames 1 and 2 of a sequence, and a file whose own name has "%d".
    const std::filesystem::path made = std::string(CONVOY_TEST_DATA_DIR) + "/media";
    const std::string frame = MadeMedia(made, "frame.png", {"-f", "lavfi", "-i", "testsrc2=size=64x48", "-frames:v", "1"});
    for (const char* name : {"shot%d.png", "shot1.png", "shot2.png", "Ünï %03d.png"})
        std::filesystem::copy_file(frame, folder.Path() + name);
    const struct {
        const char* Case;
        std::string Name;  // as the library takes it
        const char* Format;
        int64_t Frames;  // that the demuxer finds
    } cases[] = {
        {"a plain name", folder.Path() + "shot%d.png", nullptr, 1},
        {"a name for the protocol", EncodeUnicodeURL(folder.Path() + "Ünï %03d.png"), nullptr, 1},
        {"the image demuxer asked for", folder.Path() + "shot%d.png", "image2", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        AVFormatContext* context = nullptr;
        const AVInputFormat* format = c.Format ? AVFormatLib.av_find_input_format(c.Format) : nullptr;
        ASSERT_EQ(OpenInputContext(&context, c.Name, format, nullptr), 0);
        int64_t frames = 0;
        AVPacket* packet = AVCodecLib.av_packet_alloc();
        while (AVFormatLib.av_read_frame(context, packet) >= 0) {
            ++frames;
            AVCodecLib.av_packet_unref(packet);
        }
        AVCodecLib.av_packet_free(&packet);
        AVFormatLib.avformat_close_input(&context);
        EXPECT_EQ(frames, c.Frames);
    }
    // A "%d" name that names no file fails as a missing file, although frames
    // 1 and 2 of the sequence it would stand for exist.
    AVFormatContext* context = nullptr;
    EXPECT_EQ(OpenInputContext(&context, folder.Path() + "shot%1d.png", nullptr, nullptr), AVERROR(ENOENT));
    EXPECT_EQ(context, nullptr);
}
