/*
 * Reads and edits ini files as plain lists of lines, so comments, blank lines and order survive an
 * edit. A value read loads the whole file afresh, finds the section's line range, then the key's
 * line inside it. Writes go through Modify, which holds the file lock across load, change and
 * atomic save, while the function it is given edits the lines. What outlasts a call is the file
 * name and a per-thread text telling why the last write failed.
 */
#include "util/IniFile.h"

#include "util/FileLock.h"
#include "util/FileUtils.h"
#include "util/lxUtils.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <optional>

namespace {

// The lines of an ini file as they stand, with the line ending it uses.
struct IniText {
    std::vector<std::string> lines;
    // One ending serves the whole file on save; it stays "\n" unless the first line ends in
    // "\r\n".
    std::string newline = "\n";
};

// The whole file: true with empty content for a file (or folder) that does
// not exist; false with the reason for one that exists but cannot be read,
// which is no empty file.
bool ReadContent(const std::string& fileName, std::string& content, std::string& problem)
{
    content.clear();
    // Not blocking: a FIFO at the name must not keep the program waiting.
    const int fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is no failure, so a first write can start from no lines. ENOTDIR says
        // that a parent in the path is no folder, so the file cannot exist either.
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        problem = std::strerror(errno);
        return false;
    }
    struct stat info {};
    // Asking the open descriptor, not the name, judges the very file that will be read. A folder
    // opens for reading without error and is turned away here.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        const std::string kind = TFileUtils::SpecialFileKind(fileName);
        problem = "not an ordinary file" + (kind.empty() ? std::string() : " (" + kind + ")");
        return false;
    }
    char buffer[65536];
    for (;;) {
        // A read may deliver less than the buffer holds, so only 0 ends the loop. EINTR matches no
        // branch and reads again.
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            content.append(buffer, static_cast<size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            // Taken before close, which may change errno. `content` may hold part of the file by
            // now and must not be used after false.
            problem = std::strerror(errno);
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

// The lines of the file; false with the reason when it cannot be read.
bool Load(const std::string& fileName, IniText& text, std::string& problem)
{
    std::string content;
    if (!ReadContent(fileName, content, problem))
        return false;
    size_t start = 0;
    // Left in place, the mark would stand before the "[" of a header on the first line, and
    // SectionOf would not recognise it.
    if (TStrUtils::StartsWith(content, "\xEF\xBB\xBF"))
        start = 3;
    bool first = true;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            if (first)
                text.newline = "\r\n";
        }
        first = false;
        text.lines.push_back(std::move(line));
        // Without a final "\n", `end` is the content's size and this steps past it, ending the
        // loop. "a\nb" and "a\nb\n" both give two lines.
        start = end + 1;
    }
    return true;
}

// For readers: a file that cannot be read has no lines, so that every value
// reads as its default.
IniText Load(const std::string& fileName)
{
    IniText text;
    std::string problem;
    if (!Load(fileName, text, problem))
        return {};
    return text;
}

// Why the last write of this thread failed.
thread_local std::string LastWriteProblem;

// The last line gets its ending too, so a file that lacked a final newline gains one.
bool Save(const std::string& fileName, const IniText& text)
{
    std::string content;
    for (const auto& line : text.lines) {
        content += line;
        content += text.newline;
    }
    return TFileUtils::WriteFileAtomically(fileName, content);
}

// The section name of a "[Name]" line.
std::optional<std::string> SectionOf(const std::string& line)
{
    const std::string trimmed = TStrUtils::Trim(line);
    if (trimmed.size() < 2 || trimmed.front() != '[')
        return std::nullopt;
    // Text after the first "]" is ignored: " [ Main ] x" gives "Main". "[]" gives an empty name,
    // which still counts as a header and ends the section before it.
    const size_t close = trimmed.find(']');
    if (close == std::string::npos)
        return std::nullopt;
    return TStrUtils::Trim(std::string_view(trimmed).substr(1, close - 1));
}

// The key of a "Key=Value" line; comment lines have none.
std::optional<std::string> KeyOf(const std::string& line)
{
    // The first "=" splits the line, so "a=b=c" has the key "a". A line with only blanks before
    // "=" has no key.
    const size_t eq = line.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    std::string key = TStrUtils::Trim(std::string_view(line).substr(0, eq));
    if (key.empty() || key.front() == ';')
        return std::nullopt;
    return key;
}

// Line range [begin, end) of a section's body; begin is npos when missing.
struct SectionRange {
    // Index of the "[Name]" line itself; the body starts one line after it.
    size_t header = std::string::npos;
    size_t end = 0;
};

