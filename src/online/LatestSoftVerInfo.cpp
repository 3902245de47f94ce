/*
 * Turns the text of a version file into name and value entries plus release notes, and answers
 * questions about them. The constructor splits the text once and rejects it unless the major
 * version and release date are usable, so an existing object has both. Values stay as text and are
 * converted at each request, with the caller's default standing in for what is missing or
 * malformed.
 */
#include "online/LatestSoftVerInfo.h"

#include "i18n/lxRSStore.h"
#include "util/InternetUtils.h"
#include "util/IniFile.h"
#include "util/StrUtils.h"
#include "util/VersionInfo.h"

#include <QDate>

#include <climits>

namespace {

// Lines end at CR LF, at a lone CR and at a lone LF; a text that ends with a
// line end has no empty last line.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // CR LF counts as one line end: in "a", CR, LF, "b" the next start is 3. Counting it as
        // two would produce an empty line, which would start the release notes too early.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

bool TryParseInt(std::string_view text, int& value)
{
    int64_t parsed = 0;
    // Parsing into 64 bits first lets the range test catch numbers too large for int: 3000000000
    // is refused instead of wrapping. On failure `value` is left untouched.
    if (!TIniFile::TryParseInteger(text, parsed) || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

}  // namespace

ECannotGetLatestSoftVerInfoException::ECannotGetLatestSoftVerInfoException()
    : std::runtime_error(TlxRSStore::Instance().GetSoftUpdatesInfoFailure())
{
}

TLatestSoftVerInfo::TLatestSoftVerInfo(std::string_view text)
{
    bool inNotes = false;
    for (const std::string_view line : SplitLines(text)) {
        // Tested first, so that blank lines and lines with "=" inside the notes are kept as notes.
        if (inNotes) {
            FReleaseNotes.append(line).append("\r\n");
        } else if (TStrUtils::Trim(line).empty()) {
            inNotes = true;
        } else if (const size_t equals = line.find('='); equals != std::string_view::npos) {
            // Only the first "=" separates, so an address may contain more: "FileURL=a=b" gives
            // the value "a=b". A line without one is ignored.
            FEntries.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
    }
    // Must follow the loop, since both values are looked up in FEntries.
    if (MajorVer() <= 0 || TDBUtils::IsNullDate(ReleaseDate()))
        throw ECannotGetLatestSoftVerInfoException();
}

std::string TLatestSoftVerInfo::GetValue(std::string_view name) const
{
    for (const auto& [entryName, value] : FEntries)
        if (TStrUtils::SameText(entryName, name))
            return value;
    return {};
}

int TLatestSoftVerInfo::GetIntValue(std::string_view name, int defaultValue) const
{
    int value = 0;
    return TryParseInt(GetValue(name), value) ? value : defaultValue;
}

TDateTime TLatestSoftVerInfo::GetDateValue(std::string_view name, TDateTime defaultValue) const
{
    const std::string text = GetValue(name);
    int year = 0, month = 0, day = 0;
    // The length test comes first because substr raises when its start lies past the end.
    // "20100301" gives 2010, 3 and 1.
    if (text.size() < 8 || !TryParseInt(text.substr(0, 4), year) || !TryParseInt(text.substr(4, 2), month)
        || !TryParseInt(text.substr(6, 2), day) || year < 1 || year > 9999)
        return defaultValue;
    const QDate date(year, month, day);
    // Catches days the calendar lacks, such as 20100231.
    if (!date.isValid())
        return defaultValue;
    // Day 0 is 30 December 1899, which makes 1 March 2010 day 40238.
    return static_cast<TDateTime>(QDate(1899, 12, 30).daysTo(date));
}

std::string TLatestSoftVerInfo::FileURL() const
{
    std::string url = GetValue("FileURL");
    return TInternetUtils::IsWebAddress(url) ? url : std::string();
}

std::string TLatestSoftVerInfo::NewsURL() const
{
    std::string url = GetValue("NewsURL");
    return TInternetUtils::IsWebAddress(url) ? url : std::string();
}

bool TLatestSoftVerInfo::IsNewer() const
{
    const TlxVersionInfo program;
    return IsNewer(program.FileVersionMajor, program.FileVersionBuild);
}

bool TLatestSoftVerInfo::IsNewer(int programMajor, int programBuild) const
{
    // The build decides only between equal majors: major 2, build 15 is newer than 2 with build
    // 14, but not than 3 with build 1. A missing build counts as 0.
    if (MajorVer() != programMajor)
        return MajorVer() > programMajor;
    return BuildVer() > programBuild;
}
