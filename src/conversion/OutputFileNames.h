#pragma once

#include <set>
#include <string>
#include <vector>

// Names the output files of one run under the existing-file policy.
//
// "Rename" gives a name that nothing (file, folder, link) has yet;
// "Overwrite" keeps the plain name when it is free or a regular file (or a
// link), so that the finished output replaces it, and makes it unique when a
// folder, FIFO or device is there. Under both, a name that an earlier file of
// the same run was given counts as taken, so that two sources never write one
// output; and under "Overwrite" a name that is one of the run's own source
// files is made unique too, so that no source is ever written over. Unique
// names follow TFileUtils::FirstFreeName: a "[n]" ending the base name is
// dropped, then "[1]", "[2]", ... is tried.
//
// The names are only planned here: the output takes its name when it is
// complete, and under "Rename" it then takes the next free name if another
// program has taken the planned one meanwhile (TOutputFile).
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
