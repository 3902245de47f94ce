#pragma once

#include "engine/EngineLog.h"
#include "engine/Previewer.h"
#include "engine/RGBConverter.h"

#include <atomic>
#include <cstdint>
#include <memory>

class TCustomFFmpeg;
struct TEngineCallbacks;

// The preview of a task's encoded pictures: at most ten a second, as BGR
// rows handed to the host's preview-bitmap handler (preview flag bit 1), or
// else shown in the preview window (bit 0). A flag whose preview fails, or
// whose window the user closed, is cleared. Runs on the task's worker thread
// under the process-wide preview lock; the handler and the window run on the
// main thread while the worker waits.
class TVideoPreview {
public:
    // The engine's preview flags, window and callbacks, which the host may
    // change between runs; the flags also while one runs.
    TVideoPreview(TCustomFFmpeg& sender, const TEngineCallbacks& callbacks, const TPreviewWindow& window,
                  std::atomic<int>& flags, TEngineLogFunction log);

    // One encoded picture, its pts in the encoder's timeBase; frameNumber:
    // the decoded pictures so far.
    void Show(const AVFrame* picture, AVRational timeBase, int frameNumber);
    // The converter and the window (closed on the main thread).
    void Release();

private:
    void ShowBitmap(int frameNumber, int64_t pts);
    void ShowInWindow(int frameNumber, int64_t pts);

    TCustomFFmpeg& FSender;
    const TEngineCallbacks& FCallbacks;
    const TPreviewWindow& FWindow;
    std::atomic<int>& FFlags;
    TEngineLogFunction FLog;
    TRGBConverter FConverter;
    std::unique_ptr<TPreviewer> FPreviewer;
    int64_t FLastTime = 0;
};
