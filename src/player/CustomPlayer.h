#pragma once

#include "media/FFmpegLogger.h"
#include "player/PlayerTypes.h"
#include "util/SyncCall.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// The preview player as its host sees it: the settings, the events and
// their delivery, the texts of failures. TFFPlayer adds the playback.
//
// Settings are plain values read by the playback's threads (Mute and
// AudioVolume at every sound buffer). Events reach the host on the main
// thread (SyncCall): a thread that reports waits until the handler has run.
class TCustomPlayer {
public:
    TCustomPlayer();
    virtual ~TCustomPlayer() = default;
    TCustomPlayer(const TCustomPlayer&) = delete;
    TCustomPlayer& operator=(const TCustomPlayer&) = delete;

    float AspectRatio() const { return FAspectRatio; }
    virtual void SetAspectRatio(float value) { FAspectRatio = value; }
    TAudioVolume AudioVolume() const { return FAudioVolume; }
    void SetAudioVolume(int value);
    bool Mute() const { return FMute; }
    void SetMute(bool value) { FMute = value; }
    bool DisableAudio() const { return FDisableAudio; }
    void SetDisableAudio(bool value) { FDisableAudio = value; }
    bool DisableVideo() const { return FDisableVideo; }
    void SetDisableVideo(bool value) { FDisableVideo = value; }
    bool DisableDisplay() const { return FDisableDisplay; }
    void SetDisableDisplay(bool value) { FDisableDisplay = value; }
    int32_t FrameWidth() const { return FFrameWidth; }
    void SetFrameWidth(int32_t value) { FFrameWidth = value; }
    int32_t FrameHeight() const { return FFrameHeight; }
    void SetFrameHeight(int32_t value) { FFrameHeight = value; }
    int32_t ScreenWidth() const { return FScreenWidth; }
    void SetScreenWidth(int32_t value) { FScreenWidth = value; }
    int32_t ScreenHeight() const { return FScreenHeight; }
    void SetScreenHeight(int32_t value) { FScreenHeight = value; }

    // The seek flags byte and its bits.
    uint8_t SeekFlags() const { return FSeekFlags; }
    void SetSeekFlags(uint8_t value) { FSeekFlags = value; }
    bool SeekBackware() const { return FSeekFlags & SeekFlagBackward; }
    void SetSeekBackware(bool value) { SetSeekFlag(SeekFlagBackward, value); }
    bool SeekByByte() const { return FSeekFlags & SeekFlagByte; }
    void SetSeekByByte(bool value) { SetSeekFlag(SeekFlagByte, value); }
    bool SeekToAny() const { return FSeekFlags & SeekFlagAny; }
    void SetSeekToAny(bool value) { SetSeekFlag(SeekFlagAny, value); }
    bool SeekByFrame() const { return FSeekFlags & SeekFlagFrame; }
    void SetSeekByFrame(bool value) { SetSeekFlag(SeekFlagFrame, value); }

    void SetOnFileOpen(TFileOpenEvent handler);
    void SetOnPosition(TPositionEvent handler);
    void SetOnState(TPlayStateEvent handler);
    // Taken by each playback when it opens; called on the sound thread.
    void SetOnAudioBuffer(TAudioBufferEvent handler);
    TAudioBufferEvent OnAudioBuffer() const;

    std::string LastErrMsg() const;
    std::string FileName() const;
    // Microseconds from the start of the file, as last computed (-1: none).
    int64_t CurrentPosition() const { return FCurrentPosition; }

    // Used by the playback: a failure logged at llError with the player as
    // sender, kept as LastErrMsg when `keep`; a run-time line at any level.
    void Fail(const std::string& text, bool keep = true);
    void SetLastErrMsg(const std::string& text);
    void Log(TLogLevel level, const std::string& text) const;

protected:
    // Deliveries on the main thread.
    void DeliverFileOpen(int64_t duration, int32_t frameWidth, int32_t frameHeight);
    void DeliverPosition(int64_t position);
    void DeliverState(TPlayState state);
    // Whether a handler of this player runs on the main thread right now.
    bool Delivering() const { return FDelivering > 0; }

    void SetFileName(const std::string& name);
    std::atomic<int64_t> FCurrentPosition{-1};
    std::atomic<int64_t> FLastPosition;

private:
    void SetSeekFlag(uint8_t bit, bool value);
    // Calls the handler in `slot` (when set) with the player and `value` on
    // the main thread.
    template <class THandler, class TValue>
    void Fire(const THandler& slot, TValue value)
    {
        SyncCall([&] {
            THandler handler;
            {
                std::lock_guard guard(FLock);
                handler = slot;
            }
            if (handler) {
                ++FDelivering;
                struct TDone {
                    std::atomic<int>& Count;
                    ~TDone() { --Count; }
                } done{FDelivering};
                handler(this, value);
            }
        });
    }

    std::atomic<float> FAspectRatio{0};
    std::atomic<TAudioVolume> FAudioVolume{MaxAudioVolume};
    std::atomic<bool> FMute{false};
    std::atomic<bool> FDisableAudio{false};
    std::atomic<bool> FDisableVideo{false};
    std::atomic<bool> FDisableDisplay{false};
    std::atomic<int32_t> FFrameWidth{0};
    std::atomic<int32_t> FFrameHeight{0};
    std::atomic<int32_t> FScreenWidth{0};
    std::atomic<int32_t> FScreenHeight{0};
    std::atomic<uint8_t> FSeekFlags{SeekFlagAny};

    mutable std::mutex FLock;  // handlers and texts
    TFileOpenEvent FOnFileOpen;
    TPositionEvent FOnPosition;
    TPlayStateEvent FOnState;
    TAudioBufferEvent FOnAudioBuffer;
    std::string FLastErrMsg;
    std::string FFileName;
    std::atomic<int> FDelivering{0};
};
