#pragma once

#include <set>
#include <string>
#include <vector>

// Names the output files of one run under the existing-file policy.
//
// "Rename" gives a name that no file has yet; "Overwrite" keeps the plain
// name, so that the encoder replaces what is there. Under both, a name that
// an earlier file of the same run was given counts as taken, so that two
// sources never write one output; and under "Overwrite" a name that is one of
// the run's own source files is made unique too, so that no source is ever
// written over. Unique names follow TFileUtils::MakeUniqueFileName: a "[n]"
// ending the base name is dropped, then "[1]", "[2]", ... is tried.
class TOutputFileNames {
public:
    TOutputFileNames(bool overwrite, std::vector<std::string> sourceFiles);

    // The output for `sourceFileName` in `folder` (a separator is added when
    // missing) with the extension `fileExt` (with its dot; empty: none). The
    // name counts as taken from now on.
    std::string Make(const std::string& folder, const std::string& sourceFileName, const std::string& fileExt);
    // Frees a name that Make gave but that the run did not use.
    void Release(const std::string& fileName);

private:
    bool IsTakenByRun(const std::string& fileName) const;
    bool IsSourceFile(const std::string& fileName) const;
    std::string MakeUnique(const std::string& fileName) const;

    bool FOverwrite;
    std::vector<std::string> FSourceFiles;
    std::set<std::string> FTaken;  // normalised absolute paths
};