SectionRange FindSection(const IniText& text, std::string_view section)
{
    SectionRange range;
    for (size_t i = 0; i < text.lines.size(); ++i) {
        const auto name = SectionOf(text.lines[i]);
        if (!name)
            continue;
        if (range.header != std::string::npos) {
            range.end = i;
            return range;
        }
        if (TStrUtils::SameText(*name, section))
            range.header = i;
    }
    range.end = text.lines.size();
    return range;
}

// The first matching line wins. The search starts below the header, since KeyOf would find a key
// in a header such as "[a=b]".
std::optional<size_t> FindKey(const IniText& text, const SectionRange& range, std::string_view key)
{
    if (range.header == std::string::npos)
        return std::nullopt;
    for (size_t i = range.header + 1; i < range.end; ++i) {
        const auto name = KeyOf(text.lines[i]);
        if (name && TStrUtils::SameText(*name, key))
            return i;
    }
    return std::nullopt;
}

// No value means that the key is missing, while "Key=" gives an empty string; ReadString and
// ValueExists depend on that difference.
std::optional<std::string> Lookup(const std::string& fileName, std::string_view section, std::string_view key)
{
    const IniText text = Load(fileName);
    const auto line = FindKey(text, FindSection(text, section), key);
    if (!line)
        return std::nullopt;
    // A value ends at a zero byte, which no text of the file can hold: what
    // follows it is not part of the value.
    std::string_view raw = text.lines[*line];
    raw = raw.substr(0, raw.find('\0'));
    return TStrUtils::Trim(raw.substr(raw.find('=') + 1));
}

// "[Section]" and "Key=Value", built piece by piece.
std::string SectionHeader(std::string_view section)
{
    std::string line;
    line.reserve(section.size() + 2);
    line += '[';
    line += section;
    line += ']';
    return line;
}

std::string Entry(std::string_view key, std::string_view value)
{
    std::string line;
    line.reserve(key.size() + value.size() + 1);
    line += key;
    line += '=';
    line += value;
    return line;
}

// One read-change-write of the file, held against every other writer of it
// in this process and in others; `change` answers whether there is anything
// to save. A file that cannot be read or locked is left as it is.
bool Modify(const std::string& fileName, const std::function<bool(IniText&)>& change)
{
    LastWriteProblem.clear();
    // Taken before loading and held until the function returns. Were the file loaded first,
    // another writer could save in between and the Save below would undo its change.
    const TFileLock lock(fileName);
    if (!lock.Held()) {
        LastWriteProblem = lock.Problem();
        return false;
    }
    IniText text;
    if (!Load(fileName, text, LastWriteProblem))
        return false;
    // Nothing to save counts as success, and the file is not rewritten.
    if (!change(text))
        return true;
    if (!Save(fileName, text)) {
        // An errno of 0 would read as success, so EIO stands in for it.
        LastWriteProblem = std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

}  // namespace

TIniFile::TIniFile(std::string fileName)
    : FFileName(std::move(fileName))
{
}

std::string TIniFile::ReadProblem() const
{
    IniText text;
    std::string problem;
    // The result is not needed: `problem` stays empty unless Load fails.
    Load(FFileName, text, problem);
    return problem;
}

// The reference is to the calling thread's own string, which a later write on that thread changes;
// copy it to keep the text.
const std::string& TIniFile::LastWriteError()
{
    return LastWriteProblem;
}

// A key with an empty value gives the empty string, not the default.
std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    auto value = Lookup(FFileName, section, key);
    return value ? *value : std::string(defaultValue);
}

// Strips the sign and the base prefix, parses the rest as an unsigned magnitude, then applies the
// sign. "-0x10" gives -16 and "$1F" gives 31; "12x" fails because text is left over. `value` is
// set only on success.
bool TIniFile::TryParseInteger(std::string_view text, int64_t& value)
{
    const std::string trimmed = TStrUtils::Trim(text);
    std::string_view digits = trimmed;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    if (TStrUtils::StartsWith(digits, "0x") || TStrUtils::StartsWith(digits, "0X")) {
        base = 16;
        digits.remove_prefix(2);
    } else if (TStrUtils::StartsWith(digits, "$")) {
        base = 16;
        digits.remove_prefix(1);
    }
    // One sign has been taken already, so "--5" and "0x-5" are refused. Empty digits cover "", "-"
    // and "$".
    if (digits.empty() || digits.front() == '-' || digits.front() == '+')
        return false;
    uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return false;
    // "0xFFFFFFFFFFFFFFFF" becomes -1 here. A hexadecimal number with a minus sign goes through
    // the range check below instead.
    if (base == 16 && !negative) {
        // Hexadecimal text may spell a negative number in two's complement.
        value = static_cast<int64_t>(magnitude);
        return true;
    }
    // The negative range reaches one further: 9223372036854775808 passes with a minus sign and
    // fails without it.
    if (magnitude > static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0))
        return false;
    // Subtracting while still unsigned avoids signed overflow for the smallest int64_t.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

