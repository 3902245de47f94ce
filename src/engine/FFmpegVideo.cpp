// The video path of an output stream: frame-rate synchronisation, frame
// limit, cropping, scaling (remade when the input size changes), pad bands,
// encoding, the statistics file and the preview of encoded pictures.

#include "engine/CustomFFmpeg.h"

#include "engine/FFmpegException.h"
#include "engine/Previewer.h"
#include "media/EntryPoints.h"
#include "util/SyncCall.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr AVRational MicrosecondBase{1, 1000000};

struct TFrameDeleter {
    void operator()(AVFrame* frame) const { AVUtilLib.av_frame_free(&frame); }
};
using TFramePtr = std::unique_ptr<AVFrame, TFrameDeleter>;

// Negating before and after the arithmetic shift turns rounding down into rounding up: a width of
// 5 at shift 1 gives -5 >> 1 = -3, hence 3 chroma samples. Shift 0 returns the value unchanged.
int CeilShift(int value, int shift)
{
    return -((-value) >> shift);
}

// Bytes per sample of a plane, and whether the format is one whose planes
// can be offset and filled sample by sample.
bool PlanarLayout(const AVPixFmtDescriptor* desc)
{
    // A format number the library does not know has a null descriptor and counts as unsuitable, so
    // PlaneView can pass the lookup result on unchecked.
    return desc && !(desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM));
}

// The first component stored in the plane decides. The step is the distance in bytes from one
// pixel to the next: 1 for 8-bit planar luma, 3 for packed RGB24, 0 for a plane that holds no
// component.
int PlaneStep(const AVPixFmtDescriptor* desc, int plane)
{
    for (int c = 0; c < desc->nb_components; ++c)
        if (desc->comp[c].plane == plane)
            return desc->comp[c].step;
    return 0;
}

// The planes of `frame` seen from (x, y) on; false for formats that cannot
// be viewed that way.
bool PlaneView(const AVFrame* frame, int x, int y, uint8_t* planes[4], int strides[4])
{
    const AVPixFmtDescriptor* desc = AVUtilLib.av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (!PlanarLayout(desc))
        return false;
    for (int p = 0; p < 4; ++p) {
        planes[p] = frame->data[p];
        strides[p] = frame->linesize[p];
        if (!planes[p])
            continue;
        const bool chroma = p == 1 || p == 2;
        const int hs = chroma ? desc->log2_chroma_w : 0;
        const int vs = chroma ? desc->log2_chroma_h : 0;
        // An offset has to fall on a whole chroma sample, or the colour planes would shift against
        // luma. In 4:2:0, x = 3 gives (3 >> 1) << 1 = 2, so the view is refused; by then the
        // output arrays may be partly filled.
        if (((x >> hs) << hs) != x || ((y >> vs) << vs) != y)
            return false;
        // For 8-bit 4:2:0 seen from (16, 8), luma moves on by 8 rows and 16 bytes, each chroma
        // plane by 4 rows and 8 bytes.
        planes[p] += (y >> vs) * strides[p] + (x >> hs) * PlaneStep(desc, p);
    }
    return true;
}

