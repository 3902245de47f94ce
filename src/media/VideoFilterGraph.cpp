/*
 * Runs pictures through a libavfilter graph. Open creates the graph with its two ends, the caller
 * fills the middle through AddFilter and Link or through Parse, and Configure has to succeed
 * before Send and Receive can pass frames. The source and sink pointers belong to the graph, so
 * they are cleared whenever it goes.
 */
#include "media/VideoFilterGraph.h"

#include "media/FilterGraphSteps.h"
#include "util/StrUtils.h"

bool TVideoFilterGraph::Open(int width, int height, int format, AVRational aspect, AVRational timeBase,
                             int outputFormat)
{
    Release();
    FGraph.reset(AVFilterLib.avfilter_graph_alloc());
    if (!FGraph)
        return false;
    FWidth = width;
    FHeight = height;
    FFormat = format;
    // A zero denominator is written as 1, so an aspect of 0/0 goes out as 0/1, which the library
    // reads as unknown.
    const std::string args =
        FormatText("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", width, height, format,
                   timeBase.num, timeBase.den, aspect.num, aspect.den != 0 ? aspect.den : 1);
    FSource = AddFilter("buffer", "src", args.c_str());
    FSink = FSource ? AddFilter("buffersink", "out", nullptr) : nullptr;
    // The list holds one format, its length given in bytes. A refusal clears FSink, so the check
    // below treats it like a sink that was never made.
    if (FSink && outputFormat != AV_PIX_FMT_NONE &&
        AVUtilLib.av_opt_set_bin(FSink, "pix_fmts", reinterpret_cast<const uint8_t*>(&outputFormat),
                                 sizeof outputFormat, AV_OPT_SEARCH_CHILDREN) < 0)
        FSink = nullptr;
    if (!FSink) {
        Release();
        return false;
    }
    return true;
}

void TVideoFilterGraph::Release()
{
    FGraph.reset();
    FSource = FSink = nullptr;
    FWidth = FHeight = 0;
    FFormat = -1;
}

bool TVideoFilterGraph::TakesPicturesLike(const AVFrame* frame) const
{
    return frame->width == FWidth && frame->height == FHeight && frame->format == FFormat;
}

AVFilterContext* TVideoFilterGraph::AddFilter(const char* filter, const char* name, const char* arguments)
{
    return AddGraphFilter(FGraph.get(), filter, name, arguments);
}

bool TVideoFilterGraph::Link(AVFilterContext* from, AVFilterContext* to)
{
    return AVFilterLib.avfilter_link(from, 0, to, 0) >= 0;
}

bool TVideoFilterGraph::Parse(const std::string& text, AVFilterContext* from, AVFilterContext* to)
{
    return ParseGraphChain(FGraph.get(), text, from, to);
}

bool TVideoFilterGraph::Configure(const std::string& scalerOptions)
{
    // The graph frees this string with the library's own allocator, hence the av_strdup copy. It
    // must be set before configuring, which is when scalers are inserted.
    if (!scalerOptions.empty())
        FGraph->scale_sws_opts = AVUtilLib.av_strdup(scalerOptions.c_str());
    return AVFilterLib.avfilter_graph_config(FGraph.get(), nullptr) >= 0;
}

int TVideoFilterGraph::Send(AVFrame* frame)
{
    return AVFilterLib.av_buffersrc_add_frame_flags(FSource, frame, 0);
}

int TVideoFilterGraph::Receive(AVFrame* frame)
{
    return AVFilterLib.av_buffersink_get_frame(FSink, frame);
}

int TVideoFilterGraph::OutputWidth() const
{
    return AVFilterLib.av_buffersink_get_w(FSink);
}

int TVideoFilterGraph::OutputHeight() const
{
    return AVFilterLib.av_buffersink_get_h(FSink);
}

AVRational TVideoFilterGraph::OutputAspect() const
{
    return AVFilterLib.av_buffersink_get_sample_aspect_ratio(FSink);
}

AVRational TVideoFilterGraph::OutputTimeBase() const
{
    return AVFilterLib.av_buffersink_get_time_base(FSink);
}
