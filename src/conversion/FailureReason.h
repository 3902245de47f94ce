#pragma once

#include "engine/FailureCause.h"

#include <string>

// Why a task failed, in words a person understands and in the program's
// language; empty for None.
std::string FailureReasonText(TFailureCause cause);
