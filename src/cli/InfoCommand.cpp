/*
 * Prints what the media probe finds in each named file, as JSON for other programs to read.
 * RunInfoCommand opens the files one after another in a single shared probe, and Describe gathers
 * the file's tags, stream counts and stream details through the small object builders. A file that
 * cannot be opened still gets its line, with the error text in place of the details, and the loop
 * goes on to the next.
 */
#include "cli/CliCommand.h"

#include "appdirs/AppFolders.h"
#include "media/FFmpegLoader.h"
#include "probe/MediaUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <ostream>

// convoy-cli info FILE...: what the probe reports about each file, as one
// JSON object per line; exit code 1 when a file did not open.
namespace {

// Reads the bytes as UTF-8, as QString::fromStdString does.
QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

QJsonObject FileObject(const TFileStreamInfo& info)
{
    // The qint64 casts settle which QJsonValue constructor is meant; a plain long would be
    // ambiguous. QJsonObject sorts its keys, so the order written here is not kept.
    return QJsonObject {
        { "StartTime", qint64(info.StartTime) },
        { "Duration", qint64(info.Duration) },
        { "BitRate", info.BitRate },
        { "Timestamp", qint64(info.Timestamp) },
        { "Year", info.Year },
        { "Track", info.Track },
        { "Title", Text(info.Title) },
        { "Author", Text(info.Author) },
        { "Copyright", Text(info.Copyright) },
        { "Comment", Text(info.Comment) },
        { "Album", Text(info.Album) },
        { "Genre", Text(info.Genre) },
    };
}

// A template because it needs only the field names that audio and video infos share, not a common
// base class.
template <class TInfo> QJsonObject StreamObject(int index, const TInfo& info)
{
    return QJsonObject {
        { "Index", index },
        { "Language", Text(info.Language) },
        { "CodecName", Text(info.CodecName) },
        { "StartTime", qint64(info.StartTime) },
        { "StartTimeUS", qint64(info.StartTimeUS) },
        { "Duration", qint64(info.Duration) },
        { "DurationUS", qint64(info.DurationUS) },
        { "BitRate", info.BitRate },
    };
}

QJsonObject AudioObject(int index, const TAudioStreamInfo& info)
{
    QJsonObject object = StreamObject(index, info);
    object["Channels"] = info.Channels;
    object["SampleRate"] = info.SampleRate;
    object["SampleFormat"] = info.SampleFormat;
    return object;
}

// The frame rate stays a numerator and a denominator, so 30000/1001 remains exact where a quotient
// would be rounded.
QJsonObject VideoObject(int index, const TVideoStreamInfo& info)
{
    QJsonObject object = StreamObject(index, info);
    object["Height"] = info.Height;
    object["Width"] = info.Width;
    object["AspectRatio"] = static_cast<double>(info.AspectRatio);
    object["PixelFormat"] = info.PixelFormat;
    object["FrameRateNum"] = info.FrameRateNum;
    object["FrameRateDen"] = info.FrameRateDen;
    return object;
}

// Needs a file open in the probe, since it reads the streams of the probe's context directly.
QJsonObject Describe(TAVProbe& probe)
{
    TFileStreamInfo file;
    probe.GetFileStreamInfo(file);
    QJsonArray audio, video;
    // Index counts streams of every type: with video at 0, audio at 1, subtitles at 2 and audio at
    // 3, the audio entries carry 1 and 3. Subtitles appear only in the counts and the first-stream
    // field.
    for (int i = 0; i < probe.StreamCount(); ++i) {
        const AVMediaType type = probe.Context()->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_AUDIO) {
            TAudioStreamInfo info;
            probe.GetAudioStreamInfo(i, info);
            audio.append(AudioObject(i, info));
        } else if (type == AVMEDIA_TYPE_VIDEO) {
            TVideoStreamInfo info;
            probe.GetVideoStreamInfo(i, info);
            video.append(VideoObject(i, info));
        }
    }
    return QJsonObject {
        { "FileStreamInfo", FileObject(file) },
        { "StreamCount", probe.StreamCount() },
        { "ProgramCount", probe.ProgramCount() },
        { "AudioStreamCount", probe.AudioStreamCount() },
        { "VideoStreamCount", probe.VideoStreamCount() },
        { "SubtitleStreamCount", probe.SubtitleStreamCount() },
        { "FirstAudioStream", probe.FirstAudioStream() },
        { "FirstVideoStream", probe.FirstVideoStream() },
        { "FirstSubtitleStream", probe.FirstSubtitleStream() },
        { "AudioStreams", audio },
        { "VideoStreams", video },
    };
}

} // namespace

int RunInfoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty()) {
        // Usage goes to err, which keeps out free of anything but JSON lines.
        err << "usage: convoy-cli info FILE...\n";
        return CliExitUsage;
    }
    const auto probe = TMediaUtils::CreateProbe(TAppInfo::LibraryFolder());
    // Set to failure by any file that did not open and not set back by later ones.
    int exitCode = CliExitSuccess;
    for (const std::string& fileName : args) {
        // A fresh object for each file, so no field carries over from the one before.
        QJsonObject object;
        try {
            if (probe->LoadFile(AbsolutePath(fileName))) {
                // This assignment replaces the whole object, so Opened and File must be set after
                // it.
                object = Describe(*probe);
                object["Opened"] = true;
            } else {
                object["Opened"] = false;
                object["Error"] = Text(probe->LastErrMsg());
            }
        } catch (const EAVProbeError& e) {
            // The libraries did not load: the loader knows why.
            object["Opened"] = false;
            object["Error"] = Text(probe->LastErrMsg().empty() ? e.what() : probe->LastErrMsg());
        }
        // Reached after success, refusal and EAVProbeError alike, so the probe is closed before
        // the next file loads.
        probe->CloseFile();
        // The name as given on the command line, not the absolute path used for loading.
        object["File"] = Text(fileName);
        if (!object["Opened"].toBool())
            exitCode = CliExitFailure;
        out << JsonLine(object) << '\n';
    }
    return exitCode;
}
