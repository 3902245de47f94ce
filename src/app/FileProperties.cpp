/*
 * Turns the facts about one file into display texts in the conventions of a locale. Read fills in
 * the name, size and time from the file system, then lets a probe open the file and passes the
 * stream facts to FillVideo and FillAudio. A fact that is missing leaves its text empty, so a file
 * that is no media file still gets its general part.
 */
#include "app/FileProperties.h"

#include "appdirs/AppFolders.h"
#include "probe/MediaUtils.h"
#include "util/FileUtils.h"
#include "util/OvxUtils.h"

#include <QDateTime>
#include <QFileInfo>

namespace TFileProperties {
namespace {

// "0.##": at most two decimals, trailing zeros dropped, no group separator.
std::string DecimalText(double value, QLocale locale)
{
    // Two decimals are written first and then shortened: 3.5 goes from "3.50" to "3.5", and 100
    // from "100.00" over "100." to "100". The loop stops at the decimal point, so zeros of the
    // whole part survive. Digit and point come from the locale, as neither need be the ASCII one.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', 2);
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(locale.zeroDigit()))
            text.chop(locale.zeroDigit().size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text.toStdString();
}

// The locale's long time format without the time zone, which the dialog
// has no room for.
QString LongTimeFormat(const QLocale& locale)
{
    QStringList parts = locale.timeFormat(QLocale::LongFormat).split(' ', Qt::SkipEmptyParts);
    // In a Qt time format the zone is written with the letter t alone, so a part made up only of t
    // is dropped: "HH:mm:ss t" becomes "HH:mm:ss".
    parts.removeIf([](const QString& part) { return !part.isEmpty() && part.count('t') == part.size(); });
    return parts.join(' ');
}

std::string ModificationTimeText(const std::string& fileName, const QLocale& locale)
{
    const QFileInfo info(QString::fromStdString(fileName));
    if (!info.exists())
        return {};
    const QDateTime time = info.lastModified();
    return (locale.toString(time.date(), QLocale::ShortFormat) + ' '
            + locale.toString(time.time(), LongTimeFormat(locale)))
        .toStdString();
}

std::string KbpsText(int32_t bitsPerSecond)
{
    // Whole thousands, rounded down: 128500 gives "128 kbps". A rate of 0 or below counts as
    // unknown and gives an empty text.
    return bitsPerSecond > 0 ? std::to_string(bitsPerSecond / 1000) + " kbps" : std::string();
}

}  // namespace

std::string SizeText(int64_t bytes, const QLocale& locale)
{
    if (bytes < 0)
        return {};
    // A megabyte is 1024 * 1024 bytes here, so 3670016 bytes read as "3.5 MB".
    return DecimalText(static_cast<double>(bytes) / 1048576.0, locale) + " MB";
}

void FillVideo(const TVideoStreamInfo& video, const QLocale& locale, TFilePropertiesText& text)
{
    text.VideoCodec = video.CodecName;
    text.VideoSize = std::to_string(video.Width) + "x" + std::to_string(video.Height);
    text.VideoBitrate = KbpsText(video.BitRate);
    // The cast comes before the division to keep the fraction: 30000 / 1001 gives "29.97 fps". A
    // denominator of 0 leaves the text empty.
    if (video.FrameRateDen != 0)
        text.FrameRate = DecimalText(static_cast<double>(video.FrameRateNum) / video.FrameRateDen, locale) + " fps";
    // The ratio text has a decimal point only when it is a plain number.
    QString aspect = QString::fromStdString(TOvxUtils::FormatAspectRatio(video.AspectRatio));
    aspect.replace('.', locale.decimalPoint());
    text.AspectRatio = aspect.toStdString();
}

void FillAudio(const TAudioStreamInfo& audio, TFilePropertiesText& text)
{
    text.AudioCodec = audio.CodecName;
    text.AudioBitrate = KbpsText(audio.BitRate);
    text.SampleRate = std::to_string(audio.SampleRate) + " Hz";
    text.Channels = std::to_string(audio.Channels);
}

TFilePropertiesText Read(const std::string& fileName, const QLocale& locale)
{
    TFilePropertiesText text;
    text.FileName = fileName;
    text.FileSize = SizeText(TFileUtils::FileSize(fileName), locale);
    text.ModificationTime = ModificationTimeText(fileName, locale);

    const auto probe = TMediaUtils::CreateProbe(TAppInfo::LibraryFolder());
    // The general facts are already in the text, so a file the probe cannot open still returns
    // them.
    if (!probe->LoadFile(fileName))
        return text;
    // Closes the probe on every way out from here, an exception included. It is declared after the
    // probe and therefore runs before the probe is destroyed.
    struct TCloser {
        TAVProbe& Probe;
        ~TCloser() { Probe.CloseFile(); }
    } closer{*probe};
    if (probe->VideoStreamCount() > 0) {
        TVideoStreamInfo video;
        probe->GetVideoStreamInfo(video);
        FillVideo(video, locale, text);
    }
    if (probe->AudioStreamCount() > 0) {
        TAudioStreamInfo audio;
        probe->GetAudioStreamInfo(audio);
        FillAudio(audio, text);
    }
    return text;
}

}  // namespace TFileProperties
