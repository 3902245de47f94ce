/*
 * Fills the version fields from build constants when the file is the running program, and leaves
 * them at their defaults for other files. The constructor does this once; VersionText and
 * ProductNameOf only read its result.
 */
#include "util/VersionInfo.h"

#include "util/BuildInfo.h"
#include "util/FileUtils.h"
#include "util/lxUtils.h"

#include <filesystem>

namespace {

// With the error code, a file that cannot be looked up counts as different instead of throwing.
bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

}  // namespace

TlxVersionInfo::TlxVersionInfo(const std::string& fileName)
{
    const std::string program = TlxUtils::ProgramFileName();
    // An empty or missing name falls back to the running program, so ProductNameOf then gives the
    // program's own product name.
    FileName = (!fileName.empty() && TFileUtils::FileExists(fileName)) ? fileName : program;
    // The second test catches another path to the same file, such as a link.
    if (FileName != program && !SameFile(FileName, program))
        return;

    HasVersionInfo = true;
    CompanyName = BuildInfo::CompanyName;
    FileDescription = BuildInfo::FileDescription;
    ProductName = BuildInfo::ProductName;
    LegalCopyright = BuildInfo::LegalCopyright;
    InternalName = TFileUtils::BaseName(program);
    OriginalFilename = TFileUtils::ExtractFileName(program);
    FileVersionMajor = ProductVersionMajor = BuildInfo::VersionMajor;
    FileVersionMinor = ProductVersionMinor = BuildInfo::VersionMinor;
    FileVersionRelease = ProductVersionRelease = BuildInfo::VersionRelease;
    FileVersionBuild = ProductVersionBuild = BuildInfo::VersionBuild;
    FileVersion = FormatText("%u.%u.%u.%u", BuildInfo::VersionMajor, BuildInfo::VersionMinor,
                             BuildInfo::VersionRelease, BuildInfo::VersionBuild);
    ProductVersion = BuildInfo::ProductVersion;
}

std::string TlxVersionInfo::VersionText() const
{
    return TlxUtils::VersionText(FileVersionMajor, FileVersionMinor, FileVersionBuild, FileVersionRelease);
}

std::string TlxVersionInfo::ProductNameOf(const std::string& fileName)
{
    return TlxVersionInfo(fileName).ProductName;
}
