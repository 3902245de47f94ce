#pragma once

#include "engine/InputOptions.h"

class TCustomAVProbe;

namespace TOvxUtils {

// The input record of a task for the file that `probe` has open: the
// defaults, with the probe's file name and forced input format.
TInputOptions InputOptionsFromProbe(TCustomAVProbe& probe);

}  // namespace TOvxUtils
