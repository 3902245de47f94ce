#pragma once

#include "util/DBUtils.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The latest version information could not be had: the download failed or
// the text is no valid version file. The message is the catalogue's
// "GetSoftUpdatesInfoFailure" in the current language.
class ECannotGetLatestSoftVerInfoException : public std::runtime_error {
public:
    ECannotGetLatestSoftVerInfoException();
};

// One parsed latest-version file: "name=value" entries up to the first line
// that is blank, the release notes after it.
//
//   MajorVer=2
//   MinorVer=1
//   BuildVer=15
//   ReleaseDate=20100301
//   FileURL=https://example.org/setup.exe
//
//   Release notes, any number of lines.
//
// Names compare without regard to case but are not trimmed ("MajorVer = 2"
// names "MajorVer "), values are not trimmed, and the first of two equal
// names counts. A file is valid when its major version is above 0 and its
// release date is set.
class TLatestSoftVerInfo {
public:
    // Raises ECannotGetLatestSoftVerInfoException for a text that is no valid
    // version file.
    explicit TLatestSoftVerInfo(std::string_view text);

    std::string GetValue(std::string_view name) const;
    // The entry as an integer; `defaultValue` when missing or no integer.
    int GetIntValue(std::string_view name, int defaultValue) const;
    // The entry as an eight-digit date (yyyymmdd, later characters ignored);
    // `defaultValue` when missing or not a valid date.
    TDateTime GetDateValue(std::string_view name, TDateTime defaultValue) const;

    int MajorVer() const { return GetIntValue("MajorVer", 0); }
    int MinorVer() const { return GetIntValue("MinorVer", 0); }
    int ReleaseVer() const { return GetIntValue("ReleaseVer", 0); }
    int BuildVer() const { return GetIntValue("BuildVer", 0); }
    TDateTime ReleaseDate() const { return GetDateValue("ReleaseDate", TDBUtils::NullDate); }
    // The download and information addresses; empty unless they are http or
    // https addresses, since the file comes from the network.
    std::string FileURL() const;
    std::string NewsURL() const;
    // Every line after the first blank one, each ended by CR LF.
    const std::string& ReleaseNotes() const { return FReleaseNotes; }

    // Newer than the running program: a higher major version, or the same
    // major version and a higher build. Minor and release numbers do not
    // count.
    bool IsNewer() const;
    bool IsNewer(int programMajor, int programBuild) const;

private:
    std::vector<std::pair<std::string, std::string>> FEntries;
    std::string FReleaseNotes;
};

// The information is shared between the thread that fetched it and the
// window that shows it.
using ILatestSoftVerInfo = std::shared_ptr<const TLatestSoftVerInfo>;
