#pragma once

#include "engine/EngineLog.h"
#include "engine/FFmpegSettings.h"
#include "media/MediaHandles.h"
#include "media/PictureConverter.h"
#include "media/VideoFilterGraph.h"

#include <string>

// The video path of one encoded video output stream: the way of its
// source's decoded pictures to the encoder. Frame-rate synchronisation by
// dropping or duplicating pictures, crop bands, scaling to the encoder's
// size and pixel format (the scaler is made anew when the input size
// changes), pad bands in the pad colour, or, with filter text, the filter
// graph in place of cropping and scaling. Runs on the task's worker thread.
//
// Per decoded picture the engine either shapes it at once (FrameCount, then
// Shape and encode), or, with filters, sends it into the graph and shapes
// and encodes every picture NextFiltered gives.
class TVideoPath {
public:
    TVideoPath(const TFFmpegSettings& settings, TEngineLogFunction log);

    // For the encoder, before it opens, and the decoder of its source (input
    // stream #fileIndex.streamIndex, named in log lines): the picture handed
    // to the encoder, the bands, and the scaler or the filter graph, which
    // may change the encoder's size and the stream's pixel aspect.
    // variableRate: the output format takes variable frame rates. Raises the
    // set-up errors; false when the filter graph could not be made
    // (FilterError says why when the reason is known).
    bool SetUp(AVCodecContext* encoder, AVStream* stream, const AVCodecContext* decoder, int scalerFlags,
               bool variableRate, int fileIndex, int streamIndex);
    const std::string& FilterError() const { return FFilterError; }
    // Before SetUp: the clockwise turn (0, 90, 180, 270) that shows the
    // source upright. A turned source goes through the filter graph, which
    // turns it first (and then crops it by the crop bands).
    void SetRotation(int degrees) { FRotation = degrees; }

    // How many times the next picture goes to the encoder (0: dropped) by
    // the video sync method. syncIpts: where the sync input stream is
    // (seconds since the start); syncOpts: the output position in frames.
    int FrameCount(double syncIpts, int64_t& syncOpts);
    int Duplicated() const { return FDuplicated; }
    int Dropped() const { return FDropped; }

    // The picture to encode: `in` cropped, scaled and padded as set up (with
    // filters it is used as it is, padded). Null when it cannot be shaped:
    // logged, or raised with exit on error.
    TFramePtr Shape(const AVFrame* in);

    // Filters
    bool UsesFilters() const { return FFilters.IsOpen(); }
    // Whether the graph takes pictures of this size and format; else the
    // engine drains the graph and has it remade (RemakeFilters).
    bool FiltersTake(const AVFrame* in) const { return FFilters.TakesPicturesLike(in); }
    // A graph for pictures like `in`, ending in a scaler to the open
    // encoder's size; false as SetUp.
    bool RemakeFilters(const AVFrame* in);
    // A picture into the graph with its pts in microseconds; false when the
    // graph refuses it.
    bool SendToFilters(const AVFrame* in, int64_t pts);
    // The end of the pictures into the graph; false when there is no graph
    // or it refuses.
    bool FlushFilters();
    // The next filtered picture with its pts in microseconds (AV_NOPTS_VALUE
    // when it has none); null when none is ready. Valid until the next call.
    AVFrame* NextFiltered(int64_t& pts);

    // "Input Stream #%d.%d frame size changed to %dx%d, %s".
    void LogSizeChange(const AVFrame* in);

private:
    void SetBands();
    // Raises when the pad bands do not fit the encoder's pixel format.
    void CheckBands() const;
    bool ConfigureFilters(const AVCodecContext* decoder);
    bool BuildFilters(int width, int height, int format, AVRational aspect, bool encoderOpen);
    // The turn and, at the start, the crop bands, from the graph's source
    // on; `last` becomes the last of them and the size their output's.
    bool AddTurnAndCrop(AVFilterContext*& last, int& width, int& height, bool encoderOpen);
    // Whether the pictures go through the filter graph.
    bool NeedsGraph() const { return !FSettings.VFilters.empty() || FRotation != 0; }
    void CheckInputSize(const AVFrame* in);
    void AllocatePicture();
    // Logs a picture that cannot be shaped; raises with exit on error.
    void PictureError(const char* text);
    int InnerWidth() const { return FEncoder->width - FPadLeft - FPadRight; }
    int InnerHeight() const { return FEncoder->height - FPadTop - FPadBottom; }

    const TFFmpegSettings& FSettings;
    TEngineLogFunction FLog;
    AVCodecContext* FEncoder = nullptr;
    AVStream* FStream = nullptr;
    int FScalerFlags = 0;
    bool FVariableRate = false;
    int FFileIndex = 0;
    int FStreamIndex = 0;
    int FRotation = 0;

    bool FResampleNeeded = false;
    bool FCropNeeded = false;
    bool FPadNeeded = false;
    int FTopBand = 0, FBottomBand = 0, FLeftBand = 0, FRightBand = 0;
    int FInitialTopBand = 0, FInitialBottomBand = 0, FInitialLeftBand = 0, FInitialRightBand = 0;
    int FInitialWidth = 0, FInitialHeight = 0;
    int FPadTop = 0, FPadBottom = 0, FPadLeft = 0, FPadRight = 0;
    // The input the scaler takes: the cropped size and the pixel format.
    int FResampleWidth = 0;
    int FResampleHeight = 0;
    int FResamplePixFmt = AV_PIX_FMT_NONE;

    TPictureConverter FScaler;
    TFramePtr FPicture;  // the scaled or padded picture handed to the encoder
    TVideoFilterGraph FFilters;
    std::string FFilterError;
    TFramePtr FFiltered;
    int FDuplicated = 0;
    int FDropped = 0;
};
