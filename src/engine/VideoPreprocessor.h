#pragma once

#include "engine/EngineLog.h"
#include "engine/FFmpegSettings.h"
#include "engine/FrameHook.h"
#include "engine/RGBConverter.h"
#include "media/MediaHandles.h"
#include "media/VideoFilterGraph.h"
#include "util/StrUtils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TCustomFFmpeg;
struct TEngineCallbacks;

// A time range of the frame hooks, in microseconds.
struct THookRange {
    int64_t Start = 0;
    int64_t End = 0;
};

// What every decoded video picture of a task goes through before the output
// streams take it: deinterlacing, the frame-hook libraries of the "vhook"
// option (within their time ranges, or as the host's before-hook decides),
// and the host's custom hook, which gets the picture as BGR rows and may
// paint on it. Pictures are processed on the task's worker thread; hooks
// and ranges are added by the thread that sets the task up, before it runs.
class TVideoPreprocessor {
public:
    // The engine hands itself to the host's hooks as their sender.
    TVideoPreprocessor(TCustomFFmpeg& sender, const TEngineCallbacks& callbacks, const TFFmpegSettings& settings,
                       TEngineLogFunction log);
    ~TVideoPreprocessor();
    TVideoPreprocessor(const TVideoPreprocessor&) = delete;
    TVideoPreprocessor& operator=(const TVideoPreprocessor&) = delete;

    // One decoded picture at pts (microseconds): the picture to use from now
    // on, `frame` itself or the processor's own copy (valid until the next
    // call). Failures are logged and leave the picture as it was.
    AVFrame* Process(AVFrame* frame, int64_t pts);
    // The decoded pictures that reached the processor in this run so far.
    int DecodedFrames() const { return FDecodedFrames; }

    // Loads a frame-hook library (arguments[0]) and configures it with the
    // arguments: 0, or -1 (not loadable), -2 (no entry points), -12 (out of
    // memory), -22 (its Configure refused).
    int AddHook(const TStringList& arguments);
    // "start-end" pairs in milliseconds, separated by ","; kept sorted by
    // their end.
    void SetHookRanges(const std::string& text);
    const std::vector<THookRange>& HookRanges() const { return FHookRanges; }

    // What one run used (converters, buffers, the deinterlacer).
    void ReleaseRun();
    // The hooks with their ranges and state, for a new task.
    void ReleaseHooks();

private:
    void ChooseHookAction(int64_t pts);
    bool FrameHooksOn() const;
    void CustomHookStep(AVFrame* picture, int64_t pts);
    bool Deinterlace(const AVFrame* frame, AVFrame* out);
    bool MakeDeinterlacer(const AVFrame* frame);

    TCustomFFmpeg& FSender;
    const TEngineCallbacks& FCallbacks;
    const TFFmpegSettings& FSettings;
    TEngineLogFunction FLog;

    // Task-long: the hooks.
    int FDecodedFrames = 0;
    int FHookAction = 0;  // THookAction
    bool FFrameHooksOff = false;
    bool FCustomHookStopped = false;
    std::vector<THookRange> FHookRanges;
    size_t FCurrentRange = 0;
    std::vector<std::unique_ptr<TFrameHook>> FHooks;

    // Run-long.
    TFramePtr FHookFrame;
    TRGBConverter FHookConverter;
    TVideoFilterGraph FDeinterlacer;
    // What the deinterlacer was last tried for: a format it cannot take is
    // not tried again for every picture.
    int FDeinterlaceWidth = 0;
    int FDeinterlaceHeight = 0;
    int FDeinterlaceFormat = -1;
};
