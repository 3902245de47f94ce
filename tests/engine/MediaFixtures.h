#pragma once

// Media made with the ffmpeg tool and facts read back with ffprobe.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "support/ToolProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// A generated file in the build tree's test-data folder, made once: the
// arguments are the ffmpeg arguments before the output name. Test programs
// run in parallel, so the file is written under a temporary name first.
inline std::string MediaFixture(const std::string& name, const QStringList& arguments)
{
    const std::filesystem::path folder = std::filesystem::path(CONVOY_TEST_DATA_DIR) / "engine";
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = folder / name;
    if (std::filesystem::exists(target))
        return target.string();
    const std::filesystem::path temporary =
        folder / ("tmp-" + std::to_string(::getpid()) + "-" + name);
    std::vector<std::string> all{"-nostdin", "-y", "-v", "error"};
    for (const QString& argument : arguments)
        all.push_back(argument.toStdString());
    all.push_back(temporary.string());
    const TToolResult made = RunTool("ffmpeg", all);
    EXPECT_EQ(made.ExitCode, 0) << made.Errors;
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    return target.string();
}

// The common fixtures.
inline std::string StereoWav()  // 3 s, 44100 Hz, two channels
{
    return MediaFixture("stereo.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3",
                                       "-ac", "2", "-c:a", "pcm_s16le"});
}

inline std::string Mp3WithCover()  // 2 s of sound and a picture stream
{
    return MediaFixture("cover.mp3", {"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=2", "-f",
                                      "lavfi", "-i", "testsrc2=size=64x64:rate=1:duration=1", "-map", "0:a", "-map",
                                      "1:v", "-c:a", "libmp3lame", "-c:v", "mjpeg", "-frames:v", "1",
                                      "-disposition:v", "attached_pic", "-id3v2_version", "3"});
}

inline std::string SmallMp4()  // 2 s, 160x120 at 25 fps and stereo AAC
{
    return MediaFixture("small.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-f", "lavfi",
                                      "-i", "sine=frequency=500:sample_rate=48000:duration=2", "-ac", "2", "-c:v",
                                      "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                      "-shortest"});
}

struct TProbedStream {
    std::string Type;
    std::string Codec;
    int SampleRate = 0;
    int Channels = 0;
    int Width = 0;
    int Height = 0;
    int Frames = 0;
};

struct TProbed {
    bool Ok = false;
    double Duration = 0.0;
    std::string Title;  // the container's "title" tag
    std::vector<TProbedStream> Streams;
    int Count(const std::string& type) const
    {
        int count = 0;
        for (const TProbedStream& stream : Streams)
            count += stream.Type == type ? 1 : 0;
        return count;
    }
    const TProbedStream* First(const std::string& type) const
    {
        for (const TProbedStream& stream : Streams)
            if (stream.Type == type)
                return &stream;
        return nullptr;
    }
};

inline TProbed ProbeMedia(const std::string& file, bool countFrames = false)
{
    std::vector<std::string> arguments{"-v", "error", "-print_format", "json", "-show_format", "-show_streams"};
    if (countFrames)
        arguments.push_back("-count_frames");
    arguments.push_back(file);
    const TToolResult probed = RunTool("ffprobe", arguments);
    TProbed result;
    if (probed.ExitCode != 0)
        return result;
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(probed.Output)).object();
    result.Ok = true;
    result.Duration = root["format"].toObject()["duration"].toString().toDouble();
    result.Title = root["format"].toObject()["tags"].toObject()["title"].toString().toStdString();
    for (const QJsonValue& value : root["streams"].toArray()) {
        const QJsonObject object = value.toObject();
        TProbedStream stream;
        stream.Type = object["codec_type"].toString().toStdString();
        stream.Codec = object["codec_name"].toString().toStdString();
        stream.SampleRate = object["sample_rate"].toString().toInt();
        stream.Channels = object["channels"].toInt();
        stream.Width = object["width"].toInt();
        stream.Height = object["height"].toInt();
        stream.Frames = object["nb_read_frames"].toString().toInt();
        result.Streams.push_back(stream);
    }
    return result;
}
