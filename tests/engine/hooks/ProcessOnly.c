/* A hook library with a Process step only: it takes no arguments. */

#include "engine/FrameHook.h"

void Process(void* context, TFrameHookPicture* picture, int pixelFormat, int width, int height, int64_t pts)
{
    (void)context;
    (void)picture;
    (void)pixelFormat;
    (void)width;
    (void)height;
    (void)pts;
}
