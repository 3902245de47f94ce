#pragma once

// Stored dates are day counts since 30 December 1899 with the fraction as the
// time of day; 3000000 stands for a date that has not been set.
using TDateTime = double;

namespace TDBUtils {

inline constexpr TDateTime NullDate = 3000000;

bool IsNullDate(TDateTime date);

// Today's local date and time in the same day-count form.
TDateTime Now();

}  // namespace TDBUtils
