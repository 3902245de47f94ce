#include "util/StrUtils.h"

#include <QString>

#include <cstdarg>
#include <cstdio>

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string result;
    if (size > 0) {
        result.resize(static_cast<size_t>(size));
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
        if (maxCount > 0 && parts.size() + 1 >= static_cast<size_t>(maxCount))
            break;
        const size_t hit = text.find(separator, start);
        if (hit == std::string_view::npos)
            break;
        parts.emplace_back(text.substr(start, hit - start));
        start = hit + separator.size();
    }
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
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string result;
    if (from.empty())
        return std::string(text);
    size_t start = 0;
    for (size_t hit; (hit = text.find(from, start)) != std::string_view::npos; start = hit + from.size()) {
        result.append(text.substr(start, hit - start));
        result.append(to);
    }
    result.append(text.substr(start));
    return result;
}

}  // namespace TStrUtils
