#include "player/PictureQueue.h"
#include "media/EntryPoints.h"
#include "media/FFmpegLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TFramePtr Picture(int64_t pts)
{
    TFramePtr frame(AVUtilLib.av_frame_alloc());
    frame->pts = pts;
    return frame;
}

// Takes the next picture, or fails after a generous bound.
bool TakeWithin(TPictureQueue& queue, TPictureQueue::TPicture& picture)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!queue.Take(picture)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

// A decoding thread puts pictures as a playback's video thread does; the
// test takes them as the play thread does.
TEST(PictureQueue, HoldsOnePictureAtATimeInOrderAndAnAbortEndsTheDecoder)
{
    ASSERT_TRUE(FFLoader().LoadLibs(PlayerLibraries)) << FFLoader().LastErrMsg();
    TPictureQueue queue;
    TPictureQueue::TPicture picture;
    // A picture that could not be copied is dropped.
    EXPECT_TRUE(queue.Put({nullptr, 0.5, 0}));
    EXPECT_FALSE(queue.Take(picture));
    EXPECT_TRUE(queue.Empty());

    std::atomic<int> put { 0 };
    std::atomic<bool> lastPut { true };
    std::thread decoder([&] {
        for (int i = 0; i < 3; ++i) {
            if (!queue.Put({Picture(i), i * 0.04, i}))
                return;
            ++put;
        }
        lastPut = queue.Put({Picture(3), 0.12, 3}); // waits: the queue holds picture 2
    });
    for (int expected = 0; expected < 2; ++expected) {
        ASSERT_TRUE(TakeWithin(queue, picture));
        EXPECT_EQ(picture.Frame->pts, expected);
        EXPECT_DOUBLE_EQ(picture.Time, expected * 0.04);
        EXPECT_EQ(picture.Epoch, expected);
        // The decoder runs at most one picture ahead of what was taken.
        EXPECT_LE(put, expected + 2);
    }
    // Picture 2 waits in the queue; the decoder waits to put picture 3.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (put < 3 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    queue.Abort();
    decoder.join();
    EXPECT_FALSE(lastPut);
    EXPECT_FALSE(queue.Put({Picture(4), 0.16, 4}));
}
