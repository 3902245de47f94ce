#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Levels of the engine's own log lines; the ordinals are those of the media
// log sink, so a line can be handed to it unchanged.
enum TEngineLogLevel : uint8_t {
    elQuiet,
    elPanic,
    elFatal,
    elError,
    elWarning,
    elInfo,
    elVerbose,
    elDebug,
};

// The library's numeric level of a log level: -8, 0, 8, ... 48.
inline int EngineLogLevelToAV(TEngineLogLevel level)
{
    return (static_cast<int>(level) - 1) * 8;
}

// A library level as a log level: n / 8 (toward zero) + 1, clamped.
inline TEngineLogLevel AVToEngineLogLevel(int avLevel)
{
    const int ordinal = avLevel / 8 + 1;
    return static_cast<TEngineLogLevel>(ordinal < 0 ? 0 : (ordinal > 7 ? 7 : ordinal));
}

// Where the engine's parts (audio path, video path, hooks, preview) send
// their log lines: the engine's own Log, which a host may override.
using TEngineLogFunction = std::function<void(TEngineLogLevel level, const std::string& text)>;
