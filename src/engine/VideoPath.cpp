/*
 * Takes decoded pictures to the form the open encoder expects. SetUp fixes the bands, the
 * encoder-side picture and either a scaler or a filter graph, and must run before the other steps
 * because they read the encoder pointer and sizes it stores. Without a graph, FrameCount decides
 * how often a picture is used and Shape crops, scales and pads it. With a graph, pictures pass
 * through SendToFilters and NextFiltered first, and Shape then only adds the pads. FPicture is the
 * shared target buffer of scaling and padding, and the band and resample fields describe the input
 * size currently expected.
 */
#include "engine/VideoPath.h"

#include "engine/FFmpegException.h"
#include "util/StrUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// The graph is opened with this time base, so the pts given to SendToFilters must be in
// microseconds; NextFiltered converts back to the same unit.
constexpr AVRational MicrosecondBase{1, 1000000};

int CeilShift(int value, int shift)
{
    // Shifting a negative number right rounds down, so negating before and after rounds up: 1081
    // with shift 1 gives -1081 >> 1 = -541, hence 541. Chroma planes of odd-sized pictures need
    // that extra row or column.
    return -((-value) >> shift);
}

// Whether the format's planes can be offset and filled sample by sample.
bool PlanarLayout(const AVPixFmtDescriptor* desc)
{
    // An unknown format (null descriptor) is refused. Palette, hardware and bitstream formats have
    // no whole-byte samples that a pointer offset could reach. Packed formats such as RGB24 do
    // pass, since their step is a whole number of bytes.
    return desc && !(desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM));
}

// Bytes per sample of a plane.
int PlaneStep(const AVPixFmtDescriptor* desc, int plane)
{
    // The first component found in the plane decides. Interleaved components share one step: both
    // chroma components of NV12 report 2, those of RGB24 report 3.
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
    // Offsets are counted in each plane's own samples. For yuv420p seen from (16, 8), luma moves
    // by 8 rows and 16 bytes, chroma by 4 rows and 8 bytes. Planes the format lacks stay null in
    // the result.
    for (int p = 0; p < 4; ++p) {
        planes[p] = frame->data[p];
        strides[p] = frame->linesize[p];
        if (!planes[p])
            continue;
        const bool chroma = p == 1 || p == 2;
        const int hs = chroma ? desc->log2_chroma_w : 0;
        const int vs = chroma ? desc->log2_chroma_h : 0;
        // An odd x with halved chroma would lie in the middle of a chroma sample, and luma and
        // chroma would drift apart, so such a position is refused instead of rounded.
        if (((x >> hs) << hs) != x || ((y >> vs) << vs) != y)
            return false;
        planes[p] += (y >> vs) * strides[p] + (x >> hs) * PlaneStep(desc, p);
    }
    return true;
}

// Fills the bands around the inner picture with the pad colour (Y, U, V,
// full alpha); formats without YUV planes get black-zero bytes.
void FillPadBands(AVFrame* frame, int top, int bottom, int left, int right, const std::array<int, 3>& color)
{
    const AVPixFmtDescriptor* desc = AVUtilLib.av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    const bool yuv = !(desc->flags & AV_PIX_FMT_FLAG_RGB) && (desc->flags & AV_PIX_FMT_FLAG_PLANAR);
    for (int p = 0; p < 4 && frame->data[p]; ++p) {
        const bool chroma = p == 1 || p == 2;
        const int hs = chroma ? desc->log2_chroma_w : 0;
        const int vs = chroma ? desc->log2_chroma_h : 0;
        const int step = PlaneStep(desc, p);
        // The plane sizes round up to match how FFmpeg sizes subsampled planes; the band widths
        // below round down, which loses nothing because CheckBands only lets through whole chroma
        // samples.
        const int height = CeilShift(frame->height, vs);
        const int width = CeilShift(frame->width, hs);
        const int depth = desc->comp[p < desc->nb_components ? p : 0].depth;
        // The pad colour is given in 8-bit terms and shifted up for deeper formats: luma 16 at 10
        // bits becomes 16 << 2 = 64. The fourth plane is alpha and gets the highest value, 1023 at
        // 10 bits.
        const int value = !yuv ? 0 : (p < 3 ? color[static_cast<size_t>(p)] << (depth > 8 ? depth - 8 : 0)
                                            : (1 << depth) - 1);
        // Fills the half-open rectangle from (x0, y0) to (x1, y1) in samples of this plane; an
        // empty range writes nothing, so a missing band needs no test of its own.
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
        // Top and bottom bands span the full width and the side bands only the rows between, so
        // corners are not written twice. For a 1080-line yuv420p picture with 8 lines of pad above
        // and below, chroma has 540 rows and the inner part runs from row 4 to 536.
        const int innerTop = top >> vs;
        const int innerBottom = height - (bottom >> vs);
        fill(0, 0, width, innerTop);
        fill(0, innerBottom, width, height);
        fill(0, innerTop, left >> hs, innerBottom);
        fill(width - (right >> hs), innerTop, width, innerBottom);
    }
}

