#pragma once

#include <QJsonObject>

#include <string>

// Small media files made with the ffmpeg tool on first use and cached in the
// build tree's test data folder, and the ffprobe tool's view of a file.
namespace MediaFixtures {

// The path of the named fixture, made when missing: "tone.mp3", "tone.wav",
// "tone.flac", "tags.ogg" (tags on its audio stream), "av.mp4" (H.264 + AAC,
// non-square pixels), "subs.mkv" (video, audio with a language, subtitles),
// "cover.mp3" (audio with cover art), "raw.h264" (no container), "text.txt",
// "truncated.mp4", "random.mp4", and the inputs of two of them, "subs.srt"
// and "cover.png". Any other name gives a path where no file is.
std::string Path(const std::string& name);

// ffprobe's JSON (-show_format -show_streams) for a file; empty when ffprobe
// cannot read it.
QJsonObject FFprobe(const std::string& fileName);

// While it lives, the program folder is a fresh one whose media library
// folder holds a damaged avcodec, and no probe library is loaded: a probe
// made meanwhile cannot load its libraries. Afterwards the libraries load
// from the system again.
class TMissingMediaLibraries {
public:
    TMissingMediaLibraries();
    ~TMissingMediaLibraries();
    TMissingMediaLibraries(const TMissingMediaLibraries&) = delete;
    TMissingMediaLibraries& operator=(const TMissingMediaLibraries&) = delete;

private:
    std::string FProgramFolder;
    std::string FFormerProgram;
};

} // namespace MediaFixtures
