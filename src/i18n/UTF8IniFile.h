#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// A read-only ini file held in memory, read once from a UTF-8 file that
// starts with the byte-order mark. A file without the mark, or one that
// cannot be read, reads as empty, so every lookup gives its default.
// Section and entry names compare without regard to case, and of two equal
// names the first one counts.
class TUTF8IniFile {
public:
    explicit TUTF8IniFile(const std::string& fileName);
    virtual ~TUTF8IniFile() = default;
    TUTF8IniFile(const TUTF8IniFile&) = delete;
    TUTF8IniFile& operator=(const TUTF8IniFile&) = delete;
    TUTF8IniFile(TUTF8IniFile&&) = default;
    TUTF8IniFile& operator=(TUTF8IniFile&&) = default;

    // Builds the same structure from text already in memory (no mark needed),
    // for ini-style text fetched from elsewhere.
    static TUTF8IniFile FromText(std::string_view text);

    const std::string& FileName() const { return FFileName; }

    std::string ReadString(std::string_view section, std::string_view name, std::string_view defaultValue) const;
    // Decimal, or hexadecimal after "0x" or "$"; anything else is the default.
    int ReadInteger(std::string_view section, std::string_view name, int defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view name, bool defaultValue) const;
    bool SectionExists(std::string_view section) const;

    // The raw value of an entry; nullopt when the entry is missing or is a
    // bare name without "=".
    std::optional<std::string> Value(std::string_view section, std::string_view name) const;

private:
    TUTF8IniFile() = default;
    void Parse(std::string_view text);

    using TEntries = std::map<std::string, std::optional<std::string>>;
    std::string FFileName;
    std::map<std::string, TEntries> FSections;  // keyed by case-folded names
};
