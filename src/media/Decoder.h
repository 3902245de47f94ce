#pragma once

#include "media/CodecContext.h"

// The decoder of one stream: a codec context made from the stream's
// parameters, opened under the codec lock, and the library's send/receive
// decoding of packets into frames. The engine and the preview player decode
// through it. Used by one thread at a time.
//
// In one step (the player):
//   TDecoder decoder;
//   if (decoder.OpenStream(stream) < 0) ...        // the library's decoder for the stream
//   TFramePtr frame(AVUtilLib.av_frame_alloc());
//   decoder.Decode(packet, frame.get(), [&](AVFrame* picture) { ... });  // every packet
//   decoder.Decode(nullptr, frame.get(), ...);      // at the end: what it still holds
//   decoder.FlushBuffers();                          // after a seek
//
// In two (the engine, which puts its options into Context() in between):
//   decoder.Create(stream, codecByName, threads);  ...  decoder.Open(codec);
class TDecoder {
public:
    // A context for `codec` (null: the library's decoder for the stream's
    // codec, when it has one) holding the stream's parameters and time base.
    // False when out of memory or the parameters do not fit the context.
    bool Create(const AVStream* stream, const AVCodec* codec, int threadCount = 1);
    // Opens the created context with `codec` (null: the one Create chose);
    // AVERROR_DECODER_NOT_FOUND when there is none, else the library's result.
    int Open(const AVCodec* codec = nullptr);
    // Create with the library's decoder, then Open.
    int OpenStream(const AVStream* stream, int threadCount = 1);
    void Close() { FContext.Close(); }
    bool IsOpen() const { return FContext.IsOpen(); }

    AVCodecContext* Context() const { return FContext.Get(); }
    // The decoder Create chose; null when the library has none for the stream.
    const AVCodec* Codec() const { return FCodec; }

    // The library's two halves: a packet in (null: the end of the stream),
    // frames out (AVERROR(EAGAIN) when it needs more packets, AVERROR_EOF
    // after the end).
    int Send(const AVPacket* packet);
    int Receive(AVFrame* frame);

    // Sends the packet (null: the end of the stream) and hands every frame it
    // gives to onFrame(AVFrame*); each frame is unreferenced afterwards, also
    // when onFrame raises. 0, or the library's error code. A decoder that is
    // full (EAGAIN) or has ended (EOF) on sending is no error: its frames are
    // taken all the same. A frame that fails does not keep back the ones
    // behind it: a threaded decoder reports an earlier frame's failure when
    // the next packet is sent, and holds several decoded frames at the end.
    // They are all taken, and the first error is answered.
    template <class TOnFrame>
    int Decode(const AVPacket* packet, AVFrame* frame, TOnFrame&& onFrame);

    // Forgets what the decoder holds and its end state (after a seek).
    void FlushBuffers();

private:
    struct TUnrefOnExit {
        AVFrame* Frame;
        ~TUnrefOnExit() { AVUtilLib.av_frame_unref(Frame); }
    };

    TCodecContext FContext;
    const AVCodec* FCodec = nullptr;
};

template <class TOnFrame>
int TDecoder::Decode(const AVPacket* packet, AVFrame* frame, TOnFrame&& onFrame)
{
    const int sent = Send(packet);
    // Refused outright: the packet was not taken.
    if (sent == AVERROR(EINVAL) || sent == AVERROR(ENOMEM))
        return sent;
    int firstError = sent < 0 && sent != AVERROR_EOF && sent != AVERROR(EAGAIN) ? sent : 0;
    // Each failed receive gives up one frame; the bound only guards against
    // a decoder that keeps failing without moving on.
    constexpr int MaxErrors = 256;
    for (int errors = 0;;) {
        const int received = Receive(frame);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return firstError;
        if (received < 0) {
            if (firstError == 0)
                firstError = received;
            if (++errors >= MaxErrors)
                return firstError;
            continue;
        }
        const TUnrefOnExit unref{frame};
        onFrame(frame);
    }
}
