/*
 * Turns pictures into the format and size last given to SetTarget, which has to come first. The
 * Convert overloads for frames only unpack their arguments and end in the one that takes planes,
 * which either copies the picture or scales it with what Prepare has ready. FScaler and FSource
 * change together, so a run of equal pictures shares one scaler and a differing one replaces it.
 */
#include "media/PictureConverter.h"

void TPictureConverter::SetTarget(AVPixelFormat format, int width, int height, int flags)
{
    const TKind target{format, width, height};
    if (target == FTarget && flags == FFlags)
        return;
    FTarget = target;
    FFlags = flags;
    Reset();
}

void TPictureConverter::Reset()
{
    FScaler.reset();
    FSource = TKind{};
}

bool TPictureConverter::Prepare(int width, int height, AVPixelFormat format)
{
    const TKind source{format, width, height};
    if (FScaler && source == FSource)
        return true;
    // libswscale aborts the process on a format it has no description of
    // (a damaged stream's, still unknown) instead of failing.
    const auto known = [](const TKind& kind) {
        return kind.Width > 0 && kind.Height > 0 && AVUtilLib.av_pix_fmt_desc_get(kind.Format);
    };
    if (!known(source) || !known(FTarget)) {
        // Drops the scaler of earlier pictures too, so the next convertible picture builds its
        // own.
        Reset();
        return false;
    }
    FScaler.reset(SwScaleLib.sws_getContext(width, height, format, FTarget.Width, FTarget.Height, FTarget.Format,
                                            FFlags, nullptr, nullptr, nullptr));
    FSource = FScaler ? source : TKind{};
    return FScaler != nullptr;
}

bool TPictureConverter::Convert(const uint8_t* const sourcePlanes[4], const int sourceStrides[4], int width,
                                int height, AVPixelFormat format, uint8_t* const planes[4], const int strides[4])
{
    // With a 640x360 RGB24 target, a 640x360 RGB24 picture is copied and leaves the scaler alone,
    // while 640x360 YUV420P goes through Prepare.
    if (TKind{format, width, height} == FTarget) {
        AVUtilLib.av_image_copy(const_cast<uint8_t**>(planes), const_cast<int*>(strides),
                                const_cast<const uint8_t**>(sourcePlanes), sourceStrides, format, width, height);
        return true;
    }
    if (!Prepare(width, height, format))
        return false;
    SwScaleLib.sws_scale(FScaler.get(), sourcePlanes, sourceStrides, 0, height, planes, strides);
    return true;
}

bool TPictureConverter::Convert(const AVFrame* source, uint8_t* const planes[4], const int strides[4])
{
    return Convert(source->data, source->linesize, source->width, source->height,
                   static_cast<AVPixelFormat>(source->format), planes, strides);
}

bool TPictureConverter::Convert(const AVFrame* source, uint8_t* bits, int stride)
{
    uint8_t* const planes[4] = {bits, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    return Convert(source, planes, strides);
}

// The planes must already fit FTarget; the target frame's own width, height and format are not
// looked at.
bool TPictureConverter::Convert(const AVFrame* source, AVFrame* target)
{
    return Convert(source, target->data, target->linesize);
}
