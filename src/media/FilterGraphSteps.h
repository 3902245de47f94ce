#pragma once

#include "media/MediaHeaders.h"

#include <string>

// The steps that the sound and the picture filter graphs share, on a graph
// of the caller's (any thread, one graph at a time).

// A filter of kind `filter` named `name` with its `arguments` in `graph`;
// nullptr when the library has no such filter or refuses the arguments.
AVFilterContext* AddGraphFilter(AVFilterGraph* graph, const char* filter, const char* name, const char* arguments);

// The filter chain `text` between the output of `from` and the input of
// `to`; false when the library cannot parse or link it.
bool ParseGraphChain(AVFilterGraph* graph, const std::string& text, AVFilterContext* from, AVFilterContext* to);
