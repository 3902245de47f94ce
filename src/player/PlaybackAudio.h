#pragma once

#include "media/AudioConverter.h"
#include "media/Decoder.h"
#include "media/MediaHandles.h"
#include "media/MediaHeaders.h"
#include "player/PacketQueue.h"
#include "player/PlayerTypes.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class TCustomPlayer;

// The sound of one playback: its packet queue and decoder, the SDL sound
// device, the buffers the device's thread decodes into as it pulls sound,
// the sound clock, and the ring of recent samples the waveform is drawn from.
//
// Threads and locks:
// - read thread: Open (the device starts at its end) and Close (after the
//   device has stopped); Packets() takes its packets.
// - sound thread (SDL's, in the device callback): takes packets, decodes,
//   converts, mixes at the player's volume (nothing while muted), moves the
//   clock, fills the waveform ring, hands each buffer to the player's
//   OnAudioBuffer handler. While the playback is paused it hands silence.
// - play thread: Clock() (for the pictures and the position), DrawWaveform().
// FLock guards what the callback touches: the decoder's output, the buffer,
// the clock, the ring. The stream, its duration and the sound format are set
// before the device starts and cleared after it stopped, so that the other
// threads read them without the lock. A thread holding the playback's
// picture clock lock may take FLock, never the other way round.
class TPlaybackAudio {
public:
    // `paused` is the playback's pause flag; the player gives the volume, the
    // mute choice, the log and the buffer handler.
    TPlaybackAudio(TCustomPlayer& player, const std::atomic<bool>& paused);
    TPlaybackAudio(const TPlaybackAudio&) = delete;
    TPlaybackAudio& operator=(const TPlaybackAudio&) = delete;

    // Read thread. Takes the opened decoder of `stream` and starts the
    // device; false (decoder closed) when the device cannot be opened.
    bool Open(AVStream* stream, TDecoder decoder);
    // Stops the device (waiting for its callback to end) and closes the
    // decoder. Only after a successful Open.
    void Close();
    // Keeps the decoded samples for the waveform from now on.
    void KeepWaveform();
    TPacketQueue& Packets() { return FPackets; }
    const TPacketQueue& Packets() const { return FPackets; }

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
    static void DeviceCallback(void* opaque, uint8_t* buffer, int length);
    void Fill(uint8_t* buffer, int length);
    int Decode();
    int ConvertFrame(const AVFrame* frame);
    double ClockLocked() const;
    size_t PendingBytes() const;
    void Log(int level, const std::string& text) const;

    TCustomPlayer& FPlayer;
    const std::atomic<bool>& FPaused;
    const TAudioBufferEvent FOnBuffer;
    TPacketQueue FPackets;

    // Set up on the read thread while the device is closed.
    AVStream* FStream = nullptr;
    int64_t FDuration = -1;
    TDecoder FDecoder;
    TAudioConverter FConverter;
    SDL_AudioDeviceID FDevice = 0;
    bool FSubsystem = false;
    int FChannels = 0;
    int FRate = 0;

    mutable std::mutex FLock;  // what follows: the sound thread's state
    TFramePtr FFrame;
    std::vector<uint8_t> FBuffer;
    size_t FIndex = 0;
    bool FSilence = false;  // the buffer holds silence for a sound queue run dry
    bool FDecoderDrained = true;  // all frames of the packets sent were taken
    double FClock = 0;  // the end of the decoded sound, in seconds of the stream
    int64_t FLastCallbackTime = 0;
    int FLastHandedBytes = 0;  // decoded bytes the last callback handed over
    std::vector<int16_t> FWaveform;  // ring of WaveformSamples; empty: none kept
    int FWaveformIndex = 0;
    int FLastWaveformStart = 0;
};
