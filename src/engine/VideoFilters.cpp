// Video filter graphs: the graph of the "vfilters" option between the
// decoder and the encoder, and the deinterlacer of the "deinterlace" option.
// Frames enter a graph with microsecond timestamps.

#include "engine/CustomFFmpeg.h"

#include "media/EntryPoints.h"

namespace {

// A "buffer" source named "src" for pictures of that size and format and a
// "buffersink" named "out" delivering pixelFormat (any when none).
bool OpenEnds(TFilterGraph& graph, int width, int height, int format, AVRational aspect, int pixelFormat)
{
    // A failure here or below leaves the graph partly built, so callers must release it before
    // using it again.
    graph.Graph = AVFilterLib.avfilter_graph_alloc();
    if (!graph.Graph)
        return false;
    graph.Width = width;
    graph.Height = height;
    graph.Format = format;
    // The time base makes a timestamp of 40000 mean 40 ms. A zero denominator becomes 1, so an
    // unknown aspect of 0/0 is passed as 0/1, which the source accepts.
    const std::string args = FormatText("video_size=%dx%d:pix_fmt=%d:time_base=1/1000000:pixel_aspect=%d/%d", width,
                                        height, format, aspect.num, aspect.den != 0 ? aspect.den : 1);
    if (AVFilterLib.avfilter_graph_create_filter(&graph.Source, AVFilterLib.avfilter_get_by_name("buffer"), "src",
                                                 args.c_str(), nullptr, graph.Graph) < 0)
        return false;
    if (AVFilterLib.avfilter_graph_create_filter(&graph.Sink, AVFilterLib.avfilter_get_by_name("buffersink"), "out",
                                                 nullptr, nullptr, graph.Graph) < 0)
        return false;
    // The option takes a binary list of formats, here one int long. It has to be set before the
    // graph is configured, because the formats are negotiated then.
    if (pixelFormat != AV_PIX_FMT_NONE &&
        AVUtilLib.av_opt_set_bin(graph.Sink, "pix_fmts", reinterpret_cast<const uint8_t*>(&pixelFormat),
                                 sizeof pixelFormat, AV_OPT_SEARCH_CHILDREN) < 0)
        return false;
    return true;
}

}  // namespace

int TCustomFFmpeg::ConfigureFilters(TInputStream& ist, TOutputStream& ost)
{
    const TFFmpegSettings& s = FSettings;
    // The bands are refused whether or not the "vfilters" text is empty. The caller gets -1 and
    // the text in FLastErrMsg.
    if (s.FrameTopBand || s.FrameBottomBand || s.FrameLeftBand || s.FrameRightBand) {
        FLastErrMsg = "Cannot enable crop options and filters at the same time.";
        return -1;
    }
    const AVCodecContext* decoder = ist.Decoder;
    // The encoder is passed as not yet open, so the graph's output size may still be written into
    // it.
    return BuildFilterGraph(ost, decoder->width, decoder->height, decoder->pix_fmt, decoder->sample_aspect_ratio,
                            false);
}

