#include "conversion/OutputFileNames.h"

#include "util/FileUtils.h"
#include "util/StrUtils.h"

#include <algorithm>
#include <string_view>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string Key(const std::string& fileName)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(fileName), error);
    return (error ? fs::path(fileName) : absolute).lexically_normal().string();
}

// The index rule of TFileUtils::MakeUniqueFileName: an integer that the
// name's "[...]" holds.
bool IsIndex(std::string_view text)
{
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string_view::npos;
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
    const bool taken = FOverwrite ? IsTakenByRun(name) || IsSourceFile(name)
                                  : IsTakenByRun(name) || TFileUtils::FileExists(name)
                                        || TFileUtils::DirectoryExists(name);
    if (taken)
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
    const std::string ext = TFileUtils::ExtractFileExt(fileName);
    std::string stem = fileName.substr(0, fileName.size() - ext.size());
    const size_t nameStart = TFileUtils::ExtractFilePath(stem).size();
    if (!stem.empty() && stem.back() == ']') {
        const size_t open = stem.find('[', nameStart);
        if (open != std::string::npos && open > nameStart && IsIndex(std::string_view(stem).substr(open + 1, stem.size() - open - 2)))
            stem.erase(open);
    }
    std::string candidate = stem + ext;
    for (int n = 1; IsTakenByRun(candidate) || TFileUtils::FileExists(candidate)
                    || TFileUtils::DirectoryExists(candidate);
         ++n)
        candidate = FormatText("%s[%d]%s", stem.c_str(), n, ext.c_str());
    return candidate;
}
