#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

using TStringList = std::vector<std::string>;

// printf-style formatting into a std::string (the program's format texts use
// "%s", "%d" and "%.2d").
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace TStrUtils {

// Cuts `text` at each `separator` from the left. With maxCount > 0 cutting
// stops at maxCount - 1 parts and the rest becomes the last part. Empty text
// gives an empty list; parts are not trimmed and empty parts stay.
TStringList Split(std::string_view text, std::string_view separator, int maxCount = 0);

// 1-based position of the last occurrence of `part` in `text`, 0 when absent.
size_t LastPos(std::string_view part, std::string_view text);

TStringList ArrayOf(std::initializer_list<std::string_view> texts);

std::string Trim(std::string_view text);

// Case-insensitive comparison by the user's locale (Unicode case folding).
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);

// Replaces every occurrence of `from` by `to`.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// The text as it may be shown on a terminal: every byte of a control
// character (C0, DEL, C1) and every byte that is not part of valid UTF-8
// becomes "\x" and two lower-case hex digits; all else stays as it is. A
// line feed in a file name therefore cannot start a line of its own, nor an
// escape sequence reach the terminal.
std::string Printable(std::string_view text);

}  // namespace TStrUtils
