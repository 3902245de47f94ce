/*
 * Runs TDecoder over the streams of a short clip that the fixture opens anew for each test. Decode
 * takes a packet and passes each finished picture to a handler in the caller's frame, and a null
 * packet brings out what the codec still holds. After that end, FlushBuffers is needed before more
 * packets can follow. A decoder is opened either in one call with OpenStream or in two steps with
 * Create and Open, which leave room to choose the codec and thread count.
 */
#include "media/Decoder.h"

#include "MediaFixtures.h"
#include "MediaLibraries.h"
#include "media/FFmpegLoader.h"
#include "media/UnicodeProtocol.h"

namespace {

class DecoderTest : public MediaLibrariesTest {
protected:
    void SetUp() override
    {
        // The base class loads the libraries, so it must run before the first call through their
        // function tables.
        MediaLibrariesTest::SetUp();
        Frame.reset(AVUtilLib.av_frame_alloc());
        AVFormatContext* opened = nullptr;
        ASSERT_GE(OpenInputContext(&opened, ToLibFileName(MediaFixtures::Path("av.mp4")), nullptr, nullptr), 0);
        Input.reset(opened);
        // Probing the streams may open codecs, so it runs under the codec lock.
        const auto codecs = LockCodecs();
        ASSERT_GE(AVFormatLib.avformat_find_stream_info(Input.get(), nullptr), 0);
    }
    void TearDown() override
    {
        // Frame and input are freed by library functions, so both must go before the base class
        // releases the libraries.
        Frame.reset();
        Input.reset();
        MediaLibrariesTest::TearDown();
    }

    // Decodes every packet of the stream to its end; the pictures' sizes.
    std::vector<std::pair<int, int>> DecodeAll(TDecoder& decoder, int streamIndex)
    {
        std::vector<std::pair<int, int>> sizes;
        const auto take = [&](AVFrame* picture) { sizes.emplace_back(picture->width, picture->height); };
        const TPacketPtr packet(AVCodecLib.av_packet_alloc());
        while (AVFormatLib.av_read_frame(Input.get(), packet.get()) >= 0) {
            if (packet->stream_index == streamIndex) {
                EXPECT_EQ(decoder.Decode(packet.get(), Frame.get(), take), 0);
            }
            // av_read_frame puts a new reference into the packet each time, so packets of other
            // streams must be released too.
            AVCodecLib.av_packet_unref(packet.get());
        }
        // The null packet marks the end of the stream. Without it the pictures held back for
        // reordering would be missing from the count.
        EXPECT_EQ(decoder.Decode(nullptr, Frame.get(), take), 0);
        return sizes;
    }

    TInputContextPtr Input;
    TFramePtr Frame;
};

TEST_F(DecoderTest, DecodesEveryPictureAgainAfterASeek)
{
    const int video = AVFormatLib.av_find_best_stream(Input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(video, 0);
    TDecoder decoder;
    ASSERT_EQ(decoder.OpenStream(Input->streams[video]), 0);
    EXPECT_TRUE(decoder.IsOpen());
    EXPECT_STREQ(decoder.Codec()->name, "h264");

    // 2 s at 25 pictures a second, held-back pictures included.
    const auto sizes = DecodeAll(decoder, video);
    EXPECT_EQ(sizes.size(), 50u);
    EXPECT_EQ(sizes.front(), std::make_pair(320, 240));
    EXPECT_EQ(Frame->buf[0], nullptr) << "every picture is unreferenced after its handler";

    // After the end, a seek and a flush the same decoder starts over.
    ASSERT_GE(AVFormatLib.avformat_seek_file(Input.get(), -1, INT64_MIN, 0, 0, 0), 0);
    // A drained codec accepts no further packets until it is flushed.
    decoder.FlushBuffers();
    EXPECT_EQ(DecodeAll(decoder, video).size(), 50u);
}

TEST_F(DecoderTest, AHandlerThatRaisesLeavesTheFrameUnreferenced)
{
    const int audio = AVFormatLib.av_find_best_stream(Input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    ASSERT_GE(audio, 0);
    TDecoder decoder;
    ASSERT_EQ(decoder.OpenStream(Input->streams[audio]), 0);
    const TPacketPtr packet(AVCodecLib.av_packet_alloc());
    bool raised = false;
    // A packet need not yield a frame, so reading goes on until the handler has run once.
    while (!raised && AVFormatLib.av_read_frame(Input.get(), packet.get()) >= 0) {
        if (packet->stream_index == audio) {
            try {
                decoder.Decode(packet.get(), Frame.get(), [](AVFrame*) { throw std::runtime_error("stop"); });
            } catch (const std::runtime_error&) {
                raised = true;
            }
        }
        AVCodecLib.av_packet_unref(packet.get());
    }
    // Shows that the handler was really reached; otherwise the check of the empty frame would
    // prove nothing.
    EXPECT_TRUE(raised);
    EXPECT_EQ(Frame->buf[0], nullptr);
}

TEST_F(DecoderTest, TwoStepsWithAChosenCodecAndNoneToBeHad)
{
    const int audio = AVFormatLib.av_find_best_stream(Input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    ASSERT_GE(audio, 0);
    TDecoder decoder;
    // This is not the decoder FFmpeg picks by default for AAC, so finding it in the context shows
    // that the passed codec was used.
    const AVCodec* fixed = AVCodecLib.avcodec_find_decoder_by_name("aac_fixed");
    ASSERT_NE(fixed, nullptr);
    ASSERT_TRUE(decoder.Create(Input->streams[audio], fixed, 2));
    EXPECT_EQ(decoder.Context()->thread_count, 2);
    // Codecs interpret packet times in this unit, so it is already in place before Open.
    EXPECT_EQ(decoder.Context()->pkt_timebase.den, Input->streams[audio]->time_base.den);
    ASSERT_EQ(decoder.Open(), 0);
    EXPECT_EQ(decoder.Context()->codec, fixed);
    decoder.Close();
    EXPECT_FALSE(decoder.IsOpen());

    // A stream of a codec the library cannot decode.
    AVStream* stream = Input->streams[audio];
    // The id is changed in the stream that Input still owns, so it is put back after the attempt.
    // The failure arrives as a return code and not as an exception.
    const AVCodecID id = stream->codecpar->codec_id;
    stream->codecpar->codec_id = AV_CODEC_ID_NONE;
    TDecoder none;
    EXPECT_EQ(none.OpenStream(stream), AVERROR_DECODER_NOT_FOUND);
    stream->codecpar->codec_id = id;
}

}  // namespace
