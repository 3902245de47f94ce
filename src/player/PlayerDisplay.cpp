/*
 * Recycles picture buffers and passes the latest picture from one thread to another. A pooled
 * image returns through its shared pointer's deleter once the last holder lets go, which may be
 * Put replacing a picture nobody took. Pool and mailbox each guard their state with their own
 * lock.
 */
#include "player/PlayerDisplay.h"

TDisplayImagePool::TDisplayImagePool() : FStore(std::make_shared<TStore>())
{
}

std::shared_ptr<TDisplayImage> TDisplayImagePool::Get(int width, int height)
{
    std::unique_ptr<TDisplayImage> image;
    {
        std::lock_guard guard(FStore->Lock);
        if (!FStore->Free.empty()) {
            image = std::move(FStore->Free.back());
            FStore->Free.pop_back();
        }
    }
    if (!image)
        image = std::make_unique<TDisplayImage>();
    image->Width = width;
    image->Height = height;
    image->Pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    // The deleter's own reference keeps the store alive after the pool is gone. With four images
    // already free, a fifth is deleted.
    return {image.release(), [store = FStore](TDisplayImage* released) {
                std::unique_ptr<TDisplayImage> owned(released);
                std::lock_guard guard(store->Lock);
                if (store->Free.size() < Kept)
                    store->Free.push_back(std::move(owned));
            }};
}

void TPictureMailbox::Put(TDisplayImagePtr image)
{
    bool wasFull = false;
    {
        std::lock_guard guard(FLock);
        FImage = std::move(image);
        wasFull = FFull;
        FFull = true;
    }
    // Called after the lock is released, so FWake may itself call Take.
    if (!wasFull && FWake)
        FWake();
}

TDisplayImagePtr TPictureMailbox::Take()
{
    std::lock_guard guard(FLock);
    FFull = false;
    return std::move(FImage);
}
