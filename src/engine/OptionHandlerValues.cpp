// The options whose values need more than a number: durations and dates,
// picture geometry, formats, matrices, filters, maps and metadata.

#include "engine/OptionHandlers.h"

#include "engine/FFmpegException.h"
#include "engine/OptionValues.h"
#include "media/EntryPoints.h"
#include "util/FileUtils.h"
#include "util/lxUtils.h"

#include <cmath>
#include <ctime>

using namespace TOptionValues;

// The value is parsed into a local first, so target keeps its old value when the text is refused.
// The last argument of 1 makes the library read an interval: "00:01:30" gives 90000000.
void TOptionHandlers::SetDuration(int64_t& target, const std::string& name, const std::string& value)
{
    int64_t microseconds = 0;
    if (AVUtilLib.av_parse_time(&microseconds, value.c_str(), 1) < 0)
        throw FFmpegException(
            FormatText("Invalid %s specification for %s: %s", "duration", name.c_str(), value.c_str()));
    target = microseconds;
}

// The 0 makes av_parse_time read a calendar date, returned as microseconds since the Unix epoch.
void TOptionHandlers::SetDate(const std::string& name, const std::string& value)
{
    int64_t microseconds = 0;
    if (AVUtilLib.av_parse_time(&microseconds, value.c_str(), 0) < 0)
        throw FFmpegException(FormatText("Invalid %s specification for %s: %s", "date", name.c_str(), value.c_str()));
    // Stored in whole seconds, rounded to nearest with halves away from zero: 1500000 becomes 2.
    FSettings.RecTimestamp = std::llround(static_cast<double>(microseconds) / 1000000.0);
}

void TOptionHandlers::SetFrameRate(const std::string& value)
{
    AVRational rate{0, 0};
    if (AVUtilLib.av_parse_video_rate(&rate, value.c_str()) < 0)
        throw FFmpegException("Incorrect frame rate");
    // Kept as a fraction, so "30000/1001" stays exact where a floating-point rate would drift.
    FSettings.FrameRate = rate;
}

// Takes a size such as "640x480" or one of the library's names for sizes. Both checks come before
// the first store, so a refused size such as 353x288 leaves the settings untouched.
void TOptionHandlers::SetFrameSize(const std::string& value)
{
    int width = 0;
    int height = 0;
    if (AVUtilLib.av_parse_video_size(&width, &height, value.c_str()) < 0)
        throw FFmpegException("Incorrect frame size");
    if (width % 2 != 0 || height % 2 != 0)
        throw FFmpegException("Frame size must be a multiple of 2");
    FSettings.FrameWidth = width;
    FSettings.FrameHeight = height;
    FSettings.FrameSizeFromSource = false;
}

// Accepts "width:height" or a plain number: "16:9" gives about 1.778.
void TOptionHandlers::SetAspectRatio(const std::string& value)
{
    double ratio = 0.0;
    const size_t colon = value.find(':');
    if (colon != std::string::npos) {
        int width = 0;
        int height = 0;
        if (!TryParseInt(value.substr(0, colon), width))
            width = 0;
        if (!TryParseInt(value.substr(colon + 1), height))
            height = 0;
        // A height of 0 skips the division and leaves ratio at 0, so "16:0" is refused below.
        if (height > 0)
            ratio = static_cast<double>(width) / height;
    } else if (!TryParseFloat(value, ratio)) {
        ratio = 0.0;
    }
    // Zero stands for every failed parse above, and a typed 0 is refused with them.
    if (ratio == 0.0)
        throw FFmpegException("Incorrect aspect ratio specification.");
    FSettings.FrameAspectRatio = ratio;
}

void TOptionHandlers::SetPixelFormat(const std::string& value)
{
    if (value == "list") {
        char line[128];
        // Starts at -1 because the library answers a negative format with the column headings of
        // the table.
        for (int format = -1; format < AV_PIX_FMT_NB; ++format)
            Log(elInfo, TrimBlanks(AVUtilLib.av_get_pix_fmt_string(line, sizeof line, static_cast<AVPixelFormat>(format))));
        return;
    }
    const AVPixelFormat format = AVUtilLib.av_get_pix_fmt(value.c_str());
    if (format == AV_PIX_FMT_NONE)
        throw FFmpegException(FormatText("Unknown pixel format requested: %s", value.c_str()));
    FSettings.FramePixFmt = format;
    // An explicit format switches off taking it from the source; the "list" branch returns earlier
    // and changes no setting.
    FSettings.FramePixFmtFromSource = false;
}

void TOptionHandlers::SetSampleFormat(const std::string& value)
{
    if (value == "list") {
        char line[128];
        for (int format = -1; format < AV_SAMPLE_FMT_NB; ++format)
            Log(elInfo,
                TrimBlanks(AVUtilLib.av_get_sample_fmt_string(line, sizeof line, static_cast<AVSampleFormat>(format))));
        return;
    }
    FSettings.AudioSampleFmt = AVUtilLib.av_get_sample_fmt(value.c_str());
}

// Removes size pixels from one edge and shrinks the stored frame by the same amount, so the next
// crop is checked against what is left: with a height of 576, a band of 16 leaves 560, and a
// second edge of 16 leaves 544. A negative size is ignored.
void TOptionHandlers::SetCrop(int& band, bool vertical, const std::string& value)
{
    const int size = ParseInt(value);
    if (size < 0)
        return;
    int& frameSize = vertical ? FSettings.FrameHeight : FSettings.FrameWidth;
    if (size >= frameSize)
        throw FFmpegException(vertical ? "Vertical crop dimensions are outside the range of the original image.\n"
                                         "Remember to crop first and scale second."
                                       : "Horizontal crop dimensions are outside the range of the original image.\n"
                                         "Remember to crop first and scale second.");
    band = size;
    frameSize -= size;
}

