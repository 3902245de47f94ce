#include "CliProgram.h"
#include "ShippedProfiles.h"
#include "support/MadeMedia.h"
#include "support/TempFolder.h"
#include "support/ToolProcess.h"
#include "util/FileUtils.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Every shipped profile on the kinds of file that people have at hand: each
// pair gives an output that decodes, with the streams the profile makes and
// about the source's length, or is refused up front with the reason why the
// profile cannot take the file.
namespace {

namespace fs = std::filesystem;

// A source and what it holds.
struct TSource {
    std::string File;
    bool Sound = false;
    bool Pictures = false;  // moving ones; a cover picture is no video
    bool Cover = false;
    const char* Size = "";    // of the pictures
    const char* DvSize = "";  // what the DV profile makes of them: PAL at 25 frames/s, NTSC otherwise
};

std::string Everyday(const std::string& name, const std::vector<std::string>& arguments)
{
    return MadeMedia(fs::path(CONVOY_TEST_DATA_DIR) / "everyday", name, arguments);
}

// About 1.5 s each. Where a source has pictures and sound, the sound lasts
// at least as long as the pictures: the DV writer cannot yet end on pictures
// without sound under them.
std::vector<TSource> EverydaySources()
{
    const std::vector<std::string> tone{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1.5"};
    auto with = [](std::vector<std::string> arguments, const std::vector<std::string>& more) {
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    const std::vector<std::string> mono{"-ac", "1", "-c:a", "libmp3lame", "-b:a", "64k"};
    return {
        {Everyday("mono.mp3", with(tone, mono)), true, false, false},
        {Everyday("cover.mp3", with(with(tone, {"-f", "lavfi", "-i", "color=c=red:s=96x96:d=0.04", "-frames:v", "1",
                                                "-map", "0", "-map", "1", "-c:v", "mjpeg", "-disposition:v",
                                                "attached_pic", "-id3v2_version", "3"}),
                                     mono)),
         true, false, true},
        {Everyday("mono8k.wav",
                  {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=1.5", "-c:a", "pcm_s16le"}),
         true, false, false},
        {Everyday("silent.mp4", {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=1.5", "-c:v",
                                 "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}),
         false, true, false, "176x144", "720x576"},
        // Pictures from 0.033 s, sound from 0.042 s: the AAC encoder's delay
        // moves the sound 23 ms before the offset it was given.
        {Everyday("late.mp4", {"-itsoffset", "0.033", "-f", "lavfi", "-i", "testsrc2=size=176x144:rate=30:duration=1.5",
                               "-itsoffset", "0.066", "-f", "lavfi", "-i",
                               "sine=frequency=440:sample_rate=44100:duration=1.6", "-c:v", "libx264", "-preset",
                               "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-copyts"}),
         true, true, false, "176x144", "720x480"},
        // As capture programs write it: 1000000/66667, about 15 frames a second.
        {Everyday("capture.avi",
                  {"-f", "lavfi", "-i", "testsrc2=size=640x480:rate=15:duration=1.5", "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=44100:duration=1.6", "-r", "1000000/66667", "-c:v", "mjpeg",
                   "-c:a", "pcm_s16le"}),
         true, true, false, "640x480", "720x480"},
        // An odd height: testsrc draws in RGB (testsrc2 rounds to even
        // sizes), and H.264 keeps it in 4:4:4 pictures only.
        {Everyday("odd.mp4", {"-f", "lavfi", "-i", "testsrc=size=720x405:rate=25:duration=1.5", "-f", "lavfi", "-i",
                              "sine=frequency=440:sample_rate=48000:duration=1.6", "-c:v", "libx264", "-preset",
                              "ultrafast", "-pix_fmt", "yuv444p", "-c:a", "aac", "-ac", "2"}),
         true, true, false, "720x405", "720x576"},
    };
}

// What ffprobe finds in a file, every frame decoded.
struct TFound {
    bool Read = false;
    std::string Errors;  // the decoders' complaints
    std::string Format;
    double Seconds = 0;
    std::string Video;   // moving pictures
    std::string Size;
    std::string Audio;
    bool Cover = false;  // a picture stream of one frame
};

TFound Probe(const std::string& file)
{
    const TToolResult probe = RunTool(
        "ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                    "format=format_name,duration:stream=codec_type,codec_name,width,height,nb_read_frames:"
                    "stream_disposition=attached_pic",
                    "-of", "json", file});
    TFound found;
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(probe.Output)).object();
    found.Read = probe.ExitCode == 0 && !json.isEmpty();
    found.Errors = probe.Errors;
    const QJsonObject format = json["format"].toObject();
    found.Format = format["format_name"].toString().toStdString();
    found.Seconds = format["duration"].toString().toDouble();
    for (const QJsonValue& value : json["streams"].toArray()) {
        const QJsonObject stream = value.toObject();
        const std::string codec = stream["codec_name"].toString().toStdString();
        if (stream["codec_type"] == "audio" && stream["nb_read_frames"].toString().toInt() > 0) {
            found.Audio = codec;
        } else if (stream["codec_type"] == "video") {
            if (stream["disposition"].toObject()["attached_pic"].toInt() == 1 ||
                stream["nb_read_frames"].toString().toInt() <= 1) {
                found.Cover = true;
                continue;
            }
            found.Video = codec;
            found.Size = std::to_string(stream["width"].toInt()) + "x" + std::to_string(stream["height"].toInt());
        }
    }
    return found;
}

// The source's size, or one row less where it is odd: encoders of 4:2:0
// pictures need even sizes.
bool NearSize(const std::string& found, const std::string& expected)
{
    const auto height = [](const std::string& size) { return std::atoi(size.c_str() + size.find('x') + 1); };
    const std::string width = expected.substr(0, expected.find('x'));
    const int wanted = height(expected);
    return found.starts_with(width + "x") &&
           (height(found) == wanted || (wanted % 2 == 1 && height(found) == wanted - 1));
}

bool IsDv(const TProfileCase& c)
{
    return std::string(c.File) == "DV.xml";
}

// The cause that the profile gives for not taking the source; empty when it
// takes it.
std::string Refusal(const TProfileCase& c, const TSource& source)
{
    if (!*c.VideoCodec && !source.Sound)
        return "no-sound";
    if (IsDv(c) && !source.Pictures)
        return "no-video";
    return "";
}

void ExpectPair(const TProfileCase& c, const TSource& source, double sourceSeconds, const QJsonObject& end)
{
    SCOPED_TRACE(std::string(c.File) + " on " + fs::path(source.File).filename().string());
    const std::string output = end["output"].toString().toStdString();
    const std::string refusal = Refusal(c, source);
    if (!refusal.empty()) {
        EXPECT_EQ(end["state"].toString(), "skipped");
        EXPECT_EQ(end["cause"].toString().toStdString(), refusal);
        EXPECT_EQ(end["message"].toString().toStdString(),
                  refusal == "no-sound" ? "The file has no sound, which this profile needs."
                                        : "The file has no video, which this profile needs.");
        EXPECT_FALSE(TFileUtils::FileExists(output));
        return;
    }
    ASSERT_EQ(end["state"].toString(), "finished") << end["message"].toString().toStdString();
    const TFound found = Probe(output);
    ASSERT_TRUE(found.Read) << output << ": " << found.Errors;
    EXPECT_EQ(found.Errors, "");
    EXPECT_EQ(found.Format, c.FormatName);
    EXPECT_NEAR(found.Seconds, sourceSeconds, 0.2);
    EXPECT_EQ(found.Audio, source.Sound ? c.AudioCodec : "");
    const bool video = *c.VideoCodec && source.Pictures;
    EXPECT_EQ(found.Video, video ? c.VideoCodec : "");
    // A container may keep the cover or leave it out, but never makes one.
    EXPECT_TRUE(source.Cover || !found.Cover);
    if (video) {
        const std::string size = IsDv(c) ? source.DvSize : *c.FrameSize ? c.FrameSize : source.Size;
        EXPECT_TRUE(NearSize(found.Size, size)) << found.Size << " for " << size;
    }
}

// The last JSON line of each file of a run, by file.
std::map<std::string, QJsonObject> Ends(const std::string& out)
{
    std::map<std::string, QJsonObject> ends;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        if (object["index"].toInt(-1) >= 0)
            ends[object["file"].toString().toStdString()] = object;
    }
    return ends;
}

}  // namespace

TEST(EverydaySources, EveryShippedProfileConvertsThemOrSaysWhyItCannot)
{
    const std::vector<TSource> sources = EverydaySources();
    std::vector<std::string> files;
    std::map<std::string, double> seconds;
    for (const TSource& source : sources) {
        files.push_back(source.File);
        seconds[source.File] = Probe(source.File).Seconds;
        ASSERT_GT(seconds[source.File], 1.4) << source.File;
    }
    TempFolder out;
    TCli cli;
    const std::span<const TProfileCase> cases = ShippedProfileCases();
    // Two programs of two tasks each at a time; every output is checked by
    // the program's own decoders too.
    const auto start = [&](size_t i) {
        const TProfileCase& c = cases[i];
        std::vector<std::string> args{"--profile", ShippedProfile(c), "--output", out.Path() + c.File,
                                      "--jobs",    "2",               "--verify", "--json"};
        args.insert(args.end(), files.begin(), files.end());
        return cli.Start(args);
    };
    const auto ended = [&](size_t i, const TCliRun& run) {
        const TProfileCase& c = cases[i];
        SCOPED_TRACE(std::string(c.File) + "\n" + run.Out + run.Err);
        bool refused = false;
        const std::map<std::string, QJsonObject> ends = Ends(run.Out);
        ASSERT_EQ(ends.size(), sources.size());
        for (const TSource& source : sources) {
            refused = refused || !Refusal(c, source).empty();
            ExpectPair(c, source, seconds[source.File], ends.at(source.File));
        }
        EXPECT_EQ(run.ExitCode, refused ? 1 : 0);
    };
    cli.RunTwoAtATime(cases.size(), start, ended);
}
