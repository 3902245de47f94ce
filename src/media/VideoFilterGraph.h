#pragma once

#include "media/MediaHandles.h"

#include <string>

// A video filter graph from one "buffer" source (named "src") to one
// "buffersink" (named "out"), with the filters in between added by name or
// parsed from filter text. The engine runs its "vfilters" chain and its
// deinterlacer through it; turning pictures (transpose, flips) fits the same
// way. Used by one thread at a time.
//
//   TVideoFilterGraph graph;
//   graph.Open(width, height, format, aspect, {1, 1000000}, AV_PIX_FMT_YUV420P);
//   graph.Parse("transpose=1", graph.Source(), graph.Sink());   // or AddFilter + Link
//   graph.Configure();
//   graph.Send(picture);  while (graph.Receive(out) >= 0) { ...; av_frame_unref(out); }
class TVideoFilterGraph {
public:
    // A fresh graph with its two ends for pictures of that size, pixel format
    // and pixel aspect, with timestamps in timeBase, delivering outputFormat
    // (AV_PIX_FMT_NONE: whatever the filters give). False when the library
    // refuses; the graph is then empty.
    bool Open(int width, int height, int format, AVRational aspect, AVRational timeBase, int outputFormat);
    // The graph goes; what it was opened for is forgotten.
    void Release();
    bool IsOpen() const { return FGraph != nullptr; }

    AVFilterGraph* Graph() const { return FGraph.get(); }
    AVFilterContext* Source() const { return FSource; }
    AVFilterContext* Sink() const { return FSink; }
    // Whether the source was opened for pictures of this size and format.
    bool TakesPicturesLike(const AVFrame* frame) const;

    // A filter of the graph; null when the library has no such filter or
    // refuses the arguments.
    AVFilterContext* AddFilter(const char* filter, const char* name, const char* arguments);
    bool Link(AVFilterContext* from, AVFilterContext* to);
    // Filter text between output 0 of `from` and input 0 of `to`.
    bool Parse(const std::string& text, AVFilterContext* from, AVFilterContext* to);
    // Checks and configures the graph; scalerOptions go to the scalers the
    // graph inserts ("flags=..."), none: the library's defaults.
    bool Configure(const std::string& scalerOptions = std::string());

    // A picture into the source; it takes the frame's references (the
    // frame is blank afterwards). Null: the end of the stream.
    int Send(AVFrame* frame);
    // The next picture from the sink: AVERROR(EAGAIN) when none is ready,
    // AVERROR_EOF after the end.
    int Receive(AVFrame* frame);

    // The sink's pictures, once configured.
    int OutputWidth() const;
    int OutputHeight() const;
    AVRational OutputAspect() const;
    AVRational OutputTimeBase() const;

private:
    TFilterGraphPtr FGraph;
    AVFilterContext* FSource = nullptr;  // owned by the graph
    AVFilterContext* FSink = nullptr;
    int FWidth = 0;
    int FHeight = 0;
    int FFormat = -1;
};
