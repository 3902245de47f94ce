/*
 * Turns a duration and an aspect ratio into short display text, without shared state.
 */
#include "util/OvxUtils.h"

#include "util/StrUtils.h"

#include <cmath>

namespace TOvxUtils {

std::string FormatDuration(int64_t microseconds)
{
    // 3725000000 gives s = 3725 and m = 62, so "01:02:05"; a fraction of a second is cut off.
    const int64_t s = microseconds / 1000000;
    const int64_t m = s / 60;
    const int64_t seconds = s % 60;
    const int64_t hours = m / 60;
    const int64_t minutes = m % 60;
    return FormatText("%2.2lld:%2.2lld:%2.2lld", static_cast<long long>(hours),
                      static_cast<long long>(minutes), static_cast<long long>(seconds));
}

std::string FormatAspectRatio(float ratio)
{
    if (std::fabs(ratio - 4.0f / 3.0f) < 0.001f)
        return "4:3";
    if (std::fabs(ratio - 16.0f / 9.0f) < 0.001f)
        return "16:9";
    // Written this way round so that a NaN gives empty text too.
    if (!(ratio > 0))
        return {};
    // "0.##": up to two decimals, trailing zeros dropped.
    std::string text = FormatText("%.2f", static_cast<double>(ratio));
    // The decimal point ends this loop: "10.00" becomes "10." and then "10".
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

}  // namespace TOvxUtils
