#pragma once

#include "media/MediaHandles.h"

#include <condition_variable>
#include <mutex>

// The one-picture queue between the video thread, which decodes, and the play
// thread, which shows each picture at its time. It holds at most one decoded
// picture with its time; the video thread waits while it is full, so
// decoding runs at most one picture ahead of the screen.
//
// Threads: Put on the video thread; Take on the play thread; Abort on the
// thread that closes the playback, before it joins the video thread. One
// lock guards the picture and both flags.
class TPictureQueue {
public:
    // Waits until the queue is empty, then holds `picture` shown at `time`
    // (seconds of the stream). A null picture (out of memory) is dropped.
    // False once the queue is aborted: the video thread ends.
    bool Put(TFramePtr picture, double time);
    // The waiting picture and its time; false when there is none.
    bool Take(TFramePtr& picture, double& time);
    // Wakes a waiting Put and fails every later one.
    void Abort();

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    TFramePtr FPicture;
    double FTime = 0;
    bool FFull = false;
    bool FAborted = false;
};
