/*
 * Checks the texts that describe a media file: first the formatting of sizes, video facts and
 * audio facts from values made by hand, then the whole path from a file on disk through the probe
 * to the text fields. The locale is passed in, so the decimal sign does not depend on the machine.
 * A file the probe cannot open still gives the facts of the file system, while absent media
 * libraries end in an exception.
 */
#include "app/FileProperties.h"
#include "probe/CustomAVProbe.h"

#include "MediaFixtures.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

const QLocale English(QLocale::English, QLocale::UnitedStates);
const QLocale German(QLocale::German, QLocale::Germany);

// Builds a stream with a fixed codec name. The defaults are an unknown bit rate of 0 and 25 frames
// per second, so a case names only what it varies.
TVideoStreamInfo Video(int width, int height, float aspect, int bitRate = 0, int rateNum = 25, int rateDen = 1)
{
    TVideoStreamInfo video;
    video.CodecName = "mpeg4(MPEG-4 part 2)";
    video.Width = width;
    video.Height = height;
    video.AspectRatio = aspect;
    video.BitRate = bitRate;
    video.FrameRateNum = rateNum;
    video.FrameRateDen = rateDen;
    return video;
}

}  // namespace

TEST(FileProperties, SizesInMegabytes)
{
    // One MB is 1048576 bytes and up to two decimals are shown without trailing zeros: 1572864 /
    // 1048576 = 1.5, and 1059062 / 1048576 = 1.0100002 becomes 1.01. A size of 0 is a real size,
    // whereas -1 gives an empty text.
    const std::vector<std::tuple<int64_t, const QLocale*, std::string>> cases = {
        {1048576, &English, "1 MB"},      {1572864, &English, "1.5 MB"}, {0, &English, "0 MB"},
        {1572864, &German, "1,5 MB"},     {-1, &English, ""},            {1059062, &English, "1.01 MB"},
        {1048576LL * 2048, &English, "2048 MB"},  // no thousands separator
    };
    for (const auto& [bytes, locale, text] : cases)
        EXPECT_EQ(TFileProperties::SizeText(bytes, *locale), text) << bytes;
}

TEST(FileProperties, VideoTexts)
{
    struct TCase {
        TVideoStreamInfo Video;
        std::string Size, BitRate, FrameRate, Aspect;
    };
    // Bit rates are cut to whole thousands, so 999 gives "0 kbps", while 0 and -1 give no text at
    // all. The frame rate is the quotient, 30000 / 1001 = 29.97, and a denominator of 0 leaves it
    // empty. A ratio of 1.5 is neither 4:3 nor 16:9 and is shown as a number, and 0 leaves the
    // text empty.
    const std::vector<TCase> cases = {
        {Video(720, 540, 720.0f / 540.0f, 1500000), "720x540", "1500 kbps", "25 fps", "4:3"},
        {Video(1280, 720, 1280.0f / 720.0f, 0, 30000, 1001), "1280x720", "", "29.97 fps", "16:9"},
        {Video(720, 480, 1.5f, 999), "720x480", "0 kbps", "25 fps", "1.5"},
        {Video(320, 240, 0.0f, -1, 25, 0), "320x240", "", "", ""},
    };
    for (const auto& c : cases) {
        TFilePropertiesText text;
        TFileProperties::FillVideo(c.Video, English, text);
        EXPECT_EQ(text.VideoCodec, "mpeg4(MPEG-4 part 2)");
        EXPECT_EQ(text.VideoSize, c.Size);
        EXPECT_EQ(text.VideoBitrate, c.BitRate) << c.Size;
        EXPECT_EQ(text.FrameRate, c.FrameRate) << c.Size;
        EXPECT_EQ(text.AspectRatio, c.Aspect) << c.Size;
    }
    TFilePropertiesText german;
    TFileProperties::FillVideo(Video(720, 480, 1.5f, 0, 30000, 1001), German, german);
    EXPECT_EQ(german.FrameRate, "29,97 fps");
    EXPECT_EQ(german.AspectRatio, "1,5");
}

TEST(FileProperties, AudioTexts)
{
    TAudioStreamInfo audio;
    audio.CodecName = "mp3float(MP3 (MPEG audio layer 3))";
    // 127999 / 1000 is cut to 127, not rounded to 128.
    audio.BitRate = 127999;
    audio.SampleRate = 44100;
    audio.Channels = 2;
    TFilePropertiesText text;
    TFileProperties::FillAudio(audio, text);
    EXPECT_EQ(text.AudioBitrate, "127 kbps");
    EXPECT_EQ(text.SampleRate, "44100 Hz");
    EXPECT_EQ(text.Channels, "2");

    // Fields the probe could not read: no bit rate, the number -1 elsewhere.
    TFileProperties::FillAudio(TAudioStreamInfo(), text);
    // The same object held "127 kbps" from the first call, so the empty text also shows that
    // FillAudio clears the field.
    EXPECT_EQ(text.AudioBitrate, "");
    EXPECT_EQ(text.SampleRate, "-1 Hz");
    EXPECT_EQ(text.Channels, "-1");
}

TEST(FileProperties, AnMP3File)
{
    const std::string file = MediaFixtures::Path("tone.mp3");
    const TFilePropertiesText text = TFileProperties::Read(file, English);
    EXPECT_EQ(text.FileName, file);
    EXPECT_TRUE(text.FileSize.ends_with(" MB")) << text.FileSize;
    EXPECT_FALSE(text.ModificationTime.empty());
    EXPECT_TRUE(text.VideoCodec.empty());
    EXPECT_TRUE(text.VideoSize.empty());
    // The decoder's short name followed directly by its long name.
    EXPECT_TRUE(text.AudioCodec.starts_with("mp3")) << text.AudioCodec;
    EXPECT_NE(text.AudioCodec.find("(MP3"), std::string::npos) << text.AudioCodec;
    EXPECT_EQ(text.AudioBitrate, "128 kbps");
    EXPECT_EQ(text.SampleRate, "44100 Hz");
    EXPECT_EQ(text.Channels, "2");
}

TEST(FileProperties, FilesTheProbeCannotOpen)
{
    TempFolder folder;
    // The content is 1572864 bytes, exactly 1.5 MB. Size and time are known without the probe, so
    // they are filled even though no stream is found.
    const std::string text = folder.Write("notes.txt", std::string(1572864, 'x'));
    TFilePropertiesText properties = TFileProperties::Read(text, English);
    EXPECT_EQ(properties.FileSize, "1.5 MB");
    EXPECT_FALSE(properties.ModificationTime.empty());
    EXPECT_TRUE(properties.AudioCodec.empty());
    EXPECT_TRUE(properties.SampleRate.empty());

    // Gone before the dialog opens: only the name is known.
    properties = TFileProperties::Read(folder.Path() + "gone.mp3", English);
    EXPECT_EQ(properties.FileName, folder.Path() + "gone.mp3");
    EXPECT_EQ(properties.FileSize, "");
    EXPECT_EQ(properties.ModificationTime, "");
    EXPECT_EQ(properties.AudioCodec, "");
}

TEST(FileProperties, MissingMediaLibrariesRaise)
{
    // It needs a name: a temporary would be destroyed at the end of its own statement, before Read
    // runs.
    const MediaFixtures::TMissingMediaLibraries missing;
    try {
        TFileProperties::Read(MediaFixtures::Path("tone.mp3"), English);
        // Reached only if Read throws nothing. An exception of another type passes the handler and
        // fails the test as well.
        ADD_FAILURE() << "no error";
    } catch (const EAVProbeError& error) {
        EXPECT_STREQ(error.what(), "LibAVCodec not loaded.");
    }
}
