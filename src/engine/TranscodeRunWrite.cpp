// Writing: encoders' packets, subtitles, the bitstream filters, the output
// files, and the statistics line with the progress event.

#include "engine/TranscodeRun.h"

#include "engine/CustomFFmpeg.h"
#include "engine/FFmpegException.h"
#include "media/EntryPoints.h"
#include "probe/FFUtils.h"

#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Takes encoded data to the output files and reports on it. EncodeFrame and SubtitleOut produce
// packets in the run's shared OutPacket and hand them to WritePacket, which sends them through the
// stream's bitstream filters, if it has any, and on to WriteOnePacket for the muxer. On the way
// the byte totals, the last quality and errors, and the last timestamp are recorded. Report later
// turns these into the progress event or log line, so its figures are as recent as the last packet
// received.
constexpr AVRational MicrosecondBase{1, 1000000};

}  // namespace

// Reads the quality side data an encoder may attach to a packet. It returns the picture type, or
// -1 if there is none, so that the caller can keep the previous one; quality and errors likewise
// stay as they were when absent.
int TTranscodeRun::TakeEncoderStats(TOutputStream& ost, const AVPacket* packet)
{
    size_t size = 0;
    const uint8_t* stats = AVCodecLib.av_packet_get_side_data(packet, AV_PKT_DATA_QUALITY_STATS, &size);
    if (!stats || size < 4)
        return -1;
    // int32 quality, picture type, error count, two spare bytes, int64 errors
    int32_t quality;
    // Copied bytewise because side data is a plain byte array, not an int32 object.
    std::memcpy(&quality, stats, sizeof quality);
    ost.LastQuality = static_cast<float>(quality);
    const size_t errors = size >= 6 ? stats[5] : 0;
    // Bounded by the three planes stored, by the count the encoder gives and by the real size:
    // with a count of 3 but 24 bytes, planes 0 and 1 end at 16 and 24 and are read, while plane 2
    // would end at 32 and is not.
    for (size_t plane = 0; plane < 3 && plane < errors && 8 + 8 * (plane + 1) <= size; ++plane)
        std::memcpy(&ost.LastErrors[plane], stats + 8 + 8 * plane, sizeof(uint64_t));
    return size >= 5 ? stats[4] : -1;
}

// Sends one frame and writes the packets that are ready, returning their total size. A null frame
// starts the drain of the encoder. The result can be 0 while the encoder holds frames back, or
// cover several packets.
int TTranscodeRun::EncodeFrame(TOutputStream& ost, AVFrame* frame)
{
    AVCodecContext* encoder = ost.Codec;
    const int sent = AVCodecLib.avcodec_send_frame(encoder, frame);
    const char* failure = encoder->codec_type == AVMEDIA_TYPE_AUDIO ? "Audio encoding failed" : "Video encoding failed";
    // Draining an encoder that has already been drained gives end of file, which is no failure;
    // for a real frame it is.
    if (sent < 0 && !(sent == AVERROR_EOF && !frame))
        throw FFmpegException(failure);
    AVPacket* packet = FRun.OutPacket.get();
    int bytes = 0;
    for (;;) {
        const int received = AVCodecLib.avcodec_receive_packet(encoder, packet);
        // Receiving until the encoder wants more input leaves it ready to accept the next send.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            break;
        if (received < 0)
            throw FFmpegException(failure);
        bytes += packet->size;
        if (encoder->codec_type == AVMEDIA_TYPE_AUDIO)
            FRun.AudioSize += packet->size;
        else
            FRun.VideoSize += packet->size;
        if (const int pictureType = TakeEncoderStats(ost, packet); pictureType >= 0)
            ost.LastPictureType = pictureType;
        // The encoder's statistics text belongs to the packet just received, so it is written
        // before the next receive can replace it.
        if (ost.LogFile && encoder->stats_out)
            std::fputs(encoder->stats_out, ost.LogFile.get());
        // Encoders count in their own time base, the muxer in the stream's; this must come before
        // the packet is written.
        AVCodecLib.av_packet_rescale_ts(packet, encoder->time_base, ost.Stream->time_base);
        packet->stream_index = ost.StreamIndex;
        WritePacket(ost, packet);
    }
    return bytes;
}

