// The run's side of the audio path (AudioPath.h): each encoded audio
// output stream gets its path at run set-up; decoded frames go through it
// and come back as whole encoder frames.

#include "engine/TranscodeRun.h"

#include "engine/CustomFFmpeg.h"
#include "media/EntryPoints.h"
#include "util/StrUtils.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace {

constexpr AVRational MicrosecondBase{1, 1000000};

// AVI keeps the pictures' times but counts the sound from its first sample.
bool CountsSoundFromItsStart(const AVOutputFormat* format)
{
    return std::strcmp(format->name, "avi") == 0;
}

// The formats that keep an offset between sound and pictures: not the raw
// ones, which keep no times at all, nor DV, which interleaves its sound into
// the pictures from the first on, nor AVI.
bool KeepsStartOffsets(const AVOutputFormat* format)
{
    return !(format->flags & AVFMT_NOTIMESTAMPS) && std::strcmp(format->name, "dv") != 0 &&
           !CountsSoundFromItsStart(format);
}

// DV carries the sound inside the pictures, each picture with its share: a
// picture without its sound cannot be written.
bool CarriesSoundInThePictures(const AVOutputFormat* format)
{
    return std::strcmp(format->name, "dv") == 0;
}

}  // namespace

const TOutputStream* TTranscodeRun::PicturesBeside(const TOutputStream& audio) const
{
    for (const TOutputStream& ost : FRun.OutputStreams)
        if (ost.FileIndex == audio.FileIndex && ost.Codec->codec_type == AVMEDIA_TYPE_VIDEO && !ost.Setup->Cover)
            return &ost;
    return nullptr;
}

const TOutputStream* TTranscodeRun::PicturesCarryingSound(const TOutputStream& audio) const
{
    return CarriesSoundInThePictures(OutputContext(audio.FileIndex)->oformat) ? PicturesBeside(audio) : nullptr;
}

void TTranscodeRun::EndSoundWithPictures(TOutputStream& audio)
{
    const TOutputStream* pictures = PicturesCarryingSound(audio);
    if (!pictures)
        return;
    AVRational rate = pictures->Codec->framerate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = pictures->Stream->avg_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        audio.Audio->EndWithPictures(pictures->FrameNumber / av_q2d(rate));
}

double TTranscodeRun::SyncIpts(const TOutputStream& ost) const
{
    const TInputStream& sync = FRun.InputStreams[static_cast<size_t>(ost.SyncIndex)];
    return static_cast<double>(sync.Pts - FSettings.StartTime) / 1000000.0;
}

double TTranscodeRun::PictureStart(const TOutputStream& audio) const
{
    const AVFormatContext* file = OutputContext(audio.FileIndex);
    if (KeepsStartOffsets(file->oformat))
        return -1;
    const TOutputStream* pictures = PicturesBeside(audio);
    if (!pictures)
        return -1;
    if (CountsSoundFromItsStart(file->oformat))
        return 0;
    // The video path's frame-rate synchronisation fills the time before the
    // first picture with copies of it, unless it passes the times through
    // (its methods 0 and 2, the automatic one for variable rates or very
    // fine time bases).
    const int method = FSettings.VideoSyncMethod;
    const AVRational base = pictures->Codec->time_base;
    const bool variable = file->oformat->flags & AVFMT_VARIABLE_FPS;
    const bool filled = !pictures->Setup->Copy && (method == 1 || method > 2 ||
                                                   (method < 0 && !variable && base.den > 0 && av_q2d(base) > 0.001));
    if (filled)
        return 0;
    const TInputStream& ist = FRun.InputStreams[static_cast<size_t>(pictures->SourceIndex)];
    if (ist.Stream->start_time == AV_NOPTS_VALUE)
        return 0;
    const int64_t start = AVUtilLib.av_rescale_q(ist.Stream->start_time, ist.Stream->time_base, MicrosecondBase) +
                          FMedia.InputFiles[static_cast<size_t>(ist.FileIndex)].TSOffset - FSettings.StartTime;
    return std::max<double>(static_cast<double>(start) / 1000000.0, 0.0);
}

