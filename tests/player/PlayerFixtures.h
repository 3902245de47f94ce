#pragma once

// Media for the player's tests, made with the ffmpeg tool on first use and
// kept in the build tree's test data.

#include "support/MadeMedia.h"

#include <filesystem>
#include <string>
#include <vector>

inline std::filesystem::path PlayerFixtureFolder()
{
    return std::filesystem::path(CONVOY_TEST_DATA_DIR) / "player";
}

// `name`, made from the ffmpeg arguments before the output name.
inline std::string PlayerFixture(const std::string& name, const std::vector<std::string>& arguments)
{
    return MadeMedia(PlayerFixtureFolder(), name, arguments);
}

// 1 s of 160x120 pictures, white on the left half and black on the right,
// whose track says to show them turned clockwise by `degrees` (90, 180, 270).
inline std::string TurnedMp4(int degrees)
{
    const std::string plain = PlayerFixture(
        "half-white.mp4", {"-f", "lavfi", "-i",
                           "color=c=black:size=160x120:rate=25:duration=1,drawbox=x=0:y=0:w=80:h=120:color=white:t=fill",
                           "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    return MadeTurnedClip(plain, PlayerFixtureFolder() / ("turned" + std::to_string(degrees) + ".mp4"), 160, 120,
                          degrees);
}

// 1 s of a 440 Hz tone, mono, 32 kHz (the disk driver paces 1024-sample
// buffers at exactly 32 ms at that rate).
inline std::string ToneWav()
{
    return PlayerFixture("tone.wav",
                         {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=32000:duration=1", "-c:a", "pcm_s16le"});
}

// 2 s, 160x120 at 25 fps, H.264 + AAC.
inline std::string SmallMp4()
{
    return PlayerFixture("small.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-f", "lavfi",
                                       "-i", "sine=frequency=500:sample_rate=32000:duration=2", "-c:v", "libx264",
                                       "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

// `seconds` of black pictures that flash white and a tone that beeps (100 ms)
// at the same instants, once per second from 0. The beep is switched per
// sample: a filter switched by its timeline acts on whole blocks of 1024
// samples, which would start the beeps up to 31 ms late.
inline std::string FlashBeep(int seconds)
{
    const std::string d = std::to_string(seconds);
    return PlayerFixture(
        "flash-beep" + d + ".mp4",
        {"-f", "lavfi", "-i",
         "color=c=black:size=160x120:rate=25:duration=" + d
             + ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable=lt(mod(t\\,1)\\,0.04)",
         "-f", "lavfi", "-i", "aevalsrc=exprs=0.125*sin(2*PI*1000*t)*lt(mod(t\\,1)\\,0.1):sample_rate=32000:duration=" + d,
         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac", "-b:a", "128k",
         "-shortest"});
}
