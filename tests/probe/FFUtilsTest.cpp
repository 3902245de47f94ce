/*
 * Pins the texts that the probe's helper functions build from library error codes, codec
 * parameters and metadata. The tests load the probe libraries first, because names and
 * dictionaries come from functions resolved at run time. Most tables need no media file, just
 * hand-made values.
 */
#include "probe/FFUtils.h"
#include "media/EntryPoints.h"
#include "media/FFmpegLoader.h"

#include <gtest/gtest.h>

TEST(FFUtils, OpenErrorTexts)
{
    ASSERT_TRUE(FFLoader().LoadLibs(ProbeLibraries)) << FFLoader().LastErrMsg();
    const std::pair<int, std::string> cases[] = {
        { AVERROR(ENOENT), "/a/b.mp3: no such file or directory" },
        { AVERROR_DEMUXER_NOT_FOUND, "/a/b.mp3: Unknown format" },
        { AVERROR_INVALIDDATA, "/a/b.mp3: Error while parsing header" },
        { AVERROR(ENOMEM), "/a/b.mp3: memory allocation error occurred" },
        { AVERROR(EIO),
            "/a/b.mp3: I/O error occurred\nUsually that means that input file is truncated and/or "
            "corrupted." },
        { AVERROR_EOF,
            "/a/b.mp3: I/O error occurred\nUsually that means that input file is truncated and/or "
            "corrupted." },
        // Other failures in the system's words.
        { AVERROR(EACCES), "/a/b.mp3: Permission denied" },
        { AVERROR(ENOSPC), "/a/b.mp3: No space left on device" },
        { -1234567, "/a/b.mp3: Error while opening file" },
    };
    // The code is printed on a mismatch because several codes share one text.
    for (const auto& [code, text] : cases)
        EXPECT_EQ(OpenErrorText("/a/b.mp3", code), text) << code;
    // The name is taken as it is, also where it holds format characters.
    EXPECT_EQ(OpenErrorText("/x/100%s.jpg", AVERROR(EDOM)),
        "/x/100%s.jpg: Incorrect image filename syntax.\nUse '%d' to specify the image number:\n"
        "  for img1.jpg, img2.jpg, ..., use 'img%d.jpg';\n"
        "  for img001.jpg, img002.jpg, ..., use 'img%03d.jpg'.");
}

TEST(FFUtils, CodecDescriptions)
{
    ASSERT_TRUE(FFLoader().LoadLibs(ProbeLibraries)) << FFLoader().LastErrMsg();
    // Zeroed parameters stand for a stream of which just the codec is known.
    AVCodecParameters parameters {};
    parameters.codec_id = AV_CODEC_ID_FLAC;
    EXPECT_EQ(CodecDescription(&parameters, false), "flac(FLAC (Free Lossless Audio Codec))");
    EXPECT_EQ(CodecDescription(&parameters, true), "flac(FLAC (Free Lossless Audio Codec))");
    parameters.codec_id = AV_CODEC_ID_MPEG2TS;
    // This codec id yields a name without a bracketed long name.
    EXPECT_EQ(CodecDescription(&parameters, false), "mpeg2ts");
    parameters.codec_id = AV_CODEC_ID_NONE;
    // MKTAG puts the first letter in the lowest byte: M is 0x4D and G is 0x47, so the number reads
    // 0x47504A4D, backwards from the text.
    parameters.codec_tag = MKTAG('M', 'J', 'P', 'G');
    EXPECT_EQ(CodecDescription(&parameters, false), "MJPG / 0x47504A4D");
    // A tag without four printable letters is given as hex alone, padded to four digits.
    parameters.codec_tag = 0x1F;
    EXPECT_EQ(CodecDescription(&parameters, false), "0x001f");
    FFLoader().UnloadLibs(ProbeLibraries);
}

TEST(FFUtils, MetadataValuesIgnoreTheCaseOfKeys)
{
    ASSERT_TRUE(FFLoader().LoadLibs(ProbeLibraries)) << FFLoader().LastErrMsg();
    AVDictionary* metadata = nullptr;
    AVUtilLib.av_dict_set(&metadata, "Title", "Song", 0);
    EXPECT_EQ(MetadataValue(metadata, "title"), "Song");
    EXPECT_EQ(MetadataValue(metadata, "album"), "");
    EXPECT_EQ(MetadataValue(metadata, "album", "none"), "none");
    // A null dictionary is how FFmpeg represents one without entries.
    EXPECT_EQ(MetadataValue(nullptr, "title"), "");
    // The dictionary has to be freed while avutil is still loaded.
    AVUtilLib.av_dict_free(&metadata);
    FFLoader().UnloadLibs(ProbeLibraries);
}
