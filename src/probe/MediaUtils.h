#pragma once

#include "probe/AVProbe.h"

#include <memory>
#include <string>

namespace TMediaUtils {

// A probe that has asked for its libraries from `libraryFolder` (the
// program's is TAppInfo::LibraryFolder()). A failed load is not reported
// here: opening a file then fails.
std::unique_ptr<TAVProbe> CreateProbe(const std::string& libraryFolder);

} // namespace TMediaUtils
