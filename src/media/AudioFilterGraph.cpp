/*
 * Builds a libavfilter chain for audio, then passes frames through it. Open describes the sample
 * frame to the source, joins source and sink through the parsed filter text and configures the
 * graph. Send, Receive and OutputTimeBase use the two end points without a check, so they need a
 * successful Open first.
 */
#include "media/AudioFilterGraph.h"

#include "media/FilterGraphSteps.h"
#include "util/StrUtils.h"

#include <array>

bool TAudioFilterGraph::Open(const AVFrame* frame, const std::string& filters)
{
    Release();
    FGraph.reset(AVFilterLib.avfilter_graph_alloc());
    if (!FGraph)
        return false;
    std::array<char, 128> layout{};
    AVChannelLayout ordered{};
    OrderedLayout(frame->ch_layout, ordered);
    const char* format = AVUtilLib.av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
    const int described = AVUtilLib.av_channel_layout_describe(&ordered, layout.data(), layout.size());
    // Freed ahead of the checks, so that the early return does not leak a copied channel map.
    AVUtilLib.av_channel_layout_uninit(&ordered);
    if (!format || frame->sample_rate <= 0 || described < 0) {
        Release();
        return false;
    }
    // One tick is one sample: 48000 Hz gives time_base=1/48000, so a timestamp of 48000 is one
    // second.
    const std::string args = FormatText("time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s",
                                        frame->sample_rate, frame->sample_rate, format, layout.data());
    FSource = AddFilter("abuffer", "src", args.c_str());
    FSink = FSource ? AddFilter("abuffersink", "out", nullptr) : nullptr;
    // A null sink covers a failed source too, as the sink is only made after it.
    if (!FSink || !Parse(filters) || AVFilterLib.avfilter_graph_config(FGraph.get(), nullptr) < 0) {
        Release();
        return false;
    }
    return true;
}

void TAudioFilterGraph::Release()
{
    FGraph.reset();
    // The graph owned both filters, so these pointers would dangle.
    FSource = FSink = nullptr;
}

AVFilterContext* TAudioFilterGraph::AddFilter(const char* filter, const char* name, const char* arguments)
{
    return AddGraphFilter(FGraph.get(), filter, name, arguments);
}

bool TAudioFilterGraph::Parse(const std::string& text)
{
    return ParseGraphChain(FGraph.get(), text, FSource, FSink);
}

void TAudioFilterGraph::OrderedLayout(const AVChannelLayout& layout, AVChannelLayout& ordered)
{
    // Two channels without an order become stereo, for example.
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
        AVUtilLib.av_channel_layout_default(&ordered, layout.nb_channels);
    else
        AVUtilLib.av_channel_layout_copy(&ordered, &layout);
}

int TAudioFilterGraph::Send(AVFrame* frame)
{
    // Matches the layout that Open gave the source for such frames.
    if (frame && frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        AVChannelLayout ordered{};
        OrderedLayout(frame->ch_layout, ordered);
        AVUtilLib.av_channel_layout_uninit(&frame->ch_layout);
        // The frame now owns the layout, so it is not uninitialised here.
        frame->ch_layout = ordered;
    }
    return AVFilterLib.av_buffersrc_add_frame_flags(FSource, frame, 0);
}

int TAudioFilterGraph::Receive(AVFrame* frame)
{
    return AVFilterLib.av_buffersink_get_frame(FSink, frame);
}

AVRational TAudioFilterGraph::OutputTimeBase() const
{
    return AVFilterLib.av_buffersink_get_time_base(FSink);
}
