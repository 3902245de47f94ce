#pragma once

// The state of a task's video path: hooks, the RGB converters of hooks and
// previews, the filter graphs, the deinterlacer and the per-stream crop, pad
// and scaling records.

#include "engine/FrameHook.h"
#include "media/MediaHeaders.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TPreviewer;
struct TFramePicture;

// A picture as 24-bit BGR rows (the bitmap of hooks and previews), with the
// scalers to it and back.
class TRGBConverter {
public:
    TRGBConverter() = default;
    ~TRGBConverter();
    TRGBConverter(const TRGBConverter&) = delete;
    TRGBConverter& operator=(const TRGBConverter&) = delete;

    // The frame's picture into the bitmap; false when no scaler can be made.
    bool ToRGB(const AVFrame* frame);
    // The bitmap back into the frame (same size); false when no scaler can
    // be made.
    bool FromRGB(AVFrame* frame);
    TFramePicture Picture();
    void Release();

private:
    std::vector<uint8_t> FBits;
    int FWidth = 0;
    int FHeight = 0;
    int FStride = 0;
    SwsContext* FToRGB = nullptr;
    SwsContext* FFromRGB = nullptr;
};

// A filter graph with one "buffer" source and one "buffersink" output.
struct TFilterGraph {
    AVFilterGraph* Graph = nullptr;
    AVFilterContext* Source = nullptr;
    AVFilterContext* Sink = nullptr;
    // What the source was made for (the deinterlacer is remade on a change).
    int Width = 0;
    int Height = 0;
    int Format = -1;
    void Release();
};

// Per output stream (same position as the run's output streams).
struct TVideoStreamState {
    bool ResampleNeeded = false;
    bool CropNeeded = false;
    bool PadNeeded = false;
    int TopBand = 0, BottomBand = 0, LeftBand = 0, RightBand = 0;
    int InitialTopBand = 0, InitialBottomBand = 0, InitialLeftBand = 0, InitialRightBand = 0;
    int InitialWidth = 0, InitialHeight = 0;
    int PadTop = 0, PadBottom = 0, PadLeft = 0, PadRight = 0;
    TFilterGraph Filters;
    // Of the last encoded frame, for the statistics file.
    int LastPictureType = 0;
};

struct THookRange {
    int64_t Start = 0;  // microseconds
    int64_t End = 0;
};

struct TVideoPathState {
    TVideoPathState();
    ~TVideoPathState();
    TVideoPathState(const TVideoPathState&) = delete;
    TVideoPathState& operator=(const TVideoPathState&) = delete;

    // Task-long: hooks (released with the media resources).
    int DecodedFrames = 0;
    int HookAction = 0;  // THookAction
    bool FrameHooksOff = false;
    bool CustomHookStopped = false;
    std::vector<THookRange> HookRanges;
    size_t CurrentRange = 0;
    std::vector<std::unique_ptr<TFrameHook>> Hooks;

    // Run-long (released when the transcode leaves).
    AVFrame* HookFrame = nullptr;
    TRGBConverter HookConverter;
    TRGBConverter PreviewConverter;
    std::unique_ptr<TPreviewer> Previewer;
    int64_t LastPreviewTime = 0;
    std::vector<TVideoStreamState> Streams;
    TFilterGraph Deinterlacer;
    AVFrame* Filtered = nullptr;
    std::FILE* StatsFile = nullptr;

    void ReleaseRun();
    void ReleaseHooks();
};
