/*
 * Checks how TVerifyExpectation::Of derives the expected streams and length from the options and
 * the source facts alone, without opening any media. The skipped start comes off the source's
 * length first, and the time limit then caps what is left.
 */
#include "conversion/OutputVerifier.h"

#include <gtest/gtest.h>

// What a checked output must show: the streams the record keeps of those the
// source has, and the source's length less the skipped start, capped by the
// record's time limit.
TEST(VerifyExpectation, StreamsAndLengthFollowTheRecordAndTheSource)
{
    struct TCase {
        const char* Title;
        bool SourceVideo, SourceAudio;
        // In microseconds, so 10000000 is 10 s; -1 means the length is not known.
        int64_t SourceDuration;
        TOutputOptions Options;
        bool Video, Audio;
        int64_t Duration;
    };
    const auto options = [](auto change) {
        TOutputOptions result;
        change(result);
        return result;
    };
    const TCase cases[] = {
        {"both streams, whole length", true, true, 10000000, {}, true, true, 10000000},
        {"audio only source", false, true, 10000000, {}, false, true, 10000000},
        {"video dropped", true, true, 10000000, options([](TOutputOptions& o) { o.DisableVideo = true; }), false,
         true, 10000000},
        {"audio dropped", true, true, 10000000, options([](TOutputOptions& o) { o.DisableAudio = true; }), true,
         false, 10000000},
        {"start skipped in ms", true, true, 10000000, options([](TOutputOptions& o) { o.StartTimeMs = 2500; }),
         true, true, 7500000},
        {"start in microseconds wins", true, true, 10000000, options([](TOutputOptions& o) {
             o.StartTimeMs = 2500;
             // Only this value counts: 10000000 - 1000000 = 9000000. The 2500 ms are neither added
             // to it nor used instead.
             o.StartTime = 1000000;
         }),
         true, true, 9000000},
        {"start past the end", true, true, 10000000, options([](TOutputOptions& o) { o.StartTimeMs = 12000; }),
         true, true, 0},
        {"time limit shorter", true, true, 10000000, options([](TOutputOptions& o) { o.RecordingTimeMs = 4000; }),
         true, true, 4000000},
        {"time limit longer than what is left", true, true, 10000000, options([](TOutputOptions& o) {
             // 10 s less 8 s leaves 2000000, below the limit of 5000000. Capping first would leave
             // nothing after the start is taken off.
             o.StartTimeMs = 8000;
             o.RecordingTime = 5000000;
         }),
         true, true, 2000000},
        {"length unknown", true, true, -1, {}, true, true, -1},
        {"length unknown, time limit", true, true, -1,
         options([](TOutputOptions& o) { o.RecordingTimeMs = 3000; }), true, true, 3000000},
    };
    for (const TCase& c : cases) {
        // The checks below carry no title of their own, so the trace is what names the failing
        // case.
        SCOPED_TRACE(c.Title);
        TSourceFacts source;
        source.HasVideo = c.SourceVideo;
        source.HasAudio = c.SourceAudio;
        source.Duration = c.SourceDuration;
        // A start past the end gives 0 and not a negative length, which keeps it apart from the -1
        // of an unknown one. With a time limit, an unknown length becomes the limit itself.
        const TVerifyExpectation expected = TVerifyExpectation::Of(c.Options, source);
        EXPECT_EQ(expected.Video, c.Video);
        EXPECT_EQ(expected.Audio, c.Audio);
        EXPECT_EQ(expected.Duration, c.Duration);
    }
}
