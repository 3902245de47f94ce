/*
 * Holds the player's settings, texts and event handlers, and carries events from the playback's
 * threads to the host. Plain settings are atomics, while handlers and strings share FLock. A
 * delivery enters the main thread through SyncCall, copies its handler under the lock, then calls
 * it with the lock released while FDelivering counts it.
 */
#include "player/CustomPlayer.h"

#include "media/MediaHeaders.h"
#include "util/SyncCall.h"

#include <algorithm>

namespace {

// Counts a running handler, also when it raises.
struct TDeliveryScope {
    std::atomic<int>& Count;
    explicit TDeliveryScope(std::atomic<int>& count) : Count(count) { ++Count; }
    ~TDeliveryScope() { --Count; }
};

} // namespace

TCustomPlayer::TCustomPlayer() : FLastPosition(AV_NOPTS_VALUE) {}

void TCustomPlayer::SetAudioVolume(int value)
{
    // Out-of-range values are clamped before the cast, so a negative volume becomes 0 instead of
    // wrapping.
    FAudioVolume = static_cast<TAudioVolume>(std::clamp(value, 0, static_cast<int>(MaxAudioVolume)));
}

void TCustomPlayer::SetSeekFlag(uint8_t bit, bool value)
{
    uint8_t flags = FSeekFlags;
    // A failed exchange reloads `flags`, so the new value is computed again and a concurrent
    // change to another bit survives. Setting bit 2 in 5 gives 7; clearing it gives 5 again.
    while (!FSeekFlags.compare_exchange_weak(flags, static_cast<uint8_t>(value ? flags | bit : flags & ~bit))) {
    }
}

void TCustomPlayer::SetOnFileOpen(TFileOpenEvent handler)
{
    std::lock_guard guard(FLock);
    FOnFileOpen = std::move(handler);
}

void TCustomPlayer::SetOnPosition(TPositionEvent handler)
{
    std::lock_guard guard(FLock);
    FOnPosition = std::move(handler);
}

void TCustomPlayer::SetOnState(TPlayStateEvent handler)
{
    std::lock_guard guard(FLock);
    FOnState = std::move(handler);
}

void TCustomPlayer::SetOnAudioBuffer(TAudioBufferEvent handler)
{
    std::lock_guard guard(FLock);
    FOnAudioBuffer = std::move(handler);
}

TAudioBufferEvent TCustomPlayer::OnAudioBuffer() const
{
    std::lock_guard guard(FLock);
    // Returns a copy, so a later SetOnAudioBuffer doesn't affect a caller already holding one.
    return FOnAudioBuffer;
}

std::string TCustomPlayer::LastErrMsg() const
{
    std::lock_guard guard(FLock);
    return FLastErrMsg;
}

void TCustomPlayer::SetLastErrMsg(const std::string& text)
{
    std::lock_guard guard(FLock);
    FLastErrMsg = text;
}

std::string TCustomPlayer::FileName() const
{
    std::lock_guard guard(FLock);
    return FFileName;
}

void TCustomPlayer::SetFileName(const std::string& name)
{
    std::lock_guard guard(FLock);
    FFileName = name;
}

void TCustomPlayer::Fail(const std::string& text, bool keep)
{
    if (keep)
        SetLastErrMsg(text);
    Log(llError, text);
}

void TCustomPlayer::Log(TLogLevel level, const std::string& text) const
{
    FFLogger().LogMessage(this, level, text);
}

void TCustomPlayer::DeliverFileOpen(int64_t duration, int32_t frameWidth, int32_t frameHeight)
{
    SyncCall([&] {
        TFileOpenEvent handler;
        {
            // The lock covers just the copy: FLock is not recursive, so a handler calling a setter
            // or FileName() under it would deadlock.
            std::lock_guard guard(FLock);
            handler = FOnFileOpen;
        }
        if (!handler)
            return;
        // The handler works on local copies of the screen size, which are stored back once it
        // returns; if it raises, the old size stays.
        int32_t width = FScreenWidth;
        int32_t height = FScreenHeight;
        const TDeliveryScope scope(FDelivering);
        handler(this, duration, frameWidth, frameHeight, width, height);
        FScreenWidth = width;
        FScreenHeight = height;
    });
}

void TCustomPlayer::DeliverPosition(int64_t position)
{
    // The slot goes by reference and is read under FLock on the main thread, so a handler replaced
    // while the call waits is not used.
    Fire(FOnPosition, position);
}

void TCustomPlayer::DeliverState(TPlayState state)
{
    Fire(FOnState, state);
}
