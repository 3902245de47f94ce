/*
 * Decodes one stream: Create fills a context from the stream's parameters, Open opens it, and then
 * packets enter through Send and frames leave through Receive.
 */
#include "media/Decoder.h"

bool TDecoder::Create(const AVStream* stream, const AVCodec* codec, int threadCount)
{
    FCodec = codec ? codec : AVCodecLib.avcodec_find_decoder(stream->codecpar->codec_id);
    FContext = TCodecContext(FCodec);
    // A missing decoder does not fail here, as the context is then a generic one; Open reports it.
    if (!FContext || AVCodecLib.avcodec_parameters_to_context(FContext.Get(), stream->codecpar) < 0) {
        FContext = TCodecContext();
        return false;
    }
    FContext->pkt_timebase = stream->time_base;
    // The thread count takes effect only when set before opening.
    FContext->thread_count = threadCount;
    return true;
}

int TDecoder::Open(const AVCodec* codec)
{
    if (!codec)
        codec = FCodec;
    if (!codec)
        return AVERROR_DECODER_NOT_FOUND;
    return FContext.Open(codec);
}

int TDecoder::OpenStream(const AVStream* stream, int threadCount)
{
    if (!Create(stream, nullptr, threadCount))
        return AVERROR(ENOMEM);
    return Open();
}

int TDecoder::Send(const AVPacket* packet)
{
    // A null packet starts draining the decoder at the end of the stream.
    return AVCodecLib.avcodec_send_packet(FContext.Get(), packet);
}

int TDecoder::Receive(AVFrame* frame)
{
    return AVCodecLib.avcodec_receive_frame(FContext.Get(), frame);
}

void TDecoder::FlushBuffers()
{
    if (FContext.IsOpen())
        AVCodecLib.avcodec_flush_buffers(FContext.Get());
}
