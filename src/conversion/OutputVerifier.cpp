/*
 * Decodes a finished output from start to end and reports the first thing that is wrong with it.
 * TVerifyExpectation::Of works out which streams and what length the options and the source call
 * for. Verify opens the file, makes one TStreamDecoder for each audio or video stream, feeds them
 * the packets in file order, and then drains them. Each decoder records the earliest start and
 * latest end of its frames, and the longest of these spans is compared with the expected length.
 */
#include "conversion/OutputVerifier.h"

#include "i18n/MessageCatalogue.h"
#include "i18n/OvxMessages.h"
#include "media/EntryPoints.h"
#include "media/FFmpegLoader.h"
#include "probe/AVProbe.h"
#include "util/StrUtils.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace {

std::string Text(const char* key, const std::vector<std::string>& args = {})
{
    return TlxMessageFormat::Format(TOvxRSStore::Instance().Get(key), args);
}

std::string Seconds(int64_t microseconds)
{
    return FormatText("%.2f", static_cast<double>(microseconds) / 1e6);
}

// The library's free function takes the address of a pointer and nulls it; here that is the
// by-value parameter, which unique_ptr is done with.
struct TPacketFree {
    void operator()(AVPacket* packet) const { AVCodecLib.av_packet_free(&packet); }
};
struct TFrameFree {
    void operator()(AVFrame* frame) const { AVUtilLib.av_frame_free(&frame); }
};

// One decoded stream: its decoder and the span of time its frames cover.
class TStreamDecoder {
public:
    TStreamDecoder(AVStream* stream) : FStream(stream) {}
    ~TStreamDecoder()
    {
        // The context is null if Open was never called or could not allocate one. Otherwise it is
        // freed here, also after a failed Open, under the same lock that opening takes.
        if (FContext) {
            const auto codecs = LockCodecs();
            AVCodecLib.avcodec_free_context(&FContext);
        }
    }
    // A copy would free the same codec context a second time.
    TStreamDecoder(const TStreamDecoder&) = delete;
    TStreamDecoder& operator=(const TStreamDecoder&) = delete;

    // Must succeed before Decode is called. The context's settings have to be made between copying
    // the stream's parameters and avcodec_open2, which reads them.
    bool Open()
    {
        const AVCodec* decoder = AVCodecLib.avcodec_find_decoder(FStream->codecpar->codec_id);
        FContext = AVCodecLib.avcodec_alloc_context3(decoder);
        if (!decoder || !FContext || AVCodecLib.avcodec_parameters_to_context(FContext, FStream->codecpar) < 0)
            return false;
        FContext->pkt_timebase = FStream->time_base;
        FContext->thread_count = 1;  // beside the running conversions
        // Damage that the decoder can detect is an error, not a concealed
        // picture or a skipped frame. The MPEG-1/2 video decoders' strict
        // bit-stream check calls the zero bytes after a picture damage; their
        // encoders write such bytes to keep a constant rate's buffer filled,
        // as the standard allows.
        FContext->err_recognition |= AV_EF_CRCCHECK | AV_EF_EXPLODE;
        const AVCodecID codec = FStream->codecpar->codec_id;
        if (codec != AV_CODEC_ID_MPEG1VIDEO && codec != AV_CODEC_ID_MPEG2VIDEO)
            FContext->err_recognition |= AV_EF_BITSTREAM;
        const auto codecs = LockCodecs();
        return AVCodecLib.avcodec_open2(FContext, decoder, nullptr) >= 0;
    }

    int Index() const { return FStream->index; }

    // Sends a packet (null: the end of the stream) and takes every frame the
    // decoder has; the library's error code, or 0.
    int Decode(const AVPacket* packet, AVFrame* frame)
    {
        // An end-of-file answer means that the decoder was flushed before, so only the remaining
        // frames are taken. The loop below empties the decoder on each successful call, so it has
        // room for the next packet.
        int result = AVCodecLib.avcodec_send_packet(FContext, packet);
        if (result < 0 && result != AVERROR_EOF)
            return result;
        for (;;) {
            result = AVCodecLib.avcodec_receive_frame(FContext, frame);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return 0;
            if (result < 0)
                return result;
            // The decoder can hand out a damaged frame without returning an error; the flags turn
            // it into one.
            if (frame->decode_error_flags != 0) {
                AVUtilLib.av_frame_unref(frame);
                return AVERROR_INVALIDDATA;
            }
            Note(frame);
            AVUtilLib.av_frame_unref(frame);
        }
    }

    // Microseconds from the first frame's start to the last one's end; -1
    // when no frame had a time.
    int64_t Span() const
    {
        // Note sets both ends together, so this test also keeps the starting value of FLast out of
        // the subtraction.
        if (FFirst == AV_NOPTS_VALUE)
            return -1;
        // With a time base of 1/90000, a difference of 900,000 becomes 10,000,000 microseconds.
        return AVUtilLib.av_rescale_q(FLast - FFirst, FStream->time_base, AVRational{1, 1000000});
    }
    // Where decoding has got to, in microseconds from the start.
    int64_t Position() const { return std::max<int64_t>(0, Span()); }

private:
    void Note(const AVFrame* frame)
    {
        const int64_t start = frame->best_effort_timestamp;
        if (start == AV_NOPTS_VALUE)
            return;
        // Sound without a duration gets one from its sample count: 1024 samples at 48000 Hz are
        // 1920 units of 1/90000 s. A picture without one counts as having no length.
        int64_t length = frame->pkt_duration;
        if (length <= 0 && FStream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && frame->sample_rate > 0)
            length = AVUtilLib.av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate}, FStream->time_base);
        if (FFirst == AV_NOPTS_VALUE || start < FFirst)
            FFirst = start;
        FLast = std::max(FLast, start + std::max<int64_t>(length, 0));
    }

    AVStream* FStream;
    AVCodecContext* FContext = nullptr;
    // Both ends are in units of the stream's time base. FLast starts at the lowest value so that
    // the first timed frame replaces it, even one with a negative time.
    int64_t FFirst = AV_NOPTS_VALUE;
    int64_t FLast = std::numeric_limits<int64_t>::min();
};

}  // namespace

