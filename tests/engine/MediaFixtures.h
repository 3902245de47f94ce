#pragma once

// Media made with the ffmpeg tool and facts read back with ffprobe.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "support/ToolProcess.h"
#include "support/MadeMedia.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

// A generated file in the build tree's test-data folder, made once: the
// arguments are the ffmpeg arguments before the output name.
inline std::string MediaFixture(const std::string& name, const QStringList& arguments)
{
    std::vector<std::string> all;
    for (const QString& argument : arguments)
        all.push_back(argument.toStdString());
    return MadeMedia(std::filesystem::path(CONVOY_TEST_DATA_DIR) / "engine", name, all);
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

// A 160x90 H.264 clip of 1 s whose track says to show it turned clockwise
// by `degrees` (90, 180, 270), as phones write portrait clips: the turn is
// written into the track header's matrix of a plain clip.
inline std::string TurnedMp4(int degrees)
{
    const std::string name = "turned" + std::to_string(degrees) + ".mp4";
    const std::string plain =
        MediaFixture("plain-" + name, {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=1", "-c:v",
                                       "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    return MadeTurnedClip(plain, std::filesystem::path(CONVOY_TEST_DATA_DIR) / "engine" / name, 160, 90, degrees);
}

// A 160x90 JPEG photo whose EXIF orientation says to show it turned
// clockwise by `degrees` (90, 180, 270): the library's decoder puts the turn
// on the picture, not on the stream.
inline std::string TurnedJpeg(int degrees)
{
    const std::string name = "turned" + std::to_string(degrees) + ".jpg";
    const std::string plain =
        MediaFixture("plain-photo.jpg", {"-f", "lavfi", "-i", "testsrc2=size=160x90", "-frames:v", "1"});
    return MadeTurnedPhoto(plain, std::filesystem::path(CONVOY_TEST_DATA_DIR) / "engine" / name, degrees);
}

// The first picture of a file as the ffmpeg tool shows it (upright), shrunk
// to 8x8 grey samples.
inline std::vector<uint8_t> Thumbnail(const std::string& file)
{
    const TToolResult shown = RunTool("ffmpeg", {"-nostdin", "-v", "error", "-i", file, "-frames:v", "1", "-vf",
                                                 "scale=8:8,format=gray", "-f", "rawvideo", "-"});
    return std::vector<uint8_t>(shown.Output.begin(), shown.Output.end());
}

struct TProbedStream {
    std::string Type;
    std::string Codec;
    int SampleRate = 0;
    int Channels = 0;
    int Width = 0;
    int Height = 0;
    int Frames = 0;
    int Rotation = 0;  // of the display matrix, counter-clockwise
    double DisplayAspect = 0.0;  // width * pixel aspect / height
    bool AttachedPicture = false;
    std::string PixelFormat;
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
        for (const QJsonValue& data : object["side_data_list"].toArray())
            if (data.toObject().contains("rotation"))
                stream.Rotation = data.toObject()["rotation"].toInt();
        stream.AttachedPicture = object["disposition"].toObject()["attached_pic"].toInt() == 1;
        stream.PixelFormat = object["pix_fmt"].toString().toStdString();
        const QStringList sar = object["sample_aspect_ratio"].toString().split(':');
        const double pixelAspect = sar.size() == 2 && sar[1].toDouble() != 0 ? sar[0].toDouble() / sar[1].toDouble() : 1.0;
        if (stream.Height > 0)
            stream.DisplayAspect = stream.Width * (pixelAspect > 0 ? pixelAspect : 1.0) / stream.Height;
        result.Streams.push_back(stream);
    }
    return result;
}
