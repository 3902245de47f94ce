#pragma once

// The player under test: SDL's disk sound driver writing what the sound
// callback produced to a file, a display that records what it is handed, the
// events as they reach the main thread, and media made with the ffmpeg tool.

#include "media/EntryPoints.h"
#include "media/FFmpegLoader.h"
#include "player/FFPlayer.h"
#include "PlayerFixtures.h"
#include "support/TempFolder.h"
#include "util/SyncCall.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

// The frame number a picture of a NumberedClip shows: box i of the band
// along its top (centred at (i + 0.5) / 11 of the width, 1/16 of the height)
// is white for bit i.
inline int FrameNumber(const TDisplayImage& image)
{
    int number = 0;
    for (int bit = 0; bit < 11; ++bit) {
        const uint32_t pixel = image.Row(image.Height / 16)[(2 * bit + 1) * image.Width / 22];
        const int level = static_cast<int>(((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) / 3;
        number |= level > 128 ? 1 << bit : 0;
    }
    return number;
}

// Records what the player hands to the display.
class TRecordingDisplay : public IPlayerDisplay {
public:
    struct TShown {
        TDisplayImagePtr Image;
        std::chrono::steady_clock::time_point Time;
    };
    // Only the times, with light images (the bench).
    bool KeepImages = true;

    void Present(TDisplayImagePtr image) override
    {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard guard(FLock);
        FShown.push_back({KeepImages ? std::move(image) : nullptr, now});
    }
    void ClientSize(int& width, int& height) const override
    {
        width = 160;
        height = 120;
    }
    std::vector<TShown> Shown() const
    {
        std::lock_guard guard(FLock);
        return FShown;
    }
    size_t Count() const
    {
        std::lock_guard guard(FLock);
        return FShown.size();
    }

private:
    mutable std::mutex FLock;
    std::vector<TShown> FShown;
};

// The player with its events recorded on the main thread (the test's).
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FFLoader().LoadLibs(PlayerLibraries)) << FFLoader().LastErrMsg();
        TSyncCall::RegisterMainThread([] {});
        Player = std::make_unique<TFFPlayer>();
        Player->SetOnFileOpen([this](TCustomPlayer*, int64_t duration, int32_t width, int32_t height, int32_t&,
                                     int32_t&) {
            Duration = duration;
            FrameWidth = width;
            FrameHeight = height;
        });
        Player->SetOnPosition([this](TCustomPlayer*, int64_t position) { Positions.push_back(position); });
        Player->SetOnState([this](TCustomPlayer*, TPlayState state) { States.push_back(state); });
    }
    void TearDown() override
    {
        Player.reset();
        TSyncCall::UnregisterMainThread();
    }

    // Serves the player's events until `done` or a generous bound (a stuck
    // player fails the test instead of hanging it).
    bool WaitFor(const std::function<bool()>& done, int seconds = 20)
    {
        return TSyncCall::WaitWhileServing(done, std::chrono::seconds(seconds));
    }
    // psEnd with the position at the duration (the queues can run dry
    // earlier, at the start).
    bool WaitForEnd(int seconds = 20)
    {
        return WaitFor([&] { return Count(psEnd) > 0 && !Positions.empty() && Positions.back() == Duration; },
                       seconds);
    }
    void Serve(int milliseconds)
    {
        TSyncCall::WaitWhileServing([] { return false; }, std::chrono::milliseconds(milliseconds));
    }
    int Count(TPlayState state) const
    {
        int count = 0;
        for (TPlayState seen : States)
            count += seen == state ? 1 : 0;
        return count;
    }
    // The states without the end reports, which come whenever the packet
    // queues run dry (also for a moment at the start of a busy machine).
    std::vector<TPlayState> StatesBesidesEnd() const
    {
        std::vector<TPlayState> states;
        for (TPlayState seen : States)
            if (seen != psEnd)
                states.push_back(seen);
        return states;
    }
    // The disk driver's output as 16-bit samples.
    std::vector<int16_t> DiskSamples() const
    {
        std::ifstream in(DiskFile, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

    TempFolder Folder;
    std::string DiskFile = Folder.Path() + "sound.raw";
    ScopedEnv Driver{"SDL_AUDIODRIVER", "disk"};
    ScopedEnv DiskOutput{"SDL_DISKAUDIOFILE", DiskFile};
    TRecordingDisplay Display;
    std::unique_ptr<TFFPlayer> Player;
    int64_t Duration = -2;
    int32_t FrameWidth = -2;
    int32_t FrameHeight = -2;
    std::vector<int64_t> Positions;
    std::vector<TPlayState> States;
};
