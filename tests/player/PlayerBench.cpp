// The player bench's driver (bench/player_bench.py runs it): plays one clip
// and, with CONVOY_BENCH_MODE=sync, times every picture handed to the display
// against the moment its sound was written by SDL's disk driver, without
// asking the player anything. The clip names itself: each picture carries
// its frame number in a band of 11 black or white boxes along its top, and
// the sound beeps for 100 ms at each whole second, at a pitch that tells
// which second (400 Hz + 150 Hz x (second mod 16)). The disk file is
// watched as it grows, so that each written buffer has its time.
//
// Settings (environment): CONVOY_BENCH_INPUT (the clip), CONVOY_BENCH_SIZE
// (WxH of the display area), CONVOY_BENCH_MODE (cpu: play to the end and
// count pictures; sync: also measure), CONVOY_BENCH_FPS (the clip's frame
// rate, e.g. 25 or 30000/1001), CONVOY_BENCH_RATE (its sound's sample rate,
// stereo), CONVOY_BENCH_SEEK (FROM:TO, seconds: a seek once the position
// reached FROM), CONVOY_BENCH_STALL (AT:SECONDS: the main thread blocks that
// long once the position reached AT), CONVOY_BENCH_PAUSE (AT:SECONDS: a
// pause that long once the position reached AT, printing the processor time
// the process used meanwhile), CONVOY_BENCH_UNTIL (seconds: stop there
// instead of at the end), CONVOY_BENCH_SOUND_ENDS (seconds: where the clip's
// sound ends before its pictures; the pace of the pictures after it is
// printed).