// Fills the bands around the inner picture with the pad colour (Y, U, V,
// full alpha); formats without YUV planes get black-zero bytes.
void FillPadBands(AVFrame* frame, int top, int bottom, int left, int right, const std::array<int, 3>& color)
{
    // PlaneView has accepted this picture's format before the bands are filled, so the descriptor
    // is not null here.
    const AVPixFmtDescriptor* desc = AVUtilLib.av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    const bool yuv = !(desc->flags & AV_PIX_FMT_FLAG_RGB) && (desc->flags & AV_PIX_FMT_FLAG_PLANAR);
    for (int p = 0; p < 4 && frame->data[p]; ++p) {
        const bool chroma = p == 1 || p == 2;
        const int hs = chroma ? desc->log2_chroma_w : 0;
        const int vs = chroma ? desc->log2_chroma_h : 0;
        const int step = PlaneStep(desc, p);
        // Plane sizes round up so that the last partial chroma sample of an odd-sized picture is
        // included, while the band widths below round down.
        const int height = CeilShift(frame->height, vs);
        const int width = CeilShift(frame->width, hs);
        const int depth = desc->comp[p < desc->nb_components ? p : 0].depth;
        // The pad colour is given in 8-bit terms and shifted up for deeper planes: 128 becomes 128
        // << 2 = 512 at 10 bits. A fourth plane gets the highest value of its depth, 1023 at 10
        // bits.
        const int value = !yuv ? 0 : (p < 3 ? color[static_cast<size_t>(p)] << (depth > 8 ? depth - 8 : 0)
                                            : (1 << depth) - 1);
        // Coordinates count samples of this plane and the end is exclusive, so a band of width or
        // height 0 writes nothing.
        const auto fill = [&](int x0, int y0, int x1, int y1) {
            for (int y = y0; y < y1; ++y) {
                uint8_t* row = frame->data[p] + y * frame->linesize[p];
                for (int x = x0; x < x1; ++x) {
                    if (step == 2) {
                        row[2 * x] = static_cast<uint8_t>(value & 0xFF);
                        row[2 * x + 1] = static_cast<uint8_t>(value >> 8);
                    } else {
                        std::fill(row + x * step, row + (x + 1) * step, static_cast<uint8_t>(value));
                    }
                }
            }
        };
        const int innerTop = top >> vs;
        const int innerBottom = height - (bottom >> vs);
        fill(0, 0, width, innerTop);
        fill(0, innerBottom, width, height);
        fill(0, innerTop, left >> hs, innerBottom);
        fill(width - (right >> hs), innerTop, width, innerBottom);
    }
}

}  // namespace

// The index is the distance of `ost` from the start of FRun.OutputStreams, so the argument must be
// an element of that container and not a copy. The states grow to match when streams have been
// added; a reference obtained before such growth must not be used afterwards.
TVideoStreamState& TCustomFFmpeg::VideoState(const TOutputStream& ost)
{
    if (FVideo.Streams.size() < FRun.OutputStreams.size())
        FVideo.Streams.resize(FRun.OutputStreams.size());
    return FVideo.Streams[static_cast<size_t>(&ost - FRun.OutputStreams.data())];
}

// A "sws_flags" value held by the generic scaler options replaces the setting. If there is no such
// context, or the read fails, the setting stands.
int TCustomFFmpeg::ScalerFlags() const
{
    int64_t flags = FSettings.SwsFlags;
    if (SwsContext* options = FGenericOptions.ScalerOptions())
        AVUtilLib.av_opt_get_int(options, "sws_flags", 0, &flags);
    return static_cast<int>(flags);
}

