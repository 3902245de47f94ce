/*
 * Checks a duration scan against reading the same files one by one, then its early stop and its
 * failure without libraries. Each test hands a probe and a list of names to the scan and drains it
 * in chunks through one helper.
 */
#include "conversion/DurationScan.h"
#include "conversion/ToBeConvertedFile.h"
#include "MediaFixtures.h"
#include "media/FFmpegLoader.h"
#include "probe/AVProbe.h"
#include "probe/MediaUtils.h"

#include <gtest/gtest.h>

namespace {

std::vector<TDurationScan::TResult> TakeAll(TDurationScan& scan, size_t chunk)
{
    std::vector<TDurationScan::TResult> results;
    for (;;) {
        // Read before taking: results that arrive between the two calls would be lost if the end
        // were checked after a short take.
        const bool ended = scan.Ended();
        auto ready = scan.TakeReady(chunk);
        results.insert(results.end(), ready.begin(), ready.end());
        // A full chunk may leave more behind, so 15 results in chunks of 3 need a sixth, empty
        // take.
        if (ended && ready.size() < chunk)
            return results;
    }
}

}  // namespace

TEST(DurationScan, ReadsEveryFileInTheGivenOrderAsTheListWould)
{
    const auto probe = TMediaUtils::CreateProbe("");
    std::vector<std::string> names;
    for (int round = 0; round < 3; ++round) {
        for (const char* name : {"tone.wav", "text.txt", "missing.wav", "tone.mp3", "random.mp4"})
            names.push_back(MediaFixtures::Path(name));
    }
    std::vector<int64_t> expected;
    for (const std::string& name : names)
        expected.push_back(TToBeConvertedFile::ReadDuration(*probe, name));

    TDurationScan scan(*probe, names);
    const auto results = TakeAll(scan, 3);
    ASSERT_EQ(results.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(results[i].FileName, names[i]);
        EXPECT_EQ(results[i].Duration, expected[i]) << names[i];
    }
    EXPECT_TRUE(scan.Error().empty());
    EXPECT_EQ(probe->Context(), nullptr);
}

TEST(DurationScan, StopEndsTheWorkerAndKeepsAnOrderedPrefix)
{
    const auto probe = TMediaUtils::CreateProbe("");
    const std::vector<std::string> names(400, MediaFixtures::Path("tone.wav"));
    TDurationScan scan(*probe, names);
    auto taken = scan.TakeReady(names.size());
    scan.Stop();
    EXPECT_TRUE(scan.Ended());
    const auto rest = TakeAll(scan, names.size());
    // How many files were read before the stop depends on timing, so only the upper bound is
    // fixed.
    EXPECT_LE(taken.size() + rest.size(), names.size());
    scan.Stop();  // a second stop changes nothing
}

TEST(DurationScan, MissingLibrariesEndTheScanWithTheProbesError)
{
    const auto probe = TMediaUtils::CreateProbe("");
    // Repeats because one unload need not be the last.
    while (FFLoader().LibLoaded(flAVFormat))
        FFLoader().UnloadLib(flAVFormat);
    TDurationScan scan(*probe, {MediaFixtures::Path("tone.wav"), MediaFixtures::Path("tone.mp3")});
    EXPECT_TRUE(TakeAll(scan, 10).empty());
    EXPECT_EQ(scan.Error(), "LibAVFormat not loaded.");
    // The loader is shared by the whole process, so later tests need the libraries back.
    ASSERT_TRUE(probe->LoadLibraries(""));
}