const char* const PadAndResizeText =
    "Cannot enable pad options and the filters which resize frame at the same time. "
    "(crop, rotate, scale, transpose, etc.)";

}  // namespace

// The settings are kept by reference, not copied, so they must outlive this object.
TVideoPath::TVideoPath(const TFFmpegSettings& settings, TEngineLogFunction log)
    : FSettings(settings), FLog(std::move(log))
{
}

// The order matters: the bands must be known before the resample test and InnerWidth, both of
// which use the pads. With neither filter text nor a turn the scaler is prepared here and the
// graph stays unused.
bool TVideoPath::SetUp(AVCodecContext* encoder, AVStream* stream, const AVCodecContext* decoder, int scalerFlags,
                       bool variableRate, int fileIndex, int streamIndex)
{
    FEncoder = encoder;
    FStream = stream;
    FScalerFlags = scalerFlags;
    FVariableRate = variableRate;
    FFileIndex = fileIndex;
    FStreamIndex = streamIndex;
    // What the stream information could not tell (a damaged or cut stream)
    // no scaler or filter can be made for.
    if (decoder->pix_fmt == AV_PIX_FMT_NONE || !AVUtilLib.av_pix_fmt_desc_get(decoder->pix_fmt))
        throw FFmpegException(FormatText("Input stream #%d.%d: the pixel format of the video is unknown, the stream "
                                         "cannot be decoded (damaged or incomplete file?)",
                                         fileIndex, streamIndex),
                              TFailureCause::Damaged);
    if (decoder->width <= 0 || decoder->height <= 0)
        throw FFmpegException(FormatText("Input stream #%d.%d: the frame size of the video is unknown, the stream "
                                         "cannot be decoded (damaged or incomplete file?)",
                                         fileIndex, streamIndex),
                              TFailureCause::Damaged);
    // Takes its size and format from the encoder, so the caller must have filled those in before
    // SetUp.
    AllocatePicture();
    SetBands();
    // Compares the encoder's size with what cropping and padding alone would give. A 1920x1080
    // source with bands of 140 above and below fits a 1920x800 encoder without scaling, as 1080 -
    // 280 = 800.
    FResampleNeeded = encoder->width != decoder->width - FLeftBand - FRightBand + FPadLeft + FPadRight ||
                      encoder->height != decoder->height - FTopBand - FBottomBand + FPadTop + FPadBottom ||
                      encoder->pix_fmt != decoder->pix_fmt;
    FInitialWidth = decoder->width;
    FInitialHeight = decoder->height;
    // CheckInputSize compares later pictures with these cropped values to notice a change in the
    // stream.
    FResampleWidth = decoder->width - FLeftBand - FRightBand;
    FResampleHeight = decoder->height - FTopBand - FBottomBand;
    FResamplePixFmt = decoder->pix_fmt;
    FScaler.SetTarget(encoder->pix_fmt, InnerWidth(), InnerHeight(), FScalerFlags);

    CheckBands();
    if (!NeedsGraph()) {
        if (FResampleNeeded && !FScaler.Prepare(FResampleWidth, FResampleHeight, decoder->pix_fmt))
            throw FFmpegException("Cannot get resampling context");
        return true;
    }
    // A reason left from an earlier attempt must not be reported for this one.
    FFilterError.clear();
    if (!ConfigureFilters(decoder))
        return false;
    // The graph may have changed the encoder's size.
    if (FPicture->width != encoder->width || FPicture->height != encoder->height) {
        // av_frame_get_buffer does not release buffers a frame already holds, so the old ones go
        // first. The unref also resets format and size, which AllocatePicture sets again.
        AVUtilLib.av_frame_unref(FPicture.get());
        AllocatePicture();
    }
    return true;
}

