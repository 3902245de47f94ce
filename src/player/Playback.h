#pragma once

#include "media/AudioConverter.h"
#include "media/Decoder.h"
#include "media/MediaHandles.h"
#include "media/PictureConverter.h"
#include "player/PacketQueue.h"
#include "player/PictureLayout.h"
#include "player/PlayerTypes.h"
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
// into packet queues, the video thread decodes into a one-picture queue, the
// sound device's thread decodes sound as it pulls it, and the play thread
// (the player's) shows pictures at their time (Refresh) by the master clock:
// the sound's when the file has sound, else the pictures' own.
//
// Threads: Open, TogglePause, RequestSeek on the main thread; Refresh,
// Redraw, ResizeDisplay on the play thread; Close on whichever thread ends
// the playback (the player makes ending exclusive). The queues and the
// picture entry have their locks; the sound state its own (FAudioLock).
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
    bool HasAudio() const { return FAudioStream != nullptr; }
    const AVStream* VideoStream() const { return FVideoStream; }
    int64_t AudioStreamDuration() const { return FAudioDuration; }
    bool QueuesEmpty() const;

    // Play thread.
    // Shows the next picture (or the waveform) and schedules the next
    // refresh; false when there is nothing to report a position for.
    bool Refresh();
    void Redraw();
    void ResizeDisplay(int width, int height);
    double VideoClock() const;
    double AudioClock() const;
    double MasterClock() const;

private:
    // Read thread (Playback.cpp)
    void ReadThread();
    bool OpenContainer();
    bool OpenStreams();
    bool OpenDecoder(TDecoder& decoder, AVStream* stream);
    void ReadLoop();
    void HandleSeek();
    void CloseStreams();
    static int InterruptCallback(void* opaque);
    void SetOpenStatus(int status);

    // Video (PlaybackVideo.cpp)
    bool OpenVideo(AVStream* stream);
    void CloseVideo();
    void VideoThread();
    bool QueuePicture(AVFrame* frame, double pts);
    double PictureDelay(double pts);
    double VideoClockLocked(int64_t now) const;
    void ShowPicture();
    void ShowWaveform();
    void EnsureDisplayArea();

    // Sound (PlaybackAudio.cpp)
    bool OpenAudio(AVStream* stream);
    void CloseAudio();
    static void AudioCallback(void* opaque, uint8_t* buffer, int length);
    void FillAudio(uint8_t* buffer, int length);
    int DecodeAudio();
    int ConvertAudioFrame(const AVFrame* frame);
    double AudioClockLocked() const;
    size_t PendingAudioBytes() const;

    void Log(int level, const std::string& text) const;
    static int64_t NowMicroseconds();

    TCustomPlayer& FPlayer;
    std::shared_ptr<TPlayerEvents> FEvents;
    IPlayerDisplay* FDisplay;
    const TAudioBufferEvent FOnAudioBuffer;
    std::string FFileName;

    // Control
    std::mutex FStatusLock;
    std::condition_variable FStatusChanged;
    int FOpenStatus = 0;  // 0 opening, 1 main loop reached, -2 failed and cleaned up
    bool FReadDone = false;
    std::atomic<bool> FAbort{false};
    std::atomic<bool> FPaused{false};
    bool FLastPaused = false;  // read thread
    std::atomic<bool> FSeekRequest{false};
    std::atomic<int64_t> FSeekTarget{0};
    std::atomic<int> FSeekFlags{0};
    std::atomic<bool> FReadInProgress{false};
    std::atomic<bool> FLastReadFailed{false};
    bool FEofSeen = false;
    bool FEofReported = false;
    std::thread FReadThread;
    std::thread FVideoThread;

    // Container
    TInputContextPtr FContext;
    bool FIsImage2 = false;
    bool FIsCapture = false;
    int64_t FStartTime = 0;
    int64_t FDuration = -1;
    int64_t FAudioDuration = -1;

    // Sound
    AVStream* FAudioStream = nullptr;
    TDecoder FAudioDecoder;
    TAudioConverter FAudioConverter;
    TPacketQueue FAudioQueue;
    SDL_AudioDeviceID FAudioDevice = 0;
    bool FAudioSubsystem = false;
    int FAudioChannels = 0;
    int FAudioRate = 0;
    mutable std::mutex FAudioLock;  // what follows: the sound thread's state
    TFramePtr FAudioFrame;
    std::vector<uint8_t> FAudioBuffer;
    size_t FAudioIndex = 0;
    bool FAudioSilence = false;  // the buffer holds silence for a sound queue run dry
    bool FAudioDecoderDrained = true;  // all frames of the packets sent were taken
    double FAudioClock = 0;
    int64_t FLastCallbackTime = 0;
    int FLastHandedBytes = 0;  // decoded bytes the last callback handed over
    bool FWaveform = false;
    std::vector<int16_t> FSampleArray;
    int FSampleIndex = 0;
    int FLastWaveformStart = 0;

    // Video
    AVStream* FVideoStream = nullptr;
    TDecoder FVideoDecoder;
    TPacketQueue FVideoQueue;
    double FVideoDecodeClock = 0;  // video thread
    mutable std::mutex FClockLock;  // the picture clock and frame timer
    double FFrameTimer = 0;
    double FLastPictureTime = 0;
    double FLastDelay = 0.04;
    double FCurrentPictureTime = 0;
    int64_t FCurrentPictureWallTime = 0;
    std::mutex FPictureLock;  // the one-picture queue
    std::condition_variable FPictureChanged;
    TFramePtr FPicture;
    double FPictureTime = 0;
    bool FPictureFull = false;
    bool FPictureAborted = false;
    TFramePtr FShownPicture;   // play thread: for redraws
    TPictureConverter FConverter;
    TDisplayImagePool FImages;  // play thread
    int FTurn = 0;  // clockwise degrees that show the stream's pictures upright
    std::vector<uint32_t> FUnturned;  // play thread: a picture before its turn

    // Display area (play thread)
    int FDisplayWidth = 0;
    int FDisplayHeight = 0;
};
