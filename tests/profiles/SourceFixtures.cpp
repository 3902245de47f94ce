/*
 * Supplies media files to tests by running ffmpeg with fixed arguments, and asks ffprobe for the
 * bit rate of a stream. Path turns a name into a file path and calls Make only when no such file
 * exists; Make chooses the arguments by name and may call Path again for a file it builds on.
 */
#include "SourceFixtures.h"

#include "util/FileUtils.h"

#include "support/MadeMedia.h"
#include "support/ToolProcess.h"

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace SourceFixtures {
namespace {

using TArguments = std::vector<std::string>;

TArguments Joined(std::initializer_list<TArguments> parts)
{
    TArguments all;
    for (const TArguments& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const TArguments Picture = {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2"};
const TArguments Sound = {"-f", "lavfi", "-i", "sine=duration=2"};
const TArguments Codecs = {"-c:v", "mpeg4", "-b:v", "300k", "-c:a", "aac", "-b:a", "96k"};

// The clip.mkv branch gets its input through Path, so clip.mp4 is made first if needed. A name
// that matches no branch produces no file.
void Make(const std::string& name, const std::string& target)
{
    if (name == "clip.mp4")
        MakeMediaFileOnce(target, Joined({Picture, Sound, Codecs, {"-shortest"}}));
    else if (name == "clip.mkv")
        MakeMediaFileOnce(target, {"-i", Path("clip.mp4"), "-c", "copy"});
    else if (name == "tone.mp3")
        MakeMediaFileOnce(target, {"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "libmp3lame", "-b:a", "128k"});
    else if (name == "picture.mp4")
        MakeMediaFileOnce(target, Joined({Picture, Codecs}));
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
    const TToolResult probed = RunTool("ffprobe", {"-v", "error", "-select_streams", std::string(1, kind) + ":0",
                                                   "-show_entries", "stream=bit_rate", "-of", "default=nw=1:nk=1",
                                                   fileName});
    // Line ends must go before the comparisons below, or "N/A\n" would not equal "N/A".
    std::string output = probed.Output;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    // Both special answers are caught before the conversion, because strtoll would turn an empty
    // text and "N/A" alike into 0.
    if (output.empty())
        return -1;
    if (output == "N/A")
        return 0;
    return std::strtoll(output.c_str(), nullptr, 10);
}

}  // namespace SourceFixtures
