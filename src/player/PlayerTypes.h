#pragma once

#include <cstdint>
#include <functional>

class TCustomPlayer;

// What a playback is doing, as the host is told. psStep is never reported.
enum TPlayState : uint8_t { psPlay, psPause, psResume, psStep, psStop, psEnd };

// The opened file: its duration in microseconds (-1: unknown, 0: an image
// sequence), the coded picture size (-1/-1 without video) and the display
// area's size, which the handler may change.
using TFileOpenEvent = std::function<void(TCustomPlayer* Sender, int64_t ADuration, int32_t AFrameWidth,
                                          int32_t AFrameHeight, int32_t& AScreenWidth, int32_t& AScreenHeight)>;
// The position in microseconds from the start of the file.
using TPositionEvent = std::function<void(TCustomPlayer* Sender, int64_t APTS)>;
using TPlayStateEvent = std::function<void(TCustomPlayer* Sender, TPlayState AState)>;

// Sound thread: every buffer as it goes to the sound device, with the
// steady-clock time (microseconds) of the hand-over.
using TAudioBufferEvent = std::function<void(const uint8_t* ABuffer, int ALength, int64_t ATime)>;

// Mixing volume of the sound, 0 to 128 (128: unchanged).
using TAudioVolume = uint8_t;
inline constexpr TAudioVolume MaxAudioVolume = 128;

// Seek flag bits handed to the container library's seek.
inline constexpr uint8_t SeekFlagBackward = 1;
inline constexpr uint8_t SeekFlagByte = 2;
inline constexpr uint8_t SeekFlagAny = 4;
inline constexpr uint8_t SeekFlagFrame = 8;

// The longest file name a playback takes.
inline constexpr size_t MaxPlayerFileName = 1024;
