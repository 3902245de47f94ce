#include "player/PlayerDisplay.h"

void TPictureMailbox::Put(TDisplayImagePtr image)
{
    bool wasFull = false;
    {
        std::lock_guard guard(FLock);
        FImage = std::move(image);
        wasFull = FFull;
        FFull = true;
    }
    if (!wasFull && FWake)
        FWake();
}

TDisplayImagePtr TPictureMailbox::Take()
{
    std::lock_guard guard(FLock);
    FFull = false;
    return std::move(FImage);
}
