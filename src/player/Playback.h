#pragma once

#include "media/Decoder.h"
#include "media/MediaHandles.h"
#include "media/PictureConverter.h"
#include "player/PacketQueue.h"
#include "player/PictureQueue.h"
#include "player/PictureTiming.h"
#include "player/PlaybackAudio.h"
#include "player/PlayerDisplay.h"
#include "player/PlayerEvents.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TCustomPlayer;

// One playback of the preview player: the read thread demultiplexes the file
// into packet queues, the video thread decodes into the one-picture queue,
// the sound device's thread decodes sound as it pulls it (FAudio), and the
// play thread (the player's) shows pictures at their time (Refresh) by the
// master clock: the sound's while the file's sound plays, else the pictures'
// own.
//
// Every start of the pictures (the file's start, each seek, an epoch) has a
// start point: the video thread drops the pictures before it, the sound
// drops its sound before it and waits there until the first picture is
// ready; then both go on together. After a seek the container seeks to the
// key frame at or before the target and decodes from there.
//
// Threads, and what each touches:
// - main thread: Open (which waits until the read thread reached its loop),
//   TogglePause, RequestSeek, and the read-only facts (Paused, SeekPending,
//   Duration...). The container's facts are set before Open returns.
// - read thread (ReadThread, Playback.cpp): the container, the streams'
//   opening and closing, the packets into both queues, the seeks and their
//   epochs.
// - video thread (VideoThread, PlaybackVideo.cpp): the video decoder and its
//   decode clock; puts each picture of the current epoch from its start
//   point on into FPictures and wakes the play thread.
// - sound thread: inside FAudio (PlaybackAudio.h).
// - play thread (Refresh, Redraw, ResizeDisplay, Where, Ended): takes the
//   pictures, keeps the schedule, converts and presents the pictures or the
//   waveform; the pending and shown pictures, the images and the display
//   area are its own.
// - Close runs on whichever thread ends the playback (the player makes
//   ending exclusive).
// Locks: FStatusLock guards the open status and the read thread's end;
// FClockLock the picture clock, the pause switch, the timer's restart and the
// epoch with its start point (taken before the sound's lock, never after
// it); the packet queues, the picture queue and the sound have their own.
// Flags that several threads read are atomics.
class TPlayback {
public:
    TPlayback(TCustomPlayer& player, std::shared_ptr<TPlayerEvents> events, IPlayerDisplay* display);
    ~TPlayback();
    TPlayback(const TPlayback&) = delete;
    TPlayback& operator=(const TPlayback&) = delete;

    // Starts the read thread and waits until it reached its main loop
    // (true) or failed and cleaned up (false, the player's LastErrMsg says
    // why). On the main thread the wait serves hand-overs.
    bool Open(const std::string& fileName);
    // Stops every thread of the playback and frees what they used; a read
    // blocked in the file is woken.
    void Close();

    // Control (main thread).
    void TogglePause();
    bool Paused() const { return FPaused; }
    // Ignored (false) while another request is pending.
    bool RequestSeek(int64_t target);
    bool SeekPending() const { return FSeekRequest; }
    int64_t SeekTarget() const { return FSeekTarget; }
    bool ReadInProgress() const { return FReadInProgress; }
    // The last read of the file failed (its end, or an error) and no seek
    // came since: what the queues hold is all there is to play.
    bool LastReadFailed() const { return FLastReadFailed; }

    // The container, as opened.
    AVFormatContext* Context() const { return FContext.get(); }
    int64_t StartTime() const { return FStartTime; }
    int64_t Duration() const { return FDuration; }
    bool IsImageSequence() const { return FIsImage2; }
    bool IsCaptureDevice() const { return FIsCapture; }
    bool HasVideo() const { return FVideoStream != nullptr; }
    bool HasAudio() const { return FAudio.Stream() != nullptr; }
    const AVStream* VideoStream() const { return FVideoStream; }
    int64_t AudioStreamDuration() const { return FAudio.StreamDuration(); }
    bool QueuesEmpty() const;