int64_t TIniFile::ReadInt64(std::string_view section, std::string_view key, int64_t defaultValue) const
{
    const auto text = Lookup(FFileName, section, key);
    int64_t value = 0;
    return (text && TryParseInteger(*text, value)) ? value : defaultValue;
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    const int64_t value = ReadInt64(section, key, defaultValue);
    if (value >= INT_MIN && value <= INT_MAX)
        return static_cast<int>(value);
    // Decimal text comes this way too: "4294967295" also gives -1, while "4294967296" and numbers
    // below INT_MIN give the default.
    if (value > INT_MAX && value <= UINT_MAX)  // "0xFFFFFFFF" is -1
        return static_cast<int>(static_cast<uint32_t>(value));
    return defaultValue;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    // Text that is no integer, such as "true", gives the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    return Modify(FFileName, [&](IniText& text) {
        const SectionRange range = FindSection(text, section);
        if (const auto line = FindKey(text, range, key)) {
            const std::string& old = text.lines[*line];
            // Keeps the key as the file spells it, with everything up to "=". Writing 7 over
            // "Volume = 5" gives "Volume =7".
            text.lines[*line] = old.substr(0, old.find('=') + 1).append(value);
        } else if (range.header != std::string::npos) {
            // After the section's last non-blank line.
            size_t at = range.end;
            while (at > range.header + 1 && TStrUtils::Trim(text.lines[at - 1]).empty())
                --at;
            text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(at), Entry(key, value));
        } else {
            // A blank line sets the new section apart, unless the file is empty or already ends
            // with one.
            if (!text.lines.empty() && !TStrUtils::Trim(text.lines.back()).empty())
                text.lines.emplace_back();
            text.lines.push_back(SectionHeader(section));
            text.lines.push_back(Entry(key, value));
        }
        return true;
    });
}

bool TIniFile::WriteInteger(std::string_view section, std::string_view key, int64_t value)
{
    return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(std::string_view section) const
{
    return FindSection(Load(FFileName), section).header != std::string::npos;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    return Lookup(FFileName, section, key).has_value();
}

TStringList TIniFile::ReadSections() const
{
    TStringList sections;
    // The loop binds to a member of the temporary, which keeps the whole IniText alive until the
    // loop ends.
    for (const auto& line : Load(FFileName).lines) {
        if (const auto name = SectionOf(line); name && !TlxUtils::TextInList(*name, sections, true))
            sections.push_back(*name);
    }
    return sections;
}

TStringList TIniFile::ReadSection(std::string_view section) const
{
    const IniText text = Load(FFileName);
    const SectionRange range = FindSection(text, section);
    TStringList keys;
    if (range.header == std::string::npos)
        return keys;
    for (size_t i = range.header + 1; i < range.end; ++i) {
        // A key that stands twice in the section is listed twice.
        if (const auto key = KeyOf(text.lines[i]))
            keys.push_back(*key);
    }
    return keys;
}

bool TIniFile::DeleteKey(std::string_view section, std::string_view key)
{
    // With no file there is nothing to delete, so no lock is taken and no file is created.
    if (!TFileUtils::FileExists(FFileName))
        return true;
    return Modify(FFileName, [&](IniText& text) {
        const auto line = FindKey(text, FindSection(text, section), key);
        if (!line)
            return false;
        text.lines.erase(text.lines.begin() + static_cast<std::ptrdiff_t>(*line));
        return true;
    });
}

bool TIniFile::EraseSection(std::string_view section)
{
    if (!TFileUtils::FileExists(FFileName))
        return true;
    return Modify(FFileName, [&](IniText& text) {
        const SectionRange range = FindSection(text, section);
        if (range.header == std::string::npos)
            return false;
        text.lines.erase(text.lines.begin() + static_cast<std::ptrdiff_t>(range.header),
                         text.lines.begin() + static_cast<std::ptrdiff_t>(range.end));
        return true;
    });
}
