#include "engine/LoudnessFilter.h"

#include "engine/FFmpegException.h"
#include "util/StrUtils.h"

#include <algorithm>
#include <cmath>

std::string TLoudnessFilter::FilterText(const std::optional<TLoudness>& measured)
{
    // The target range is the source's own (within what the filter takes),
    // so that the range never keeps the filter from scaling linearly.
    const double range = measured ? std::clamp(std::ceil(measured->Range), 11.0, 50.0) : 11.0;
    std::string text = FormatText("loudnorm=I=%.1f:TP=%.1f:LRA=%.0f", TargetIntegrated, TargetTruePeak, range);
    if (measured)
        text += FormatText(":measured_I=%.2f:measured_TP=%.2f:measured_LRA=%.2f:measured_thresh=%.2f:linear=true",
                           measured->Integrated, measured->TruePeak, measured->Range, measured->Threshold);
    // The filter works at 192 kHz when it adjusts as it goes; the audio
    // path brings that to the encoder's rate.
    return text + ":print_format=none";
}

void TLoudnessFilter::Push(const AVFrame* frame, double position)
{
    if (!FGraph.IsOpen() && !FGraph.Open(frame, FilterText(FMeasured)))
        throw FFmpegException("The loudness filter cannot be set up for the sound of the source");
    TFramePtr copy(AVUtilLib.av_frame_clone(frame));
    if (!copy)
        throw FFmpegException("av_malloc failed");
    copy->pts = std::llround(position * frame->sample_rate);
    if (FGraph.Send(copy.get()) < 0)
        throw FFmpegException("The loudness filter refused the sound of the source");
}

void TLoudnessFilter::Finish()
{
    if (FGraph.IsOpen() && !FFinished)
        FGraph.Send(nullptr);
    FFinished = true;
}

TFramePtr TLoudnessFilter::Take(double& position)
{
    if (!FGraph.IsOpen())
        return nullptr;
    TFramePtr frame(AVUtilLib.av_frame_alloc());
    if (!frame)
        throw FFmpegException("av_malloc failed");
    if (FGraph.Receive(frame.get()) < 0)
        return nullptr;
    const AVRational base = FGraph.OutputTimeBase();
    position = frame->pts == AV_NOPTS_VALUE ? 0 : static_cast<double>(frame->pts) * base.num / base.den;
    return frame;
}
