#include "PlayerTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace {

bool HasWhitePixel(const TDisplayImage& image)
{
    return std::find(image.Pixels.begin(), image.Pixels.end(), TDisplayImage::White) != image.Pixels.end();
}

int Peak(const std::vector<int16_t>& samples, size_t from = 0, size_t to = SIZE_MAX)
{
    int peak = 0;
    for (size_t i = from; i < std::min(to, samples.size()); ++i)
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak;
}

} // namespace

TEST_F(PlayerTest, AudioOnlyFilePlaysWithItsWaveformToTheEnd)
{
    ASSERT_TRUE(Player->Open(ToneWav(), &Display)) << Player->LastErrMsg();
    EXPECT_EQ(Duration, 1000000);
    EXPECT_EQ(FrameWidth, -1);
    EXPECT_EQ(FrameHeight, -1);
    // The end is reported once, when the sound has all been played; the
    // position goes on to the end of the sound.
    ASSERT_TRUE(WaitFor([&] { return Count(psEnd) >= 1 && Positions.back() == 1000000; }));
    Serve(300);
    EXPECT_EQ(Count(psEnd), 1);
    ASSERT_FALSE(States.empty());
    EXPECT_EQ(States.front(), psPlay);

    // Positions move by more than 10 ms each; the end is reported whatever
    // the step.
    ASSERT_GE(Positions.size(), 2u);
    for (size_t i = 1; i + 1 < Positions.size(); ++i)
        EXPECT_GT(std::llabs(Positions[i] - Positions[i - 1]), 10000) << i;
    EXPECT_EQ(Positions.back(), 1000000);

    // The waveform: white lines on a black area of the display's size.
    const auto shown = Display.Shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().Image->AreaWidth, 160);
    EXPECT_EQ(shown.back().Image->AreaHeight, 120);
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const auto& s) { return HasWhitePixel(*s.Image); }));

    Player->Stop(true);
    EXPECT_EQ(States.back(), psStop);
    EXPECT_FALSE(Player->Playing());
    // The whole tone reached the device at full volume.
    EXPECT_GT(Peak(DiskSamples()), 4000);
}

