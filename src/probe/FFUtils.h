#pragma once

#include "media/MediaHeaders.h"

#include <cstdint>
#include <string>

// Library results in words, for the probe, the engine and the player.

// The text for a failed open of `fileName` with the library's error code:
// "%s: no such file or directory", "%s: Unknown format" and so on; any other
// code gives the reason the library or the system names for it ("%s: No
// space left on device"), or "%s: Error while opening file" when none.
std::string OpenErrorText(const std::string& fileName, int errorCode);

// The library answers "invalid data" both when no demuxer recognises a file
// and when the recognised one cannot read its header. Which of the two it was
// decides between "Unknown format" and "Error while parsing header": a format
// guessed with no more confidence than the library's own retry score (as from
// the name's extension alone) counts as not recognised, and the code becomes
// AVERROR_DEMUXER_NOT_FOUND. Other codes pass unchanged.
int RefineOpenError(int errorCode, const std::string& libFileName, bool formatForced);

// What the library or the system calls the failure ("No space left on
// device", "Permission denied"); empty when it has no name for it.
std::string ErrorReason(int errorCode);

// "h264(H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10)": the short and long name of
// the codec the library would use for the stream (its decoder, or its encoder
// when `encoder`); failing that the codec's name, else the codec tag.
std::string CodecDescription(const AVCodecParameters* parameters, bool encoder);

// The value of the first entry whose key equals `key` ignoring case.
std::string MetadataValue(
    const AVDictionary* metadata, const char* key, const std::string& defaultValue = "");

// Whether the stream holds moving pictures: a video stream that is no cover
// picture (an attached picture, as music files carry).
inline bool IsMovingPictures(const AVStream* stream)
{
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// The clockwise turn, in degrees (0, 90, 180 or 270), that shows the
// stream's pictures upright: from its display matrix, 0 without one.
int DisplayRotation(const AVStream* stream);
// The same of a display matrix (nine 32-bit fixed-point values); 0 for null.
int MatrixRotation(const int32_t* matrix);
// Whether the container says how to turn the stream's pictures.
bool HasDisplayMatrix(const AVStream* stream);
// The turn a decoded picture carries itself (a photo's orientation tag),
// 0 when it carries none.
int FrameRotation(const AVFrame* frame);
// The turn that shows `frame` of `stream` upright: the stream's where the
// container gives one, else the picture's own.
int PictureRotation(const AVStream* stream, const AVFrame* frame);

// The tags that describe the whole file: the container's, or when it has none
// those of the first audio stream (Ogg files keep their tags there).
const AVDictionary* FileTags(const AVFormatContext* context);
