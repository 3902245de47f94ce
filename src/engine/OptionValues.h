#pragma once

// Readers of option values. The errors are FFmpegException with the fixed
// texts of the option syntax.

#include "util/StrUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace TOptionValues {

// Decimal, or hexadecimal after "$" (or "0x"); "'%s' is not a valid integer value".
int ParseInt(const std::string& value);
int64_t ParseInt64(const std::string& value);
bool TryParseInt(const std::string& value, int& result);

// A decimal number with "." as the separator, as option text is written
// everywhere; "'%s' is not a valid floating point value".
double ParseFloat(const std::string& value);
bool TryParseFloat(const std::string& value, double& result);

// True unless the value is exactly "0".
inline bool ParseFlag(const std::string& value) { return value != "0"; }

// Without leading and trailing blanks and control characters.
std::string TrimBlanks(std::string_view text);

// The text's lines after a trim of the whole text, every line break (CR LF,
// CR or LF) counting once.
TStringList SplitLines(std::string_view text);

// C-style readers that advance `p` past what they read: an integer in any
// base prefix (0 when none), a floating-point number (0 when none).
long ReadCInteger(const char*& p);
double ReadCFloat(const char*& p);

}  // namespace TOptionValues
