/*
 * Builds up a caller's filter graph, first with single filters and then with a textual chain
 * linked between two of them; the graph owns the filter contexts, so callers don't free the
 * returned pointer.
 */
#include "media/FilterGraphSteps.h"

#include "media/EntryPoints.h"
#include "media/MediaHandles.h"

AVFilterContext* AddGraphFilter(AVFilterGraph* graph, const char* filter, const char* name, const char* arguments)
{
    const AVFilter* kind = AVFilterLib.avfilter_get_by_name(filter);
    AVFilterContext* context = nullptr;
    if (!kind || AVFilterLib.avfilter_graph_create_filter(&context, kind, name, arguments, nullptr, graph) < 0)
        return nullptr;
    return context;
}

bool ParseGraphChain(AVFilterGraph* graph, const std::string& text, AVFilterContext* from, AVFilterContext* to)
{
    TFilterInOutPtr outputs(AVFilterLib.avfilter_inout_alloc());
    TFilterInOutPtr inputs(AVFilterLib.avfilter_inout_alloc());
    if (!outputs || !inputs)
        return false;
    // Labels are seen from the chain: the output of `from` feeds its "in", so "[in]hflip[out]" and
    // plain "hflip" both link. The name is a heap copy because freeing the list frees it too.
    outputs->name = AVUtilLib.av_strdup("in");
    outputs->filter_ctx = from;
    outputs->pad_idx = 0;
    outputs->next = nullptr;
    inputs->name = AVUtilLib.av_strdup("out");
    inputs->filter_ctx = to;
    inputs->pad_idx = 0;
    inputs->next = nullptr;
    // The library takes the lists and hands back what it left unlinked.
    AVFilterInOut* openInputs = inputs.release();
    AVFilterInOut* openOutputs = outputs.release();
    const int parsed = AVFilterLib.avfilter_graph_parse_ptr(graph, text.c_str(), &openInputs, &openOutputs, nullptr);
    // Back under the handles, leftovers are freed whether parsing succeeded or failed.
    inputs.reset(openInputs);
    outputs.reset(openOutputs);
    return parsed >= 0;
}
