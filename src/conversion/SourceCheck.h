#pragma once

#include "engine/FailureCause.h"

struct AVFormatContext;
class TProfile;

// Whether a source has what a profile cannot do without, told before a task
// is made for it: sound for a profile that makes sound only, moving pictures
// for one whose container holds nothing else (DV, picture formats). None
// when it has; NoSound or NoVideo when not; Damaged for a source with
// neither sound nor pictures.
TFailureCause MissingSourceStream(const TProfile& profile, const AVFormatContext* source);
