#pragma once

#include <cstdint>

// Where a picture goes inside the display area and how big it is drawn.
struct TPictureRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TPictureRect&) const = default;
};

// aspectRatio: the player's AspectRatio (0: the picture's own shape from its
// coded size and sample aspect, below 0: fill the area, above 0: this
// width-to-height ratio). sampleAspect: width / height of one sample, 0 or
// less when unknown (taken as square). The picture fills the area's height,
// or its width when that is too narrow, with even sizes, centred.
TPictureRect PictureRect(double aspectRatio, int areaWidth, int areaHeight, int codedWidth, int codedHeight,
                         double sampleAspect);

// A picture of width x height pixels turned clockwise by `degrees` (90, 180
// or 270) into `turned`, which is height x width pixels for a quarter turn.
// Phones store upright clips lying on their side with the turn to show them
// upright.
void TurnPicture(const uint32_t* pixels, int width, int height, int degrees, uint32_t* turned);

// The waveform of a file without video: the recent sound in bands, one per
// channel, white lines on black, into width x height pixels of the
// display's format (TDisplayImage).
// `samples` is the ring of interleaved signed 16-bit values the sound path
// keeps (size WaveformSamples) and `start` the index of the first sample
// shown (a multiple of the channel count away from channel 0).
inline constexpr int WaveformSamples = 131072;
void DrawWaveform(const int16_t* samples, int start, int channels, int width, int height, uint32_t* pixels);

// The start index for the waveform: the index `delay` samples per channel
// before `writeIndex`, moved back (by less than 1000 values) to the steepest
// falling zero crossing nearby, so that a steady tone stands still.
int WaveformStart(const int16_t* samples, int writeIndex, int delay, int channels);
