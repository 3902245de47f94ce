#pragma once

#include "conversion/OutputSizeEstimate.h"
#include "engine/OutputOptions.h"

#include <atomic>
#include <cstdint>
#include <string>

// What a converted file must show to count as sound.
struct TVerifyExpectation {
    bool Video = false;     // holds a video stream
    bool Audio = false;     // holds an audio stream
    int64_t Duration = -1;  // microseconds; -1: not checked

    // The streams the output record asks for that the source has, and the
    // source's duration less the skipped start, or the record's time limit.
    static TVerifyExpectation Of(const TOutputOptions& options, const TSourceFacts& source);
};

// Checks a converted file by reading it as a user's player would: it must
// open, hold the expected streams, decode to its end without errors, and
// last as long as expected within 0.5 s or 2 %, whichever is more. The
// length is that of the decoded frames, not what the container's header
// claims, so that a cut-off file shows. Needs the probe's media libraries
// loaded; any thread may verify, one file per object at a time.
namespace TOutputVerifier {

// Empty when the file is sound, else why not (in the user's language).
// `cancel`, when given and set, ends the check early with an empty answer.
std::string Verify(const std::string& fileName, const TVerifyExpectation& expected,
                   const std::atomic<bool>* cancel = nullptr);

}  // namespace TOutputVerifier
