// The video path: frame-rate synchronisation, cropping, scaling to the
// encoder's size and pixel format, and encoding. Frame hooks, filters, pad
// bands and previews join here.

#include "engine/CustomFFmpeg.h"

#include "engine/FFmpegException.h"
#include "media/EntryPoints.h"
#include "util/StrUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

int TCustomFFmpeg::AddFrameHook(const TStringList& arguments)
{
    return arguments.empty() ? -2 : -1;
}

void TCustomFFmpeg::SetHookRanges(const std::string& text)
{
    FHookRanges.clear();
    const std::string trimmed = TStrUtils::Trim(text);
    if (trimmed.empty())
        return;
    const auto read = [](const std::string& part) -> int64_t {
        const std::string value = TStrUtils::Trim(part);
        char* end = nullptr;
        const long long number = std::strtoll(value.c_str(), &end, 10);
        return value.empty() || *end != '\0' ? -1 : number;
    };
    for (const std::string& part : TStrUtils::Split(trimmed, ",")) {
        const std::string range = TStrUtils::Trim(part);
        const size_t dash = range.find('-');
        const int64_t start = read(range.substr(0, dash)) * 1000;
        const int64_t end = (dash == std::string::npos ? -1 : read(range.substr(dash + 1))) * 1000;
        if (end >= start && end >= 0)
            FHookRanges.emplace_back(start, end);
    }
    std::stable_sort(FHookRanges.begin(), FHookRanges.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
}

namespace {

struct TFrameDeleter {
    void operator()(AVFrame* frame) const { AVUtilLib.av_frame_free(&frame); }
};
using TFramePtr = std::unique_ptr<AVFrame, TFrameDeleter>;

}  // namespace

void TCustomFFmpeg::VideoOut(TOutputStream& ost, TInputStream& ist, AVFrame* in)
{
    AVCodecContext* encoder = ost.Codec;
    const TInputStream& sync = FRun.InputStreams[static_cast<size_t>(ost.SyncIndex)];
    const double syncIpts = static_cast<double>(sync.Pts - FSettings.StartTime) / 1000000.0;
    const double timeBase = av_q2d(encoder->time_base);
    const int method = FSettings.VideoSyncMethod;
    int frames = 1;
    if (method > 0 || (method != 0 && timeBase > 0.001)) {
        const double vdelta = syncIpts / timeBase - static_cast<double>(ost.SyncOpts);
        const bool variableRate = FOutputFiles[static_cast<size_t>(ost.FileIndex)]->oformat->flags & AVFMT_VARIABLE_FPS;
        if (vdelta < -1.1) {
            frames = 0;
        } else if (method == 2 || (method < 0 && variableRate)) {
            if (vdelta <= -0.6)
                frames = 0;
            else if (vdelta > 0.6)
                ost.SyncOpts = std::llround(syncIpts / timeBase);
        } else if (vdelta > 1.1) {
            frames = static_cast<int>(std::lround(vdelta));
        }
        if (frames == 0) {
            ++FRun.DropFrames;
            if (FSettings.Verbose > 2)
                Log(elVerbose, "*** drop!");
        } else if (frames > 1) {
            FRun.DupFrames += frames - 1;
            if (FSettings.Verbose > 2)
                Log(elVerbose, FormatText("*** %d dup!", frames - 1));
        }
    } else {
        ost.SyncOpts = std::llround(syncIpts / timeBase);
    }
    frames = std::min(frames, FSettings.MaxFrames[fkVideo] - ost.FrameNumber);
    if (frames <= 0)
        return;

    TFramePtr source(AVUtilLib.av_frame_clone(in));
    if (!source)
        throw FFmpegException("av_malloc failed");
    if (FSettings.FrameTopBand || FSettings.FrameBottomBand || FSettings.FrameLeftBand || FSettings.FrameRightBand) {
        source->crop_top = static_cast<size_t>(FSettings.FrameTopBand);
        source->crop_bottom = static_cast<size_t>(FSettings.FrameBottomBand);
        source->crop_left = static_cast<size_t>(FSettings.FrameLeftBand);
        source->crop_right = static_cast<size_t>(FSettings.FrameRightBand);
        if (AVUtilLib.av_frame_apply_cropping(source.get(), AV_FRAME_CROP_UNALIGNED) < 0) {
            if (FSettings.ExitOnError)
                throw FFmpegException("error cropping picture");
            Log(elError, "error cropping picture");
            return;
        }
    }

    AVFrame* picture = source.get();
    if (source->width != encoder->width || source->height != encoder->height || source->format != encoder->pix_fmt) {
        ost.Scaler = SwScaleLib.sws_getCachedContext(ost.Scaler, source->width, source->height,
                                                    static_cast<AVPixelFormat>(source->format), encoder->width,
                                                    encoder->height, encoder->pix_fmt, FSettings.SwsFlags, nullptr,
                                                    nullptr, nullptr);
        if (!ost.Scaler)
            throw FFmpegException("Cannot get resampling context");
        // The encoder may still hold the last picture.
        if (AVUtilLib.av_frame_make_writable(ost.Picture) < 0)
            throw FFmpegException("Cannot allocate temp picture, check pix fmt");
        SwScaleLib.sws_scale(ost.Scaler, source->data, source->linesize, 0, source->height, ost.Picture->data,
                             ost.Picture->linesize);
        picture = ost.Picture;
    }

    const float quality = FSettings.SameQuality ? ist.Quality : ost.Setup->Quality;
    for (int i = 0; i < frames && !FStopRequested; ++i) {
        TFramePtr frame(AVUtilLib.av_frame_clone(picture));
        if (!frame)
            throw FFmpegException("av_malloc failed");
        frame->interlaced_frame = in->interlaced_frame;
        frame->top_field_first = FSettings.TopFieldFirst == -1 ? in->top_field_first : FSettings.TopFieldFirst;
        frame->quality = static_cast<int>(std::lround(quality));
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        frame->pts = ost.SyncOpts;
        frame->sample_aspect_ratio = encoder->sample_aspect_ratio;
        EncodeFrame(ost, frame.get());
        ++ost.SyncOpts;
        ++ost.FrameNumber;
    }
}