void TVideoPath::CheckBands() const
{
    const AVPixFmtDescriptor* desc = AVUtilLib.av_pix_fmt_desc_get(FEncoder->pix_fmt);
    if (!desc || !FPadNeeded)
        return;
    // The picture is written into the padded one from the first band on: a
    // band must fall on whole chroma samples.
    const int across = 1 << desc->log2_chroma_w;
    // With yuv420p both steps are 2, so a left pad of 3 raises; with yuv422p only the horizontal
    // pads must be even, since down is 1.
    const int down = 1 << desc->log2_chroma_h;
    if (FPadLeft % across != 0 || FPadRight % across != 0 || FPadTop % down != 0 || FPadBottom % down != 0)
        throw FFmpegException(FormatText("Pad bands must be multiples of %d across and %d down for the pixel "
                                         "format %s",
                                         across, down, desc->name));
}

void TVideoPath::AllocatePicture()
{
    if (!FPicture)
        FPicture.reset(AVUtilLib.av_frame_alloc());
    if (!FPicture)
        throw FFmpegException("Cannot allocate temp picture, check pix fmt");
    // av_frame_get_buffer reads format, width and height from the frame, so they must be set
    // before it is called.
    FPicture->format = FEncoder->pix_fmt;
    FPicture->width = FEncoder->width;
    FPicture->height = FEncoder->height;
    if (AVUtilLib.av_frame_get_buffer(FPicture.get(), 0) < 0)
        throw FFmpegException("Cannot allocate temp picture, check pix fmt");
}

void TVideoPath::SetBands()
{
    // The initial values keep the bands as configured. CheckInputSize scales from them and not
    // from the current ones, so rounding does not add up over several size changes.
    FTopBand = FInitialTopBand = FSettings.FrameTopBand;
    FBottomBand = FInitialBottomBand = FSettings.FrameBottomBand;
    FLeftBand = FInitialLeftBand = FSettings.FrameLeftBand;
    FRightBand = FInitialRightBand = FSettings.FrameRightBand;
    FCropNeeded = FTopBand || FBottomBand || FLeftBand || FRightBand;
    FPadTop = FSettings.FramePadTop;
    FPadBottom = FSettings.FramePadBottom;
    FPadLeft = FSettings.FramePadLeft;
    FPadRight = FSettings.FramePadRight;
    FPadNeeded = FPadTop || FPadBottom || FPadLeft || FPadRight;
}

bool TVideoPath::ConfigureFilters(const AVCodecContext* decoder)
{
    const TFFmpegSettings& s = FSettings;
    // Only filter text excludes crop bands. A turned source without filter text may have them, and
    // AddTurnAndCrop then crops inside the graph.
    if (!s.VFilters.empty() && (s.FrameTopBand || s.FrameBottomBand || s.FrameLeftBand || s.FrameRightBand)) {
        FFilterError = "Cannot enable crop options and filters at the same time.";
        return false;
    }
    return BuildFilters(decoder->width, decoder->height, decoder->pix_fmt, decoder->sample_aspect_ratio, false);
}

// Builds with the encoder taken as open: its size and aspect stay untouched and the new graph has
// to fit them.
bool TVideoPath::RemakeFilters(const AVFrame* in)
{
    FFilterError.clear();
    return BuildFilters(in->width, in->height, in->format, in->sample_aspect_ratio, true);
}

