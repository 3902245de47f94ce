/*
 * Puts FFmpeg's error codes, codec ids, tags and display matrices into texts and values that can
 * be shown or acted on. For a failed open, RefineOpenError sharpens the code by probing the file
 * again, OpenErrorText picks the sentence for it, and ErrorReason supplies the words for codes
 * without one. PictureRotation chooses between the stream's matrix and the frame's, and both end
 * in MatrixRotation. No state is kept here; library calls go through shared function tables, and
 * only ErrorReason checks that its entry is there.
 */
#include "probe/FFUtils.h"

#include "media/EntryPoints.h"
#include "media/UnicodeProtocol.h"
#include "util/StrUtils.h"

#include <cmath>

namespace {

// The open-error texts hold one "%s" and escaped "%%": filled by hand, since
// they are chosen at run time.
std::string FillFileName(const char* text, const std::string& fileName)
{
    // Only `text` is scanned, so a percent sign inside the file name is copied as it stands.
    // 'img%%03d.jpg' comes out as 'img%03d.jpg'.
    std::string result;
    for (const char* c = text; *c; ++c) {
        if (c[0] == '%' && c[1] == 's') {
            result += fileName;
            ++c;
        } else if (c[0] == '%' && c[1] == '%') {
            result += '%';
            ++c;
        } else {
            result += *c;
        }
    }
    return result;
}

bool IsPrintable(unsigned byte)
{
    return byte >= 32 && byte <= 126;
}

} // namespace

int RefineOpenError(int errorCode, const std::string& libFileName, bool formatForced)
{
    // With a forced format nothing was guessed, so probing again could not explain the failure.
    if (errorCode != AVERROR_INVALIDDATA || formatForced)
        return errorCode;
    AVIOContext* io = nullptr;
    if (OpenFileIO(&io, libFileName, AVIO_FLAG_READ, nullptr, nullptr) < 0)
        return errorCode;
    const AVInputFormat* format = nullptr;
    const int probed = AVFormatLib.av_probe_input_buffer2(io, &format, libFileName.c_str(), nullptr, 0, 0);
    AVFormatLib.avio_closep(&io);
    // A failed probe returns a negative number and so falls under the same comparison as a weak
    // score.
    return probed <= AVPROBE_SCORE_RETRY || !format ? AVERROR_DEMUXER_NOT_FOUND : errorCode;
}

std::string OpenErrorText(const std::string& fileName, int errorCode)
{
    const char* text = "%s: Error while opening file";
    switch (errorCode) {
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR(EILSEQ):
        text = "%s: Unknown format";
        break;
    case AVERROR(EDOM):
        text = "%s: Incorrect image filename syntax.\n"
               "Use '%%d' to specify the image number:\n"
               "  for img1.jpg, img2.jpg, ..., use 'img%%d.jpg';\n"
               "  for img001.jpg, img002.jpg, ..., use 'img%%03d.jpg'.";
        break;
    case AVERROR_INVALIDDATA:
    case AVERROR(EINVAL):
        text = "%s: Error while parsing header";
        break;
    case AVERROR(ENOMEM):
        text = "%s: memory allocation error occurred";
        break;
    case AVERROR_EOF:
    case AVERROR(EIO):
        text = "%s: I/O error occurred\nUsually that means that input file is truncated and/or corrupted.";
        break;
    case AVERROR(ENOENT):
        text = "%s: no such file or directory";
        break;
    default:
        // Anything else in the system's or the library's own words.
        if (const std::string reason = ErrorReason(errorCode); !reason.empty())
            return fileName + ": " + reason;
        break;
    }
    return FillFileName(text, fileName);
}

std::string ErrorReason(int errorCode)
{
    // av_strerror returns 0 only when it found a description; otherwise it still writes a generic
    // text into the buffer, which must not pass for a reason.
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    if (errorCode < 0 && AVUtilLib.av_strerror
        && AVUtilLib.av_strerror(errorCode, reason, sizeof reason) == 0)
        return reason;
    return {};
}

