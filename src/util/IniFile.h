#pragma once

#include "util/StrUtils.h"

#include <cstdint>
#include <string>

// A Windows-style ini file: "[Section]" lines and "Key=Value" lines. Section
// and key names compare without regard to case. Every read goes to the file
// and every write reaches the disk at once, keeping all other lines of the
// file as they were; a write replaces the file atomically, so a crash never
// leaves a truncated file behind. Each write is one read-change-write held
// against every other writer of the file, threads of this process and other
// processes alike, so that two writers of different keys never lose each
// other's values. A file that is a symbolic link is written through to its
// target.
//
// A file that exists but cannot be read is no empty file: its values read as
// the defaults, and no write replaces it. Write failures (that file, a lock
// that cannot be had in time, a disk that refuses) give false, and
// LastWriteError tells why.
class TIniFile {
public:
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return FFileName; }
    // Why the file cannot be read ("Permission denied"); empty when it can
    // be, or does not exist.
    std::string ReadProblem() const;
    // Why the calling thread's last write failed; empty after one that worked.
    static const std::string& LastWriteError();

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // Decimal text, or hexadecimal after "0x" or "$"; anything else reads as
    // the default.
    int64_t ReadInt64(std::string_view section, std::string_view key, int64_t defaultValue) const;
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // Read as an integer: any non-zero value is true.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view key, int64_t value);
    bool WriteBool(std::string_view section, std::string_view key, bool value);  // "1" / "0"

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    TStringList ReadSections() const;
    TStringList ReadSection(std::string_view section) const;  // the keys, in file order
    bool DeleteKey(std::string_view section, std::string_view key);
    bool EraseSection(std::string_view section);

    // Integer parsing shared with other readers of ini-style text.
    static bool TryParseInteger(std::string_view text, int64_t& value);

private:
    std::string FFileName;
};
