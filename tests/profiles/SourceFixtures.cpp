#include "SourceFixtures.h"

#include "util/FileUtils.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace SourceFixtures {
namespace {

std::string Quote(const std::string& text)
{
    return "'" + text + "'";
}

bool Run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

const std::string FFmpeg = "ffmpeg -nostdin -y -loglevel error ";
const std::string Picture = "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 ";
const std::string Sound = "-f lavfi -i sine=duration=2 ";
const std::string Codecs = "-c:v mpeg4 -b:v 300k -c:a aac -b:a 96k ";

// Made under a temporary name, so that test programs running at the same time
// never see half a file.
bool Make(const std::string& name, const std::string& target)
{
    const std::string ext = std::filesystem::path(name).extension().string();
    const std::string temp = target + ".part" + std::to_string(getpid()) + ext;
    bool made = false;
    if (name == "clip.mp4")
        made = Run(FFmpeg + Picture + Sound + Codecs + "-shortest " + Quote(temp));
    else if (name == "clip.mkv")
        made = Run(FFmpeg + "-i " + Quote(Path("clip.mp4")) + " -c copy " + Quote(temp));
    else if (name == "tone.mp3")
        made = Run(FFmpeg + "-f lavfi -i sine=duration=2 -c:a libmp3lame -b:a 128k " + Quote(temp));
    else if (name == "picture.mp4")
        made = Run(FFmpeg + Picture + Codecs + Quote(temp));
    if (made)
        std::filesystem::rename(temp, target);
    else
        std::remove(temp.c_str());
    return made;
}

}  // namespace

std::string Path(const std::string& name)
{
    const std::string folder = std::string(CONVOY_TEST_DATA_DIR) + "/profiles/";
    std::filesystem::create_directories(folder);
    const std::string target = folder + name;
    if (!TFileUtils::FileExists(target))
        Make(name, target);
    return target;
}

int64_t StatedBitrate(const std::string& fileName, char kind)
{
    const std::string command = std::string("ffprobe -v error -select_streams ") + kind +
                                ":0 -show_entries stream=bit_rate -of default=nw=1:nk=1 " + Quote(fileName);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::string output;
    char buffer[256];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    pclose(pipe);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    if (output.empty())
        return -1;
    if (output == "N/A")
        return 0;
    return std::strtoll(output.c_str(), nullptr, 10);
}

}  // namespace SourceFixtures
