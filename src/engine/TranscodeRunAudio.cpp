// The run's side of the audio path (AudioPath.h): each encoded audio
// output stream gets its path at run set-up; decoded frames go through it
// and come back as whole encoder frames.

#include "engine/TranscodeRun.h"

#include "engine/CustomFFmpeg.h"
#include "util/StrUtils.h"

#include <algorithm>
#include <memory>
#include <optional>

double TTranscodeRun::SyncIpts(const TOutputStream& ost) const
{
    const TInputStream& sync = FRun.InputStreams[static_cast<size_t>(ost.SyncIndex)];
    return static_cast<double>(sync.Pts - FSettings.StartTime) / 1000000.0;
}

void TTranscodeRun::SetUpAudioOutput(TOutputStream& ost)
{
    ost.Audio = std::make_unique<TAudioPath>(FSettings, FLog);
    ost.Audio->SetUp(ost.Codec);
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