// Reads 64 comma-separated coefficients. An empty place counts as 0, since strtol finds no digits
// there: "8,,16" starts 8, 0, 16.
void TOptionHandlers::SetQuantMatrix(std::vector<uint16_t>& matrix, const std::string& value)
{
    matrix.assign(64, 0);
    const char* p = value.c_str();
    for (int i = 0; i < 64; ++i) {
        matrix[static_cast<size_t>(i)] = static_cast<uint16_t>(std::strtol(p, nullptr, 10));
        if (i == 63)
            break;  // the rest of the text is ignored
        p = std::strchr(p, ',');
        // The index reported is that of the last coefficient read: "8,16" fails at coeff 1.
        if (!p)
            throw FFmpegException(FormatText("Syntax error in matrix \"%s\" at coeff %d", value.c_str(), i));
        ++p;
    }
}

void TOptionHandlers::AddBitstreamFilter(TBitstreamFilterChain& chain, const std::string& value)
{
    if (!value.empty() && value.front() == '=')
        return;
    // Only the first equals sign splits, so the arguments may hold more of them; without one,
    // substr takes the whole text as the name.
    const size_t equals = value.find('=');
    TBitstreamFilterEntry entry;
    entry.Name = value.substr(0, equals);
    if (equals != std::string::npos)
        entry.Args = value.substr(equals + 1);
    // Looked up before it is added, so an unknown name leaves the chain as it was.
    if (!AVCodecLib.av_bsf_get_by_name(entry.Name.c_str()))
        throw FFmpegException(FormatText("Unknown bitstream filter %s", TrimBlanks(value).c_str()));
    chain.push_back(std::move(entry));
}

void TOptionHandlers::AddStreamMap(const std::string& value)
{
    if (FSettings.StreamMaps.size() >= MaxStreamMaps) {
        // The 400 is typed into the text, so it has to be changed together with MaxStreamMaps.
        Log(elWarning, "Stream map ignored, at most 400 are allowed: " + value);
        return;
    }
    // "F.S" or "F.S:SF.SS": C integers, each followed by one separator.
    TStreamMap map;
    const char* p = value.c_str();
    map.FileIndex = static_cast<int>(ReadCInteger(p));
    // Any one character serves as separator; the test keeps p from stepping past the terminator
    // when the text ends early.
    if (*p)
        ++p;
    map.StreamIndex = static_cast<int>(ReadCInteger(p));
    if (*p) {
        ++p;
        map.SyncFileIndex = static_cast<int>(ReadCInteger(p));
        if (*p)
            ++p;
        map.SyncStreamIndex = static_cast<int>(ReadCInteger(p));
    } else {
        // Without a second pair the stream is its own sync reference: "0.1" gives file 0, stream 1
        // for both.
        map.SyncFileIndex = map.FileIndex;
        map.SyncStreamIndex = map.StreamIndex;
    }
    FSettings.StreamMaps.push_back(map);
}

// The output file comes first: "1:0" sets OutFile 1 and InFile 0.
void TOptionHandlers::AddMetaDataMap(const std::string& value)
{
    if (FSettings.MetaDataMaps.size() >= MaxMetaDataMaps) {
        Log(elWarning, "Metadata map ignored, at most 20 are allowed: " + value);
        return;
    }
    TMetaDataMap map;
    const char* p = value.c_str();
    map.OutFile = static_cast<int>(ReadCInteger(p));
    if (*p)
        ++p;
    map.InFile = static_cast<int>(ReadCInteger(p));
    FSettings.MetaDataMaps.push_back(map);
}

void TOptionHandlers::SetTimestampScale(const std::string& value)
{
    const char* p = value.c_str();
    // Kept as a long until the range check has passed, so a huge index is not narrowed into a
    // valid one.
    const long stream = ReadCInteger(p);
    // A negative index is refused like one past the table.
    if (stream < 0 || stream >= MaxStreams)
        throw FFmpegException(FormatText("stream index over MAX_STREAMS(%d)", MaxStreams));
    if (*p)
        ++p;
    // With "1:0.5", stream 1 gets the scale 0.5.
    FSettings.InputTSScale[static_cast<size_t>(stream)] = ReadCFloat(p);
}

void TOptionHandlers::AddMetadata(const std::string& value)
{
    const size_t equals = value.find('=');
    if (equals == std::string::npos)
        throw FFmpegException("Missing =");
    // Split at the first equals sign: "title=a=b" stores "a=b" under "title". Entries are
    // appended, so a repeated key is kept twice.
    FSettings.Metadata.emplace_back(value.substr(0, equals), value.substr(equals + 1));
}

void TOptionHandlers::SetTargetOption(const std::string& value)
{
    std::string type = TrimBlanks(value);
    std::string norm = "auto";
    for (const char* prefix : {"pal-", "ntsc-", "film-"})
        if (TStrUtils::StartsWith(type, prefix)) {
            // The length less one drops the hyphen: "pal-dvd" becomes norm "pal" and type "dvd".
            // Without a prefix the norm stays "auto".
            norm = std::string(prefix, std::strlen(prefix) - 1);
            type.erase(0, std::strlen(prefix));
            break;
        }
    FEngine.SetTarget(type, norm, "ntsc");
}

void TOptionHandlers::SetVStats()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills the local struct, where plain localtime would share one static buffer between threads.
    localtime_r(&now, &local);
    // The log goes into the program's folder, named by time of day only: 09:05:07 gives
    // vstats_090507.log.
    FSettings.VStatsFilename = TFileUtils::ExtractFilePath(TlxUtils::ProgramFileName()) +
                               FormatText("vstats_%.2d%.2d%.2d.log", local.tm_hour, local.tm_min, local.tm_sec);
}
