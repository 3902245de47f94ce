#pragma once

#include "engine/EngineLog.h"
#include "engine/FFmpegSettings.h"
#include "media/AudioConverter.h"
#include "media/MediaHandles.h"

#include <optional>

// The audio path of one encoded audio output stream: the way of its
// source's decoded frames to the encoder. The samples are converted to the
// encoder's layout, rate and sample format (the converter is made anew when
// the source changes), kept in step with the sync input stream by the audio
// sync method (silence, dropped samples, drift compensation; method 0 keeps
// the source's own timing: its start offset, its gaps as silence), and
// queued, so that the encoder always gets one whole frame of samples. A jump
// of the timestamps beyond MaxTimestampJumpSeconds is taken out with method
// 0. Runs on the task's worker thread.
//
// Per decoded frame the engine calls Push, then encodes what TakeFrame gives
// until it gives nothing; at the end of the stream TakeFrame(true) also
// gives the rest of the queue.
class TAudioPath {
public:
    TAudioPath(const TFFmpegSettings& settings, TEngineLogFunction log);

    // For this encoder, before it opens: the queue is made for its sample
    // format and channels ("av_fifo_alloc fail" when it cannot be).
    void SetUp(const AVCodecContext* encoder);

    // For an output whose format cannot keep an offset between sound and
    // pictures: the sound starts where the pictures do, `seconds` from the
    // start, with silence in front or its first samples cut (sync method 0;
    // the other methods start the sound at the start anyway). After SetUp,
    // before the first Push.
    void StartWithPictures(double seconds);

    // For an output whose format carries the sound inside the pictures,
    // each picture with its share: at the end, silence fills the sound up to
    // `seconds` from its start, where the pictures end. Before
    // TakeFrame(true). A stream that gave no sound at all stays empty.
    void EndWithPictures(double seconds);

    // One decoded frame. syncIpts: where the sync input stream is (seconds
    // since the start). isStart: the source stream is still at its start
    // (silence fills any gap, and a late start). syncOpts: the output
    // position in samples, which sync method 0 takes from syncIpts.
    void Push(const AVFrame* frame, double syncIpts, bool& isStart, int64_t& syncOpts);

    // The next encoder frame from the queue, with its pts in samples; null
    // while the queue holds less than a frame. Flushing: also the rest, with
    // what the resampler still holds and the silence to the pictures' end,
    // padded with silence unless the encoder takes a short last frame.
    TFramePtr TakeFrame(bool flushing);

    // Scales a decoded frame's samples by volume / 256 (256: unchanged),
    // clipping integer samples.
    static void ApplyVolume(AVFrame* frame, int volume);

private:
    // The audio sync method's decision for the next converted samples:
    // samples to drop from their start or silence to put before them.
    void Sync(double syncIpts, int capacity, int queued, bool& isStart, int64_t& syncOpts, int& drop,
              int& silence);
    // Sync method 0: the output keeps the source's timing. position: where
    // the next `count` converted samples belong, in samples.
    void KeepSourceTiming(int64_t position, int queued, int count, int& drop, int& silence);
    void LogStartWithPictures() const;
    void Queue(const AVFrame* converted, int count, int drop, int silence);
    void Write(void** planes, int samples);
    void WriteSilence(int samples);
    // The silence to the pictures' end, a piece at a time: the queue need
    // not hold all of a long end at once.
    void PadToEnd();
    // What the resampler holds, into the queue; once, at the end.
    void DrainConverter();
    [[noreturn]] void FailResample(const AVFrame* frame) const;

    const TFFmpegSettings& FSettings;
    TEngineLogFunction FLog;
    const AVCodecContext* FEncoder = nullptr;
    TAudioConverter FConverter;
    TAudioFifoPtr FFifo;
    int64_t FNextFramePts = 0;
    bool FStarted = false;  // samples have been queued
    bool FDrained = false;
    bool FHeard = false;  // samples of the source have been queued
    std::optional<int64_t> FEnd;  // samples, where the pictures end
    int64_t FPadding = 0;         // samples of silence still to queue at the end
    int64_t FClockShift = 0;  // samples, the sum of the timestamp jumps taken out and the pictures' start
    bool FStartsWithPictures = false;
    int64_t FPictureStart = 0;               // samples
    std::optional<int64_t> FFirstPosition;   // of the first frame, samples
    std::optional<int64_t> FHeldPosition;    // of a first frame the resampler held back whole
};
