// Pictures and sound together through seeks, pauses and the end, files that
// cannot play, and a playback that a signal ends.

#include "PlayerTestSupport.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// The frame numbers of the pictures handed over from the `from`th on.
std::vector<int> FramesFrom(const TRecordingDisplay& display, size_t from)
{
    std::vector<int> frames;
    const auto shown = display.Shown();
    for (size_t i = from; i < shown.size(); ++i)
        frames.push_back(FrameNumber(*shown[i].Image));
    return frames;
}

// The buffers the sound device asks for, and how many of them carried sound.
struct TBufferCount {
    std::atomic<int> Asked{0};
    std::atomic<int> Loud{0};
    void Add(const uint8_t* buffer, int length)
    {
        int peak = 0;
        const auto* samples = reinterpret_cast<const int16_t*>(buffer);
        for (int i = 0; i < length / 2; ++i)
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        ++Asked;
        Loud += peak > 2000 ? 1 : 0;  // the tone peaks at 4096
    }
};

} // namespace

// A seek goes to the key frame at or before its target and decodes up to it
// without showing: the first picture shown is the target's (the decoder
// would otherwise drop everything up to the next key frame, at 5 s, while the
// sound played on from the target), forwards and backwards, and the position
// shown does not fall below the target meanwhile.
TEST_F(PlayerTest, ASeekShowsThePictureAtItsTargetFirst)
{
    ASSERT_TRUE(Player->Open(NumberedClip("640x360", 6, 125, 6), &Display)) << Player->LastErrMsg();
    ASSERT_TRUE(WaitFor([&] { return !Positions.empty() && Positions.back() > 300000; }));
    const struct {
        int64_t Target;
        int Frame;  // the picture shown at the target (25 fps)
    } cases[] = {{3500000, 87}, {1000000, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Target);
        const size_t shownBefore = Display.Count();
        const int last = FrameNumber(*Display.Shown().back().Image);
        const size_t reportsBefore = Positions.size();
        Player->Seek(c.Target);
        // The pictures of before the seek still on their way come first.
        const auto firstNew = [&] {
            for (const int frame : FramesFrom(Display, shownBefore))
                if (frame < last || frame > last + 3)
                    return frame;
            return -1;
        };
        ASSERT_TRUE(WaitFor([&] { return firstNew() >= 0 && Positions.back() >= c.Target + 200000; }));
        EXPECT_EQ(firstNew(), c.Frame);
        // One report may have been on its way when the seek was asked for.
        for (size_t i = reportsBefore + 1; i < Positions.size(); ++i)
            EXPECT_GE(Positions[i], c.Target) << i;
    }
    Player->Stop(true);
}

// A pause stops the pictures, the position and the sound device (its thread
// asks for no buffer while paused); the resume goes on from where the pause
// was, not from the time the pause lasted, with sound again.
TEST_F(PlayerTest, APauseIsCountedOnce)
{
    TBufferCount buffers;
    Player->SetOnAudioBuffer([&](const uint8_t* buffer, int length, int64_t) { buffers.Add(buffer, length); });
    ASSERT_TRUE(Player->Open(NumberedClip("640x360", 6, 125, 6), &Display)) << Player->LastErrMsg();
    ASSERT_TRUE(WaitFor([&] { return !Positions.empty() && Positions.back() > 500000; }));
    Player->Pause();
    Serve(200);  // what was on its way
    const int64_t paused = Player->CurrentPosition();
    const size_t shown = Display.Count();
    const int asked = buffers.Asked;
    Serve(1500);
    EXPECT_EQ(Display.Count(), shown);
    EXPECT_EQ(Player->CurrentPosition(), paused);
    EXPECT_EQ(buffers.Asked, asked);

    const size_t before = Positions.size();
    const int loud = buffers.Loud;
    Player->Resume();
    ASSERT_TRUE(WaitFor([&] { return Positions.size() >= before + 3 && buffers.Loud > loud + 10; }));
    for (size_t i = before; i < before + 3; ++i) {
        EXPECT_GE(Positions[i], paused) << i;
        EXPECT_LT(Positions[i], paused + 500000) << i;
    }
    Player->Stop(true);
}

