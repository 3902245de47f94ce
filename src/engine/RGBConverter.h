#pragma once

#include "media/MediaHandles.h"
#include "media/PictureConverter.h"

#include <cstdint>
#include <vector>

struct TFramePicture;

// A picture as 24-bit BGR rows of the same size (the bitmap that custom
// hooks and previews get), and the way back into the picture's own format.
// Used by one thread at a time.
class TRGBConverter {
public:
    // The frame's picture into the bitmap; false when no scaler can be made.
    bool ToRGB(const AVFrame* frame);
    // The bitmap back into the frame (same size); false when no scaler can
    // be made.
    bool FromRGB(AVFrame* frame);
    // The bitmap; valid until the next ToRGB or Release.
    TFramePicture Picture();
    void Release();

private:
    std::vector<uint8_t> FBits;
    int FWidth = 0;
    int FHeight = 0;
    int FStride = 0;
    TPictureConverter FToRGB;
    TPictureConverter FFromRGB;
};
