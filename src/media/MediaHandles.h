#pragma once

// Owning handles of media library objects. Each frees its object through the
// entry-point tables when it goes out of scope, so that every way out of a
// function (a failure, an exception) releases what the function made, with no
// hand-written unwinding. A handle is null when the library could not make
// the object; a null handle frees nothing.
//
// Codec contexts that get opened belong in TCodecContext (CodecContext.h),
// which also closes them under the codec lock; the plain handle here is for
// contexts that are never opened (option contexts, probes of options).

#include "media/EntryPoints.h"

#include <memory>

namespace MediaHandleDetail {

struct TFrameFree {
    void operator()(AVFrame* frame) const { AVUtilLib.av_frame_free(&frame); }
};
struct TPacketFree {
    void operator()(AVPacket* packet) const { AVCodecLib.av_packet_free(&packet); }
};
struct TCodecContextFree {
    void operator()(AVCodecContext* context) const { AVCodecLib.avcodec_free_context(&context); }
};
// An input opened with avformat_open_input (or only allocated for it).
struct TInputContextClose {
    void operator()(AVFormatContext* context) const { AVFormatLib.avformat_close_input(&context); }
};
// An output context: its file is closed (when the format writes one and it
// was opened), then the context and its streams are freed.
struct TOutputContextFree {
    void operator()(AVFormatContext* context) const
    {
        if (context->pb && !(context->oformat && (context->oformat->flags & AVFMT_NOFILE)))
            AVFormatLib.avio_closep(&context->pb);
        AVFormatLib.avformat_free_context(context);
    }
};
// A context that never opens anything (option contexts).
struct TFormatContextFree {
    void operator()(AVFormatContext* context) const { AVFormatLib.avformat_free_context(context); }
};
struct TScalerFree {
    void operator()(SwsContext* scaler) const { SwScaleLib.sws_freeContext(scaler); }
};
struct TResamplerFree {
    void operator()(SwrContext* resampler) const { SwResampleLib.swr_free(&resampler); }
};
struct TAudioFifoFree {
    void operator()(AVAudioFifo* fifo) const { AVUtilLib.av_audio_fifo_free(fifo); }
};
struct TFilterGraphFree {
    void operator()(AVFilterGraph* graph) const { AVFilterLib.avfilter_graph_free(&graph); }
};
struct TFilterInOutFree {
    void operator()(AVFilterInOut* inOut) const { AVFilterLib.avfilter_inout_free(&inOut); }
};
struct TBitstreamFilterFree {
    void operator()(AVBSFContext* filter) const { AVCodecLib.av_bsf_free(&filter); }
};

}  // namespace MediaHandleDetail

using TFramePtr = std::unique_ptr<AVFrame, MediaHandleDetail::TFrameFree>;
using TPacketPtr = std::unique_ptr<AVPacket, MediaHandleDetail::TPacketFree>;
using TCodecContextPtr = std::unique_ptr<AVCodecContext, MediaHandleDetail::TCodecContextFree>;
using TInputContextPtr = std::unique_ptr<AVFormatContext, MediaHandleDetail::TInputContextClose>;
using TOutputContextPtr = std::unique_ptr<AVFormatContext, MediaHandleDetail::TOutputContextFree>;
using TFormatContextPtr = std::unique_ptr<AVFormatContext, MediaHandleDetail::TFormatContextFree>;
using TScalerPtr = std::unique_ptr<SwsContext, MediaHandleDetail::TScalerFree>;
using TResamplerPtr = std::unique_ptr<SwrContext, MediaHandleDetail::TResamplerFree>;
using TAudioFifoPtr = std::unique_ptr<AVAudioFifo, MediaHandleDetail::TAudioFifoFree>;
using TFilterGraphPtr = std::unique_ptr<AVFilterGraph, MediaHandleDetail::TFilterGraphFree>;
using TFilterInOutPtr = std::unique_ptr<AVFilterInOut, MediaHandleDetail::TFilterInOutFree>;
using TBitstreamFilterPtr = std::unique_ptr<AVBSFContext, MediaHandleDetail::TBitstreamFilterFree>;

// A dictionary of options or metadata; the library's calls take the address
// of its pointer (Address).
class TDictionary {
public:
    TDictionary() = default;
    ~TDictionary() { AVUtilLib.av_dict_free(&FDictionary); }
    TDictionary(const TDictionary&) = delete;
    TDictionary& operator=(const TDictionary&) = delete;

    AVDictionary* Get() const { return FDictionary; }
    AVDictionary** Address() { return &FDictionary; }

private:
    AVDictionary* FDictionary = nullptr;
};

// A decoded subtitle; its rectangles are freed with it.
class TSubtitle {
public:
    TSubtitle() = default;
    ~TSubtitle() { AVCodecLib.avsubtitle_free(&FSubtitle); }
    TSubtitle(const TSubtitle&) = delete;
    TSubtitle& operator=(const TSubtitle&) = delete;

    AVSubtitle* Get() { return &FSubtitle; }

private:
    AVSubtitle FSubtitle{};
};