// Builds the chain source, optional "scale", the user's filters, optional "fit", sink. With
// encoderOpen false the encoder adopts the size that comes out; with it true the encoder's size is
// fixed and the pictures are fitted to it. A failure releases the graph and returns -1.
int TCustomFFmpeg::BuildFilterGraph(TOutputStream& ost, int width, int height, int format, AVRational aspect,
                                    bool encoderOpen)
{
    const TFFmpegSettings& s = FSettings;
    TVideoStreamState& state = VideoState(ost);
    TFilterGraph& graph = state.Filters;
    // Drops the graph of an earlier call, so the function can be called again for the same stream.
    graph.Release();
    AVCodecContext* encoder = ost.Codec;
    const auto fail = [&graph] {
        graph.Release();
        return -1;
    };
    if (!OpenEnds(graph, width, height, format, aspect, encoder->pix_fmt))
        return fail();

    // Pads are not part of the filtered picture: an encoder height of 576 with pads of 8 at top
    // and bottom leaves 560 for the graph.
    const int innerWidth = encoder->width - s.FramePadLeft - s.FramePadRight;
    const int innerHeight = encoder->height - s.FramePadTop - s.FramePadBottom;
    const auto addScaler = [&](AVFilterContext*& scale, const char* name) {
        const std::string args = FormatText("w=%d:h=%d:flags=%d", innerWidth, innerHeight, ScalerFlags());
        return AVFilterLib.avfilter_graph_create_filter(&scale, AVFilterLib.avfilter_get_by_name("scale"), name,
                                                        args.c_str(), nullptr, graph.Graph) >= 0;
    };
    AVFilterContext* last = graph.Source;
    // The scaler is left out when the picture and its pads already fill the encoder. A 640x480
    // picture with 8 lines of pad above and below fits a 640x496 encoder, since 480 + 8 + 8 = 496.
    if (!encoderOpen && (width + s.FramePadLeft + s.FramePadRight != encoder->width ||
                         height + s.FramePadTop + s.FramePadBottom != encoder->height)) {
        AVFilterContext* scale = nullptr;
        if (!addScaler(scale, "scale") || AVFilterLib.avfilter_link(last, 0, scale, 0) < 0)
            return fail();
        last = scale;
    }
    // A graph remade for pictures of another size ends in a scaler to the
    // size the open encoder takes.
    AVFilterContext* end = graph.Sink;
    if (encoderOpen) {
        if (!addScaler(end, "fit") || AVFilterLib.avfilter_link(end, 0, graph.Sink, 0) < 0)
            return fail();
    }

    if (!s.VFilters.empty()) {
        AVFilterInOut* outputs = AVFilterLib.avfilter_inout_alloc();
        AVFilterInOut* inputs = AVFilterLib.avfilter_inout_alloc();
        if (!outputs || !inputs) {
            AVFilterLib.avfilter_inout_free(&outputs);
            AVFilterLib.avfilter_inout_free(&inputs);
            return fail();
        }
        // The labels are seen from the user's text: the open output of the chain so far is what
        // the text reads as "in", and the open input of its end is what it writes to as "out". The
        // names are duplicated because avfilter_inout_free frees them.
        outputs->name = AVUtilLib.av_strdup("in");
        outputs->filter_ctx = last;
        outputs->pad_idx = 0;
        outputs->next = nullptr;
        inputs->name = AVUtilLib.av_strdup("out");
        inputs->filter_ctx = end;
        inputs->pad_idx = 0;
        inputs->next = nullptr;
        // The parser moves both pointers on to whatever ends stay unlinked, so the lists are freed
        // after the call, on success and on failure alike.
        const int parsed = AVFilterLib.avfilter_graph_parse_ptr(graph.Graph, s.VFilters.c_str(), &inputs, &outputs,
                                                                nullptr);
        AVFilterLib.avfilter_inout_free(&outputs);
        AVFilterLib.avfilter_inout_free(&inputs);
        if (parsed < 0)
            return fail();
    } else if (AVFilterLib.avfilter_link(last, 0, end, 0) < 0) {
        return fail();
    }

    // These are the options for scalers that configuring inserts by itself for format conversions,
    // so they must be in place before avfilter_graph_config. The graph owns the string and frees
    // it.
    graph.Graph->scale_sws_opts = AVUtilLib.av_strdup(FormatText("flags=%d", ScalerFlags()).c_str());
    if (AVFilterLib.avfilter_graph_config(graph.Graph, nullptr) < 0)
        return fail();
    // The "fit" scaler has already brought the output to the encoder's size, and the fields of an
    // open encoder must stay as they are.
    if (encoderOpen)
        return 0;

    const int outWidth = AVFilterLib.av_buffersink_get_w(graph.Sink);
    const int outHeight = AVFilterLib.av_buffersink_get_h(graph.Sink);
    const bool padding = s.FramePadTop || s.FramePadBottom || s.FramePadLeft || s.FramePadRight;
    // With pads the filters must deliver exactly the configured frame size.
    if (padding && (outWidth != s.FrameWidth || outHeight != s.FrameHeight)) {
        FLastErrMsg = "Cannot enable pad options and the filters which resize frame at the same time. "
                      "(crop, rotate, scale, transpose, etc.)";
        return fail();
    }
    // The sizes are known once the graph is configured. A transpose of 640x480 without pads makes
    // the encoder 480x640.
    encoder->width = outWidth + s.FramePadLeft + s.FramePadRight;
    encoder->height = outHeight + s.FramePadTop + s.FramePadBottom;
    const AVRational sinkAspect = AVFilterLib.av_buffersink_get_sample_aspect_ratio(graph.Sink);
    // A zero numerator means an unknown aspect, and the one set earlier is then kept.
    if (sinkAspect.num != 0)
        encoder->sample_aspect_ratio = ost.Stream->sample_aspect_ratio = sinkAspect;
    return 0;
}

