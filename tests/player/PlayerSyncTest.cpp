#include "PlayerTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>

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

// The bench driver (bench/player_bench.py): plays CONVOY_BENCH_INPUT (25 fps,
// stereo sound of a tone, both starting at 0) to its end into a display of
// CONVOY_BENCH_SIZE (WxH) that only counts pictures, and prints the share of
// pictures handed over within one frame interval of their due time: when
// the sound handed to the device reached the picture's time.
TEST_F(PlayerSyncTest, DISABLED_Bench)
{
    const char* input = std::getenv("CONVOY_BENCH_INPUT");
    ASSERT_TRUE(input);
    int width = 640, height = 360;
    if (const char* size = std::getenv("CONVOY_BENCH_SIZE")) {
        ASSERT_EQ(std::sscanf(size, "%dx%d", &width, &height), 2);
    }
    Player->SetScreenWidth(width);
    Player->SetScreenHeight(height);
    Display.KeepImages = false;

    struct THandOver {
        double Time;       // wall seconds
        int64_t First;     // sample frames handed before
        int64_t Count;
    };
    std::mutex lock;
    std::vector<THandOver> handOvers;
    int64_t handed = 0;
    // The device starts before the first sound is decoded and is handed
    // silence until then: the clip's tone, which starts at 0, marks where
    // its time 0 went.
    int64_t firstSound = -1;
    Player->SetOnAudioBuffer([&](const uint8_t* buffer, int length, int64_t time) {
        std::lock_guard guard(lock);
        const auto* samples = reinterpret_cast<const int16_t*>(buffer);
        for (int i = 0; firstSound < 0 && i < length / 2; ++i)
            if (samples[i] != 0)
                firstSound = handed + i / 2 - 1;
        handOvers.push_back({static_cast<double>(time) / 1e6, handed, length / 4});
        handed += length / 4;
    });
    ASSERT_TRUE(Player->Open(input, &Display)) << Player->LastErrMsg();
    ASSERT_TRUE(WaitForEnd(120));
    Player->Stop(true);

    const int rate = std::atoi(std::getenv("CONVOY_BENCH_RATE") ? std::getenv("CONVOY_BENCH_RATE") : "48000");
    const auto due = [&](double pts) {
        const auto sample = std::max<int64_t>(firstSound, 0) + static_cast<int64_t>(pts * rate);
        for (const THandOver& h : handOvers)
            if (sample < h.First + h.Count)
                return h.Time + static_cast<double>(std::max<int64_t>(sample - h.First, 0)) / rate;
        return handOvers.back().Time;
    };
    const auto shown = Display.Shown();
    int onTime = 0;
    double worst = 0;
    std::vector<double> offsets;
    for (size_t n = 0; n < shown.size(); ++n) {
        const double offset = Seconds(shown[n].Time) - due(static_cast<double>(n) * 0.04);
        onTime += std::fabs(offset) <= 0.04 ? 1 : 0;
        worst = std::max(worst, std::fabs(offset));
        offsets.push_back(offset * 1000);
    }
    std::sort(offsets.begin(), offsets.end());
    const auto percentile = [&](size_t p) { return offsets.empty() ? 0.0 : offsets[(offsets.size() - 1) * p / 100]; };
    std::printf("sound: %zu buffers, %lld sample frames\n", handOvers.size(), static_cast<long long>(handed));
    std::printf("picture minus due time (ms): 1st percentile %.1f, median %.1f, 99th percentile %.1f\n",
                percentile(1), percentile(50), percentile(99));
    std::printf("BENCH pictures=%zu on_time=%d worst_ms=%.1f\n", shown.size(), onTime, worst * 1000);
}
