#pragma once

#include "media/MediaHandles.h"

// Pictures of any pixel format and size into one pixel format and size,
// through libswscale. The scaler is made for the first picture and made
// anew whenever the pictures' format or size changes, so a stream that
// changes its size on the way keeps converting. Pictures that already have
// the target's format and size are copied. Used by one thread at a time.
//
// The player, RGB at the panel's size:
//   TPictureConverter converter;
//   converter.SetTarget(AV_PIX_FMT_RGB24, 640, 360);
//   std::vector<uint8_t> rgb(640 * 360 * 3);
//   if (!converter.Convert(frame, rgb.data(), 640 * 3)) ...   // no scaler for it
class TPictureConverter {
public:
    // What pictures become; flags are the scaler's (SWS_BICUBIC, ...). A
    // different target drops the scaler.
    void SetTarget(AVPixelFormat format, int width, int height, int flags = SWS_BICUBIC);
    AVPixelFormat TargetFormat() const { return FTarget.Format; }
    int TargetWidth() const { return FTarget.Width; }
    int TargetHeight() const { return FTarget.Height; }

    // Makes the scaler for pictures of that size and format now, unless it
    // has one for them; false when libswscale cannot convert them.
    bool Prepare(int width, int height, AVPixelFormat format);

    // A whole picture (planes, strides, size and format) into the target's
    // planes; false when no scaler can be made for it.
    bool Convert(const uint8_t* const sourcePlanes[4], const int sourceStrides[4], int width, int height,
                 AVPixelFormat format, uint8_t* const planes[4], const int strides[4]);
    // A decoded picture.
    bool Convert(const AVFrame* source, uint8_t* const planes[4], const int strides[4]);
    // Into a single-plane target (RGB24, BGR24, RGBA, ...).
    bool Convert(const AVFrame* source, uint8_t* bits, int stride);
    // Into a frame of the target's format and size, with its buffers.
    bool Convert(const AVFrame* source, AVFrame* target);

    // Frees the scaler; the target stays.
    void Reset();

private:
    struct TKind {
        AVPixelFormat Format = AV_PIX_FMT_NONE;
        int Width = 0;
        int Height = 0;
        bool operator==(const TKind&) const = default;
    };

    TKind FTarget;
    int FFlags = SWS_BICUBIC;
    TKind FSource;  // what FScaler was made for
    TScalerPtr FScaler;
};