// Keeps one graph between calls and rebuilds it when width, height or format changes. A false
// result means that out holds no deinterlaced picture.
bool TCustomFFmpeg::Deinterlace(const AVFrame* frame, AVFrame* out)
{
    TFilterGraph& graph = FVideo.Deinterlacer;
    if (graph.Width != frame->width || graph.Height != frame->height || graph.Format != frame->format) {
        // Deinterlacers that keep no picture back, one picture out for each
        // picture in: the postprocessing library's line filter (-1 4 2 4 -1)
        // where it exists, else the kernel deinterlacer.
        static const char* const candidates[][2] = {{"pp", "fd"}, {"kerndeint", nullptr}};
        bool made = false;
        for (const auto& candidate : candidates) {
            // Clears what the previous candidate, or the graph for the old size, left behind.
            graph.Release();
            AVFilterContext* filter = nullptr;
            const AVFilter* kind = AVFilterLib.avfilter_get_by_name(candidate[0]);
            // The lookup gives null when the libavfilter build lacks the filter, and the next
            // candidate is tried.
            if (!kind || !OpenEnds(graph, frame->width, frame->height, frame->format, frame->sample_aspect_ratio,
                                   frame->format))
                continue;
            // No conversions: a format the deinterlacer does not take is left
            // as it is.
            AVFilterLib.avfilter_graph_set_auto_convert(graph.Graph, AVFILTER_AUTO_CONVERT_NONE);
            // The chain stops at the first step that fails, so configuring is reached with both
            // links made.
            made = AVFilterLib.avfilter_graph_create_filter(&filter, kind, "deinterlace", candidate[1], nullptr,
                                                            graph.Graph) >= 0 &&
                   AVFilterLib.avfilter_link(graph.Source, 0, filter, 0) >= 0 &&
                   AVFilterLib.avfilter_link(filter, 0, graph.Sink, 0) >= 0 &&
                   AVFilterLib.avfilter_graph_config(graph.Graph, nullptr) >= 0;
            if (made)
                break;
        }
        if (!made)
            graph.Release();
        // A format it cannot take is not tried again for every picture.
        graph.Width = frame->width;
        // The three values are the key compared at the top, and they are stored after a failure
        // too.
        graph.Height = frame->height;
        graph.Format = frame->format;
    }
    if (!graph.Graph)
        return false;
    // The source takes over the reference it is given, so it gets a clone, which shares the
    // pixels. The caller's frame stays intact, and the free below disposes of the emptied frame,
    // or of the reference if adding failed.
    AVFrame* input = AVUtilLib.av_frame_clone(frame);
    if (!input)
        return false;
    const int added = AVFilterLib.av_buffersrc_add_frame_flags(graph.Source, input, 0);
    AVUtilLib.av_frame_free(&input);
    // The picture is fetched at once, which works because the chosen filters give one out for one
    // in.
    return added >= 0 && AVFilterLib.av_buffersink_get_frame(graph.Sink, out) >= 0;
}
