#include "media/PictureConverter.h"

#include "MediaLibraries.h"

#include <cstdlib>
#include <vector>

namespace {

// A picture of one colour (Y, U, V in video range) in a planar YUV format.
TFramePtr SolidPicture(AVPixelFormat format, int width, int height, int y, int u, int v)
{
    TFramePtr frame(AVUtilLib.av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    EXPECT_GE(AVUtilLib.av_frame_get_buffer(frame.get(), 0), 0);
    const int values[3] = {y, u, v};
    const AVPixFmtDescriptor* desc = AVUtilLib.av_pix_fmt_desc_get(format);
    for (int p = 0; p < 3; ++p) {
        const int rows = p == 0 ? height : -((-height) >> desc->log2_chroma_h);
        for (int row = 0; row < rows; ++row)
            std::fill_n(frame->data[p] + row * frame->linesize[p], frame->linesize[p], static_cast<uint8_t>(values[p]));
    }
    return frame;
}

// Every pixel of packed 24-bit rows within `tolerance` of (c0, c1, c2).
bool AllPixels(const std::vector<uint8_t>& bits, int c0, int c1, int c2, int tolerance)
{
    for (size_t i = 0; i + 2 < bits.size(); i += 3)
        if (std::abs(bits[i] - c0) > tolerance || std::abs(bits[i + 1] - c1) > tolerance ||
            std::abs(bits[i + 2] - c2) > tolerance)
            return false;
    return true;
}

class PictureConverterTest : public MediaLibrariesTest {};

TEST_F(PictureConverterTest, PicturesOfEveryKindBecomeTheTargetAtItsSize)
{
    TPictureConverter converter;
    converter.SetTarget(AV_PIX_FMT_RGB24, 32, 18);
    std::vector<uint8_t> rgb(32 * 18 * 3);
    // Pure red in BT.601 video range, then green in another size and a
    // chroma layout of its own: the scaler is made anew for each.
    ASSERT_TRUE(converter.Convert(SolidPicture(AV_PIX_FMT_YUV420P, 64, 36, 81, 90, 240).get(), rgb.data(), 32 * 3));
    EXPECT_TRUE(AllPixels(rgb, 255, 0, 0, 3));
    ASSERT_TRUE(converter.Convert(SolidPicture(AV_PIX_FMT_YUV444P, 100, 50, 145, 54, 34).get(), rgb.data(), 32 * 3));
    EXPECT_TRUE(AllPixels(rgb, 0, 255, 0, 3));

    // Another target: the same picture as BGR into a frame.
    converter.SetTarget(AV_PIX_FMT_BGR24, 8, 8);
    TFramePtr bgr(AVUtilLib.av_frame_alloc());
    bgr->format = AV_PIX_FMT_BGR24;
    bgr->width = bgr->height = 8;
    ASSERT_GE(AVUtilLib.av_frame_get_buffer(bgr.get(), 0), 0);
    ASSERT_TRUE(converter.Convert(SolidPicture(AV_PIX_FMT_YUV420P, 64, 36, 81, 90, 240).get(), bgr.get()));
    const std::vector<uint8_t> row(bgr->data[0], bgr->data[0] + 8 * 3);
    EXPECT_TRUE(AllPixels(row, 0, 0, 255, 3));
}

TEST_F(PictureConverterTest, APictureOfTheTargetsKindIsCopiedAndAnImpossibleOneRefused)
{
    TPictureConverter converter;
    converter.SetTarget(AV_PIX_FMT_YUV420P, 16, 16);
    const TFramePtr source = SolidPicture(AV_PIX_FMT_YUV420P, 16, 16, 40, 50, 60);
    const TFramePtr target = SolidPicture(AV_PIX_FMT_YUV420P, 16, 16, 0, 0, 0);
    ASSERT_TRUE(converter.Convert(source.get(), target.get()));
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(target->data[p][3 * target->linesize[p] + 5], source->data[p][0]);

    EXPECT_FALSE(converter.Prepare(0, 0, AV_PIX_FMT_YUV420P));
    // A format nobody could tell (a damaged stream's) is refused, not
    // handed to libswscale, which would abort; so is a target without one.
    EXPECT_FALSE(converter.Prepare(16, 16, AV_PIX_FMT_NONE));
    converter.SetTarget(AV_PIX_FMT_NONE, 16, 16);
    EXPECT_FALSE(converter.Prepare(16, 16, AV_PIX_FMT_YUV420P));
}

}  // namespace
