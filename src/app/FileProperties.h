#pragma once

#include "probe/FileStreamInfo.h"

#include <QLocale>

#include <cstdint>
#include <string>

// What the file properties dialog shows of one file, as texts. Fields the
// program cannot tell stay empty.
struct TFilePropertiesText {
    std::string FileName;
    std::string FileSize;          // "3.5 MB"
    std::string ModificationTime;  // local time, the locale's short date and long time
    std::string VideoCodec;
    std::string VideoSize;         // "720x576"
    std::string VideoBitrate;      // "1500 kbps"
    std::string FrameRate;         // "29.97 fps"
    std::string AspectRatio;       // "4:3", "16:9", "1.5"
    std::string AudioCodec;
    std::string AudioBitrate;      // "128 kbps"
    std::string SampleRate;        // "44100 Hz"
    std::string Channels;          // "2"
};

namespace TFileProperties {

// Everything about `fileName`: the general facts for any file, the first
// video and audio stream when the probe opens it. Numbers use the decimal
// separator of `locale`. Raises EAVProbeError when the probe's media
// libraries are not loaded.
TFilePropertiesText Read(const std::string& fileName, const QLocale& locale = QLocale());

// The pieces, for files the caller has probed itself.
// "0.## MB" of a size in bytes; empty for a size below 0 (unreadable).
std::string SizeText(int64_t bytes, const QLocale& locale);
void FillVideo(const TVideoStreamInfo& video, const QLocale& locale, TFilePropertiesText& text);
void FillAudio(const TAudioStreamInfo& audio, TFilePropertiesText& text);

}  // namespace TFileProperties
