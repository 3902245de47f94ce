#pragma once

#include "media/EntryPoints.h"
#include "media/FFmpegLoader.h"

#include <cstdio>
#include <cstdlib>

// Loads the media libraries of a set once, with their log silenced: a fuzz
// run feeds them millions of broken inputs.
inline void LoadMediaLibrariesForFuzzing(TFFLibraries libs)
{
    if (!FFLoader().LoadLibs(libs)) {
        std::fprintf(stderr, "media libraries: %s\n", FFLoader().LastErrMsg().c_str());
        std::abort();
    }
    AVUtilLib.av_log_set_level(AV_LOG_QUIET);
}
