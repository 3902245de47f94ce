#pragma once

#include <chrono>
#include <cstdint>

// Microseconds of the steady clock: the time base of the playback's picture
// and sound clocks and of the sound hand-over times the host is told.
inline int64_t NowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
