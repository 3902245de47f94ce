#pragma once

#include <cstdint>
#include <string>

// The program's own text helpers for lists and dialogs. Helpers that need the
// media components or the profiles live with those (same namespace).
namespace TOvxUtils {

// "hh:mm:ss" of a duration in microseconds; hours above 99 take more digits,
// negative durations under a second give "00:00:00".
std::string FormatDuration(int64_t microseconds);

// "4:3" and "16:9" within 0.001, else up to two decimals; empty for ratio <= 0.
std::string FormatAspectRatio(float ratio);

}  // namespace TOvxUtils
