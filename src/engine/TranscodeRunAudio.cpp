// The run's side of the audio path (AudioPath.h): each encoded audio
// output stream gets its path at run set-up; decoded frames go through it
// and come back as whole encoder frames.

#include "engine/TranscodeRun.h"

#include <memory>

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
    ost.Audio->Push(frame, SyncIpts(ost), ist.IsStart, ost.SyncOpts);
    EncodeAudioQueue(ost, false);
}

void TTranscodeRun::EncodeAudioQueue(TOutputStream& ost, bool flushing)
{
    while (const TFramePtr frame = ost.Audio->TakeFrame(flushing)) {
        const int samples = frame->nb_samples;
        EncodeFrame(ost, frame.get());
        ost.SyncOpts += samples;
        ++ost.FrameNumber;
    }
}