// Fixes the crop, pad and scaling state of a stream from the sizes of decoder and encoder, so both
// contexts must have theirs by now. Without a filter text it makes the scaler itself, if one is
// needed; otherwise the filter graph takes over that work.
void TCustomFFmpeg::SetUpVideoOutput(TOutputStream& ost, TInputStream& ist)
{
    TVideoStreamState& state = VideoState(ost);
    AVCodecContext* encoder = ost.Codec;
    const AVCodecContext* decoder = ist.Decoder;
    // The initial bands are kept beside the current ones because CheckInputSize scales from them
    // each time; scaling from the current bands would add up rounding losses over several size
    // changes.
    state.TopBand = state.InitialTopBand = FSettings.FrameTopBand;
    state.BottomBand = state.InitialBottomBand = FSettings.FrameBottomBand;
    state.LeftBand = state.InitialLeftBand = FSettings.FrameLeftBand;
    state.RightBand = state.InitialRightBand = FSettings.FrameRightBand;
    state.CropNeeded = state.TopBand || state.BottomBand || state.LeftBand || state.RightBand;
    state.PadTop = FSettings.FramePadTop;
    state.PadBottom = FSettings.FramePadBottom;
    state.PadLeft = FSettings.FramePadLeft;
    state.PadRight = FSettings.FramePadRight;
    state.PadNeeded = state.PadTop || state.PadBottom || state.PadLeft || state.PadRight;
    // Scaling is needed unless cropping and padding alone lead to the encoder's size and format. A
    // 720x576 input with 72 lines cut at top and bottom fits a 720x432 encoder without a scaler.
    state.ResampleNeeded =
        encoder->width != decoder->width - state.LeftBand - state.RightBand + state.PadLeft + state.PadRight ||
        encoder->height != decoder->height - state.TopBand - state.BottomBand + state.PadTop + state.PadBottom ||
        encoder->pix_fmt != decoder->pix_fmt;
    state.InitialWidth = decoder->width;
    state.InitialHeight = decoder->height;
    // These hold the input size after cropping, against which CheckInputSize compares every later
    // picture.
    ost.ResampleWidth = decoder->width - state.LeftBand - state.RightBand;
    ost.ResampleHeight = decoder->height - state.TopBand - state.BottomBand;
    ost.ResamplePixFmt = decoder->pix_fmt;

    if (FSettings.VFilters.empty()) {
        if (state.ResampleNeeded) {
            // The target is the encoder's picture less the pads, since VideoOutFrame lets the
            // scaler write only into that inner area.
            ost.Scaler = SwScaleLib.sws_getContext(
                ost.ResampleWidth, ost.ResampleHeight, decoder->pix_fmt,
                encoder->width - state.PadLeft - state.PadRight, encoder->height - state.PadTop - state.PadBottom,
                encoder->pix_fmt, ScalerFlags(), nullptr, nullptr, nullptr);
            if (!ost.Scaler)
                throw FFmpegException("Cannot get resampling context");
        }
        return;
    }
    // Cleared so that the exception text below cannot carry a message left by an earlier failure.
    FLastErrMsg.clear();
    if (ConfigureFilters(ist, ost) < 0)
        throw FFmpegException(FLastErrMsg.empty() ? "Error opening filters!" : "Error opening filters: " + FLastErrMsg);
    // The graph may have changed the encoder's size.
    if (ost.Picture->width != encoder->width || ost.Picture->height != encoder->height) {
        // The unref drops the buffers and also resets format and size, which av_frame_get_buffer
        // reads; they have to be set again before it is called.
        AVUtilLib.av_frame_unref(ost.Picture);
        ost.Picture->format = encoder->pix_fmt;
        ost.Picture->width = encoder->width;
        ost.Picture->height = encoder->height;
        if (AVUtilLib.av_frame_get_buffer(ost.Picture, 0) < 0)
            throw FFmpegException("Cannot allocate temp picture, check pix fmt");
    }
}

void TCustomFFmpeg::LogSizeChange(const TInputStream& ist, const AVFrame* in)
{
    const char* formatName = AVUtilLib.av_get_pix_fmt_name(static_cast<AVPixelFormat>(in->format));
    Log(elQuiet, FormatText("Input Stream #%d.%d frame size changed to %dx%d, %s", ist.FileIndex, ist.StreamIndex,
                            in->width, in->height, formatName ? formatName : "none"));
}