TEST_F(PlayerTest, FilesThatCannotBePlayedAreRefused)
{
    const std::string text = Folder.Write("notes.mp4", "This is a plain text file, not media.\n");
    const std::string missing = Folder.Path() + "missing.wav";
    const std::string longName = Folder.Path() + std::string(1030, 'x') + ".wav";
    const struct {
        std::string File;
        std::string Error;
    } cases[] = {
        {text, text + ": Unknown format"},
        {missing, missing + ": no such file or directory"},
        {longName, longName + ": the file name is longer than 1024 characters."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File.substr(0, 80));
        EXPECT_FALSE(Player->Open(c.File, &Display));
        EXPECT_EQ(Player->LastErrMsg(), c.Error);
        EXPECT_FALSE(Player->Playing());
        EXPECT_EQ(SDLLib.SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    }
    Serve(100);
    EXPECT_TRUE(States.empty());
    EXPECT_EQ(Duration, -2);
}

TEST_F(PlayerTest, WithoutASoundDeviceVideoPlaysSilentlyAndSoundAloneFails)
{
    const ScopedEnv noDriver("SDL_AUDIODRIVER", "no-such-driver");
    const std::string tone = ToneWav();
    EXPECT_FALSE(Player->Open(tone, &Display));
    EXPECT_EQ(Player->LastErrMsg(), tone + ": could not open codecs, no stream to play.");
    EXPECT_EQ(SDLLib.SDL_WasInit(SDL_INIT_EVERYTHING), 0u);

    ASSERT_TRUE(Player->Open(SmallMp4(), &Display)) << Player->LastErrMsg();
    EXPECT_EQ(FrameWidth, 160);
    EXPECT_EQ(FrameHeight, 120);
    ASSERT_TRUE(WaitFor([&] { return Display.Count() >= 5; }));
    const TDisplayImage& picture = *Display.Shown().back().Image;
    EXPECT_EQ(picture.Width, 160);
    EXPECT_EQ(picture.Height, 120);
    Player->Stop(true);
    EXPECT_EQ(StatesBesidesEnd(), (std::vector<TPlayState>{psPlay, psStop}));
}

// Phones store portrait clips lying on their side, with the turn that shows
// them upright in the track; cameras put it into each photo.
TEST_F(PlayerTest, TurnedClipsAndPhotosAreShownUpright)
{
    struct TCase {
        std::string (*Source)(int degrees);
        int Degrees;
        int Width, Height;  // of the picture in the 160x120 area
        const char* White;  // the side the white half ends up on
    };
    const TCase cases[] = {{TurnedMp4, 90, 90, 120, "top"},     {TurnedMp4, 180, 160, 120, "right"},
                           {TurnedMp4, 270, 90, 120, "bottom"}, {TurnedJpeg, 90, 90, 120, "top"},
                           {TurnedJpeg, 180, 160, 120, "right"}, {TurnedJpeg, 270, 90, 120, "bottom"}};
    for (const TCase& c : cases) {
        const bool photo = c.Source == TurnedJpeg;
        SCOPED_TRACE(std::to_string(c.Degrees) + (photo ? " photo" : " clip"));
        const size_t before = Display.Count();
        ASSERT_TRUE(Player->Open(c.Source(c.Degrees), &Display)) << Player->LastErrMsg();
        // A photo is one picture.
        ASSERT_TRUE(WaitFor([&] { return Display.Count() >= before + (photo ? 1 : 3); }));
        Player->Stop(true);
        const TDisplayImage& picture = *Display.Shown().back().Image;
        ASSERT_EQ(picture.Width, c.Width);
        ASSERT_EQ(picture.Height, c.Height);
        const auto white = [&](int x, int y) { return (picture.Row(y)[x] & 0xFF) > 200; };
        const int w = picture.Width, h = picture.Height;
        const std::string side = white(w / 2, h / 4) && !white(w / 2, 3 * h / 4)   ? "top"
                                 : white(w / 2, 3 * h / 4) && !white(w / 2, h / 4) ? "bottom"
                                 : white(w / 4, h / 2) && !white(3 * w / 4, h / 2) ? "left"
                                 : white(3 * w / 4, h / 2) && !white(w / 4, h / 2) ? "right"
                                                                                  : "none";
        EXPECT_EQ(side, c.White);
    }
}

TEST_F(PlayerTest, ASecondOpenStopsTheFirstPlaybackFirst)
{
    ASSERT_TRUE(Player->Open(SmallMp4(), &Display)) << Player->LastErrMsg();
    ASSERT_TRUE(WaitFor([&] { return !Positions.empty(); }));
    ASSERT_TRUE(Player->Open(ToneWav(), &Display)) << Player->LastErrMsg();
    ASSERT_TRUE(WaitFor([&] { return StatesBesidesEnd().size() >= 3; }));
    EXPECT_EQ(StatesBesidesEnd(), (std::vector<TPlayState>{psPlay, psStop, psPlay}));
    EXPECT_EQ(FrameWidth, -1);
}

TEST_F(PlayerTest, SeekBeyondTheEndGoesToTheEnd)
{
    ASSERT_TRUE(Player->Open(SmallMp4(), &Display)) << Player->LastErrMsg();
    ASSERT_TRUE(WaitFor([&] { return !Positions.empty(); }));
    Player->Seek(60 * 1000000LL);
    ASSERT_TRUE(WaitFor([&] { return Count(psEnd) > 0 && Positions.back() == Duration; }));
    // Rewinding and pausing ends the repeated end reports.
    Player->Seek(0);
    Player->Pause();
    EXPECT_TRUE(Player->Paused());
    ASSERT_TRUE(WaitFor([&] { return Positions.back() < 1000000; }));
    const int ends = Count(psEnd);
    Serve(300);
    EXPECT_EQ(Count(psEnd), ends);
    EXPECT_EQ(States.back(), psPause);
    Player->Resume();
    EXPECT_EQ(States.back(), psResume);
}

TEST_F(PlayerTest, ASeekTakesTheQueuedSoundAway)
{
    // 3 s of tone, then 3 s of silence: without the flush after the seek the
    // queued tone (all of it fits the queue) would keep playing.
    const std::string file = PlayerFixture(
        "tone-then-silence.wav", {"-f", "lavfi", "-i",
                                  "sine=frequency=440:sample_rate=32000:duration=6,volume=volume=0:enable=gte(t\\,3)",
                                  "-c:a", "pcm_s16le"});
    ASSERT_TRUE(Player->Open(file, &Display)) << Player->LastErrMsg();
    ASSERT_TRUE(WaitFor([&] { return !Positions.empty() && Positions.back() > 200000; }));
    const size_t before = std::filesystem::file_size(DiskFile) / 2;
    Player->Seek(4 * 1000000LL);
    ASSERT_TRUE(WaitFor([&] { return Positions.back() >= 4500000; }));
    Player->Stop(true);
    const std::vector<int16_t> samples = DiskSamples();
    size_t lastLoud = 0;
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs(samples[i]) > 100)
            lastLoud = i;
    ASSERT_GT(lastLoud, 0u);
    EXPECT_LT(lastLoud, before + 32000) << "more than a second of the tone after the seek";
}

