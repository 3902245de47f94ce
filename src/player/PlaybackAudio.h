#pragma once

#include "media/AudioConverter.h"
#include "media/Decoder.h"
#include "media/MediaHandles.h"
#include "media/MediaHeaders.h"
#include "player/PacketQueue.h"
#include "player/PlayerTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class TCustomPlayer;

// The sound of one playback: its packet queue and decoder, the SDL sound
// device, the buffers the device's thread decodes into as it pulls sound,
// the sound clock, and the ring of recent samples the waveform is drawn from.
//
// The sound starts at a start point (the file's start, a seek's target):
// sound before it is dropped, a gap between it and the first sound is played
// as silence, so that the clock runs from the start point like the pictures.
// With pictures to wait for, the sound is held at its start point until the
// playback releases it (its first picture is ready); it then starts with the
// next buffer the device asks for.
//
// Threads and locks:
// - read thread: Open (the device starts at its end), Restart (a seek),
//   SetInputEnded, EndEarly, Suspend and Resume (the pause), DropBeforeStart,
//   and Close (after the device has stopped); Packets() takes its packets.
// - sound thread (SDL's, in the device callback): takes packets, decodes,
//   converts, mixes at the player's volume (nothing while muted), moves the
//   clock, fills the waveform ring, hands each buffer to the player's
//   OnAudioBuffer handler, and calls the change handler when the sound starts
//   or ends. While the playback is paused or the sound is held it hands
//   silence and only drops the sound before the start point. A pause closes
//   the device, so that its thread does not run (it would write silence all
//   the pause long); the read thread then drops that sound itself.
// - play thread: Release, State, Clock (for the pictures and the position),
//   DrawWaveform.
// FLock guards what the callback touches: the decoder's output, the buffer,
// the clock, the state, the ring. The stream, its duration and the sound
// format are set before the device starts and cleared after it stopped, so
// that the other threads read them without the lock. A thread holding the
// playback's picture clock lock may take FLock, never the other way round;
// the change handler runs under FLock and must not take either.
class TPlaybackAudio {
public:
    enum class TState {
        Held,      // at the start point, until released
        Starting,  // released; the next buffer starts the sound
        Running,   // the clock moves with the sound handed to the device
        Ended,     // no sound to come (the end of the input, or none for now)
    };

    // `paused` is the playback's pause flag; the player gives the volume, the
    // mute choice, the log and the buffer handler.
    TPlaybackAudio(TCustomPlayer& player, const std::atomic<bool>& paused);
    TPlaybackAudio(const TPlaybackAudio&) = delete;
    TPlaybackAudio& operator=(const TPlaybackAudio&) = delete;

    // Before Open: called on the sound thread when the state changes from
    // Starting or Ended to Running, or to Ended.
    void SetOnChange(std::function<void()> handler) { FOnChange = std::move(handler); }
    // Read thread. Takes the opened decoder of `stream` and starts the device
    // with the sound starting at `start` (seconds of the stream; NaN: where
    // its packets start), held when `hold`; false (decoder closed) when the
    // device cannot be opened.
    bool Open(AVStream* stream, TDecoder decoder, double start, bool hold);
    // Stops the device (waiting for its callback to end) and closes the
    // decoder. Only after a successful Open.
    void Close();
    // Read thread, at a pause: closes the device (waiting for its callback
    // to end). The clock stands meanwhile.
    void Suspend();
    // Read thread, at the resume: opens the device again, the sound going on
    // where it stood. When it cannot be opened, the sound has ended for this
    // playback (false): its packets are dropped, the pictures go on alone.
    bool Resume();
    // The device could not be opened again; nothing is to be queued.
    bool Lost() const { return FLost; }
    // Read thread, while suspended: drops the sound before the start point
    // (after a seek), so that its packets do not fill the queue and hold the
    // reading of the pictures back.
    void DropBeforeStart();
    // Keeps the decoded samples for the waveform from now on.
    void KeepWaveform();
    TPacketQueue& Packets() { return FPackets; }
    const TPacketQueue& Packets() const { return FPackets; }

    // Read thread, after a seek: drops the queued packets and the decoded
    // sound; the sound goes on from `start` as at Open.
    void Restart(double start, bool hold);
    // No more packets come (true), until a read succeeds again or a seek:
    // once the queue and the decoder are empty, the sound has ended.
    void SetInputEnded(bool ended);
    // Read thread: the sound ran dry while the file's other packets hold the
    // reading back (the sound track is shorter than the pictures): the sound
    // has ended for now; packets that come later start it again.
    void EndEarly();
    // The sound ran dry since its last start (nothing was left to hand).
    bool RanDry() const;
    // Any thread: a held sound starts.
    void Release();
    // Sound was handed to the device since the last start point.
    bool Played() const;
    TState State() const;

    // The sound stream; null while closed.
    const AVStream* Stream() const { return FStream; }
    // The sound stream's own duration in microseconds (-1: unknown).
    int64_t StreamDuration() const { return FDuration; }

    // Seconds of the stream the listener hears now.
    double Clock() const;
    // The recent sound as a waveform into width x height pixels (the
    // display's format), starting at a steady point of the wave; while
    // paused the last picture's samples again.
    void DrawWaveform(int width, int height, uint32_t* pixels);

private:
    bool OpenDevice(int rate, int channels);
    static void DeviceCallback(void* opaque, uint8_t* buffer, int length);
    void Fill(uint8_t* buffer, int length);
    void Hand(uint8_t* buffer, int length);
    void SkipToStart();
    int Decode(int packetBudget);
    int ConvertFrame(const AVFrame* frame);
    int PlaceAtClock(double time, int samples);
    void SetState(TState state);
    void ResetLocked(double start, TState state);
    double ClockLocked() const;
    size_t PendingBytes() const;
    void Log(int level, const std::string& text) const;

    TCustomPlayer& FPlayer;
    const std::atomic<bool>& FPaused;
    const TAudioBufferEvent FOnBuffer;
    std::function<void()> FOnChange;
    TPacketQueue FPackets;

    // Set up on the read thread while the device is closed.
    AVStream* FStream = nullptr;
    int64_t FDuration = -1;
    TDecoder FDecoder;
    TAudioConverter FConverter;
    SDL_AudioDeviceID FDevice = 0;  // 0 while suspended
    int FChannels = 0;
    int FRate = 0;

    bool FLost = false;  // written under FLock, on the read thread only

    mutable std::mutex FLock;  // what follows: the sound thread's state
    TState FState = TState::Running;
    double FStartAt = 0;  // sound before it is dropped; NaN once reached
    bool FInputEnded = false;
    bool FDrainSent = false;  // the decoder was told the stream ended
    bool FRanDry = false;
    bool FPlayed = false;
    TFramePtr FFrame;
    std::vector<uint8_t> FBuffer;
    size_t FIndex = 0;
    bool FDecoderDrained = true;  // all frames of the packets sent were taken
    double FClock = 0;  // the end of the decoded sound, in seconds of the stream
    int64_t FLastCallbackTime = 0;
    int FLastHandedBytes = 0;  // decoded bytes the last callback handed over
    std::vector<int16_t> FWaveform;  // ring of WaveformSamples; empty: none kept
    int FWaveformIndex = 0;
    int FLastWaveformStart = 0;
};
