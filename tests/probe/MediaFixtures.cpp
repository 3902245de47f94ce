#include "MediaFixtures.h"

#include "media/FFmpegLoader.h"
#include "util/FileUtils.h"
#include "util/lxUtils.h"

#include <QJsonDocument>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

namespace MediaFixtures {
namespace {

std::string Folder()
{
    const std::string folder = std::string(CONVOY_TEST_DATA_DIR) + "/media/";
    std::filesystem::create_directories(folder);
    return folder;
}

std::string Quote(const std::string& text)
{
    return "'" + text + "'";
}

bool Run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

const std::string FFmpeg = "ffmpeg -nostdin -y -loglevel error ";

// Writes `name` through a temporary file of its own, so that test programs
// running at the same time never see half a fixture.
bool Make(const std::string& name, const std::string& target)
{
    const std::string ext = std::filesystem::path(name).extension().string();
    const std::string temp = target + ".part" + std::to_string(getpid()) + ext;
    bool made = false;
    if (name == "tone.mp3") {
        made = Run(FFmpeg + "-f lavfi -i sine=frequency=440:duration=2 -ac 2 -c:a libmp3lame -b:a 128k "
            + "-metadata title='Probe Tone' -metadata artist='Test Artist' -metadata album='Fixtures' "
            + "-metadata genre=Test -metadata date=2009 -metadata track=3/12 -metadata comment=Made "
            + Quote(temp));
    } else if (name == "tags.ogg") {
        // Ogg keeps its tags on the stream, not on the container.
        made = Run(FFmpeg + "-f lavfi -i sine=duration=1 -c:a libvorbis -metadata title='Ogg Tone' "
            + "-metadata artist='Ogg Artist' -metadata album='Ogg Album' -metadata date=2011 " + Quote(temp));
    } else if (name == "tone.wav") {
        made = Run(FFmpeg + "-f lavfi -i sine=frequency=1000:duration=1.5 -ar 22050 -ac 2 -c:a pcm_s16le "
            + Quote(temp));
    } else if (name == "tone.flac") {
        made = Run(FFmpeg + "-f lavfi -i sine=duration=1 -ar 48000 -c:a flac " + Quote(temp));
    } else if (name == "av.mp4") {
        made = Run(FFmpeg
            + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=duration=2 "
            + "-vf setsar=4/3 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 96k -shortest "
            + Quote(temp));
    } else if (name == "raw.h264") {
        // An elementary stream: no container to tell the duration.
        made = Run(FFmpeg
            + "-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -c:v libx264 -preset ultrafast "
            + "-f h264 " + Quote(temp));
    } else if (name == "subs.mkv") {
        std::ofstream(temp + ".srt") << "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n"
                                        "2\n00:00:01,000 --> 00:00:02,000\nWorld\n";
        made = Run(FFmpeg + "-f lavfi -i testsrc2=size=160x120:rate=30000/1001:duration=2 "
            + "-f lavfi -i sine=duration=2 -i " + Quote(temp + ".srt")
            + " -map 0 -map 1 -map 2 -c:v mpeg4 -c:a libvorbis -c:s srt "
            + "-metadata:s:a:0 language=ger -metadata:s:s:0 language=eng " + Quote(temp));
        std::remove((temp + ".srt").c_str());
    } else if (name == "cover.mp3") {
        const std::string cover = temp + ".png";
        made = Run(FFmpeg + "-f lavfi -i testsrc2=size=64x64 -frames:v 1 " + Quote(cover))
            && Run(FFmpeg + "-f lavfi -i sine=duration=1 -i " + Quote(cover)
                + " -map 0 -map 1 -c:a libmp3lame -c:v png -disposition:v attached_pic -id3v2_version 3 "
                + Quote(temp));
        std::remove(cover.c_str());
    } else if (name == "text.txt") {
        std::ofstream(temp) << "This is a plain text file, not media.\n";
        made = true;
    } else if (name == "truncated.mp4") {
        // The first third of a file whose index sits at its end.
        const std::string whole = Path("av.mp4");
        std::ifstream in(whole, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(temp, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
        made = !bytes.empty();
    } else if (name == "random.mp4") {
        std::mt19937 random(20101105);
        std::string bytes(64 * 1024, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random() & 0xFF);
        std::ofstream(temp, std::ios::binary) << bytes;
        made = true;
    }
    if (made)
        std::filesystem::rename(temp, target);
    else
        std::remove(temp.c_str());
    return made;
}

} // namespace

std::string Path(const std::string& name)
{
    const std::string target = Folder() + name;
    if (!TFileUtils::FileExists(target))
        Make(name, target);
    return target;
}

QJsonObject FFprobe(const std::string& fileName)
{
    const std::string command
        = "ffprobe -v quiet -print_format json -show_format -show_streams " + Quote(fileName);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string output;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    if (pclose(pipe) != 0)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(output)).object();
}

TMissingMediaLibraries::TMissingMediaLibraries()
    : FFormerProgram(TlxUtils::ProgramFileName())
{
    char pattern[] = "/tmp/convoy-nolibs-XXXXXX";
    FProgramFolder = std::string(mkdtemp(pattern)) + "/";
    std::filesystem::create_directories(FProgramFolder + "LibAV");
    std::ofstream(FProgramFolder + "LibAV/" + TFFmpegLoader::LibFileName(flAVCodec)) << "not a library";
    TlxUtils::OverrideProgramFileName(FProgramFolder + "convoy");
    for (TFFLibrary lib : {flAVCodec, flAVFormat, flAVUtil, flSwScale, flMyUtil}) {
        while (FFLoader().LibLoaded(lib))
            FFLoader().UnloadLib(lib);
    }
}

TMissingMediaLibraries::~TMissingMediaLibraries()
{
    TlxUtils::OverrideProgramFileName(FFormerProgram);
    FFLoader().SetLibraryPath("");
    FFLoader().LoadLibs(ProbeLibraries);
    std::error_code ignored;
    std::filesystem::remove_all(FProgramFolder, ignored);
}

} // namespace MediaFixtures