// Adapts the unfiltered path to a picture whose cropped size or format differs from the last one.
// Crop bands follow the new size in proportion, the pads stay, and the scaler is remade to the
// same inner area of the encoder's picture.
void TCustomFFmpeg::CheckInputSize(TOutputStream& ost, const TInputStream& ist, const AVFrame* in)
{
    TVideoStreamState& state = VideoState(ost);
    if (in->width - state.LeftBand - state.RightBand == ost.ResampleWidth &&
        in->height - state.TopBand - state.BottomBand == ost.ResampleHeight && in->format == ost.ResamplePixFmt)
        return;
    LogSizeChange(ist, in);
    // Rounds down to an even number, after multiplying and dividing: a band of 72 from an initial
    // height of 576 becomes 360 * 72 / 576 = 45, then 44. An initial size of 0 gives no band
    // instead of a division by zero.
    const auto scaled = [](int size, int band, int initial) { return initial > 0 ? size * band / initial & ~1 : 0; };
    state.TopBand = scaled(in->height, state.InitialTopBand, state.InitialHeight);
    state.BottomBand = scaled(in->height, state.InitialBottomBand, state.InitialHeight);
    state.LeftBand = scaled(in->width, state.InitialLeftBand, state.InitialWidth);
    state.RightBand = scaled(in->width, state.InitialRightBand, state.InitialWidth);
    state.CropNeeded = state.TopBand || state.BottomBand || state.LeftBand || state.RightBand;
    ost.ResampleWidth = in->width - state.LeftBand - state.RightBand;
    ost.ResampleHeight = in->height - state.TopBand - state.BottomBand;
    ost.ResamplePixFmt = in->format;
    // A stream that needed no scaling at the start needs it now: the
    // encoder keeps its size.
    state.ResampleNeeded = true;
    if (ost.Scaler)
        SwScaleLib.sws_freeContext(ost.Scaler);
    AVCodecContext* encoder = ost.Codec;
    ost.Scaler = SwScaleLib.sws_getContext(
        ost.ResampleWidth, ost.ResampleHeight, static_cast<AVPixelFormat>(in->format),
        encoder->width - state.PadLeft - state.PadRight, encoder->height - state.PadTop - state.PadBottom,
        encoder->pix_fmt, ScalerFlags(), nullptr, nullptr, nullptr);
    if (!ost.Scaler)
        throw FFmpegException("Cannot get resampling context");
}

