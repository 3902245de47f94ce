/*
 * Supplies the probe tests with small media files, made the first time one is asked for and then
 * kept on disk. Path is the way in: when the file is missing, Make looks for an ffmpeg recipe
 * first and for literal content second. A recipe may call Path for its own input, so one request
 * can make two files. An existing file is returned as it is, so a changed recipe takes effect only
 * once the old file is deleted. Beside the files stand ffprobe's answer as JSON, to compare with,
 * and an object that takes the FFmpeg libraries away for its lifetime.
 */
#include "MediaFixtures.h"

#include "media/FFmpegLoader.h"
#include "util/FileUtils.h"
#include "util/lxUtils.h"

#include "support/MadeMedia.h"
#include "support/ToolProcess.h"

#include <QJsonDocument>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace MediaFixtures {
namespace {

// The result ends in a slash, because Path appends the bare name to it.
std::string Folder()
{
    const std::string folder = std::string(CONVOY_TEST_DATA_DIR) + "/media/";
    std::filesystem::create_directories(folder);
    return folder;
}

// Written under a temporary name of its own, so that test programs running
// at the same time never see half a fixture, and put in place only where no
// other program put its copy first (tests may already hold that one's time).
bool WriteFile(const std::string& target, const std::string& bytes)
{
    const std::string temp = target + ".part" + std::to_string(getpid());
    // The unnamed stream closes at the end of this statement, so the bytes are written out before
    // the link below makes them visible.
    std::ofstream(temp, std::ios::binary) << bytes;
    // Unlike a rename, link never replaces an existing target: it fails with EEXIST, which counts
    // as success here because a copy is in place.
    const bool placed = ::link(temp.c_str(), target.c_str()) == 0 || errno == EEXIST;
    std::error_code error;
    // This drops only the temporary name; a target linked to the same data keeps it.
    std::filesystem::remove(temp, error);
    return placed;
}

// The ffmpeg arguments of a fixture the tool makes; empty for the others.
std::vector<std::string> ToolArguments(const std::string& name)
{
    if (name == "tone.mp3")
        return {"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-ac", "2", "-c:a", "libmp3lame", "-b:a",
                "128k", "-metadata", "title=Probe Tone", "-metadata", "artist=Test Artist", "-metadata",
                "album=Fixtures", "-metadata", "genre=Test", "-metadata", "date=2009", "-metadata", "track=3/12",
                "-metadata", "comment=Made"};
    if (name == "tags.ogg")  // Ogg keeps its tags on the stream, not on the container.
        return {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libvorbis", "-metadata", "title=Ogg Tone",
                "-metadata", "artist=Ogg Artist", "-metadata", "album=Ogg Album", "-metadata", "date=2011"};
    if (name == "tone.wav")
        return {"-f", "lavfi", "-i", "sine=frequency=1000:duration=1.5", "-ar", "22050", "-ac", "2", "-c:a",
                "pcm_s16le"};
    if (name == "tone.flac")
        return {"-f", "lavfi", "-i", "sine=duration=1", "-ar", "48000", "-c:a", "flac"};
    // Pixels of 4:3 on 320x240 give a shown shape of 16:9 (320 * 4/3 = 426.7 to 240), so stored
    // and shown proportions differ.
    if (name == "av.mp4")
        return {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
                "sine=duration=2", "-vf", "setsar=4/3", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                "yuv420p", "-c:a", "aac", "-b:a", "96k", "-shortest"};
    // Frames 3 and 7 of every ten go, which leaves 48 of 60 in two seconds: about 24 per second on
    // average against a base of 30.
    if (name == "vfr.mp4")  // As a phone records: pictures dropped, so the average rate is below the base rate.
        return {"-f", "lavfi", "-i", "testsrc2=size=192x108:rate=30:duration=2", "-vf",
                "select='not(eq(mod(n\\,10)\\,3))*not(eq(mod(n\\,10)\\,7))'", "-fps_mode", "vfr", "-c:v",
                "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    if (name == "raw.h264")  // An elementary stream: no container to tell the duration.
        return {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=1", "-c:v", "libx264", "-preset",
                "ultrafast", "-f", "h264"};
    // Path runs while the list is being built, so the subtitle file exists before ffmpeg starts.
    if (name == "subs.mkv")
        return {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30000/1001:duration=2", "-f", "lavfi", "-i",
                "sine=duration=2", "-i", Path("subs.srt"), "-map", "0", "-map", "1", "-map", "2", "-c:v", "mpeg4",
                "-c:a", "libvorbis", "-c:s", "srt", "-metadata:s:a:0", "language=ger", "-metadata:s:s:0",
                "language=eng"};
    if (name == "cover.png")
        return {"-f", "lavfi", "-i", "testsrc2=size=64x64", "-frames:v", "1"};
    // The attached_pic disposition marks the picture as cover art instead of an ordinary video
    // track.
    if (name == "cover.mp3")
        return {"-f", "lavfi", "-i", "sine=duration=1", "-i", Path("cover.png"), "-map", "0", "-map", "1", "-c:a",
                "libmp3lame", "-c:v", "png", "-disposition:v", "attached_pic", "-id3v2_version", "3"};
    return {};
}

// The content of a fixture that is written as it is.
std::optional<std::string> Bytes(const std::string& name)
{
    if (name == "subs.srt")
        return "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n2\n00:00:01,000 --> 00:00:02,000\nWorld\n";
    if (name == "text.txt")
        return "This is a plain text file, not media.\n";
    if (name == "truncated.mp4") {
        // The first third of a file whose index sits at its end.
        std::ifstream in(Path("av.mp4"), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return bytes.substr(0, bytes.size() / 3);
    }
    if (name == "random.mp4") {
        // With a fixed seed the standard generator yields the same bytes on every run and machine.
        std::mt19937 random(20101105);
        std::string bytes(64 * 1024, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() & 0xFF);
        return bytes;
    }
    return std::nullopt;
}

// A name known to neither table makes nothing, and Path still returns where the file would be.
void Make(const std::string& name, const std::string& target)
{
    if (const std::vector<std::string> arguments = ToolArguments(name); !arguments.empty())
        MakeMediaFileOnce(target, arguments);
    else if (const std::optional<std::string> bytes = Bytes(name); bytes && !bytes->empty())
        WriteFile(target, *bytes);
}

} // namespace

std::string Path(const std::string& name)
{
    const std::string target = Folder() + name;
    if (!TFileUtils::FileExists(target))
        Make(name, target);
    return target;
}

// A failed run gives an empty object, as does output that is not JSON.
QJsonObject FFprobe(const std::string& fileName)
{
    const TToolResult probed
        = RunTool("ffprobe", {"-v", "quiet", "-print_format", "json", "-show_format", "-show_streams", fileName});
    if (probed.ExitCode != 0)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(probed.Output)).object();
}

TMissingMediaLibraries::TMissingMediaLibraries()
    : FFormerProgram(TlxUtils::ProgramFileName())
{
    // mkdtemp writes the final name into this buffer, so it must be a writable array.
    char pattern[] = "/tmp/convoy-nolibs-XXXXXX";
    FProgramFolder = std::string(mkdtemp(pattern)) + "/";
    std::filesystem::create_directories(FProgramFolder + "LibAV");
    // A text file under the codec library's name: it can be found but not loaded.
    std::ofstream(FProgramFolder + "LibAV/" + TFFmpegLoader::LibFileName(flAVCodec)) << "not a library";
    TlxUtils::OverrideProgramFileName(FProgramFolder + "convoy");
    for (TFFLibrary lib : {flAVCodec, flAVFormat, flAVUtil, flSwScale, flMyUtil}) {
        // Repeated until the loader reports the library gone, since one call may not be enough.
        while (FFLoader().LibLoaded(lib))
            FFLoader().UnloadLib(lib);
    }
}

TMissingMediaLibraries::~TMissingMediaLibraries()
{
    // The program name comes back before LoadLibs runs, so that loading no longer sees the
    // temporary folder as the program's.
    TlxUtils::OverrideProgramFileName(FFormerProgram);
    FFLoader().SetLibraryPath("");
    FFLoader().LoadLibs(ProbeLibraries);
    // The error code form does not throw on a failed removal; an exception leaving a destructor
    // would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(FProgramFolder, ignored);
}

} // namespace MediaFixtures
