/*
 * Formats, cuts, compares and escapes text. The functions keep no state between calls and return
 * new strings or lists, so no result refers to its input. Searching and cutting work on bytes,
 * CompareText and SameText decode UTF-8 through QString, and Printable walks the text one UTF-8
 * sequence at a time with the help of Utf8SequenceLength and IsControl.
 */
#include "util/StrUtils.h"

#include <QString>

#include <cstdarg>
#include <cstdio>

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // A pass uses up its argument list, so the measuring call gets a copy and args stays fresh for
    // the writing call.
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string result;
    // A negative size means a formatting error; like an empty result it gives empty text.
    if (size > 0) {
        result.resize(static_cast<size_t>(size));
        // The extra byte is for the terminator, which lands on the string's own closing zero.
        std::vsnprintf(result.data(), result.size() + 1, format, args);
    }
    va_end(args);
    return result;
}

namespace TStrUtils {

TStringList Split(std::string_view text, std::string_view separator, int maxCount)
{
    TStringList parts;
    if (text.empty())
        return parts;
    if (separator.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    size_t start = 0;
    for (;;) {
        // Leaves room for the rest as the last part: "a,b,c" cut at "," with maxCount 2 gives "a"
        // and "b,c", and maxCount 1 gives the whole text.
        if (maxCount > 0 && parts.size() + 1 >= static_cast<size_t>(maxCount))
            break;
        const size_t hit = text.find(separator, start);
        if (hit == std::string_view::npos)
            break;
        parts.emplace_back(text.substr(start, hit - start));
        start = hit + separator.size();
    }
    // Also adds the empty part behind a closing separator: "a," gives "a" and "".
    parts.emplace_back(text.substr(start));
    return parts;
}

size_t LastPos(std::string_view part, std::string_view text)
{
    if (part.empty())
        return 0;
    const size_t hit = text.rfind(part);
    return hit == std::string_view::npos ? 0 : hit + 1;
}

TStringList ArrayOf(std::initializer_list<std::string_view> texts)
{
    return TStringList(texts.begin(), texts.end());
}

std::string Trim(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

int CompareText(std::string_view a, std::string_view b)
{
    return QString::compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                            QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())),
                            Qt::CaseInsensitive);
}

bool SameText(std::string_view a, std::string_view b)
{
    return CompareText(a, b) == 0;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // substr limits the count to the text's length, so a text shorter than the prefix simply
    // compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    // The size test comes first, or the subtraction would wrap around and substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string result;
    // An empty pattern would be found again and again at the same place, and the loop would not
    // end.
    if (from.empty())
        return std::string(text);
    size_t start = 0;
    // The search goes on in the source text behind each hit, so inserted text is not searched
    // again: replacing "a" by "aa" ends.
    for (size_t hit; (hit = text.find(from, start)) != std::string_view::npos; start = hit + from.size()) {
        result.append(text.substr(start, hit - start));
        result.append(to);
    }
    result.append(text.substr(start));
    return result;
}

namespace {

// The length of the valid UTF-8 sequence at the start of `text`, 0 when it
// starts with a byte that begins none (stray continuation bytes, overlong
// forms, surrogates, code points beyond U+10FFFF).
size_t Utf8SequenceLength(std::string_view text)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 a second byte below A0 would make an overlong form; after ED one above 9F would
        // make a surrogate.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
        // U+10FFFF, as F4 90 80 80 would be U+110000.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length test guards the reads behind it: E2 82 without its third byte gives 0.
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

// Expects one sequence that Utf8SequenceLength has accepted, so it is not empty; C2 85 counts as a
// control character, C2 A0 does not.
bool IsControl(std::string_view sequence)
{
    const auto lead = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1)
        return lead < 0x20 || lead == 0x7F;
    // U+0080 to U+009F
    return sequence.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

}  // namespace

std::string Printable(std::string_view text)
{
    static const char digits[] = "0123456789abcdef";
    std::string result;
    result.reserve(text.size());
    while (!text.empty()) {
        const size_t length = Utf8SequenceLength(text);
        // An invalid byte is taken alone, so the next round starts right behind it: the bytes C3
        // 28 give "\xc3" and then "(".
        const size_t taken = length == 0 ? 1 : length;
        const std::string_view sequence = text.substr(0, taken);
        if (length == 0 || IsControl(sequence)) {
            for (const char c : sequence) {
                // Where char is signed, a byte from 0x80 up would be negative and index outside
                // the digits.
                const auto value = static_cast<unsigned char>(c);
                result += "\\x";
                result += digits[value >> 4];
                result += digits[value & 0x0F];
            }
        } else {
            result.append(sequence);
        }
        text.remove_prefix(taken);
    }
    return result;
}

}  // namespace TStrUtils
