/*
 * Turns option text into numbers, trimmed text and lines. The Try readers report bad input by
 * returning false and leave the caller's result as it was; ParseInt and ParseFloat build on them
 * and throw with the untrimmed text. The two C-style readers don't throw: they walk a cursor
 * through a string and leave it in place when no number could be read.
 */
#include "engine/OptionValues.h"

#include "engine/FFmpegException.h"
#include "util/IniFile.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace TOptionValues {

namespace {

[[noreturn]] void RaiseInvalidInteger(const std::string& value)
{
    throw FFmpegException(FormatText("'%s' is not a valid integer value", value.c_str()));
}

bool IsBlank(char c)
{
    // The cast keeps bytes from 0x80 up, as in UTF-8 letters, from turning negative where char is
    // signed and passing as blanks.
    return static_cast<unsigned char>(c) <= ' ';
}

}  // namespace

bool TryParseInt(const std::string& value, int& result)
{
    int64_t wide = 0;
    if (!TIniFile::TryParseInteger(value, wide))
        return false;
    // Only the "$" spelling may use the upper half of 32 bits: "$80000000" gives -2147483648,
    // while decimal "2147483648" is refused.
    if (wide >= INT_MIN && wide <= INT_MAX)
        result = static_cast<int>(wide);
    else if (wide > INT_MAX && wide <= UINT_MAX && TStrUtils::StartsWith(TrimBlanks(value), "$"))
        result = static_cast<int>(static_cast<uint32_t>(wide));  // "$FFFFFFFF" is -1
    else
        return false;
    return true;
}

int ParseInt(const std::string& value)
{
    int result = 0;
    if (!TryParseInt(value, result))
        RaiseInvalidInteger(value);
    return result;
}

int64_t ParseInt64(const std::string& value)
{
    int64_t result = 0;
    if (!TIniFile::TryParseInteger(value, result))
        RaiseInvalidInteger(value);
    return result;
}

bool TryParseFloat(const std::string& value, double& result)
{
    const std::string trimmed = TrimBlanks(value);
    std::string_view digits = trimmed;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // from_chars takes a minus but no plus, so one sign was stripped above; a second one, as in
    // "+-5", must fail here.
    if (digits.empty() || digits.front() == '+' || digits.front() == '-')
        return false;
    double parsed = 0.0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    // A partial read such as "1.5x" fails, and so do "inf" and "nan", which from_chars accepts.
    if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(parsed))
        return false;
    result = negative ? -parsed : parsed;
    return true;
}

double ParseFloat(const std::string& value)
{
    double result = 0.0;
    if (!TryParseFloat(value, result))
        throw FFmpegException(FormatText("'%s' is not a valid floating point value", value.c_str()));
    return result;
}

std::string TrimBlanks(std::string_view text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return std::string(text.substr(first, last - first));
}

TStringList SplitLines(std::string_view text)
{
    const std::string trimmed = TrimBlanks(text);
    TStringList lines;
    if (trimmed.empty())
        return lines;
    std::string line;
    for (size_t i = 0; i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < trimmed.size() && trimmed[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    // The trimmed text can't end in a break, so this last line is never empty; empty lines inside
    // stay.
    lines.push_back(line);
    return lines;
}

long ReadCInteger(const char*& p)
{
    char* end = nullptr;
    // Base 0 reads "0x10" as 16 and "010" as 8.
    const long result = std::strtol(p, &end, 0);
    p = end;
    return result;
}

double ReadCFloat(const char*& p)
{
    // strtod would follow the user's locale; option text always uses ".".
    const char* start = p;
    while (*start == ' ' || (*start >= '\t' && *start <= '\r'))
        ++start;
    const bool negative = *start == '-';
    if (*start == '+' || *start == '-')
        ++start;
    double result = 0.0;
    const char* last = start;
    while (*last)
        ++last;
    const auto [end, ec] = std::from_chars(start, last, result);
    // p still stands before the blanks and sign skipped above, so a caller can tell that nothing
    // was read.
    if (ec != std::errc())
        return 0.0;
    p = end;
    return negative ? -result : result;
}

}  // namespace TOptionValues