void TTranscodeRun::SubtitleOut(TOutputStream& ost, TInputStream& ist, AVSubtitle* subtitle, int64_t pts)
{
    if (pts == AV_NOPTS_VALUE) {
        if (FSettings.ExitOnError)
            throw FFmpegException("Subtitle packets must have a pts");
        Log(elError, "Subtitle packets must have a pts");
        return;
    }
    std::vector<uint8_t>& buffer = FRun.SubtitleBuffer;
    // The buffer lives in the run, so its 1 MiB is allocated once and reused for later subtitles.
    buffer.resize(1048576);
    AVCodecContext* encoder = ost.Codec;
    const bool dvb = encoder->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
    // Both times are saved here because the loop overwrites the fields in the subtitle, and a
    // second pass has to start from the original values.
    const uint32_t start = subtitle->start_display_time;
    const uint32_t end = subtitle->end_display_time;
    // The rectangles are freed with the subtitle by their count.
    struct TKeepRects {
        AVSubtitle* Subtitle;
        unsigned Count;
        // Running in the destructor, the count is restored even when encoding or writing throws.
        ~TKeepRects() { Subtitle->num_rects = Count; }
    } keepRects{subtitle, subtitle->num_rects};
    for (int pass = 0; pass < (dvb ? 2 : 1); ++pass) {
        // The display start moves into the pts, and the display times become relative to it: start
        // 500 and end 2500 ms add 500000 microseconds to the pts and leave a display from 0 to
        // 2000 ms.
        subtitle->pts = AVUtilLib.av_rescale_q(pts, ist.Stream->time_base, MicrosecondBase) +
                        static_cast<int64_t>(start) * 1000;
        subtitle->end_display_time = end - start;
        subtitle->start_display_time = 0;
        if (dvb && pass == 1)
            subtitle->num_rects = 0;  // the second packet clears the screen
        const int size = AVCodecLib.avcodec_encode_subtitle(encoder, buffer.data(), static_cast<int>(buffer.size()),
                                                           subtitle);
        if (size < 0)
            throw FFmpegException("Subtitle encoding failed");
        AVPacket* packet = FRun.OutPacket.get();
        // The encoder fills a plain buffer, while the packet needs memory of its own that outlives
        // this pass.
        if (AVCodecLib.av_new_packet(packet, size) < 0)
            throw FFmpegException("av_malloc failed");
        std::memcpy(packet->data, buffer.data(), static_cast<size_t>(size));
        packet->stream_index = ost.StreamIndex;
        packet->pts = AVUtilLib.av_rescale_q(subtitle->pts, MicrosecondBase, ost.Stream->time_base);
        if (dvb)
            packet->pts += 90 * (pass == 0 ? start : end);
        packet->dts = packet->pts;
        packet->duration = AVUtilLib.av_rescale_q(end - start, AVRational{1, 1000}, ost.Stream->time_base);
        WritePacket(ost, packet);
    }
}

// Passes on one packet and leaves the caller's empty, so that OutPacket can be used again at once.
void TTranscodeRun::WritePacket(TOutputStream& ost, AVPacket* packet)
{
    if (ost.Filters.empty()) {
        WriteOnePacket(ost, packet);
        AVCodecLib.av_packet_unref(packet);
        return;
    }
    // Through each bitstream filter of the chain in turn; a filter that
    // fails passes the packet on unchanged.
    std::vector<TPacketPtr> packets;
    // The chain works on packets it owns, as a filter may turn one into none or several.
    packets.emplace_back(AVCodecLib.av_packet_clone(packet));
    AVCodecLib.av_packet_unref(packet);
    if (!packets.front())
        throw FFmpegException("av_malloc failed");
    for (const TBitstreamFilterPtr& filter : ost.Filters)
        packets = FilterPackets(ost, filter.get(), std::move(packets));
    for (const TPacketPtr& out : packets)
        WriteOnePacket(ost, out.get());
}

// Runs packets through one filter and returns what comes out, in order. The result may be empty if
// the filter holds its input back.
std::vector<TPacketPtr> TTranscodeRun::FilterPackets(TOutputStream& ost, AVBSFContext* filter,
                                                     std::vector<TPacketPtr> packets)
{
    std::vector<TPacketPtr> filtered;
    for (TPacketPtr& in : packets) {
        // Sending hands the packet's contents over to the filter, so a second reference is kept
        // for passing on if it fails.
        TPacketPtr keep(AVCodecLib.av_packet_clone(in.get()));
        int result = AVCodecLib.av_bsf_send_packet(filter, in.get());
        // The loop ends on a negative result: "try again" and end of file mean that the filter has
        // no more output now, other codes are real errors. A failed send skips the loop and is
        // handled by the same test.
        while (result >= 0) {
            TPacketPtr out(AVCodecLib.av_packet_alloc());
            result = AVCodecLib.av_bsf_receive_packet(filter, out.get());
            if (result >= 0)
                filtered.push_back(std::move(out));
        }
        if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
            // A copied stream has no encoder to name.
            const std::string text = FormatText("%s failed for stream %d, codec %s", filter->filter->name,
                                                ost.StreamIndex, ost.EncodingNeeded ? ost.Codec->codec->name : "copy");
            const std::string message = OpenErrorText(text, result);
            if (FSettings.ExitOnError)
                throw FFmpegException(message);
            Log(elError, message);
            filtered.push_back(std::move(keep));
        }
    }
    return filtered;
}