TVerifyExpectation TVerifyExpectation::Of(const TOutputOptions& options, const TSourceFacts& source)
{
    TVerifyExpectation expected;
    expected.Video = source.HasVideo && !options.DisableVideo;
    expected.Audio = source.HasAudio && !options.DisableAudio;
    const int64_t start = options.StartTime > 0       ? options.StartTime
                          : options.StartTimeMs > 0 ? int64_t{options.StartTimeMs} * 1000
                                                    : 0;
    const int64_t limit = options.RecordingTime > 0       ? options.RecordingTime
                          : options.RecordingTimeMs > 0 ? int64_t{options.RecordingTimeMs} * 1000
                                                        : -1;
    // A start beyond the source's end gives 0, not a negative length, which would switch the check
    // off.
    if (source.Duration > 0)
        expected.Duration = std::max<int64_t>(0, source.Duration - start);
    // With a source of 60 s, a start at 50 s and a limit of 20 s, the remaining 10 s stand. If the
    // source's duration is unknown, the limit alone is expected.
    if (limit > 0 && (expected.Duration < 0 || limit < expected.Duration))
        expected.Duration = limit;
    return expected;
}

std::string TOutputVerifier::Verify(const std::string& fileName, const TVerifyExpectation& expected,
                                    const std::atomic<bool>* cancel)
{
    TAVProbe probe;
    if (!probe.LoadFile(fileName))
        return Text("VerifyCannotOpenFmt", {probe.LastErrMsg()});
    if (expected.Video && probe.VideoStreamCount() <= 0)
        return Text("VerifyNoVideo");
    if (expected.Audio && probe.AudioStreamCount() <= 0)
        return Text("VerifyNoAudio");

    AVFormatContext* context = probe.Context();
    // Indexed by stream number, with null for streams that are not decoded. The decoders point
    // into the probe's context, so they are declared after the probe and destroyed before it.
    std::vector<std::unique_ptr<TStreamDecoder>> decoders(context->nb_streams);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO)
            continue;
        auto decoder = std::make_unique<TStreamDecoder>(stream);
        if (!decoder->Open())
            return Text("VerifyNoDecoderFmt", {std::to_string(i)});
        decoders[i] = std::move(decoder);
    }

    const std::unique_ptr<AVPacket, TPacketFree> packet(AVCodecLib.av_packet_alloc());
    const std::unique_ptr<AVFrame, TFrameFree> frame(AVUtilLib.av_frame_alloc());
    const auto failure = [&](const TStreamDecoder& decoder, int error) {
        return Text("VerifyDecodeErrorFmt", {std::to_string(decoder.Index()), Seconds(decoder.Position()),
                                             AVErrorText(error)});
    };
    for (;;) {
        // Looked at once per packet. The empty answer is the same as for a sound file, so a caller
        // that cancels must check its own flag.
        if (cancel && *cancel)
            return {};
        const int read = AVFormatLib.av_read_frame(context, packet.get());
        if (read == AVERROR_EOF)
            break;
        if (read < 0)
            return Text("VerifyReadErrorFmt", {AVErrorText(read)});
        const size_t index = static_cast<size_t>(packet->stream_index);
        // Some containers reveal streams only while being read; their index lies beyond the
        // vector, and their packets are skipped.
        if (index < decoders.size() && decoders[index]) {
            if (const int error = decoders[index]->Decode(packet.get(), frame.get()); error < 0) {
                AVCodecLib.av_packet_unref(packet.get());
                return failure(*decoders[index], error);
            }
        }
        AVCodecLib.av_packet_unref(packet.get());
    }
    int64_t length = -1;
    for (const auto& decoder : decoders) {
        if (!decoder)
            continue;
        // Decoders hold frames back for reordering. Without this flush the last frames would be
        // missing from the length and their errors would go unseen.
        if (const int error = decoder->Decode(nullptr, frame.get()); error < 0)
            return failure(*decoder, error);
        // Each span counts from its own stream's first frame, so an offset between sound and
        // pictures does not add to the length.
        length = std::max(length, decoder->Span());
    }
    if (length < 0)
        return Text("VerifyNothingDecoded");
    if (expected.Duration >= 0) {
        // An expected 10 s allows 0.5 s either way, 60 s allows 1.2 s; the two rules meet at 25 s.
        const int64_t tolerance = std::max<int64_t>(500000, expected.Duration / 50);
        if (length < expected.Duration - tolerance || length > expected.Duration + tolerance)
            return Text("VerifyDurationFmt", {Seconds(length), Seconds(expected.Duration)});
    }
    return {};
}
