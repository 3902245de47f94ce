/*
 * Finds the running program file and the marker beside it, formats version numbers and searches
 * text lists. The override is shared between threads under a lock; IsPortableEdition asks
 * ProgramFileName and so follows it.
 */
#include "util/lxUtils.h"

#include "util/FileUtils.h"

#include <filesystem>
#include <mutex>

namespace TlxUtils {
namespace {

std::mutex programFileLock;
std::string programFileOverride;

std::string VersionPart(unsigned value)
{
    // 1 gives "01", while 12 stays "12".
    return value == 0 ? std::string("0") : FormatText("%.2u", value);
}

}  // namespace

std::string ProgramFileName()
{
    {
        std::lock_guard lock(programFileLock);
        if (!programFileOverride.empty())
            return programFileOverride;
    }
    // The error code keeps an unreadable link from throwing; the result is then empty.
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

void OverrideProgramFileName(const std::string& fileName)
{
    std::lock_guard lock(programFileLock);
    programFileOverride = fileName;
}

bool IsPortableEdition()
{
    // The name is appended without a separator, so the folder text has to end in one.
    return TFileUtils::FileExists(TFileUtils::ExtractFilePath(ProgramFileName()) + "PortableEdition.ini");
}

std::string VersionText(unsigned major, unsigned minor, unsigned build, unsigned release)
{
    if (release == 0)
        return FormatText("%u.%s (Build %u)", major, VersionPart(minor).c_str(), build);
    // A zero minor part keeps its place: 2, 0, build 15, release 3 gives "2.0.03 (Build 15)".
    return FormatText("%u.%s.%s (Build %u)", major, VersionPart(minor).c_str(),
                      VersionPart(release).c_str(), build);
}

bool TextInList(std::string_view text, const TStringList& list, bool ignoreCase)
{
    for (const auto& item : list) {
        if (ignoreCase ? TStrUtils::SameText(item, text) : item == text)
            return true;
    }
    return false;
}

}  // namespace TlxUtils
