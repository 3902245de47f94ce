/*
 * Keeps no state between calls: fits a rectangle into an area, turns pixels and draws sound as a
 * waveform. WaveformStart picks the ring index from which DrawWaveform then reads; both go through
 * Wrap, so an index may run past either end of the ring.
 */
#include "player/PictureLayout.h"
#include "player/PlayerDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

TPictureRect PictureRect(double aspectRatio, int areaWidth, int areaHeight, int codedWidth, int codedHeight,
                         double sampleAspect)
{
    double aspect = aspectRatio;
    if (aspect < 0 && areaWidth > 0 && areaHeight > 0)
        aspect = static_cast<double>(areaWidth) / areaHeight;
    else if (aspect <= 0) {
        aspect = codedHeight > 0 ? static_cast<double>(codedWidth) / codedHeight : 1.0;
        aspect *= sampleAspect > 0 ? sampleAspect : 1.0;
    }
    // Written as a negation so that NaN is caught along with 0.
    if (!(aspect > 0))
        aspect = 1.0;
    TPictureRect rect;
    rect.Height = areaHeight;
    rect.Width = static_cast<int>(std::lround(rect.Height * aspect)) & ~1;
    // A 1920 x 1080 picture in a 400 x 300 area: height 300 gives width 532, too wide, so the
    // width becomes 400 and the height 225, made even as 224, with Top at 38.
    if (rect.Width > areaWidth) {
        rect.Width = areaWidth;
        rect.Height = static_cast<int>(std::lround(rect.Width / aspect)) & ~1;
    }
    rect.Left = (areaWidth - rect.Width) / 2;
    rect.Top = (areaHeight - rect.Height) / 2;
    return rect;
}

void TurnPicture(const uint32_t* pixels, int width, int height, int degrees, uint32_t* turned)
{
    const auto at = [&](int x, int y) {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    };
    // Reversing the whole pixel run swaps rows and columns at once, which is a half turn.
    if (degrees == 180) {
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        std::reverse_copy(pixels, pixels + count, turned);
        return;
    }
    // A quarter turn: row y of the result is column y of the picture, read
    // upwards (clockwise) or downwards from its right end.
    const bool clockwise = degrees == 90;
    for (int y = 0; y < width; ++y) {
        uint32_t* row = turned + static_cast<size_t>(y) * static_cast<size_t>(height);
        for (int x = 0; x < height; ++x)
            row[x] = clockwise ? at(y, height - 1 - x) : at(width - 1 - y, x);
    }
}

namespace {

int Wrap(int index)
{
    // The remainder keeps the sign of index: -3 stays -3 and becomes 131069 below.
    index %= WaveformSamples;
    return index < 0 ? index + WaveformSamples : index;
}

void PutWhite(uint32_t* pixels, int width, int x, int y)
{
    pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = TDisplayImage::White;
}

} // namespace

int WaveformStart(const int16_t* samples, int writeIndex, int delay, int channels)
{
    const int first = Wrap(writeIndex - delay * channels);
    int start = first;
    // Below the lowest possible score, -65535, so the first crossing found is taken whatever its
    // slope; without a crossing the start stays at first.
    int bestScore = -0x10000;
    for (int offset = 0; offset < 1000; offset += channels) {
        const int i = Wrap(first - offset);
        const int a = samples[Wrap(i + 4 * channels)];
        const int b = samples[Wrap(i + 5 * channels)];
        if ((a < 0) == (b < 0))
            continue;
        // The drop across ten samples of one channel, with the tested crossing in the middle.
        const int score = samples[i] - samples[Wrap(i + 9 * channels)];
        if (score > bestScore) {
            bestScore = score;
            start = i;
        }
    }
    return start;
}

void DrawWaveform(const int16_t* samples, int start, int channels, int width, int height, uint32_t* pixels)
{
    std::fill_n(pixels, static_cast<size_t>(width) * static_cast<size_t>(height), TDisplayImage::Black);
    if (channels <= 0 || width <= 0 || height <= 0)
        return;
    const int band = height / channels;
    const int scale = band * 9 / 20;
    for (int channel = 0; channel < channels; ++channel) {
        const int centre = channel * band + band / 2;
        int index = Wrap(start + channel);
        for (int x = 0; x < width; ++x) {
            // With a height of 200 and two channels, band is 100 and scale 45: a sample of 16384
            // gives 22 rows downwards from the centre, -16384 gives 23 upwards, as the shift
            // rounds down.
            const int y = (scale * samples[index]) >> 15;
            const int top = y >= 0 ? centre : centre + y;
            for (int row = top; row < top + std::abs(y); ++row)
                if (row >= 0 && row < height)
                    PutWhite(pixels, width, x, row);
            index = Wrap(index + channels);
        }
    }
    for (int channel = 1; channel < channels; ++channel)
        for (int x = 0; x < width; ++x)
            PutWhite(pixels, width, x, channel * band);
}
