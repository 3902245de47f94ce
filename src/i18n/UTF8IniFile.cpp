/*
 * Parses ini text into a map of sections, each a map of entries, and answers lookups from it.
 * Names are case-folded on the way in and on each lookup, so both sides must go through Folded to
 * meet. The typed readers rest on Value and turn a missing or unusable entry into the caller's
 * default.
 */
#include "i18n/UTF8IniFile.h"

#include "util/FileUtils.h"
#include "util/IniFile.h"

#include <QString>

#include <climits>

namespace {

std::string Folded(std::string_view name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded().toStdString();
}

// Blanks and control characters at both ends go.
std::string_view TrimControls(std::string_view text)
{
    // The cast matters: where char is signed, UTF-8 bytes from 0x80 up would be negative and be
    // trimmed as blanks.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return text;
}

}  // namespace

TUTF8IniFile::TUTF8IniFile(const std::string& fileName)
    : FFileName(fileName)
{
    Parse(TFileUtils::ReadUtf8TextFile(fileName));
}

TUTF8IniFile TUTF8IniFile::FromText(std::string_view text)
{
    TUTF8IniFile file;
    file.Parse(text);
    return file;
}

void TUTF8IniFile::Parse(std::string_view text)
{
    TEntries* current = nullptr;
    size_t start = 0;
    while (start <= text.size()) {
        // A "\r\n" pair yields an empty line between its two characters, which is skipped below.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = TrimControls(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == ';')
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            const std::string key = Folded(TrimControls(line.substr(1, line.size() - 2)));
            // A section given twice: only the first one counts.
            const auto [it, added] = FSections.try_emplace(key);
            current = added ? &it->second : nullptr;
            continue;
        }
        // Drops entries before the first section header and those of a repeated section.
        if (!current)
            continue;
        // Only the first "=" splits: "a=b=c" gives the value "b=c".
        const size_t eq = line.find('=');
        // A bare name still takes its place, so a later "name=1" in the section is ignored.
        if (eq == std::string_view::npos)
            current->try_emplace(Folded(line), std::nullopt);
        else
            current->try_emplace(Folded(TrimControls(line.substr(0, eq))),
                                 std::string(TrimControls(line.substr(eq + 1))));
    }
}

std::optional<std::string> TUTF8IniFile::Value(std::string_view section, std::string_view name) const
{
    const auto sec = FSections.find(Folded(section));
    if (sec == FSections.end())
        return std::nullopt;
    const auto entry = sec->second.find(Folded(name));
    if (entry == sec->second.end())
        return std::nullopt;
    return entry->second;
}

std::string TUTF8IniFile::ReadString(std::string_view section, std::string_view name, std::string_view defaultValue) const
{
    const auto value = Value(section, name);
    // An entry "name=" has an empty value, not a missing one, so the default is not used.
    return value ? *value : std::string(defaultValue);
}

int TUTF8IniFile::ReadInteger(std::string_view section, std::string_view name, int defaultValue) const
{
    const auto text = Value(section, name);
    int64_t value = 0;
    // The 64-bit value is checked before it is narrowed: 3000000000 gives the default rather than
    // a wrapped number.
    if (!text || !TIniFile::TryParseInteger(*text, value) || value < INT_MIN || value > INT_MAX)
        return defaultValue;
    return static_cast<int>(value);
}

bool TUTF8IniFile::ReadBool(std::string_view section, std::string_view name, bool defaultValue) const
{
    // A value of 2 reads as true; the word "true" is no integer and gives the default.
    return ReadInteger(section, name, defaultValue ? 1 : 0) != 0;
}

bool TUTF8IniFile::SectionExists(std::string_view section) const
{
    return FSections.count(Folded(section)) != 0;
}
