#pragma once

#include "media/MediaHandles.h"

#include <condition_variable>
#include <mutex>

// The one-picture queue between the video thread, which decodes, and the play
// thread, which shows each picture at its time. It holds at most one decoded
// picture with its time and the seek it belongs to (its epoch: pictures of an
// earlier seek are stale); the video thread waits while it is full, so
// decoding runs at most one picture ahead of the screen.
//
// Threads: Put on the video thread; Take on the play thread; Abort on the
// thread that closes the playback, before it joins the video thread. One
// lock guards the picture and both flags.
class TPictureQueue {
public:
    struct TPicture {
        TFramePtr Frame;
        double Time = 0;  // seconds of the stream
        int Epoch = 0;
    };

    // Waits until the queue is empty, then holds `picture`. A picture without
    // a frame (out of memory) is dropped. False once the queue is aborted:
    // the video thread ends.
    bool Put(TPicture picture);
    // The waiting picture; false when there is none.
    bool Take(TPicture& picture);
    bool Empty() const;
    // Wakes a waiting Put and fails every later one.
    void Abort();

private:
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    TPicture FPicture;
    bool FFull = false;
    bool FAborted = false;
};
