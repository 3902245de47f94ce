/*
 * A one-place hand-over: Put sleeps on FChanged until Take clears FFull or Abort sets FAborted.
 */
#include "player/PictureQueue.h"

#include <utility>

bool TPictureQueue::Put(TPicture picture)
{
    std::unique_lock guard(FLock);
    FChanged.wait(guard, [this] { return !FFull || FAborted; });
    if (FAborted)
        return false;
    if (!picture.Frame)
        return true;
    FPicture = std::move(picture);
    FFull = true;
    return true;
}

// FAborted is not looked at here, so a picture already held can still be taken after an abort.
bool TPictureQueue::Take(TPicture& picture)
{
    {
        std::lock_guard guard(FLock);
        if (!FFull)
            return false;
        picture = std::move(FPicture);
        FPicture = {};
        FFull = false;
    }
    FChanged.notify_all();
    return true;
}

bool TPictureQueue::Empty() const
{
    std::lock_guard guard(FLock);
    return !FFull;
}

void TPictureQueue::Abort()
{
    {
        std::lock_guard guard(FLock);
        FAborted = true;
    }
    FChanged.notify_all();
}
