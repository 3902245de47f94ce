#include "player/PictureLayout.h"
#include "player/PlayerDisplay.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PictureLayout, FitsThePictureIntoTheArea)
{
    const struct {
        double Aspect;
        int AreaWidth, AreaHeight, CodedWidth, CodedHeight;
        double SampleAspect;
        TPictureRect Expected;
    } cases[] = {
        {0, 248, 186, 320, 240, 1, {0, 0, 248, 186}},        // same shape: fills the area
        {0, 248, 186, 1280, 720, 1, {0, 23, 248, 140}},      // wide: bands above and below
        {0, 248, 186, 320, 240, 4.0 / 3, {0, 23, 248, 140}},  // wide pixels make it 16:9
        {0, 400, 200, 200, 200, 0, {100, 0, 200, 200}},      // unknown sample aspect: square
        {-1, 248, 186, 1280, 720, 1, {0, 0, 248, 186}},      // below 0: fill
        {2.0, 300, 100, 640, 480, 1, {50, 0, 200, 100}},     // a given ratio
        {0, 101, 101, 100, 100, 1, {0, 0, 100, 101}},        // the width is even
    };
    for (const auto& c : cases) {
        const TPictureRect rect = PictureRect(c.Aspect, c.AreaWidth, c.AreaHeight, c.CodedWidth, c.CodedHeight,
                                              c.SampleAspect);
        EXPECT_EQ(rect, c.Expected) << c.Aspect << " " << c.AreaWidth << "x" << c.AreaHeight << " "
                                    << c.CodedWidth << "x" << c.CodedHeight << " -> " << rect.Left << ","
                                    << rect.Top << " " << rect.Width << "x" << rect.Height;
    }
}

TEST(PictureLayout, TurnsPicturesClockwise)
{
    // 1 2 3
    // 4 5 6
    const std::vector<uint32_t> picture{1, 2, 3, 4, 5, 6};
    const struct {
        int Degrees;
        std::vector<uint32_t> Turned;
    } cases[] = {
        {90, {4, 1, 5, 2, 6, 3}},   // 3 rows of 2
        {180, {6, 5, 4, 3, 2, 1}},  // 2 rows of 3
        {270, {3, 6, 2, 5, 1, 4}},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> turned(6, 0);
        TurnPicture(picture.data(), 3, 2, c.Degrees, turned.data());
        EXPECT_EQ(turned, c.Turned) << c.Degrees;
    }
}

TEST(PictureLayout, WaveformDrawsEachChannelAroundItsCentreLine)
{
    std::vector<int16_t> samples(WaveformSamples, 0);
    // Channel 0 full up at x = 0, channel 1 half down at x = 1.
    samples[0] = 32767;
    samples[3] = -16384;
    const int width = 4, height = 40;
    std::vector<uint32_t> pixels(width * height, 0x55555555);
    DrawWaveform(samples.data(), 0, 2, width, height, pixels.data());
    const auto white = [&](int x, int y) { return pixels[y * width + x] == TDisplayImage::White; };
    // Band 20, scale 9: channel 0 goes 8 rows down from row 10.
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ(white(0, y), y >= 10 && y < 18) << y;
    // Channel 1: -16384 * 9 >> 15 = -5, ending at its centre line 30.
    for (int y = 21; y < 40; ++y)
        EXPECT_EQ(white(1, y), y >= 25 && y < 30) << y;
    // The separator between the bands, black elsewhere.
    EXPECT_TRUE(white(3, 20));
    EXPECT_EQ(pixels[5 * width + 3], TDisplayImage::Black);
}

TEST(PictureLayout, WaveformStartsAtTheSteepestFallingCrossing)
{
    std::vector<int16_t> samples(WaveformSamples, 100);
    // A falling crossing between 504 and 505 seen from start 500 (mono).
    samples[504] = 50;
    samples[505] = -50;
    samples[509] = -1000;
    EXPECT_EQ(WaveformStart(samples.data(), 1000, 300, 1), 500);
    // Nothing crosses: the start stays.
    std::vector<int16_t> flat(WaveformSamples, 7);
    EXPECT_EQ(WaveformStart(flat.data(), 10, 20, 1), WaveformSamples - 10);
}

TEST(PictureMailbox, KeepsTheLatestPictureAndWakesOncePerBatch)
{
    int wakes = 0;
    TPictureMailbox box([&] { ++wakes; });
    for (int i = 1; i <= 3; ++i) {
        auto image = std::make_shared<TDisplayImage>();
        image->Width = i;
        box.Put(image);
    }
    EXPECT_EQ(wakes, 1);
    const TDisplayImagePtr taken = box.Take();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->Width, 3);
    EXPECT_FALSE(box.Take());
    box.Put(std::make_shared<TDisplayImage>());
    EXPECT_EQ(wakes, 2);
}
