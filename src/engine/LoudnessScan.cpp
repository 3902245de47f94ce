/*
 * Opens a source again, decodes one audio stream and runs its frames through an ebur128 filter
 * graph, whose per-frame metadata TMeasure gathers into one TLoudness. Packets go from the demuxer
 * to the decoder, whose callback sends each frame to the graph and drains it at once. At the end
 * the decoder is flushed before the graph, because its last frames still have to be measured. An
 * empty result comes with its reason in `failure`.
 */
#include "engine/LoudnessScan.h"

#include "engine/RunControl.h"
#include "media/AudioFilterGraph.h"
#include "media/Decoder.h"
#include "media/FFmpegLoader.h"
#include "media/UnicodeProtocol.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// stat follows symbolic links, so a link to a regular file passes, while a pipe, a device or a
// missing path does not.
bool IsRegularFile(const std::string& libName)
{
    struct stat status {};
    return stat(FromLibFileName(libName).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

double MetadataValue(const AVFrame* frame, const char* key, double fallback)
{
    const AVDictionaryEntry* entry = AVUtilLib.av_dict_get(frame->metadata, key, nullptr, 0);
    return entry ? std::strtod(entry->value, nullptr) : fallback;
}

// The measure so far, from the metadata of each measured frame: the filter
// gives the integrated value and the range of everything before, and the
// highest true peak of the frame, as a factor.
class TMeasure {
public:
    void Take(const AVFrame* frame)
    {
        FFrames = true;
        // The old value is the fallback, so a frame without the key leaves the last reading
        // standing.
        FIntegrated = MetadataValue(frame, "lavfi.r128.I", FIntegrated);
        FRange = MetadataValue(frame, "lavfi.r128.LRA", FRange);
        FPeak = std::max(FPeak, MetadataValue(frame, "lavfi.r128.true_peak", 0));
    }

    // The clamps keep each value within the range that loudnorm accepts for its measured_ options.
    // An integrated value of -23 gives a threshold of -33; one of -95 would give -105 and is held
    // at -99.
    std::optional<TLoudness> Result() const
    {
        if (!FFrames)
            return std::nullopt;
        TLoudness loudness;
        loudness.Integrated = std::clamp(FIntegrated, -99.0, 0.0);
        // A factor of 0.5 becomes about -6.02 dB and 1.0 becomes 0. Pure silence has no logarithm
        // and takes the floor.
        loudness.TruePeak = FPeak > 0 ? std::clamp(20 * std::log10(FPeak), -99.0, 99.0) : -99.0;
        loudness.Range = std::clamp(FRange, 0.0, 99.0);
        // The relative gate lies 10 LU below the loudness of the blocks the
        // absolute gate lets through, which the integrated value stands for.
        loudness.Threshold = std::clamp(loudness.Integrated - 10, -99.0, 0.0);
        return loudness;
    }

private:
    bool FFrames = false;
    double FIntegrated = -70;
    double FRange = 0;
    double FPeak = 0;
};

}  // namespace

std::optional<TLoudness> TLoudnessScan::Measure(const std::string& libName, const AVInputFormat* format,
                                                int streamIndex, TRunControl& control, const TProgress& progress,
                                                std::string& failure)
{
    if (!IsRegularFile(libName)) {
        failure = "the source is no regular file and cannot be read twice";
        return std::nullopt;
    }
    AVFormatContext* opening = nullptr;
    if (OpenInputContext(&opening, libName, format, nullptr) < 0) {
        failure = "the source cannot be opened a second time";
        return std::nullopt;
    }
    const TInputContextPtr input(opening);
    int found = 0;
    {
        // Stream information is read under the codec lock, as everywhere;
        // the decoder takes the lock itself.
        const TCodecLock lock = LockCodecs();
        found = AVFormatLib.avformat_find_stream_info(input.get(), nullptr);
    }
    TDecoder decoder;
    // The index is checked before it is used on the stream array.
    if (found < 0 || streamIndex < 0 || streamIndex >= static_cast<int>(input->nb_streams) ||
        decoder.OpenStream(input->streams[streamIndex]) < 0) {
        failure = "the sound of the source does not decode";
        return std::nullopt;
    }
    // Only the sound is measured: the demuxer may skip the other streams.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (static_cast<int>(i) != streamIndex)
            input->streams[i]->discard = AVDISCARD_ALL;
    const AVRational timeBase = input->streams[streamIndex]->time_base;
    TAudioFilterGraph graph;
    TMeasure measure;
    const TPacketPtr packet(AVCodecLib.av_packet_alloc());
    const TFramePtr decoded(AVUtilLib.av_frame_alloc());
    const TFramePtr measured(AVUtilLib.av_frame_alloc());
    if (!packet || !decoded || !measured) {
        failure = "out of memory";
        return std::nullopt;
    }
    bool broken = false;
    const auto drain = [&] {
        while (graph.IsOpen() && graph.Receive(measured.get()) >= 0) {
            measure.Take(measured.get());
            AVUtilLib.av_frame_unref(measured.get());
        }
    };
    // The callback cannot end the read loop itself, so it sets `broken`, which also makes it
    // ignore further frames. The graph waits for the first frame because it is set up from it.
    const auto onFrame = [&](AVFrame* frame) {
        if (broken)
            return;
        if (!graph.IsOpen() && !graph.Open(frame, "ebur128=metadata=1:peak=true")) {
            broken = true;
            return;
        }
        // With a time base of 1/48000, a timestamp of 96000 reports 2000 ms.
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE && progress)
            progress(AVUtilLib.av_rescale_q(frame->best_effort_timestamp, timeBase, AVRational{1, 1000}));
        if (graph.Send(frame) < 0)
            broken = true;
        drain();
    };
    while (!broken && !control.StopRequested()) {
        control.WaitWhilePaused();
        const int read = AVFormatLib.av_read_frame(input.get(), packet.get());
        if (read < 0)
            break;
        // Discarding is only a request to the demuxer, so packets of other streams can still
        // arrive.
        if (packet->stream_index == streamIndex)
            decoder.Decode(packet.get(), decoded.get(), onFrame);
        AVCodecLib.av_packet_unref(packet.get());
    }
    // A stopped run has measured only part of the stream, so its values are not returned.
    if (control.StopRequested()) {
        failure = "stopped";
        return std::nullopt;
    }
    // The null packet drains the decoder; for a very short stream these may be the first frames,
    // and the graph opens only now.
    decoder.Decode(nullptr, decoded.get(), onFrame);
    if (graph.IsOpen() && !broken) {
        graph.Send(nullptr);
        drain();
    }
    if (broken) {
        failure = "the loudness of the source cannot be measured";
        return std::nullopt;
    }
    std::optional<TLoudness> result = measure.Result();
    if (!result)
        failure = "the source holds no sound";
    return result;
}
