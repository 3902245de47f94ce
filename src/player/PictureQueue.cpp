#include "player/PictureQueue.h"

#include <utility>

bool TPictureQueue::Put(TFramePtr picture, double time)
{
    std::unique_lock guard(FLock);
    FChanged.wait(guard, [this] { return !FFull || FAborted; });
    if (FAborted)
        return false;
    if (!picture)
        return true;
    FPicture = std::move(picture);
    FTime = time;
    FFull = true;
    return true;
}

bool TPictureQueue::Take(TFramePtr& picture, double& time)
{
    {
        std::lock_guard guard(FLock);
        if (!FFull)
            return false;
        picture = std::move(FPicture);
        time = FTime;
        FFull = false;
    }
    FChanged.notify_all();
    return true;
}

void TPictureQueue::Abort()
{
    {
        std::lock_guard guard(FLock);
        FAborted = true;
    }
    FChanged.notify_all();
}
