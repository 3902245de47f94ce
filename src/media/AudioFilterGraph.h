#pragma once

#include "media/MediaHandles.h"

#include <string>

// An audio filter graph from one "abuffer" source to one "abuffersink", with
// the filters in between parsed from filter text. The source takes samples
// of the kind it was opened for, with timestamps in samples. Channels
// without a stated order (as some files store them) are taken in the usual
// order for their count, which the filters need to pick a layout. Used by
// one thread at a time.
class TAudioFilterGraph {
public:
    // A fresh graph for samples like `frame`'s (rate, sample format,
    // channel layout) through `filters`. False when the library refuses;
    // the graph is then empty.
    bool Open(const AVFrame* frame, const std::string& filters);
    void Release();
    bool IsOpen() const { return FGraph != nullptr; }

    // Samples into the source; it takes the frame's references (the frame is
    // blank afterwards), and may give it the usual channel order. Null: the
    // end of the stream.
    int Send(AVFrame* frame);
    // The next samples from the sink: AVERROR(EAGAIN) when none are ready,
    // AVERROR_EOF after the end.
    int Receive(AVFrame* frame);
    // The time base of what Receive gives.
    AVRational OutputTimeBase() const;

private:
    static void OrderedLayout(const AVChannelLayout& layout, AVChannelLayout& ordered);
    AVFilterContext* AddFilter(const char* filter, const char* name, const char* arguments);
    bool Parse(const std::string& text);

    TFilterGraphPtr FGraph;
    AVFilterContext* FSource = nullptr;
    AVFilterContext* FSink = nullptr;
};