// A seek while paused shows the target's picture at once, though the sound
// device is closed: the sound from the key frame up to the target (more than
// its queue holds, in PCM) is dropped meanwhile, so that the pictures' packets
// are read. The resume plays on from the target, pictures and sound.
TEST_F(PlayerTest, ASeekWhilePausedShowsItsPictureAndPlaysOnFromThere)
{
    TBufferCount buffers;
    Player->SetOnAudioBuffer([&](const uint8_t* buffer, int length, int64_t) { buffers.Add(buffer, length); });
    ASSERT_TRUE(Player->Open(NumberedClip("320x180", 6, 125, 6, true), &Display)) << Player->LastErrMsg();
    ASSERT_TRUE(WaitFor([&] { return !Positions.empty() && Positions.back() > 300000; }));
    Player->Pause();
    Serve(200);
    const size_t shownBefore = Display.Count();
    Player->Seek(4500000);
    ASSERT_TRUE(WaitFor([&] { return Display.Count() > shownBefore; }));
    EXPECT_EQ(FrameNumber(*Display.Shown().back().Image), 112);
    EXPECT_TRUE(Player->Paused());

    const size_t before = Positions.size();
    const int loud = buffers.Loud;
    Player->Resume();
    ASSERT_TRUE(WaitFor([&] { return Positions.size() >= before + 3 && buffers.Loud > loud + 10; }));
    for (size_t i = before; i < Positions.size(); ++i)
        EXPECT_GE(Positions[i], 4500000) << i;
    const auto frames = FramesFrom(Display, shownBefore + 1);
    ASSERT_FALSE(frames.empty());
    EXPECT_GE(frames.front(), 112);
    EXPECT_LT(frames.front(), 125);
    Player->Stop(true);
}

// Every file ends once: played to its end (the pictures going on at their
// own pace after a short sound track), or having nothing that decodes. No
// position lies below 0.
TEST_F(PlayerTest, EveryFileEndsOnce)
{
    const struct {
        const char* Name;
        std::string File;
        bool Plays;  // to the end of its duration
    } cases[] = {
        {"sound shorter than the pictures", NumberedClip("320x180", 2, 50, 1), true},
        {"truncated M4A", TruncatedM4a(), false},
        {"damaged FLAC", DamagedFlac(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        States.clear();
        Positions.clear();
        ASSERT_TRUE(Player->Open(c.File, &Display)) << Player->LastErrMsg();
        ASSERT_TRUE(WaitFor([&] { return Count(psEnd) > 0; }));
        Serve(300);
        EXPECT_EQ(Count(psEnd), 1);
        for (const int64_t position : Positions)
            EXPECT_GE(position, 0);
        if (c.Plays) {
            ASSERT_FALSE(Positions.empty());
            EXPECT_EQ(Positions.back(), Duration);
        } else
            EXPECT_EQ(Player->CurrentPosition(), 0);
        Player->Stop(true);
    }
}

// Run by the next test in a process of its own: plays a clip with sound and
// sends itself SIGTERM once the sound plays, which must end the process.
TEST_F(PlayerTest, DISABLED_PlaysUntilTerminated)
{
    ASSERT_TRUE(Player->Open(SmallMp4(), &Display)) << Player->LastErrMsg();
    ASSERT_TRUE(WaitFor([&] { return !Positions.empty() && Positions.back() > 200000; }));
    ::kill(::getpid(), SIGTERM);
    Serve(5000);
    Player->Stop(true);
}

TEST(PlayerSignal, SIGTERMEndsAProcessPlayingAClip)
{
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string all = "--gtest_also_run_disabled_tests";
    std::string filter = "--gtest_filter=PlayerTest.DISABLED_PlaysUntilTerminated";
    char* arguments[] = {self.data(), all.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
        << "the process ended with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}