// The last stop before the muxer: records the timestamp, counts media and writes. Packet fields
// must be read before the write, which takes over the packet's reference and leaves it blank.
void TTranscodeRun::WriteOnePacket(TOutputStream& ost, AVPacket* packet)
{
    packet->stream_index = ost.StreamIndex;
    if (packet->dts != AV_NOPTS_VALUE)
        ost.LastDts = packet->dts + packet->duration;
    else if (packet->pts != AV_NOPTS_VALUE)
        ost.LastDts = packet->pts + packet->duration;
    // Sound, moving pictures or subtitles: what makes an output more than
    // a header.
    const AVMediaType type = ost.Stream->codecpar->codec_type;
    // An encoder's closing packet may carry no samples, only side data (the
    // final stream header of FLAC): that is no media.
    const bool media = packet->size > 0 && (type == AVMEDIA_TYPE_AUDIO || type == AVMEDIA_TYPE_SUBTITLE ||
                                            (type == AVMEDIA_TYPE_VIDEO && !ost.Setup->Cover));
    if (media) {
        ++FRun.MediaPackets;
        ++ost.MediaPackets;
    }
    AVFormatContext* file = OutputContext(ost.FileIndex);
    const int written = AVFormatLib.av_interleaved_write_frame(file, packet);
    // The I/O error is looked at first because it tells the cause more exactly than the muxer's
    // result. Formats that do their own I/O have no pb.
    if (file->pb && file->pb->error < 0)
        throw FFmpegException(WriteFailure(static_cast<size_t>(ost.FileIndex), file->pb->error),
                              OutputLibraryErrorCause(file->pb->error));
    if (written < 0)
        throw FFmpegException(OpenErrorText("av_interleaved_write_frame()", written));
}

namespace {

// The quantiser histogram of option "qphist", one for the process.
std::mutex QPHistogramLock;
std::array<uint64_t, 52> QPHistogram{};

}  // namespace

// Adds the quantiser to the histogram and prints its first 32 entries as one hexadecimal digit or
// more each. Calls add one sample per report, not per picture.
std::string TTranscodeRun::QPHistogramText(float quality)
{
    // Held over counting and printing, so that the line shows one consistent state even if runs
    // report at the same time.
    std::lock_guard lock(QPHistogramLock);
    const long qp = std::lround(quality);
    // Values outside the table are not counted, such as the -1 of a copied stream.
    if (qp >= 0 && qp < static_cast<long>(QPHistogram.size()))
        ++QPHistogram[static_cast<size_t>(qp)];
    std::string text;
    // A logarithmic scale keeps the entries short: a count of 7 prints 3, and 100 prints 7, from
    // log2(101) = 6.66.
    for (size_t i = 0; i < 32; ++i)
        text += FormatText("%X", static_cast<int>(std::lround(std::log2(static_cast<double>(QPHistogram[i]) + 1))));
    return text;
}

std::string TTranscodeRun::PSNRText(const TOutputStream& ost, bool isLast) const
{
    const AVCodecContext* encoder = ost.Codec;
    const auto psnr = [](double error) { return -10.0 * std::log10(error); };
    std::string text = "PSNR=";
    double errorSum = 0.0;
    double scaleSum = 0.0;
    for (int plane = 0; plane < 3; ++plane) {
        // At the end the encoder's running sums are used, so the scale is multiplied by the number
        // of frames; otherwise the errors of the last packet are set against one frame.
        const double error = static_cast<double>(isLast ? encoder->error[plane] : ost.LastErrors[static_cast<size_t>(plane)]);
        double scale = static_cast<double>(encoder->width) * encoder->height * 255.0 * 255.0;
        if (isLast)
            scale *= ost.FrameNumber;
        // The second and third planes are reckoned at a quarter of the samples, as in 4:2:0. For
        // 320x240 the scale is 4993920000 for the first and 1248480000 for each of the others.
        if (plane > 0)
            scale /= 4;
        errorSum += error;
        scaleSum += scale;
        text += FormatText("%c:%2.2f ", "YUV"[plane], psnr(error / scale));
    }
    text += FormatText("*:%2.2f ", psnr(errorSum / scaleSum));
    return text;
}

int64_t TTranscodeRun::FirstOutputSize() const
{
    AVFormatContext* first = FMedia.OutputFiles.front().get();
    int64_t size = 0;
    if (first->pb) {
        size = AVFormatLib.avio_size(first->pb);
        // Where the size can't be asked for, as with a stream that can't be seeked, the current
        // write position serves instead.
        if (size < 0)
            size = AVFormatLib.avio_seek(first->pb, 0, SEEK_CUR);
    }
    return size;
}