// Tells how many times the current picture is to be encoded: 0 drops it, more than 1 repeats it.
// The input clock, expressed in encoder ticks, is compared with ost.SyncOpts, the tick of the next
// encoded picture, which VideoOutFrame moves on once per encoded copy.
int TCustomFFmpeg::SyncFrameCount(TOutputStream& ost)
{
    AVCodecContext* encoder = ost.Codec;
    const TInputStream& sync = FRun.InputStreams[static_cast<size_t>(ost.SyncIndex)];
    const double syncIpts = static_cast<double>(sync.Pts - FSettings.StartTime) / 1000000.0;
    const double timeBase = av_q2d(encoder->time_base);
    const int method = FSettings.VideoSyncMethod;
    // Method 0, or a negative method with a time base of 1 ms or finer, takes the timestamps over
    // from the input: every picture is encoded once at its own tick. A time base of 1/25 with a
    // negative method goes on to the comparison below.
    if (!(method > 0 || (method != 0 && timeBase > 0.001))) {
        ost.SyncOpts = std::llround(syncIpts / timeBase);
        return 1;
    }
    int frames = 1;
    // Positive when the input is ahead of the output. At 25 frames per second an input time of 0.2
    // s is tick 5; with SyncOpts at 3 the difference is 2, so the constant-rate branch encodes the
    // picture twice, for ticks 3 and 4.
    const double vdelta = syncIpts / timeBase - static_cast<double>(ost.SyncOpts);
    const bool variableRate = FOutputFiles[static_cast<size_t>(ost.FileIndex)]->oformat->flags & AVFMT_VARIABLE_FPS;
    // Being late by up to 1.1 ticks is tolerated at a constant rate, so small timestamp jitter
    // does not drop pictures.
    if (vdelta < -1.1) {
        frames = 0;
    } else if (method == 2 || (method < 0 && variableRate)) {
        // A variable rate repeats nothing: a gap is kept by moving SyncOpts forward. With SyncOpts
        // at 4 and an input at tick 7, one picture is encoded with timestamp 7.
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
    return frames;
}

// Entry for a decoded picture. Without a graph it goes straight to VideoOutFrame; with one it is
// fed to the source, and whatever the graph has ready is drained, which may be no picture or
// several.
void TCustomFFmpeg::VideoOut(TOutputStream& ost, TInputStream& ist, AVFrame* in)
{
    TVideoStreamState& state = VideoState(ost);
    if (!state.Filters.Graph) {
        VideoOutFrame(ost, ist, in);
        return;
    }
    // The graph was built for one input size and format, so a change of either means draining it
    // and building a new one before this picture can enter.
    if (in->width != state.Filters.Width || in->height != state.Filters.Height || in->format != state.Filters.Format) {
        LogSizeChange(ist, in);
        // Pictures still in the old graph go first.
        FlushVideoFilters(ost, ist);
        FLastErrMsg.clear();
        if (BuildFilterGraph(ost, in->width, in->height, in->format, in->sample_aspect_ratio, true) < 0)
            throw FFmpegException(FLastErrMsg.empty() ? "Error opening filters!"
                                                      : "Error opening filters: " + FLastErrMsg);
    }
    // The graph's source takes microseconds.
    TFramePtr input(AVUtilLib.av_frame_clone(in));
    if (!input)
        throw FFmpegException("av_malloc failed");
    // The timestamp is set on a clone, which shares the pixels but has its own fields, so the
    // caller's picture stays as it was.
    input->pts = ist.Pts;
    if (AVFilterLib.av_buffersrc_add_frame_flags(state.Filters.Source, input.get(), 0) < 0)
        return;
    DrainFilters(ost, ist);
}

// A null picture tells the source that the stream has ended, which makes the filters hand out what
// they hold back. The graph takes no further input after that; VideoOut therefore builds a new one
// before it goes on.
void TCustomFFmpeg::FlushVideoFilters(TOutputStream& ost, TInputStream& ist)
{
    TVideoStreamState& state = VideoState(ost);
    if (!state.Filters.Graph)
        return;
    if (AVFilterLib.av_buffersrc_add_frame_flags(state.Filters.Source, nullptr, 0) >= 0)
        DrainFilters(ost, ist);
}

void TCustomFFmpeg::DrainFilters(TOutputStream& ost, TInputStream& ist)
{
    TVideoStreamState& state = VideoState(ost);
    // One frame, allocated at first use, serves all streams in turn.
    if (!FVideo.Filtered)
        FVideo.Filtered = AVUtilLib.av_frame_alloc();
    AVFrame* filtered = FVideo.Filtered;
    if (!filtered)
        throw FFmpegException("av_malloc failed");
    const AVRational base = AVFilterLib.av_buffersink_get_time_base(state.Filters.Sink);
    while (AVFilterLib.av_buffersink_get_frame(state.Filters.Sink, filtered) >= 0) {
        // Filters can change the timing, so the picture's own time is written back to the input
        // stream, where SyncFrameCount reads its clock if ost.SyncIndex names that stream. A pts
        // of 50 in a 1/25 base becomes 2000000. Without a timestamp the previous time stays.
        if (filtered->pts != AV_NOPTS_VALUE)
            ist.Pts = AVUtilLib.av_rescale_q(filtered->pts, base, MicrosecondBase);
        try {
            VideoOutFrame(ost, ist, filtered);
        } catch (...) {
            // The frame is reused for the next picture, so its references have to be released on
            // the error path as well.
            AVUtilLib.av_frame_unref(filtered);
            throw;
        }
        AVUtilLib.av_frame_unref(filtered);
    }
}

// Takes one picture through synchronisation, frame limit, cropping, scaling, padding and encoding.
// SyncFrameCount comes first, so a dropped picture costs no pixel work.
void TCustomFFmpeg::VideoOutFrame(TOutputStream& ost, TInputStream& ist, AVFrame* in)
{
    int frames = SyncFrameCount(ost);
    // The limit also cuts repeats short: with a maximum of 100, 99 pictures encoded and 3 copies
    // due, one is encoded.
    frames = std::min(frames, FSettings.MaxFrames[fkVideo] - ost.FrameNumber);
    if (frames <= 0)
        return;

    TVideoStreamState& state = VideoState(ost);
    AVCodecContext* encoder = ost.Codec;
    const bool filters = state.Filters.Graph != nullptr;
    // With a graph, VideoOut has already checked the input size, and the graph's output is used
    // without cropping or scaling here.
    if (!filters)
        CheckInputSize(ost, ist, in);
    // Either ends the run by an exception or logs and returns, whereupon the callers below skip
    // the picture. SyncOpts then stays where it is, and SyncFrameCount sees the next picture as
    // further ahead.
    const auto pictureError = [this](const char* text) {
        if (FSettings.ExitOnError)
            throw FFmpegException(text);
        Log(elError, text);
    };

    TFramePtr source(AVUtilLib.av_frame_clone(in));
    if (!source)
        throw FFmpegException("av_malloc failed");
    if (!filters && state.CropNeeded) {
        source->crop_top = static_cast<size_t>(state.TopBand);
        source->crop_bottom = static_cast<size_t>(state.BottomBand);
        source->crop_left = static_cast<size_t>(state.LeftBand);
        source->crop_right = static_cast<size_t>(state.RightBand);
        // Cropping moves the plane pointers and reduces the frame's width and height without
        // copying pixels. The unaligned flag keeps the exact left offset, which would otherwise be
        // rounded to suit memory alignment.
        if (AVUtilLib.av_frame_apply_cropping(source.get(), AV_FRAME_CROP_UNALIGNED) < 0) {
            pictureError("error cropping picture");
            return;
        }
    }

    // When neither scaling nor padding is needed, the encoder gets the input's own buffers.
    AVFrame* final = source.get();
    const bool scale = state.ResampleNeeded && !filters;
    if (scale || state.PadNeeded) {
        // The encoder may still hold the last picture.
        if (AVUtilLib.av_frame_make_writable(ost.Picture) < 0)
            throw FFmpegException("Cannot allocate temp picture, check pix fmt");
        uint8_t* planes[4];
        int strides[4];
        // The view starts at the inner picture's corner, so scaler and copy write between the
        // bands with the strides of the whole picture.
        if (!PlaneView(ost.Picture, state.PadLeft, state.PadTop, planes, strides)) {
            pictureError("error padding picture");
            return;
        }
        if (scale) {
            SwScaleLib.sws_scale(ost.Scaler, source->data, source->linesize, 0, source->height, planes, strides);
        } else {
            // The smaller of both sizes keeps the copy inside source and target alike.
            const int width = std::min(source->width, encoder->width - state.PadLeft - state.PadRight);
            const int height = std::min(source->height, encoder->height - state.PadTop - state.PadBottom);
            // av_image_copy moves bytes without converting them, so both formats have to be the
            // same.
            if (source->format != ost.Picture->format) {
                pictureError("error padding picture");
                return;
            }
            AVUtilLib.av_image_copy(planes, strides, const_cast<const uint8_t**>(source->data), source->linesize,
                                    static_cast<AVPixelFormat>(source->format), width, height);
        }
        if (state.PadNeeded)
            FillPadBands(ost.Picture, state.PadTop, state.PadBottom, state.PadLeft, state.PadRight,
                         FSettings.PadColor);
        final = ost.Picture;
    }

    const float quality = FSettings.SameQuality ? ist.Quality : ost.Setup->Quality;
    const AVCodecContext* options = FGenericOptions.CodecOptions(AVMEDIA_TYPE_VIDEO);
    const bool interlaced =
        options && (options->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME));
    // A raw-picture stream carries the picture itself in its packet.
    const bool rawPicture = encoder->codec_id == AV_CODEC_ID_WRAPPED_AVFRAME;
    int bytes = 0;
    for (int i = 0; i < frames && !FStopRequested; ++i) {
        // Each copy gets its own frame because its timestamp differs and the encoder may still
        // refer to the one before; the pixel buffers are shared.
        TFramePtr frame(AVUtilLib.av_frame_clone(final));
        if (!frame)
            throw FFmpegException("av_malloc failed");
        // Field flags come from the input, as `final` may be ost.Picture, which was not decoded.
        // The TopFieldFirst setting overrides the order only when interlaced coding is on and the
        // setting is not -1.
        frame->interlaced_frame = in->interlaced_frame;
        frame->top_field_first = in->top_field_first;
        if (interlaced && FSettings.TopFieldFirst != -1)
            frame->top_field_first = FSettings.TopFieldFirst;
        frame->quality = static_cast<int>(std::lround(quality));
        // No picture type leaves the choice to the encoder; passing the input's type on asks for
        // the same one.
        frame->pict_type = FSettings.METhreshold != 0 ? in->pict_type : AV_PICTURE_TYPE_NONE;
        frame->pts = ost.SyncOpts;
        frame->sample_aspect_ratio = encoder->sample_aspect_ratio;
        // A raw picture is shown before it is encoded, other pictures only if the call returned
        // bytes. An encoder that holds pictures back returns 0 at first, and nothing is previewed
        // for those calls.
        if (rawPicture && FPreviewFlags != 0)
            Preview(frame.get(), encoder);
        bytes = EncodeVideo(ost, frame.get());
        if (!rawPicture && bytes > 0 && FPreviewFlags != 0)
            Preview(frame.get(), encoder);
        ++ost.SyncOpts;
        ++ost.FrameNumber;
    }
    // `bytes` belongs to the last copy, so a repeated picture writes at most one statistics line.
    if (bytes > 0 && !FSettings.VStatsFilename.empty())
        WriteVideoStats(ost, bytes);
}