std::string CodecDescription(const AVCodecParameters* parameters, bool encoder)
{
    const AVCodec* codec = encoder ? AVCodecLib.avcodec_find_encoder(parameters->codec_id)
                                   : AVCodecLib.avcodec_find_decoder(parameters->codec_id);
    if (codec) {
        const std::string longName = TStrUtils::Trim(codec->long_name ? codec->long_name : "");
        return longName.empty() ? std::string(codec->name)
                                : FormatText("%s(%s)", codec->name, longName.c_str());
    }
    if (parameters->codec_id == AV_CODEC_ID_MPEG2TS)
        return "mpeg2ts";
    // A codec the library knows by name but cannot decode (or encode).
    if (const AVCodecDescriptor* descriptor = AVCodecLib.avcodec_descriptor_get(parameters->codec_id)) {
        const std::string name = TStrUtils::Trim(descriptor->name ? descriptor->name : "");
        if (!name.empty())
            return name;
    }
    const uint32_t tag = parameters->codec_tag;
    // The lowest byte is the first character: tag 0x31637661 gives "avc1 / 0x31637661". A single
    // unprintable byte leaves just the number, so tag 0x55 gives "0x0055".
    const unsigned bytes[4] = { tag & 0xFF, (tag >> 8) & 0xFF, (tag >> 16) & 0xFF, (tag >> 24) & 0xFF };
    if (IsPrintable(bytes[0]) && IsPrintable(bytes[1]) && IsPrintable(bytes[2]) && IsPrintable(bytes[3]))
        return FormatText("%c%c%c%c / 0x%04X", static_cast<int>(bytes[0]), static_cast<int>(bytes[1]),
            static_cast<int>(bytes[2]), static_cast<int>(bytes[3]), tag);
    return FormatText("0x%04x", tag);
}

std::string MetadataValue(const AVDictionary* metadata, const char* key, const std::string& defaultValue)
{
    // The default stands in for a missing key or a null dictionary, which FileTags can return. An
    // entry with an empty value is returned as empty.
    const AVDictionaryEntry* entry = AVUtilLib.av_dict_get(metadata, key, nullptr, 0);
    return entry && entry->value ? std::string(entry->value) : defaultValue;
}

int MatrixRotation(const int32_t* matrix)
{
    if (!matrix)
        return 0;
    // The matrix's first row is (cos, sin) of the clockwise turn, times the
    // scale, in 16.16 fixed point.
    const double cosine = matrix[0] / 65536.0;
    const double sine = matrix[1] / 65536.0;
    if (cosine == 0.0 && sine == 0.0)
        return 0;
    // The scale is a common factor of both values, so it does not change the angle.
    const double degrees = std::atan2(sine, cosine) * 180.0 / M_PI;
    const int quarter = static_cast<int>(std::lround(degrees / 90.0));
    // A first row of (0, -65536) gives -90 degrees, quarter -1, and (-1 + 4) % 4 * 90 = 270. The 4
    // is added because a C++ remainder keeps the sign of a negative turn.
    return ((quarter % 4) + 4) % 4 * 90;
}

int DisplayRotation(const AVStream* stream)
{
    return MatrixRotation(reinterpret_cast<const int32_t*>(
        AVFormatLib.av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)));
}

// Tells an explicit turn of 0 from no matrix at all, which DisplayRotation answers alike.
bool HasDisplayMatrix(const AVStream* stream)
{
    return AVFormatLib.av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr) != nullptr;
}

int FrameRotation(const AVFrame* frame)
{
    if (!frame)
        return 0;
    // Entries shorter than nine 32-bit values (36 bytes) are passed over, since MatrixRotation
    // gets no size to check.
    for (int i = 0; i < frame->nb_side_data; ++i) {
        const AVFrameSideData* data = frame->side_data[i];
        if (data->type == AV_FRAME_DATA_DISPLAYMATRIX && data->size >= 9 * sizeof(int32_t))
            return MatrixRotation(reinterpret_cast<const int32_t*>(data->data));
    }
    return 0;
}

// A stream matrix wins even when its turn is 0; the two turns are never added.
int PictureRotation(const AVStream* stream, const AVFrame* frame)
{
    return HasDisplayMatrix(stream) ? DisplayRotation(stream) : FrameRotation(frame);
}

const AVDictionary* FileTags(const AVFormatContext* context)
{
    if (!context)
        return nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches whatever entry comes first, so this asks
    // whether the container has tags at all.
    if (AVUtilLib.av_dict_get(context->metadata, "", nullptr, AV_DICT_IGNORE_SUFFIX))
        return context->metadata;
    for (unsigned i = 0; i < context->nb_streams; ++i)
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return context->streams[i]->metadata;
    return context->metadata;
}
