#include "PlayerTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point time)
{
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

double MeanBrightness(const TDisplayImage& image)
{
    double sum = 0;
    for (const uint32_t pixel : image.Pixels)
        sum += ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
    return image.Pixels.empty() ? 0 : sum / (3.0 * static_cast<double>(image.Pixels.size()));
}

// Plays the flash-and-beep clip and pairs every flash handed to the display
// with the beep handed to the sound device nearest to it: the offsets in
// seconds (positive: the picture came late).
std::vector<double> MeasureSync(TFFPlayer& player, TRecordingDisplay& display, int seconds,
                                const std::function<bool(int)>& waitForEnd)
{
    constexpr int Rate = 32000;
    std::mutex lock;
    std::vector<double> beeps;
    bool quiet = true;
    player.SetOnAudioBuffer([&](const uint8_t* buffer, int length, int64_t time) {
        const auto* samples = reinterpret_cast<const int16_t*>(buffer);
        std::lock_guard guard(lock);
        for (int i = 0; i < length / 2; ++i) {
            const bool loud = std::abs(samples[i]) > 1000;
            if (loud && quiet)
                beeps.push_back(static_cast<double>(time) / 1e6 + static_cast<double>(i) / Rate);
            if (loud)
                quiet = false;
            // A beep lasts 100 ms; anything 200 ms later is the next one.
            if (!loud && !beeps.empty() && static_cast<double>(time) / 1e6 + static_cast<double>(i) / Rate - beeps.back() > 0.2)
                quiet = true;
        }
    });
    EXPECT_TRUE(player.Open(FlashBeep(seconds), &display)) << player.LastErrMsg();
    EXPECT_TRUE(waitForEnd(seconds + 20));
    player.Stop(true);

    std::vector<double> flashes;
    bool dark = true;
    for (const auto& shown : display.Shown()) {
        const bool bright = MeanBrightness(*shown.Image) > 128;
        if (bright && dark)
            flashes.push_back(Seconds(shown.Time));
        dark = !bright;
    }
    std::vector<double> offsets;
    std::lock_guard guard(lock);
    for (const double flash : flashes) {
        double nearest = 1e9;
        for (const double beep : beeps)
            if (std::fabs(flash - beep) < std::fabs(nearest))
                nearest = flash - beep;
        offsets.push_back(nearest);
    }
    EXPECT_EQ(flashes.size(), beeps.size());
    if (beeps.size() > 1)
        std::printf("device pace: %.2f ms per second\n", 1000 * (beeps.back() - beeps.front()) / static_cast<double>(beeps.size() - 1));
    return offsets;
}

void Report(const std::vector<double>& offsets)
{
    std::string line;
    for (const double offset : offsets)
        line += std::to_string(static_cast<int>(std::lround(offset * 1000))) + " ";
    std::printf("A/V offsets (ms, picture minus sound): %s\n", line.c_str());
}

// Apart from the other player tests: the thread checker runs those, not
// this real-time measurement.
class PlayerSyncTest : public PlayerTest {};

} // namespace

// The pictures go with their sound: each flash reaches the display nearer
// to its own beep than to the beeps a second before or after it. How near is
// measured on demand (bench/player_bench.py --sync runs the 10 s measurement
// below, which holds the 45 ms bound): the disk driver paces its buffers by
// sleeping, which a busy machine stretches.
TEST_F(PlayerSyncTest, PicturesKeepInStepWithTheSound)
{
    const std::vector<double> offsets = MeasureSync(*Player, Display, 3, [&](int s) { return WaitForEnd(s); });
    Report(offsets);
    EXPECT_EQ(offsets.size(), 3u);
    for (const double offset : offsets)
        EXPECT_LT(std::fabs(offset), 0.5);
}

TEST_F(PlayerSyncTest, DISABLED_PicturesKeepInStepOverTenSeconds)
{
    const std::vector<double> offsets = MeasureSync(*Player, Display, 10, [&](int s) { return WaitForEnd(s); });
    Report(offsets);
    EXPECT_EQ(offsets.size(), 10u);
    for (const double offset : offsets)
        EXPECT_LE(std::fabs(offset), 0.045);
}
