#pragma once

#include <cstdint>
#include <string>

// The version information of a program file. On this platform only the
// running program carries it (as build constants); any other file reads as
// having none.
class TlxVersionInfo {
public:
    explicit TlxVersionInfo(const std::string& fileName = {});

    std::string FileName;
    bool HasVersionInfo = false;
    std::string CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright,
        LegalTrademarks, OriginalFilename, ProductName, ProductVersion, Comments;
    uint16_t FileVersionMajor = 0, FileVersionMinor = 0, FileVersionRelease = 0, FileVersionBuild = 0;
    uint16_t ProductVersionMajor = 0, ProductVersionMinor = 0, ProductVersionRelease = 0,
             ProductVersionBuild = 0;

    // TlxUtils::VersionText of the file version.
    std::string VersionText() const;

    static std::string ProductNameOf(const std::string& fileName = {});
};