    // Play thread.
    // Shows the next picture when it is due (or the waveform) and asks for
    // the next refresh; false when there is nothing to report a position
    // for.
    bool Refresh();
    void Redraw();
    void ResizeDisplay(int width, int height);
    double VideoClock() const;
    double AudioClock() const { return FAudio.Clock(); }
    // Seconds of the stream the playback is at: a seek's target until its
    // first picture shows, never before the current start point.
    double Where() const;
    // Everything of the file has been played: the input ended and the
    // decoders and queues are empty.
    bool Ended() const;
    // A picture was shown or sound played since the current start point.
    bool PlayedSinceStart() const;

private:
    // Read thread (Playback.cpp)
    void ReadThread();
    bool OpenContainer();
    bool OpenStreams();
    bool OpenDecoder(TDecoder& decoder, AVStream* stream);
    void ReadLoop();
    void FollowPause();
    bool QueuesFull();
    void QueueDrain();
    void ReadThreadWait();
    void HandleSeek();
    // Any thread: the read thread's wait ends.
    void WakeReader();
    void CloseStreams();
    static int InterruptCallback(void* opaque);
    void SetOpenStatus(int status);

    // Video thread and play thread (PlaybackVideo.cpp)
    bool OpenVideo(AVStream* stream);
    void CloseVideo();
    void VideoThread();
    double VideoClockLocked(int64_t now) const;
    // Whether the sound waits for the pictures at each start point: the
    // file has moving pictures (not a cover picture).
    bool PicturesLead() const { return FVideoStream && !FStillPicture; }
    void RefreshWaveform();
    bool TakePending(int epoch);
    double PendingAhead() const;
    bool NewerPicture(int epoch) const;
    bool StartFromPending(bool paused);
    bool SoundStarting() const;
    void ScheduleNext(double due);
    void PresentPending();
    TDisplayImagePtr PrepareImage(const AVFrame* picture);
    void ShowPicture();
    void ShowWaveform();
    void EnsureDisplayArea();

    void Log(int level, const std::string& text) const;

    TCustomPlayer& FPlayer;
    std::shared_ptr<TPlayerEvents> FEvents;
    IPlayerDisplay* FDisplay;
    std::string FFileName;

    // Control
    std::mutex FStatusLock;
    std::condition_variable FStatusChanged;
    int FOpenStatus = 0;  // 0 opening, 1 main loop reached, -2 failed and cleaned up
    bool FReadDone = false;
    std::atomic<bool> FAbort{false};
    std::atomic<bool> FPaused{false};  // switched under FClockLock
    bool FLastPaused = false;  // read thread
    std::atomic<bool> FSeekRequest{false};
    std::atomic<int64_t> FSeekTarget{0};
    std::atomic<int> FSeekFlags{0};
    std::atomic<bool> FReadInProgress{false};
    std::atomic<bool> FLastReadFailed{false};
    bool FEofSeen = false;      // read thread
    bool FEofReported = false;  // read thread
    bool FDrainQueued = false;  // read thread: the video decoder was told of the end
    // Wakes the read thread's wait (a seek, the pause switch, the end).
    std::mutex FReadWakeLock;
    std::condition_variable FReadWake;
    bool FReadWoken = false;  // under FReadWakeLock
    std::thread FReadThread;
    std::thread FVideoThread;

    // Container (read thread; fixed once opened)
    TInputContextPtr FContext;
    bool FIsImage2 = false;
    bool FIsCapture = false;
    int64_t FStartTime = 0;
    int64_t FDuration = -1;

    TPlaybackAudio FAudio{FPlayer, FPaused};
    bool FWaveform = false;  // no video: the display shows the sound's waveform

    // Video: the stream and queues (read thread), the decoder (video thread)
    AVStream* FVideoStream = nullptr;
    bool FStillPicture = false;  // the stream is a cover picture
    TDecoder FVideoDecoder;
    TPacketQueue FVideoQueue;
    double FVideoDecodeClock = 0;  // video thread
    TPictureQueue FPictures;
    // The last epoch whose pictures all came out (-1: none).
    std::atomic<int> FVideoEndedEpoch{-1};

    // The picture clock, the pause switch and the epoch (FClockLock)
    mutable std::mutex FClockLock;
    double FCurrentPictureTime = 0;
    int64_t FCurrentPictureWallTime = 0;
    bool FRestartTimer = false;
    int FEpoch = 0;
    double FEpochStart = 0;  // seconds of the stream; NaN: unknown

    // The schedule (play thread)
    TPictureTimer FTimer;
    TPictureQueue::TPicture FPending;  // taken, not yet shown
    bool FPendingTimed = false;  // FPendingDue holds its due time
    double FPendingDue = 0;
    TDisplayImagePtr FPendingImage;
    int FShownEpoch = -1;

    // Display (play thread)
    TFramePtr FShownPicture;  // for redraws
    TPictureConverter FConverter;
    TDisplayImagePool FImages;
    std::vector<uint32_t> FUnturned;  // a picture before its turn
    int FDisplayWidth = 0;
    int FDisplayHeight = 0;
};