// Sends one picture and then takes out every packet that is ready, returning their total size.
// Emptying the encoder each time leaves it able to accept the next picture. The result is 0 while
// the encoder is still collecting input, and may cover several packets.
int TCustomFFmpeg::EncodeVideo(TOutputStream& ost, AVFrame* frame)
{
    AVCodecContext* encoder = ost.Codec;
    if (AVCodecLib.avcodec_send_frame(encoder, frame) < 0)
        throw FFmpegException("Video encoding failed");
    TVideoStreamState& state = VideoState(ost);
    AVPacket* packet = FRun.OutPacket;
    int bytes = 0;
    for (;;) {
        const int received = AVCodecLib.avcodec_receive_packet(encoder, packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            break;
        if (received < 0)
            throw FFmpegException("Video encoding failed");
        bytes += packet->size;
        FRun.VideoSize += packet->size;
        // A negative result means no picture type is known for this packet; the last known one
        // then stays for the statistics line.
        if (const int pictureType = TakeEncoderStats(ost, packet); pictureType >= 0)
            state.LastPictureType = pictureType;
        if (ost.LogFile && encoder->stats_out)
            std::fputs(encoder->stats_out, ost.LogFile);
        // Timestamps go from encoder ticks to the stream's time base before writing: tick 3 at
        // 1/25 becomes 10800 at 1/90000.
        AVCodecLib.av_packet_rescale_ts(packet, encoder->time_base, ost.Stream->time_base);
        packet->stream_index = ost.StreamIndex;
        WritePacket(ost, packet);
    }
    return bytes;
}

void TCustomFFmpeg::WriteVideoStats(TOutputStream& ost, int bytes)
{
    AVCodecContext* encoder = ost.Codec;
    if (encoder->codec_type != AVMEDIA_TYPE_VIDEO)
        return;
    // The file is opened, and emptied, when the first line is due; all streams then share it.
    if (!FVideo.StatsFile) {
        FVideo.StatsFile = std::fopen(FSettings.VStatsFilename.c_str(), "w");
        if (!FVideo.StatsFile)
            throw FFmpegException("fopen fail: " + FSettings.VStatsFilename);
    }
    const TVideoStreamState& state = VideoState(ost);
    std::string line = FormatText("frame= %5d q= %2.1f ", ost.FrameNumber,
                                  static_cast<double>(ost.LastQuality) / FF_QP2LAMBDA);
    if (encoder->flags & AV_CODEC_FLAG_PSNR) {
        // The error sum is divided by the largest possible one, so a ratio of 0.001 gives 30 dB.
        // An error of 0 has no logarithm and is shown as 99.99.
        const double scale = static_cast<double>(encoder->width) * encoder->height * 255.0 * 255.0;
        const double error = static_cast<double>(ost.LastErrors[0]) / scale;
        line += FormatText("PSNR= %6.2f ", error > 0 ? -10.0 * std::log10(error) : 99.99);
    }
    line += FormatText("f_size= %6d ", bytes);
    const double timeBase = av_q2d(encoder->time_base);
    // The lower bound keeps the average bit rate from being divided by zero at the very start.
    const double t = std::max(static_cast<double>(ost.SyncOpts) * timeBase, 0.01);
    const double videoSize = static_cast<double>(FRun.VideoSize);
    // The momentary rate treats the bytes as one tick's worth: 5000 bytes at 1/25 s are 40000 bits
    // in 0.04 s, or 1000 kbit/s. The average uses the size of all video packets so far.
    line += FormatText("s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ", videoSize / 1024, t,
                       bytes * 8 / timeBase / 1000, videoSize * 8 / t / 1000);
    line += FormatText("type= %c\n", AVUtilLib.av_get_picture_type_char(
                                         static_cast<AVPictureType>(state.LastPictureType)));
    std::fputs(line.c_str(), FVideo.StatsFile);
}

// Shows a picture through the bitmap callback or in the preview window, under the preview lock.
// Exceptions from either are logged and do not stop the encoding.
void TCustomFFmpeg::Preview(const AVFrame* picture, const AVCodecContext* encoder)
{
    std::lock_guard lock(PreviewLock());
    const int flags = FPreviewFlags;
    const int64_t now = AVUtilLib.av_gettime_relative();
    // More than 100000 microseconds must have passed, which limits the preview to about ten
    // pictures a second across all streams.
    const bool due = now - FVideo.LastPreviewTime > 100000;
    const int64_t pts = picture->pts == AV_NOPTS_VALUE
                            ? AV_NOPTS_VALUE
                            : AVUtilLib.av_rescale_q(picture->pts, encoder->time_base, MicrosecondBase);
    // The callback goes first: with both bits set and a callback present, the window branch is not
    // reached.
    if ((flags & 2) && Callbacks.PreviewBitmap) {
        if (due) {
            if (FVideo.PreviewConverter.ToRGB(picture)) {
                const TFramePicture bitmap = FVideo.PreviewConverter.Picture();
                try {
                    SyncCall([&] { Callbacks.PreviewBitmap(*this, bitmap, FVideo.DecodedFrames, pts); });
                } catch (const std::exception& e) {
                    Log(elError, std::string("Error occurs OnPreviewBitmap: ") + e.what());
                }
            } else {
                Log(elError, "Cannot initialize the toRGB conversion context");
                // Clearing the bit stops the same failure from being logged again for every due
                // picture; the other bits are left as they are.
                FPreviewFlags.fetch_and(~2);
            }
            FVideo.LastPreviewTime = now;
        }
    } else if ((flags & 1) && due) {
        if (FVideo.PreviewConverter.ToRGB(picture)) {
            if (!FVideo.Previewer)
                FVideo.Previewer = std::make_unique<TPreviewer>(PreviewWindow);
            bool open = false;
            try {
                open = FVideo.Previewer->ShowFrame(FVideo.PreviewConverter.Picture(), FVideo.DecodedFrames, pts);
            } catch (const std::exception& e) {
                // A window that cannot show a frame is closed; the run goes on.
                Log(elError, std::string("Error occurs in the preview window: ") + e.what());
            }
            if (!open)
                FPreviewFlags.fetch_and(~1);
        } else {
            Log(elError, "Cannot initialize the toRGB conversion context");
            FPreviewFlags.fetch_and(~1);
        }
        FVideo.LastPreviewTime = now;
    }
    // Reads the flags anew instead of the copy taken above, so a bit cleared meanwhile, here or
    // elsewhere, closes the window in this call.
    if (!(FPreviewFlags & 1))
        FVideo.Previewer.reset();
}