// Chains source, turn, crop, scaler, filter text and sink at the start; once the encoder is open,
// crop and first scaler drop out and a last scaler stands before the sink. Before the encoder
// opens, the graph's output decides the encoder's size; afterwards the encoder's size decides the
// graph's output.
bool TVideoPath::BuildFilters(int width, int height, int format, AVRational aspect, bool encoderOpen)
{
    const TFFmpegSettings& s = FSettings;
    TVideoFilterGraph& graph = FFilters;
    AVCodecContext* encoder = FEncoder;
    // Each failure after this point releases the half-built graph, so a partly linked one is not
    // left behind.
    const auto fail = [&graph] {
        graph.Release();
        return false;
    };
    if (!graph.Open(width, height, format, aspect, MicrosecondBase, encoder->pix_fmt))
        return fail();

    // Built from the encoder's size before it is changed further down, and without the pads, which
    // Shape adds after the graph.
    const std::string scaleArgs = FormatText("w=%d:h=%d:flags=%d", InnerWidth(), InnerHeight(), FScalerFlags);
    AVFilterContext* last = graph.Source();
    // Both last and the local width and height are changed by the call, so the size test below
    // sees the turned and cropped picture.
    if (!AddTurnAndCrop(last, width, height, encoderOpen))
        return fail();
    if (!encoderOpen && (width + FPadLeft + FPadRight != encoder->width ||
                         height + FPadTop + FPadBottom != encoder->height)) {
        AVFilterContext* scale = graph.AddFilter("scale", "scale", scaleArgs.c_str());
        if (!scale || !graph.Link(last, scale))
            return fail();
        last = scale;
    }
    // A graph remade for pictures of another size ends in a scaler to the
    // size the open encoder takes.
    AVFilterContext* end = graph.Sink();
    if (encoderOpen) {
        end = graph.AddFilter("scale", "fit", scaleArgs.c_str());
        if (!end || !graph.Link(end, graph.Sink()))
            return fail();
    }
    const bool linked = s.VFilters.empty() ? graph.Link(last, end) : graph.Parse(s.VFilters, last, end);
    if (!linked || !graph.Configure(FormatText("flags=%d", FScalerFlags)))
        return fail();
    if (encoderOpen)
        return true;

    const int outWidth = graph.OutputWidth();
    const int outHeight = graph.OutputHeight();
    // The graph output is compared with the configured frame size, since filters that resize would
    // make the chosen pads meaningless.
    if (FPadNeeded && (outWidth != s.FrameWidth || outHeight != s.FrameHeight)) {
        FFilterError = PadAndResizeText;
        return fail();
    }
    // The graph yields only the inner picture: an output of 1280x720 with pads of 8 above and
    // below makes the encoder 1280x736.
    encoder->width = outWidth + FPadLeft + FPadRight;
    encoder->height = outHeight + FPadTop + FPadBottom;
    const AVRational sinkAspect = graph.OutputAspect();
    // A numerator of 0 means the aspect is unknown, and the one set before is then kept.
    if (sinkAspect.num != 0)
        encoder->sample_aspect_ratio = FStream->sample_aspect_ratio = sinkAspect;
    return true;
}

bool TVideoPath::AddTurnAndCrop(AVFilterContext*& last, int& width, int& height, bool encoderOpen)
{
    if (FRotation == 0)
        return true;
    TVideoFilterGraph& graph = FFilters;
    // Appends one filter to the chain and moves last on to it; on failure last stays where it was.
    const auto add = [&](const char* filter, const char* name, const char* arguments) {
        AVFilterContext* next = graph.AddFilter(filter, name, arguments);
        if (!next || !graph.Link(last, next))
            return false;
        last = next;
        return true;
    };
    // A half turn is a flip both ways and keeps the size. Any other turn that is not 90 is made
    // counter-clockwise, which is how 270 is handled, and swaps width and height.
    if (FRotation == 180) {
        if (!add("hflip", "turn_h", "") || !add("vflip", "turn_v", ""))
            return false;
    } else {
        if (!add("transpose", "turn", FRotation == 90 ? "dir=clock" : "dir=cclock"))
            return false;
        std::swap(width, height);
    }
    // The crop bands are those of the upright picture; a graph remade for
    // another size only scales.
    if (encoderOpen || !FCropNeeded)
        return true;
    // For a 1920x1080 source turned by 90 the size is now 1080x1920; bands of 100 above and below
    // give w=1080:h=1720:x=0:y=100.
    width -= FLeftBand + FRightBand;
    height -= FTopBand + FBottomBand;
    const std::string crop = FormatText("w=%d:h=%d:x=%d:y=%d", width, height, FLeftBand, FTopBand);
    return add("crop", "crop", crop.c_str());
}

bool TVideoPath::SendToFilters(const AVFrame* in, int64_t pts)
{
    // The clone shares the picture data but has its own fields, so setting the pts leaves the
    // caller's frame unchanged.
    TFramePtr input(AVUtilLib.av_frame_clone(in));
    if (!input)
        throw FFmpegException("av_malloc failed");
    input->pts = pts;
    return FFilters.Send(input.get()) >= 0;
}

bool TVideoPath::FlushFilters()
{
    // A null frame marks the end of input, after which the graph can give out the pictures it
    // still holds.
    return FFilters.IsOpen() && FFilters.Send(nullptr) >= 0;
}

