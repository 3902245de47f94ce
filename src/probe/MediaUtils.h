#pragma once

#include "probe/AVProbe.h"

#include <memory>

// Media helpers of the program that need its folders.
namespace TMediaUtils {

// A probe that has asked for its libraries from the program's media library
// folder. A failed load is not reported here: opening a file then fails.
std::unique_ptr<TAVProbe> CreateProbe();

}  // namespace TMediaUtils
