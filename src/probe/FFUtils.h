#pragma once

#include "media/MediaHeaders.h"

#include <string>

// Library results in words, for the probe, the engine and the player.

// The text for a failed open of `fileName` with the library's error code:
// "%s: no such file or directory", "%s: Unknown format" and so on; any code
// without a text of its own gives "%s: Error while opening file".
std::string OpenErrorText(const std::string& fileName, int errorCode);

// The library answers "invalid data" both when no demuxer recognises a file
// and when the recognised one cannot read its header. Which of the two it was
// decides between "Unknown format" and "Error while parsing header": a format
// guessed with no more confidence than the library's own retry score (as from
// the name's extension alone) counts as not recognised, and the code becomes
// AVERROR_DEMUXER_NOT_FOUND. Other codes pass unchanged.
int RefineOpenError(int errorCode, const std::string& libFileName, bool formatForced);

// "h264(H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10)": the short and long name of
// the codec the library would use for the stream (its decoder, or its encoder
// when `encoder`); failing that the codec's name, else the codec tag.
std::string CodecDescription(const AVCodecParameters* parameters, bool encoder);

// The value of the first entry whose key equals `key` ignoring case.
std::string MetadataValue(
    const AVDictionary* metadata, const char* key, const std::string& defaultValue = "");
