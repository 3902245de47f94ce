#include "conversion/OutputFileNames.h"

#include "util/FileUtils.h"
#include "util/StrUtils.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::string Key(const std::string& fileName)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(fileName), error);
    return (error ? fs::path(fileName) : absolute).lexically_normal().string();
}

// Whether an output may be given this name as it stands. Under "Overwrite"
// only a regular file (or a link) is replaced; a folder, FIFO or device at
// the name is never written into.
bool Occupied(const std::string& fileName, bool overwrite)
{
    struct stat info {};
    if (lstat(fileName.c_str(), &info) != 0)
        return false;
    return !overwrite || !(S_ISREG(info.st_mode) || S_ISLNK(info.st_mode));
}

}  // namespace

TOutputFileNames::TOutputFileNames(bool overwrite, std::vector<std::string> sourceFiles)
    : FOverwrite(overwrite), FSourceFiles(std::move(sourceFiles))
{
}

std::string TOutputFileNames::Make(const std::string& folder, const std::string& sourceFileName,
                                   const std::string& fileExt)
{
    std::string name = TFileUtils::IncludeTrailingPathDelimiter(folder)
                       + TFileUtils::ChangeFileExt(TFileUtils::ExtractFileName(sourceFileName), fileExt);
    if (IsTakenByRun(name) || Occupied(name, FOverwrite) || (FOverwrite && IsSourceFile(name)))
        name = MakeUnique(name);
    FTaken.insert(Key(name));
    return name;
}

void TOutputFileNames::Release(const std::string& fileName)
{
    FTaken.erase(Key(fileName));
}

bool TOutputFileNames::IsTakenByRun(const std::string& fileName) const
{
    return FTaken.count(Key(fileName)) != 0;
}

bool TOutputFileNames::IsSourceFile(const std::string& fileName) const
{
    // Compared by identity on disk, so that another spelling of a source's
    // path (or a link to it) is caught too; a name that does not exist is
    // nobody's source.
    return std::any_of(FSourceFiles.begin(), FSourceFiles.end(), [&](const std::string& source) {
        std::error_code error;
        return fs::equivalent(fs::path(fileName), fs::path(source), error) && !error;
    });
}

std::string TOutputFileNames::MakeUnique(const std::string& fileName) const
{
    return TFileUtils::FirstFreeName(fileName, [this](const std::string& name) {
        return IsTakenByRun(name) || Occupied(name, false);
    });
}
