#pragma once

#include <cstdint>
#include <string>

// Small sources for the mapping tests, made with the ffmpeg tool on first use
// and cached in the build tree's test data folder.
namespace SourceFixtures {

// "clip.mp4" (video with sound; the container states both bit rates),
// "clip.mkv" (the same streams; no stated bit rates), "tone.mp3" (sound
// only), "picture.mp4" (video only). Any other name: a path where no file is.
std::string Path(const std::string& name);

// The bit rate ffprobe reads for the first stream of a kind ('a' or 'v');
// 0 when the stream states none, -1 when ffprobe finds no such stream.
int64_t StatedBitrate(const std::string& fileName, char kind);

}  // namespace SourceFixtures