TEST_F(PlayerTest, MuteSilencesTheNextBuffers)
{
    // The disk file holds what the callback handed over, buffer by buffer.
    std::atomic<size_t> handed{0};
    Player->SetOnAudioBuffer([&](const uint8_t*, int length, int64_t) { handed += static_cast<size_t>(length) / 2; });
    ASSERT_TRUE(Player->Open(ToneWav(), &Display)) << Player->LastErrMsg();
    ASSERT_TRUE(WaitFor([&] { return handed > 4096; }));
    Player->SetMute(true);
    const size_t muted = handed;
    ASSERT_TRUE(WaitForEnd());
    Player->Stop(true);
    const std::vector<int16_t> samples = DiskSamples();
    ASSERT_GT(samples.size(), muted + 2 * 1024);
    EXPECT_GT(Peak(samples, 0, muted), 4000);
    // The buffer being filled when Mute was set may still sound; none after it.
    EXPECT_EQ(Peak(samples, muted + 1024), 0);
}

TEST_F(PlayerTest, VolumeScalesTheSamples)
{
    int peaks[2] = {};
    const int volumes[2] = {128, 64};
    for (int i = 0; i < 2; ++i) {
        Player->SetAudioVolume(volumes[i]);
        ASSERT_TRUE(Player->Open(ToneWav(), &Display)) << Player->LastErrMsg();
        ASSERT_TRUE(WaitForEnd());
        Player->Stop(true);
        peaks[i] = Peak(DiskSamples());
        States.clear();
    }
    EXPECT_GT(peaks[0], 4000);
    EXPECT_EQ(peaks[1], peaks[0] / 2);
}

TEST_F(PlayerTest, StopEndsAPlaybackWhoseReadBlocks)
{
    // A pipe that delivers 2 s of MP3, then stays open and silent:
    // the read thread blocks inside the file.
    const std::string pipe = Folder.Path() + "sound.pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int writer = ::open(pipe.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    const std::string mp3 =
        PlayerFixture("short.mp3", {"-f", "lavfi", "-i", "sine=sample_rate=32000:duration=2", "-c:a", "libmp3lame"});
    std::ifstream in(mp3, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::thread feeder([&] { EXPECT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); });

    ASSERT_TRUE(Player->Open(pipe, &Display)) << Player->LastErrMsg();
    ASSERT_TRUE(WaitFor([&] { return !Positions.empty() && Positions.back() > 100000; }));
    // The read waits for the pipe, so seek requests stay pending: the second
    // is ignored.
    Player->Seek(200000);
    Player->Seek(300000);
    EXPECT_EQ(Player->PendingSeek(), 200000);
    Player->Stop(true);
    EXPECT_FALSE(Player->Playing());
    EXPECT_EQ(States.back(), psStop);
    feeder.join();
    ::close(writer);
}