AVFrame* TVideoPath::NextFiltered(int64_t& pts)
{
    if (!FFiltered)
        FFiltered.reset(AVUtilLib.av_frame_alloc());
    if (!FFiltered)
        throw FFmpegException("av_malloc failed");
    // One frame is used again for each picture, so this drops the data of the previous result, and
    // the caller must be done with it.
    AVUtilLib.av_frame_unref(FFiltered.get());
    if (FFilters.Receive(FFiltered.get()) < 0)
        return nullptr;
    // The no-timestamp marker is itself a number and must not be rescaled like a time. A pts of 50
    // in a time base of 1/25 becomes 2000000.
    pts = FFiltered->pts == AV_NOPTS_VALUE
              ? AV_NOPTS_VALUE
              : AVUtilLib.av_rescale_q(FFiltered->pts, FFilters.OutputTimeBase(), MicrosecondBase);
    return FFiltered.get();
}

void TVideoPath::LogSizeChange(const AVFrame* in)
{
    const char* formatName = AVUtilLib.av_get_pix_fmt_name(static_cast<AVPixelFormat>(in->format));
    FLog(elQuiet, FormatText("Input Stream #%d.%d frame size changed to %dx%d, %s", FFileIndex, FStreamIndex,
                             in->width, in->height, formatName ? formatName : "none"));
}

void TVideoPath::CheckInputSize(const AVFrame* in)
{
    if (in->width - FLeftBand - FRightBand == FResampleWidth &&
        in->height - FTopBand - FBottomBand == FResampleHeight && in->format == FResamplePixFmt)
        return;
    LogSizeChange(in);
    // Scales a band in proportion to the new size and rounds it down to an even number. A band of
    // 140 in 1080 lines becomes 720 * 140 / 1080 = 93, then 92, at 720 lines. The shift-free mask
    // applies last, since & binds weaker than the division.
    const auto scaled = [](int size, int band, int initial) { return initial > 0 ? size * band / initial & ~1 : 0; };
    FTopBand = scaled(in->height, FInitialTopBand, FInitialHeight);
    FBottomBand = scaled(in->height, FInitialBottomBand, FInitialHeight);
    FLeftBand = scaled(in->width, FInitialLeftBand, FInitialWidth);
    FRightBand = scaled(in->width, FInitialRightBand, FInitialWidth);
    FCropNeeded = FTopBand || FBottomBand || FLeftBand || FRightBand;
    FResampleWidth = in->width - FLeftBand - FRightBand;
    FResampleHeight = in->height - FTopBand - FBottomBand;
    FResamplePixFmt = in->format;
    // A stream that needed no scaling at the start needs it now: the
    // encoder keeps its size.
    FResampleNeeded = true;
    if (!FScaler.Prepare(FResampleWidth, FResampleHeight, static_cast<AVPixelFormat>(in->format)))
        throw FFmpegException("Cannot get resampling context");
}

// The position is compared in units of the encoder's time base. The returned count is not added to
// syncOpts here.
int TVideoPath::FrameCount(double syncIpts, int64_t& syncOpts)
{
    const double timeBase = av_q2d(FEncoder->time_base);
    const int method = FSettings.VideoSyncMethod;
    syncIpts += FClockShift;
    // Method 0, or a negative method with a time base of 1/1000 or finer, passes each picture once
    // and places it by its own timestamp, so nothing is dropped or duplicated.
    if (!(method > 0 || (method != 0 && timeBase > 0.001))) {
        syncOpts = std::llround(syncIpts / timeBase);
        return 1;
    }
    int frames = 1;
    // Positive when the picture lies ahead of the output position, negative when it lies behind
    // it.
    double vdelta = syncIpts / timeBase - static_cast<double>(syncOpts);
    // A picture far from its place follows the last one, and the pictures
    // after it keep their distance to it.
    if (std::fabs(vdelta) > std::max(MaxTimestampJumpSeconds / timeBase, 1.0)) {
        // With a time base of 0.04 and syncOpts at 100 (4 s), a picture at 3600 s gives a jump of
        // 3596 s if that exceeds the limit. The shift then maps the next one at 3600.04 s to 4.04
        // s. syncIpts still holds the unshifted value, and setting vdelta to 0 keeps the branches
        // below from using it.
        const double jump = vdelta * timeBase;
        FClockShift -= jump;
        vdelta = 0.0;
        FLog(elWarning, FormatText("Input stream #%d.%d: timestamp jump of %.3f s taken as a discontinuity",
                                   FFileIndex, FStreamIndex, jump));
    }
    if (vdelta < -1.1) {
        frames = 0;
    } else if (method == 2 || (method < 0 && FVariableRate)) {
        // With variable rate a gap is kept by moving the output position to the picture instead of
        // filling it with duplicates.
        if (vdelta <= -0.6)
            frames = 0;
        else if (vdelta > 0.6)
            syncOpts = std::llround(syncIpts / timeBase);
    } else if (vdelta > 1.1) {
        // At a constant rate gaps are filled: at 0.04 s per frame, a picture at 0.48 s with
        // syncOpts 10 has vdelta 2 and is sent twice. A vdelta of 1.3 still rounds to one frame.
        frames = static_cast<int>(std::lround(vdelta));
    }
    if (frames == 0) {
        ++FDropped;
        if (FSettings.Verbose > 2)
            FLog(elVerbose, "*** drop!");
    } else if (frames > 1) {
        FDuplicated += frames - 1;
        if (FSettings.Verbose > 2)
            FLog(elVerbose, FormatText("*** %d dup!", frames - 1));
    }
    return frames;
}

