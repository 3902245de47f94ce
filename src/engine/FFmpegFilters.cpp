// The video filter graph of an encoded video stream: the decoded frames go
// through a "buffer" source, an optional scale to the encoder's size, the
// filter text and a format conversion to the encoder's pixel format, into a
// "buffersink", whose output size the encoder takes.

#include "engine/CustomFFmpeg.h"

#include "engine/FFmpegException.h"
#include "media/EntryPoints.h"

// Builds the graph in ost and returns 0, or -1 on failure, when a graph already allocated stays in
// ost. The size the encoder holds on entry is only the target of the scale; on success it is
// replaced by what the sink delivers plus the pad bands.
int TCustomFFmpeg::ConfigureFilters(TInputStream& ist, TOutputStream& ost)
{
    const bool cropping = FSettings.FrameTopBand || FSettings.FrameBottomBand || FSettings.FrameLeftBand ||
                          FSettings.FrameRightBand;
    if (cropping) {
        FLastErrMsg = "Cannot enable crop options and filters at the same time.";
        return -1;
    }
    AVCodecContext* decoder = ist.Decoder;
    AVCodecContext* encoder = ost.Codec;
    ost.FilterGraph = AVFilterLib.avfilter_graph_alloc();
    if (!ost.FilterGraph)
        return -1;
    const AVRational sar = decoder->sample_aspect_ratio.num != 0 ? decoder->sample_aspect_ratio : AVRational{1, 1};
    // The time base is in microseconds because FilterVideo stamps each frame with ist.Pts in that
    // unit. An unset pixel aspect, 0 in the numerator, is passed as 1/1.
    const std::string sourceArgs =
        FormatText("video_size=%dx%d:pix_fmt=%d:time_base=1/1000000:pixel_aspect=%d/%d", decoder->width,
                   decoder->height, decoder->pix_fmt, sar.num, sar.den);
    if (AVFilterLib.avfilter_graph_create_filter(&ost.FilterSource, AVFilterLib.avfilter_get_by_name("buffer"),
                                                 "src", sourceArgs.c_str(), nullptr, ost.FilterGraph) < 0 ||
        AVFilterLib.avfilter_graph_create_filter(&ost.FilterSink, AVFilterLib.avfilter_get_by_name("buffersink"),
                                                 "out", nullptr, nullptr, ost.FilterGraph) < 0)
        return -1;

    const int padWidth = FSettings.FramePadLeft + FSettings.FramePadRight;
    const int padHeight = FSettings.FramePadTop + FSettings.FramePadBottom;
    std::string text;
    // The encoder's size includes the pad bands, the filtered picture does not. With a 1920x1080
    // source, a 1280x720 encoder and 10 pixels of pad left and right, 1940 differs from 1280, so
    // the text starts with scale=1260:720.
    if (decoder->width + padWidth != encoder->width || decoder->height + padHeight != encoder->height)
        text = FormatText("scale=%d:%d:flags=0x%X,", encoder->width - padWidth, encoder->height - padHeight,
                          static_cast<unsigned>(FSettings.SwsFlags));
    text += FSettings.VFilters;
    text += FormatText(",format=%s", AVUtilLib.av_get_pix_fmt_name(encoder->pix_fmt));

    AVFilterInOut* outputs = AVFilterLib.avfilter_inout_alloc();
    AVFilterInOut* inputs = AVFilterLib.avfilter_inout_alloc();
    if (!outputs || !inputs) {
        AVFilterLib.avfilter_inout_free(&outputs);
        AVFilterLib.avfilter_inout_free(&inputs);
        return -1;
    }
    // The ends are named from the text's side: the source's open output feeds its input "in", and
    // its output "out" runs into the sink. The names are duplicated because avfilter_inout_free
    // frees them.
    outputs->name = AVUtilLib.av_strdup("in");
    outputs->filter_ctx = ost.FilterSource;
    inputs->name = AVUtilLib.av_strdup("out");
    inputs->filter_ctx = ost.FilterSink;
    const int parsed = AVFilterLib.avfilter_graph_parse_ptr(ost.FilterGraph, text.c_str(), &inputs, &outputs, nullptr);
    AVFilterLib.avfilter_inout_free(&outputs);
    AVFilterLib.avfilter_inout_free(&inputs);
    if (parsed < 0 || AVFilterLib.avfilter_graph_config(ost.FilterGraph, nullptr) < 0)
        return -1;

    const int width = AVFilterLib.av_buffersink_get_w(ost.FilterSink);
    const int height = AVFilterLib.av_buffersink_get_h(ost.FilterSink);
    // The filters' real size is known only once the graph is configured. Without pads it is taken
    // as it is, so crop=640:360 makes a 640x360 encoder; with pads it has to match FrameWidth and
    // FrameHeight.
    if (padWidth + padHeight == 0 || (width == FSettings.FrameWidth && height == FSettings.FrameHeight)) {
        encoder->width = width + padWidth;
        encoder->height = height + padHeight;
        return 0;
    }
    FLastErrMsg = "Cannot enable pad options and the filters which resize frame at the same time. "
                  "(crop, rotate, scale, transpose, etc.)";
    return -1;
}

// One decoded frame can yield none, one or several filtered frames, and each goes to VideoOut
// before the method returns.
void TCustomFFmpeg::FilterVideo(TOutputStream& ost, TInputStream& ist, AVFrame* frame)
{
    frame->pts = ist.Pts;
    // KEEP_REF leaves the caller's frame its own reference, so it stays usable after the call.
    if (AVFilterLib.av_buffersrc_add_frame_flags(ost.FilterSource, frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
        throw FFmpegException("Error while feeding the filter graph");
    AVFrame* filtered = AVUtilLib.av_frame_alloc();
    if (!filtered)
        throw FFmpegException("av_malloc failed");
    while (AVFilterLib.av_buffersink_get_frame(ost.FilterSink, filtered) >= 0) {
        // VideoOut gets ist rather than a time, so ist.Pts is lent the filtered frame's time and
        // put back afterwards, on a throw too. In a sink time base of 1/25, pts 50 becomes
        // 2000000.
        const int64_t decodedPts = ist.Pts;
        if (filtered->pts != AV_NOPTS_VALUE)
            ist.Pts = AVUtilLib.av_rescale_q(filtered->pts, AVFilterLib.av_buffersink_get_time_base(ost.FilterSink),
                                             AVRational{1, 1000000});
        try {
            VideoOut(ost, ist, filtered);
        } catch (...) {
            ist.Pts = decodedPts;
            AVUtilLib.av_frame_free(&filtered);
            throw;
        }
        ist.Pts = decodedPts;
        AVUtilLib.av_frame_unref(filtered);
    }
    AVUtilLib.av_frame_free(&filtered);
}