void TTranscodeRun::LogTotals(int64_t size) const
{
    const double raw = static_cast<double>(FRun.VideoSize + FRun.AudioSize + FRun.ExtraSize);
    // Overhead is what the file holds beyond the raw data: 1050000 bytes for 1000000 of streams is
    // 5%. With no raw data it is given as 0.
    Log(elVerbose, FormatText("video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%",
                              static_cast<double>(FRun.VideoSize) / 1024, static_cast<double>(FRun.AudioSize) / 1024,
                              static_cast<double>(FRun.ExtraSize) / 1024,
                              raw > 0 ? (static_cast<double>(size) - raw) * 100 / raw : 0.0));
}

// Builds the figures and the text in one pass over the streams, then sends the figures to the
// progress callback or, without one, logs the text.
void TTranscodeRun::Report(bool isLast)
{
    const int64_t size = FirstOutputSize();
    TProgressValues values;
    std::string line;
    double position = 1e10;
    double timedPosition = 1e10;  // of the continuously timed streams alone
    bool firstVideo = true;
    for (const TOutputStream& ost : FRun.OutputStreams) {
        const AVMediaType type = ost.Stream->codecpar->codec_type;
        // LastQuality is in lambda units, and the division brings it back to the quantiser scale;
        // copied streams have none and show -1.
        const float quality = !ost.EncodingNeeded ? -1.0f : ost.LastQuality / FF_QP2LAMBDA;
        if (type == AVMEDIA_TYPE_VIDEO && !firstVideo) {
            line += FormatText("q=%2.1f ", static_cast<double>(quality));
        } else if (type == AVMEDIA_TYPE_VIDEO) {
            firstVideo = false;
            const double elapsed =
                static_cast<double>(AVUtilLib.av_gettime_relative() - FRun.TimerStart) / 1000000.0;
            values.FrameNumber = ost.FrameNumber;
            // Leaves the whole report out while the first video stream has no frame yet.
            if (values.FrameNumber < 1)
                return;
            // Rounded to the nearest whole number, 250 frames in 10 s giving 25; during the first
            // second the rate would be too rough and is shown as 0.
            values.FPS = elapsed > 1 ? static_cast<int>(values.FrameNumber / elapsed + 0.5) : 0;
            values.Quality = quality;
            line += FormatText("frame=%5d fps=%3d q=%3.1f ", values.FrameNumber, values.FPS,
                               static_cast<double>(quality));
            if (isLast)
                line += "L";
            if (FSettings.QPHist)
                line += QPHistogramText(quality);
            if (ost.EncodingNeeded && (ost.Codec->flags & AV_CODEC_FLAG_PSNR))
                line += PSNRText(ost, isLast);
        }
        const double streamPosition = OutputPosition(ost);
        // The stream that is furthest behind sets the position; those not yet started are ignored.
        if (streamPosition > 0 && streamPosition < position)
            position = streamPosition;
        if (streamPosition > 0 && streamPosition < timedPosition && IsContinuouslyTimed(ost))
            timedPosition = streamPosition;
    }
    // A sparse stream may lag far behind: with timed streams at 12.4 and 12.0 s and another at 3.0
    // s, the position is 12.0.
    if (timedPosition < 1e10)
        position = timedPosition;
    // Keeps the bit rate below from dividing by zero or by a negative time.
    if (position < 0.01)
        position = 0.01;
    if (FCallbacks.Progress || FSettings.Verbose > 0 || isLast) {
        const double bitRate = static_cast<double>(size) * 8 / position / 1000;
        line += FormatText("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s", static_cast<double>(size) / 1024,
                           position, bitRate);
        if (FSettings.Verbose > 1) {
            int duplicated, dropped;
            CountDupDrop(duplicated, dropped);
            line += FormatText(" dup=%d drop=%d", duplicated, dropped);
        }
        if (FCallbacks.Progress) {
            values.CurrentDuration = static_cast<int>(static_cast<int64_t>(position * 1000));
            // After a measuring pass, this one fills the second half of the scale: at 4000 of
            // 10000 ms it reports (10000 + 4000) / 2 = 7000.
            if (FRun.MeasuredFirst && FTotalOutputDuration > 0)
                values.CurrentDuration = static_cast<int>((FTotalOutputDuration + values.CurrentDuration) / 2);
            values.BitRate = static_cast<float>(bitRate);
            values.CurrentSize = size;
            values.TotalOutputDuration = static_cast<int>(FTotalOutputDuration);
            FCallbacks.Progress(FSender, values);
        } else if (FSettings.Verbose >= 0) {
            Log(elVerbose, line);
        }
    }
    if (isLast && FSettings.Verbose >= 0)
        LogTotals(size);
}
