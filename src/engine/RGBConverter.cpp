/*
 * Scales a frame into a packed BGR buffer and back through two converters, one for each direction.
 * FromRGB takes its size and pixels from the last ToRGB, so that must come first.
 */
#include "engine/RGBConverter.h"

#include "engine/CustomFFmpeg.h"

void TRGBConverter::Release()
{
    FToRGB.Reset();
    FFromRGB.Reset();
    // clear alone would keep the capacity.
    FBits.clear();
    FBits.shrink_to_fit();
    FWidth = FHeight = FStride = 0;
}

TFramePicture TRGBConverter::Picture()
{
    return TFramePicture{FWidth, FHeight, FStride, FBits.data()};
}

bool TRGBConverter::ToRGB(const AVFrame* frame)
{
    FWidth = frame->width;
    FHeight = frame->height;
    // Rows follow each other without padding: 5 pixels take 15 bytes.
    FStride = FWidth * 3;
    FBits.resize(static_cast<size_t>(FStride) * static_cast<size_t>(FHeight));
    FToRGB.SetTarget(AV_PIX_FMT_BGR24, FWidth, FHeight, SWS_BICUBIC);
    return FToRGB.Convert(frame, FBits.data(), FStride);
}

bool TRGBConverter::FromRGB(AVFrame* frame)
{
    const uint8_t* const planes[4] = {FBits.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {FStride, 0, 0, 0};
    FFromRGB.SetTarget(static_cast<AVPixelFormat>(frame->format), FWidth, FHeight, SWS_BICUBIC);
    return FFromRGB.Convert(planes, strides, FWidth, FHeight, AV_PIX_FMT_BGR24, frame->data, frame->linesize);
}