#include "PlayerTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor seconds of the process so far.
double ProcessorTime()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string Setting(const char* name, const char* fallback = "")
{
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

// A pair "A:B" of numbers, when set.
std::optional<std::pair<double, double>> Pair(const char* name)
{
    double a = 0, b = 0;
    if (std::sscanf(Setting(name).c_str(), "%lf:%lf", &a, &b) != 2)
        return std::nullopt;
    return std::make_pair(a, b);
}

// When the disk driver's file grew: a thread woken by each write (and at
// least every millisecond) notes the time and the file's new size.
class TDiskWatch {
public:
    explicit TDiskWatch(std::string file) : FFile(std::move(file))
    {
        FNotify = inotify_init1(IN_NONBLOCK);
        const std::string folder = FFile.substr(0, FFile.rfind('/'));
        if (FNotify >= 0)
            inotify_add_watch(FNotify, folder.c_str(), IN_MODIFY | IN_CREATE);
        FThread = std::thread([this] { Run(); });
    }
    ~TDiskWatch()
    {
        FStop = true;
        FThread.join();
        if (FNotify >= 0)
            ::close(FNotify);
    }
    TDiskWatch(const TDiskWatch&) = delete;
    TDiskWatch& operator=(const TDiskWatch&) = delete;

    // (seconds, bytes), as the file grew.
    std::vector<std::pair<double, int64_t>> Growth() const
    {
        std::lock_guard guard(FLock);
        return FGrowth;
    }
    // The file's size at the last look.
    int64_t Size() const
    {
        std::lock_guard guard(FLock);
        return FGrowth.empty() ? 0 : FGrowth.back().second;
    }

private:
    void Run()
    {
        char events[4096];
        while (!FStop) {
            pollfd wait{FNotify, POLLIN, 0};
            ::poll(&wait, 1, 1);
            while (FNotify >= 0 && ::read(FNotify, events, sizeof events) > 0) {
            }
            struct stat info {};
            if (::stat(FFile.c_str(), &info) != 0)
                continue;
            const double now = Now();
            std::lock_guard guard(FLock);
            if (FGrowth.empty() || FGrowth.back().second != info.st_size)
                FGrowth.emplace_back(now, static_cast<int64_t>(info.st_size));
        }
    }

    std::string FFile;
    int FNotify = -1;
    std::atomic<bool> FStop{false};
    mutable std::mutex FLock;
    std::vector<std::pair<double, int64_t>> FGrowth;
    std::thread FThread;
};

// A display that notes when each picture came and, when asked, which frame
// of the clip it shows.
class TBenchDisplay : public IPlayerDisplay {
public:
    struct THandOver {
        double Time;
        int Frame;  // -1: not read
    };
    TBenchDisplay(int width, int height, bool read) : FWidth(width), FHeight(height), FRead(read) {}

    void Present(TDisplayImagePtr image) override
    {
        const double now = Now();
        const int frame = FRead ? FrameNumber(*image) : -1;
        std::lock_guard guard(FLock);
        FHandOvers.push_back({now, frame});
    }
    void ClientSize(int& width, int& height) const override
    {
        width = FWidth;
        height = FHeight;
    }
    std::vector<THandOver> HandOvers() const
    {
        std::lock_guard guard(FLock);
        return FHandOvers;
    }

private:
    int FWidth, FHeight;
    bool FRead;
    mutable std::mutex FLock;
    std::vector<THandOver> FHandOvers;
};

struct TBeep {
    int64_t Onset;  // sample frame in the disk file
    int Second;     // of the clip
    bool Whole;     // 100 ms long: its onset is where the clip's second began
};

// The beeps of the disk file's first channel, each named by its pitch: the
// candidate second nearest to the one that follows from the beep before
// (or, for the first beep after `jumpSample`, to `jumpTo`).
std::vector<TBeep> FindBeeps(const std::vector<int16_t>& samples, int rate, int64_t jumpSample, int jumpTo)
{
    constexpr int Loud = 6000;
    const int64_t frames = static_cast<int64_t>(samples.size()) / 2;
    const int64_t quiet = rate / 200;  // 5 ms without a loud sample ends a beep
    std::vector<TBeep> beeps;
    int64_t start = -1, last = -1, crossings = 0;
    int previous = 0;
    bool jumped = false;
    const auto close = [&] {
        const double length = static_cast<double>(last - start + 1) / rate;
        const double pitch = static_cast<double>(crossings) / (2 * length);
        const int code = std::clamp(static_cast<int>(std::lround((pitch - 400) / 150)), 0, 15);
        const bool whole = std::fabs(length - 0.1) < 0.004;
        int expected = 0;
        if (!beeps.empty())
            expected = beeps.back().Second
                       + static_cast<int>(std::lround(static_cast<double>(start - beeps.back().Onset) / rate));
        // A beep cut short right after the jump is the end of the sound
        // before it.
        if (jumpSample >= 0 && start > jumpSample && whole && !jumped) {
            expected = jumpTo;
            jumped = true;
        }
        int second = code;
        while (second + 8 < expected)
            second += 16;
        beeps.push_back({start, second, whole});
    };
    for (int64_t i = 0; i < frames; ++i) {
        const int sample = samples[static_cast<size_t>(2 * i)];
        if (std::abs(sample) >= Loud) {
            if (start < 0) {
                start = i;
                crossings = 0;
            }
            last = i;
        } else if (start >= 0 && i - last > quiet) {
            close();
            start = -1;
        }
        // Half waves, counted where the wave passes a third of the way up
        // (the coding noise around zero would count twice).
        if (std::abs(sample) >= Loud / 3) {
            const int sign = sample < 0 ? -1 : 1;
            if (start >= 0 && sign != previous)
                ++crossings;
            previous = sign;
        }
    }
    return beeps;
}

// When each sample frame of the disk file was written: buffers of 1024
// stereo frames, each at the moment the file was seen holding it (less the
// time of the buffers written after it in the same look).
class TDiskTimeline {
public:
    TDiskTimeline(std::vector<std::pair<double, int64_t>> growth, int rate) : FGrowth(std::move(growth)), FRate(rate) {}

    // Seconds; NaN when the file never held the frame.
    double TimeOf(int64_t frame) const
    {
        constexpr int64_t BufferBytes = 1024 * 4;
        const int64_t bufferEnd = (frame * 4 / BufferBytes + 1) * BufferBytes;
        const auto seen = std::find_if(FGrowth.begin(), FGrowth.end(),
                                       [&](const auto& g) { return g.second >= bufferEnd; });
        if (seen == FGrowth.end())
            return std::nan("");
        const double bytesPerSecond = 4.0 * FRate;
        const double written = seen->first - static_cast<double>(seen->second - bufferEnd) / bytesPerSecond;
        return written + static_cast<double>(frame * 4 - (bufferEnd - BufferBytes)) / bytesPerSecond;
    }

private:
    std::vector<std::pair<double, int64_t>> FGrowth;
    int FRate;
};

// The offsets of a part of the run (ms, picture minus sound).
struct TWorst {
    const char* Name;
    std::vector<double> Offsets;
    void Add(double offset) { Offsets.push_back(offset); }
    // The largest in size, with its sign.
    double Worst() const
    {
        double worst = 0;
        for (const double offset : Offsets)
            worst = std::fabs(offset) > std::fabs(worst) ? offset : worst;
        return worst;
    }
    double Median() const
    {
        if (Offsets.empty())
            return 0;
        std::vector<double> sorted = Offsets;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<ptrdiff_t>(sorted.size() / 2), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

double FrameRate()
{
    int num = 25, den = 1;
    const std::string rate = Setting("CONVOY_BENCH_FPS", "25");
    if (std::sscanf(rate.c_str(), "%d/%d", &num, &den) < 1)
        num = 25;
    return static_cast<double>(num) / den;
}

class PlayerBench : public PlayerTest {};

} // namespace

TEST_F(PlayerBench, DISABLED_Run)
{
    const std::string input = Setting("CONVOY_BENCH_INPUT");
    ASSERT_FALSE(input.empty());
    int width = 640, height = 360;
    ASSERT_EQ(std::sscanf(Setting("CONVOY_BENCH_SIZE", "640x360").c_str(), "%dx%d", &width, &height), 2);
    const bool sync = Setting("CONVOY_BENCH_MODE", "cpu") == "sync";
    const int rate = std::atoi(Setting("CONVOY_BENCH_RATE", "48000").c_str());
    const double fps = FrameRate();
    const auto seek = Pair("CONVOY_BENCH_SEEK");
    const auto stall = Pair("CONVOY_BENCH_STALL");
    const auto pause = Pair("CONVOY_BENCH_PAUSE");
    const double until = std::atof(Setting("CONVOY_BENCH_UNTIL", "0").c_str());
    const double soundEnds = std::atof(Setting("CONVOY_BENCH_SOUND_ENDS", "0").c_str());

    Player->SetScreenWidth(width);
    Player->SetScreenHeight(height);
    TBenchDisplay display(width, height, sync);
    std::optional<TDiskWatch> watch;
    if (sync)
        watch.emplace(DiskFile);
    double seekTime = 0, stallTime = 0;
    int64_t seekSample = -1;
    int64_t last = 0;
    // The handler runs on the main thread while the play thread waits for
    // it: blocking it is what a busy window does to the player.
    Player->SetOnPosition([&](TCustomPlayer*, int64_t position) {
        last = position;
        if (seek && seekTime == 0 && position >= seek->first * 1e6) {
            seekTime = Now();
            seekSample = watch ? watch->Size() / 4 : -1;
            Player->Seek(static_cast<int64_t>(seek->second * 1e6));
        }
        if (stall && stallTime == 0 && position >= stall->first * 1e6) {
            stallTime = Now();
            std::this_thread::sleep_for(std::chrono::duration<double>(stall->second));
        }
    });
    ASSERT_TRUE(Player->Open(input, &display)) << Player->LastErrMsg();
    if (pause) {
        ASSERT_TRUE(WaitFor([&] { return last >= pause->first * 1e6; }, 300));
        Player->Pause();
        Serve(200);  // what was on its way
        const double before = ProcessorTime();
        Serve(static_cast<int>(pause->second * 1000));
        std::printf("BENCH_PAUSED processor=%.2f %% of a core over %.1f s\n",
                    (ProcessorTime() - before) * 100 / pause->second, pause->second);
        Player->Resume();
    }
    ASSERT_TRUE(WaitFor([&] { return Count(psEnd) > 0 || (until > 0 && last >= until * 1e6); }, 300));
    // The device's last buffers, written as it closes, do not come at the
    // sound's pace: the pictures whose sound lies there are not paired.
    const double stopTime = Now();
    Player->Stop(true);
    auto growth = watch ? watch->Growth() : std::vector<std::pair<double, int64_t>>{};
    watch.reset();
    std::erase_if(growth, [&](const auto& g) { return g.first > stopTime; });

    const auto handOvers = display.HandOvers();
    std::printf("BENCH pictures=%zu\n", handOvers.size());
    if (!sync)
        return;
    const TDiskTimeline timeline(growth, rate);
    const auto first0 = [&] { return handOvers.empty() ? 0.0 : handOvers.front().Time; };
    const int seekTo = seek ? static_cast<int>(std::ceil(seek->second - 1e-9)) : 0;
    const std::vector<TBeep> beeps = FindBeeps(DiskSamples(), rate, seekSample, seekTo);
    const bool debug = !Setting("CONVOY_BENCH_DEBUG").empty();
    if (debug) {
        for (size_t i = 1; i < std::min<size_t>(growth.size(), 30); ++i)
            std::printf("grew %lld bytes after %.1f ms\n", static_cast<long long>(growth[i].second - growth[i - 1].second),
                        (growth[i].first - growth[i - 1].first) * 1000);
        for (const TBeep& beep : beeps)
            std::printf("beep at %.3f s of the file (%.3f), second %d%s\n", static_cast<double>(beep.Onset) / rate,
                        timeline.TimeOf(beep.Onset) - first0(), beep.Second, beep.Whole ? "" : " cut");
    }
    TWorst start{"start", {}}, steady{"steady", {}}, afterSeek{"seek", {}}, afterStall{"stall", {}};
    int unread = 0, unpaired = 0, dropped = 0, previous = -1;
    std::optional<double> blockEnd;
    const double first = handOvers.empty() ? 0 : handOvers.front().Time;
    for (const auto& h : handOvers) {
        if (h.Frame < 0) {
            ++unread;
            continue;
        }
        // Frames missing between two shown ones were dropped (a longer jump
        // is the seek).
        if (previous >= 0 && h.Frame > previous + 1 && h.Frame - previous < 2 * fps)
            dropped += h.Frame - previous - 1;
        previous = h.Frame;
        const double time = h.Frame / fps;
        const TBeep* nearest = nullptr;
        for (const TBeep& beep : beeps)
            if (beep.Whole && (!nearest || std::fabs(beep.Second - time) < std::fabs(nearest->Second - time)))
                nearest = &beep;
        const double due = nearest && std::fabs(nearest->Second - time) < 1.5
                               ? timeline.TimeOf(nearest->Onset + std::llround((time - nearest->Second) * rate))
                               : std::nan("");
        if (std::isnan(due)) {
            ++unpaired;
            continue;
        }
        const double offset = (h.Time - due) * 1000;
        if (debug && std::fabs(offset) > 15)
            std::printf("frame %d handed at %.3f s: %+.1f ms (beep of second %d)\n", h.Frame, h.Time - first, offset,
                        nearest->Second);
        if (stallTime > 0 && h.Time >= stallTime && !blockEnd) {
            // The picture that was due while the main thread was blocked
            // comes as the block ends, late by it: told apart from the
            // pictures after it.
            blockEnd = offset;
            const auto next = std::find_if(handOvers.begin(), handOvers.end(), [&](const auto& n) { return n.Time > h.Time; });
            std::printf("BENCH_STALL the picture handed as the block ended: %+.1f ms, shown for %.0f ms\n", offset,
                        next == handOvers.end() ? 0.0 : (next->Time - h.Time) * 1000);
        } else if (stallTime > 0 && h.Time >= stallTime)
            afterStall.Add(offset);
        else if (seekTime > 0 && h.Time >= seekTime)
            afterSeek.Add(offset);
        else if (h.Time - first < 1.0)
            start.Add(offset);
        else
            steady.Add(offset);
    }
    std::printf("BENCH read=%d unread=%d unpaired=%d dropped=%d beeps=%zu\n", static_cast<int>(handOvers.size()) - unread,
                unread, unpaired, dropped, beeps.size());
    for (const TWorst* w : {&start, &steady, &afterSeek, &afterStall})
        std::printf("BENCH_WORST %s=%.1f median=%.1f pictures=%zu\n", w->Name, w->Worst(), w->Median(), w->Offsets.size());
    if (soundEnds > 0) {
        // The pace of the pictures after the sound has ended: clip seconds
        // shown per wall second, and the longest wait between two.
        const TBenchDisplay::THandOver* from = nullptr;
        const TBenchDisplay::THandOver* to = nullptr;
        double longest = 0;
        for (const auto& h : handOvers) {
            if (h.Frame < 0 || h.Frame / fps < soundEnds + 0.1)
                continue;
            if (to)
                longest = std::max(longest, h.Time - to->Time);
            from = from ? from : &h;
            to = &h;
        }
        if (from && to != from)
            std::printf("BENCH_PACE after the sound: %.2f s of the clip in %.2f s (%.1f %%), longest wait %.0f ms\n",
                        (to->Frame - from->Frame) / fps, to->Time - from->Time,
                        (to->Frame - from->Frame) / fps / (to->Time - from->Time) * 100, longest * 1000);
    }
    if (seekTime > 0) {
        const auto shown = std::find_if(handOvers.begin(), handOvers.end(), [&](const auto& h) { return h.Time > seekTime; });
        const auto sound = std::find_if(beeps.begin(), beeps.end(),
                                        [&](const TBeep& b) { return b.Onset > seekSample && b.Whole; });
        if (shown != handOvers.end())
            std::printf("BENCH_SEEK first picture %.3f s of the clip, %.0f ms after the request\n", shown->Frame / fps,
                        (shown->Time - seekTime) * 1000);
        if (sound != beeps.end())
            std::printf("BENCH_SEEK first whole beep after it: second %d, written %.0f ms after the request\n",
                        sound->Second, (timeline.TimeOf(sound->Onset) - seekTime) * 1000);
    }
}
