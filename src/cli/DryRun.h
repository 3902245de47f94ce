#pragma once

#include "cli/ConvertCommand.h"

class TConvertReport;
class TProfile;
struct TConvertOptions;

// convoy-cli convert --dry-run: builds the run as convert would (probe,
// profile, output names under the policy) and reports what it would write,
// what it would skip and what stands in the way, writing nothing. Answers
// the exit code that the run would have.
int PlanConvert(const TConvertOptions& options, TProfile& profile, TConversionSettings settings,
                TConvertReport& report, const TConvertEnvironment& environment);
