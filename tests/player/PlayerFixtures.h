#pragma once

// Media for the player's tests, made with the ffmpeg tool on first use and
// kept in the build tree's test data.

#include "support/MadeMedia.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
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

// A 160x120 photo, white on the left half and black on the right, whose
// EXIF orientation says to show it turned clockwise by `degrees`.
inline std::string TurnedJpeg(int degrees)
{
    const std::string plain = PlayerFixture(
        "half-white.jpg",
        {"-f", "lavfi", "-i", "color=c=black:size=160x120,drawbox=x=0:y=0:w=80:h=120:color=white:t=fill",
         "-frames:v", "1"});
    return MadeTurnedPhoto(plain, PlayerFixtureFolder() / ("turned" + std::to_string(degrees) + ".jpg"), degrees);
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

// `seconds` of black pictures that flash white (three pictures, so that a
// late picture the player drops does not hide a flash) and a tone that beeps
// (100 ms) at the same instants, once per second from 0. The beep is switched per
// sample: a filter switched by its timeline acts on whole blocks of 1024
// samples, which would start the beeps up to 31 ms late.
inline std::string FlashBeep(int seconds)
{
    const std::string d = std::to_string(seconds);
    return PlayerFixture(
        "flash3-beep" + d + ".mp4",
        {"-f", "lavfi", "-i",
         "color=c=black:size=160x120:rate=25:duration=" + d
             + ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable=lt(mod(t\\,1)\\,0.12)",
         "-f", "lavfi", "-i", "aevalsrc=exprs=0.125*sin(2*PI*1000*t)*lt(mod(t\\,1)\\,0.1):sample_rate=32000:duration=" + d,
         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac", "-b:a", "128k",
         "-shortest"});
}

// `seconds` of `size` pictures at 25 fps, key frames every `keyEvery`
// pictures, each showing its frame number (FrameNumber) in a band of 11
// black or white boxes along its top, with `soundSeconds` of a 440 Hz tone
// (stereo, 48 kHz AAC; with `pcm`, 16-bit PCM in a Matroska file, whose
// packets fill the sound's queue over a few seconds).
inline std::string NumberedClip(const std::string& size, int seconds, int keyEvery, int soundSeconds, bool pcm = false)
{
    std::string video = "testsrc2=size=" + size + ":rate=25:duration=" + std::to_string(seconds)
                        + ",drawbox=x=0:y=0:w=iw:h=ih/8:color=black:t=fill";
    for (int bit = 0; bit < 11; ++bit)
        video += ",drawbox=x=" + std::to_string(bit) + "*iw/11:y=0:w=iw/11+1:h=ih/8:color=white:t=fill:enable=mod(floor(n/"
                 + std::to_string(1 << bit) + ")\\,2)";
    const std::string name = "numbered-" + size + "-" + std::to_string(seconds) + "-" + std::to_string(keyEvery) + "-"
                             + std::to_string(soundSeconds) + (pcm ? "-pcm.mkv" : ".mp4");
    return PlayerFixture(name, {"-f", "lavfi", "-i", video, "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(soundSeconds), "-ac",
                                "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g",
                                std::to_string(keyEvery), "-sc_threshold", "0", "-c:a", pcm ? "pcm_s16le" : "aac"});
}

// `name` in the fixture folder, unless it exists: a copy of `file` with the
// bytes from `offset(bytes)` on overwritten by `fill`, or cut off there when
// `fill` is 0. Written under a temporary name, then renamed.
template <typename TOffset>
std::string DamagedCopy(const std::string& file, const std::string& name, TOffset offset, char fill)
{
    const std::filesystem::path target = PlayerFixtureFolder() / name;
    if (std::filesystem::exists(target))
        return target.string();
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t from = std::min<size_t>(offset(bytes), bytes.size());
    if (fill)
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), fill);
    else
        bytes.resize(from);
    const std::filesystem::path part = target.string() + "." + std::to_string(::getpid()) + ".part";
    std::ofstream(part, std::ios::binary) << bytes;
    std::filesystem::rename(part, target);
    return target.string();
}

// 3 s of AAC in an M4A whose index comes first, cut 16 bytes into its data:
// it opens, and nothing in it decodes.
inline std::string TruncatedM4a()
{
    const std::string whole = PlayerFixture(
        "tone.m4a", {"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=3", "-c:a", "aac", "-movflags", "+faststart"});
    return DamagedCopy(whole, "truncated.m4a", [](const std::string& b) { return b.find("mdat") + 16; }, 0);
}

// 3 s of FLAC whose frames (from the first frame sync on) are overwritten.
inline std::string DamagedFlac()
{
    const std::string whole =
        PlayerFixture("tone.flac", {"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=3", "-c:a", "flac"});
    return DamagedCopy(whole, "damaged.flac", [](const std::string& b) { return b.find("\xFF\xF8", 8); }, '\x55');
}