void TVideoPath::PictureError(const char* text)
{
    // Without exit on error this returns normally, so the caller must give up the picture itself,
    // as Shape does by returning null.
    if (FSettings.ExitOnError)
        throw FFmpegException(text);
    FLog(elError, text);
}

TFramePtr TVideoPath::Shape(const AVFrame* in)
{
    const bool filters = FFilters.IsOpen();
    if (!filters)
        CheckInputSize(in);
    // A new reference to the same data: the cropping below changes the fields and pointers of this
    // frame and leaves `in` as it was.
    TFramePtr source(AVUtilLib.av_frame_clone(in));
    if (!source)
        throw FFmpegException("av_malloc failed");
    if (!filters && FCropNeeded) {
        source->crop_top = static_cast<size_t>(FTopBand);
        source->crop_bottom = static_cast<size_t>(FBottomBand);
        source->crop_left = static_cast<size_t>(FLeftBand);
        source->crop_right = static_cast<size_t>(FRightBand);
        // Cropping moves the plane pointers and shrinks the size without copying pixels. The
        // unaligned flag makes the left band exact; otherwise it could be rounded to keep the
        // pointers aligned.
        if (AVUtilLib.av_frame_apply_cropping(source.get(), AV_FRAME_CROP_UNALIGNED) < 0) {
            PictureError("error cropping picture");
            return nullptr;
        }
    }
    // Pictures from the graph already have the inner size and are not scaled a second time.
    const bool scale = FResampleNeeded && !filters;
    if (!scale && !FPadNeeded)
        return source;

    // The encoder may still hold the last picture.
    if (AVUtilLib.av_frame_make_writable(FPicture.get()) < 0)
        throw FFmpegException("Cannot allocate temp picture, check pix fmt");
    uint8_t* planes[4];
    int strides[4];
    // The pointers must be taken after the frame is made writable, because that step may give it
    // new buffers. They start at the inner picture, so scaler and copy write past the pads.
    if (!PlaneView(FPicture.get(), FPadLeft, FPadTop, planes, strides)) {
        PictureError("error padding picture");
        return nullptr;
    }
    if (scale) {
        if (!FScaler.Convert(source.get(), planes, strides))
            throw FFmpegException("Cannot get resampling context");
    } else {
        // A plain copy cannot convert, so both frames must have the same pixel format.
        if (source->format != FPicture->format) {
            PictureError("error padding picture");
            return nullptr;
        }
        // The smaller of both sizes bounds the copy, so a larger source cannot write beyond the
        // inner picture.
        AVUtilLib.av_image_copy(planes, strides, const_cast<const uint8_t**>(source->data), source->linesize,
                                static_cast<AVPixelFormat>(source->format), std::min(source->width, InnerWidth()),
                                std::min(source->height, InnerHeight()));
    }
    if (FPadNeeded)
        FillPadBands(FPicture.get(), FPadTop, FPadBottom, FPadLeft, FPadRight, FSettings.PadColor);
    // The caller gets its own reference to FPicture's buffers. While it is held, the next call
    // finds them shared and moves to a fresh copy instead of overwriting them. Timestamps of `in`
    // are not carried over on this path.
    TFramePtr shaped(AVUtilLib.av_frame_clone(FPicture.get()));
    if (!shaped)
        throw FFmpegException("av_malloc failed");
    return shaped;
}