void TTranscodeRun::SetUpAudioOutput(TOutputStream& ost)
{
    ost.Audio = std::make_unique<TAudioPath>(FSettings, FLog);
    ost.Audio->SetUp(ost.Codec);
    if (const double pictures = PictureStart(ost); pictures >= 0)
        ost.Audio->StartWithPictures(pictures);
}

void TTranscodeRun::AudioOut(TOutputStream& ost, TInputStream& ist, AVFrame* frame)
{
    if (ost.Loudness) {
        ost.Loudness->Push(frame, SyncIpts(ost));
        DrainLoudness(ost, ist.IsStart);
        return;
    }
    ost.Audio->Push(frame, SyncIpts(ost), ist.IsStart, ost.SyncOpts);
    EncodeAudioQueue(ost, false);
}

void TTranscodeRun::DrainLoudness(TOutputStream& ost, bool& isStart)
{
    double position = 0;
    while (const TFramePtr frame = ost.Loudness->Take(position)) {
        ost.Audio->Push(frame.get(), position, isStart, ost.SyncOpts);
        EncodeAudioQueue(ost, false);
    }
}

void TTranscodeRun::EncodeAudioQueue(TOutputStream& ost, bool flushing)
{
    // The filter's last samples go before the rest of the queue; the filter
    // is done with then.
    if (flushing && ost.Loudness) {
        ost.Loudness->Finish();
        DrainLoudness(ost, FRun.InputStreams[static_cast<size_t>(ost.SourceIndex)].IsStart);
        ost.Loudness.reset();
    }
    while (const TFramePtr frame = ost.Audio->TakeFrame(flushing)) {
        const int samples = frame->nb_samples;
        EncodeFrame(ost, frame.get());
        ost.SyncOpts += samples;
        ++ost.FrameNumber;
    }
}

void TTranscodeRun::MeasureLoudness()
{
    if (!FSettings.NormalizeLoudness)
        return;
    for (TOutputStream& ost : FRun.OutputStreams) {
        if (!ost.EncodingNeeded || !ost.Audio)
            continue;
        const TInputStream& ist = FRun.InputStreams[static_cast<size_t>(ost.SourceIndex)];
        const AVFormatContext* input = FMedia.InputFiles.at(static_cast<size_t>(ist.FileIndex)).Context.get();
        std::string failure;
        const std::optional<TLoudness> measured =
            TLoudnessScan::Measure(input->url, input->iformat, ist.Stream->index, FControl,
                                   [this](int64_t positionMs) { ReportMeasuring(positionMs); }, failure);
        if (FControl.StopRequested())
            return;
        if (measured && measured->Integrated <= -70) {
            // Silence: there is nothing to bring up.
            Log(elInfo, "Loudness: the source is silent and stays as it is");
            continue;
        }
        if (measured) {
            FRun.MeasuredFirst = true;
            Log(elInfo, FormatText("Loudness of the source: %.1f LUFS, true peak %.1f dBTP, range %.1f LU",
                                   measured->Integrated, measured->TruePeak, measured->Range));
        } else {
            Log(elWarning, "Loudness normalised in one pass: " + failure);
        }
        ost.Loudness = std::make_unique<TLoudnessFilter>(measured);
    }
}

void TTranscodeRun::ReportMeasuring(int64_t positionMs)
{
    const int64_t now = AVUtilLib.av_gettime_relative();
    if (!FCallbacks.Progress || FTotalOutputDuration <= 0 || now - FRun.LastReportTime <= FProgressInterval)
        return;
    FRun.LastReportTime = now;
    TProgressValues values;
    values.CurrentDuration = static_cast<int>(std::clamp<int64_t>(positionMs, 0, FTotalOutputDuration) / 2);
    values.TotalOutputDuration = static_cast<int>(FTotalOutputDuration);
    FCallbacks.Progress(FSender, values);
}
