// The run and its loop: choosing the input, reading and adjusting packets,
// decoding, stream copy, flushing, the trailers and the outputs' names.

#include "engine/TranscodeRun.h"

#include "engine/FFmpegException.h"
#include "engine/VideoPreprocessor.h"
#include "engine/VideoPreview.h"
#include "media/EntryPoints.h"
#include "media/UnicodeProtocol.h"
#include "probe/FFUtils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>


namespace {

// The run's own clock: Pts and NextPts of an input stream, a file's TSOffset and its Clock are all
// in this base, while packets keep the base of their stream.
constexpr AVRational MicrosecondBase{1, 1000000};

}  // namespace

TTranscodeRun::TTranscodeRun(TRunParts parts)
    : FSender(parts.Sender),
      FCallbacks(parts.Callbacks),
      FSettings(parts.Settings),
      FGenericOptions(parts.GenericOptions),
      FMedia(parts.Media),
      FPreprocessor(parts.Preprocessor),
      FPreview(parts.Preview),
      FPreviewFlags(parts.PreviewFlags),
      FControl(parts.Control),
      FLastErrMsg(parts.LastErrMsg),
      FProgressInterval(parts.ProgressInterval),
      FTotalOutputDuration(parts.TotalOutputDuration),
      FLog(std::move(parts.Log))
{
}

TTranscodeRun::~TTranscodeRun()
{
    DetachPassStatistics();
}

// libavcodec leaves stats_in to its user to set and free. Clearing the pointer keeps a codec
// context from referring to statistics it does not own once the run is over.
void TTranscodeRun::DetachPassStatistics()
{
    for (TOutputStream& ost : FRun.OutputStreams)
        if (ost.Codec)
            ost.Codec->stats_in = nullptr;
}

// The detaching walks FRun.OutputStreams, so it has to come before FRun is reset. Afterwards the
// stream list is empty and the destructor finds nothing left to detach.
void TTranscodeRun::Release()
{
    FPreprocessor.ReleaseRun();
    FPreview.Release();
    DetachPassStatistics();
    FRun = TRunState{};
}

// Loop ends the same way for the end of input, a reached limit and a stop, so a stopped run is
// flushed and gets its trailers too; it just commits nothing. The result is false after a stop,
// and a write failure throws in either case.
bool TTranscodeRun::Run()
{
    Prepare();
    MeasureLoudness();
    Loop();
    FlushDecoders();
    // A file whose end could not be written (a full disk) is no finished
    // output; the failure is named once everything is closed.
    int writeCode = 0;
    std::string writeError = WriteTrailers(writeCode);
    TFailureCause cause = OutputLibraryErrorCause(writeCode);
    Report(true);
    FMedia.CloseCodecs();
    // Read once: a stop asked for after this point no longer keeps the outputs from taking their
    // names.
    const bool finished = !FControl.StopRequested();
    // Only a header, or a tag: nothing was converted. Nor is a file done
    // that lacks a stream its source has. That is also the cause where the
    // muxer then refused to end the file (DV cannot end without sound).
    if (finished) {
        // EmptyStreamFailure reads the stream lists of FRun, so it must run before Release empties
        // them.
        const std::string missing =
            FRun.MediaPackets == 0 ? std::string("no media data was decoded") : EmptyStreamFailure();
        if (!missing.empty()) {
            writeError = missing;
            cause = TFailureCause::Damaged;
        }
    }
    Release();
    // The outputs take their names only when everything reached the disk;
    // the engine's FreeMediaResources removes the others.
    if (writeError.empty() && finished) {
        writeError = CommitOutputs(writeCode);
        cause = OutputLibraryErrorCause(writeCode);
    }
    if (!writeError.empty())
        throw FFmpegException(writeError, cause);
    return finished;
}

void TTranscodeRun::Loop()
{
    FRun.TimerStart = AVUtilLib.av_gettime_relative();
    FRun.LastReportTime = FRun.TimerStart;
    FRun.NoPacket.fill(false);
    FRun.NoPacketCount = 0;
    while (!FControl.StopRequested()) {
        FControl.WaitWhilePaused();
        // The second look is needed because a stop may be what ended the wait; without it a paused
        // run would still handle one more packet.
        if (FControl.StopRequested() || !Turn())
            break;
    }
}

// One round: choose a file, read one packet from it and hand that on. True asks Loop for another
// round, false ends the reading for all inputs.
bool TTranscodeRun::Turn()
{
    bool limitReached = false;
    const int fileIndex = ChooseInputFile(limitReached);
    // A negative index means that no file is left to read, that a frame limit was reached, or that
    // the inputs have nothing yet. RetryWaitingInputs goes on only when at least one file is
    // marked as waiting.
    if (fileIndex < 0)
        return RetryWaitingInputs();
    if (limitReached || OutputSizeLimitReached())
        return false;

    AVFormatContext* input = FMedia.InputFiles[static_cast<size_t>(fileIndex)].Context.get();
    AVPacket* packet = FRun.Packet.get();
    const int read = AVFormatLib.av_read_frame(input, packet);
    // The file has no data yet but has not ended. Its mark makes ChooseInputFile pass over it, so
    // that the other inputs can go on meanwhile.
    if (read == AVERROR(EAGAIN)) {
        FRun.NoPacket[static_cast<size_t>(fileIndex)] = true;
        ++FRun.NoPacketCount;
        return true;
    }
    // Any other negative code counts as the end of this file. The run goes on with the remaining
    // inputs unless OptShortest ties its length to the first file that ends.
    if (read < 0) {
        FRun.Files[static_cast<size_t>(fileIndex)].EOFReached = true;
        return !FSettings.OptShortest;
    }
    // A packet came through, so the files marked as waiting are asked again in the next round.
    FRun.NoPacket.fill(false);
    FRun.NoPacketCount = 0;
    if (FSettings.DoPktDump && packet->stream_index >= 0 &&
        packet->stream_index < static_cast<int>(input->nb_streams))
        AVFormatLib.av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, packet, FSettings.DoHexDump,
                                     input->streams[packet->stream_index]);
    // False stands for a decoding error that the settings tolerate: it skips the progress report,
    // not the rest of the run.
    if (DeliverPacket(fileIndex, packet))
        ReportWhenDue();
    return true;
}

bool TTranscodeRun::RetryWaitingInputs()
{
    if (FRun.NoPacketCount == 0)
        return false;
    FRun.NoPacket.fill(false);
    FRun.NoPacketCount = 0;
    // The pause keeps the loop from spinning at full speed while the inputs have nothing to give.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
}

// Measures the write position of the first output only; a limit of 0 means none, and a context
// without pb has no position to ask for. The check comes before each read, so the file may end
// past the limit by what the last packet and the trailer added.
bool TTranscodeRun::OutputSizeLimitReached() const
{
    AVFormatContext* first = FMedia.OutputFiles.front().get();
    return FSettings.LimitFileSize != 0 && first->pb &&
           AVFormatLib.avio_seek(first->pb, 0, SEEK_CUR) > FSettings.LimitFileSize;
}

bool TTranscodeRun::DeliverPacket(int fileIndex, AVPacket* packet)
{
    const TInputFileRecord& record = FRun.Files[static_cast<size_t>(fileIndex)];
    // Stream lists are set up before the loop, so a packet whose index lies beyond the recorded
    // count has no TInputStream and is dropped. With FirstStream 2, packet stream 1 is entry 3 of
    // InputStreams.
    if (packet->stream_index < record.StreamCount) {
        TInputStream& ist = FRun.InputStreams[static_cast<size_t>(record.FirstStream + packet->stream_index)];
        if (!ist.Free) {
            AdjustTimestamps(fileIndex, ist, packet);
            if (ProcessPacket(ist, packet) < 0) {
                const std::string text = FormatText("Error while decoding stream #%d.%d (%s)", ist.FileIndex,
                                                    ist.StreamIndex,
                                                    MediaTypeName(ist.Stream->codecpar->codec_type).c_str());
                AVCodecLib.av_packet_unref(packet);
                if (FSettings.ExitOnError)
                    throw FFmpegException(text);
                if (FSettings.Verbose >= 0)
                    Log(elVerbose, text);
                return false;
            }
        }
    }
    AVCodecLib.av_packet_unref(packet);
    return true;
}

void TTranscodeRun::ReportWhenDue()
{
    const int64_t now = AVUtilLib.av_gettime_relative();
    if (now - FRun.LastReportTime > FProgressInterval) {
        Report(false);
        FRun.LastReportTime = now;
    }
}

// Drains in two passes. The first sends each decoder a null packet, which also finishes the
// encoders it feeds, except sound carried by pictures. That sound can end only when the last
// pictures are through, so the second pass closes it: fix its end, encode what is queued, then
// empty the encoder with a null frame.
void TTranscodeRun::FlushDecoders()
{
    for (TInputStream& ist : FRun.InputStreams)
        if (ist.DecodingNeeded)
            ProcessPacket(ist, nullptr);
    for (TOutputStream& ost : FRun.OutputStreams)
        if (ost.EncodingNeeded && ost.Audio && PicturesCarryingSound(ost)) {
            EndSoundWithPictures(ost);
            EncodeAudioQueue(ost, true);
            EncodeFrame(ost, nullptr);
        }
}

std::string TTranscodeRun::EmptyStreamFailure() const
{
    for (const TOutputStream& ost : FRun.OutputStreams) {
        const AVMediaType type = ost.Stream->codecpar->codec_type;
        // Subtitles and cover pictures are exempt, as a good file may hold none to convert. The
        // first sound or moving-picture output without a packet is the one named.
        const bool timed = type == AVMEDIA_TYPE_AUDIO || (type == AVMEDIA_TYPE_VIDEO && !ost.Setup->Cover);
        if (!timed || ost.MediaPackets > 0)
            continue;
        const TInputStream& ist = FRun.InputStreams[static_cast<size_t>(ost.SourceIndex)];
        return FormatText("Input stream #%d.%d (%s) gave nothing that decodes for output stream #%d.%d (damaged "
                          "file?)",
                          ist.FileIndex, ist.StreamIndex, MediaTypeName(type).c_str(), ost.FileIndex,
                          ost.StreamIndex);
    }
    return {};
}

// Each output gets its trailer even after another one failed; the first failure supplies both the
// text and the code, and `code` stays untouched when all went well.
std::string TTranscodeRun::WriteTrailers(int& code)
{
    std::string writeError;
    for (size_t k = 0; k < FMedia.OutputFiles.size(); ++k) {
        AVFormatContext* file = FMedia.OutputFiles[k].get();
        int written = AVFormatLib.av_write_trailer(file);
        // The I/O context remembers an earlier failed write in its error field, so a trailer call
        // that reports success is not proof that the data got out.
        if (written >= 0 && file->pb && file->pb->error < 0)
            written = file->pb->error;
        if (written < 0 && writeError.empty()) {
            writeError = WriteFailure(k, written);
            code = written;
        }
    }
    return writeError;
}

// Stops at the first failure: outputs before it already have their final names, those after it are
// not committed.
std::string TTranscodeRun::CommitOutputs(int& code)
{
    for (size_t k = 0; k < FMedia.OutputFiles.size(); ++k)
        if (const int committed = FMedia.OutputTargets[k].Commit(FMedia.OutputFiles[k].get()); committed < 0) {
            code = committed;
            return WriteFailure(k, committed);
        }
    return {};
}

// Position in seconds. For encoded sound and pictures it comes from the encoder's counter:
// SyncOpts 50 in a base of 1/25 gives 2.0. Copied streams and subtitles use the last dts written,
// and 0 before the first one, which makes their input a likely next choice.
double TTranscodeRun::OutputPosition(const TOutputStream& ost) const
{
    if (ost.EncodingNeeded && ost.Codec->codec_type != AVMEDIA_TYPE_SUBTITLE)
        return static_cast<double>(ost.SyncOpts) * av_q2d(ost.Codec->time_base);
    if (ost.LastDts == AV_NOPTS_VALUE)
        return 0.0;
    return static_cast<double>(ost.LastDts) * av_q2d(ost.Stream->time_base);
}

bool TTranscodeRun::IsContinuouslyTimed(const TOutputStream& ost) const
{
    // Subtitles and cover pictures come now and then or once; a copied
    // stream has no position before its first key frame is written.
    const AVMediaType type = ost.Codec->codec_type;
    if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO)
        return false;
    const TInputStream& ist = FRun.InputStreams[static_cast<size_t>(ost.SourceIndex)];
    if (ist.Stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
        return false;
    return ost.EncodingNeeded || ost.LastDts != AV_NOPTS_VALUE;
}

// Picks the file behind the output that has advanced least, which keeps the outputs close together
// in time; with InputSync the smallest input Pts decides instead. Comparisons are strict, so on a
// tie the earlier output stream wins. Files at their end or marked as waiting cannot be chosen.
int TTranscodeRun::ChooseInputFile(bool& limitReached)
{
    limitReached = false;
    double inputMin = 1e100;
    double outputMin = 1e100;
    double timedMin = 1e100;  // the position the "t" limit is checked against
    int chosen = -1;
    for (const TOutputStream& ost : FRun.OutputStreams) {
        const TInputStream& ist = FRun.InputStreams[static_cast<size_t>(ost.SourceIndex)];
        if (FRun.NoPacket[static_cast<size_t>(ist.FileIndex)])
            continue;
        const double outputPos = OutputPosition(ost);
        const double inputPos = static_cast<double>(ist.Pts);
        if (!FRun.Files[static_cast<size_t>(ist.FileIndex)].EOFReached) {
            if (inputPos < inputMin) {
                inputMin = inputPos;
                if (FSettings.InputSync)
                    chosen = ist.FileIndex;
            }
            if (outputPos < outputMin) {
                outputMin = outputPos;
                if (!FSettings.InputSync)
                    chosen = ist.FileIndex;
            }
            // A separate minimum, because a subtitle stream still at 0 would hold outputMin there:
            // with video at 60 s and a 60 s limit, outputMin is 0 but timedMin is 60, and the
            // limit takes effect.
            if (IsContinuouslyTimed(ost))
                timedMin = std::min(timedMin, outputPos);
        }
        const int type = ost.Codec->codec_type;
        // One stream reaching its frame limit ends the choice for all of them. The range test
        // keeps an unknown type (-1) from indexing MaxFrames.
        if (type >= 0 && type < 4 && ost.FrameNumber >= FSettings.MaxFrames[static_cast<size_t>(type)]) {
            chosen = -1;
            break;
        }
    }
    // No continuously timed stream was found, for instance when only subtitles are converted, so
    // the limit is checked against the least advanced output.
    if (timedMin == 1e100)
        timedMin = outputMin;
    if (chosen >= 0 && FSettings.RecordingTime != INT64_MAX &&
        timedMin >= static_cast<double>(FSettings.RecordingTime) / 1000000.0)
        limitReached = true;
    return chosen;
}

// Brings a packet onto the run's timeline: the file's offset first, then the stream's scale, then
// the search for a jump. A jump found here changes TSOffset and so moves the later packets of
// every stream in the file.
void TTranscodeRun::AdjustTimestamps(int fileIndex, TInputStream& ist, AVPacket* packet)
{
    TInputFileSetup& file = FMedia.InputFiles[static_cast<size_t>(fileIndex)];
    const AVRational base = ist.Stream->time_base;
    const int64_t offset = AVUtilLib.av_rescale_q(file.TSOffset, MicrosecondBase, base);
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts += offset;
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts += offset;
    const size_t index = static_cast<size_t>(packet->stream_index);
    // The scale list may be shorter than the stream list, and 0.0 stands for no scaling.
    if (index < file.TSScale.size() && file.TSScale[index] != 0.0) {
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts = std::llround(static_cast<double>(packet->pts) * file.TSScale[index]);
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts = std::llround(static_cast<double>(packet->dts) * file.TSScale[index]);
    }
    // Without a dts there is nothing to measure a jump by, and CopyTS asks for the source's own
    // gaps to be kept.
    if (packet->dts == AV_NOPTS_VALUE || FSettings.CopyTS)
        return;
    // Formats whose timestamps may start anew take any jump beyond the
    // threshold out; in the others only a damaged timestamp jumps that far,
    // away from where both its stream and the whole file are.
    TInputFileRecord& record = FRun.Files[static_cast<size_t>(fileIndex)];
    const AVMediaType type = ist.Stream->codecpar->codec_type;
    const bool timed = type == AVMEDIA_TYPE_AUDIO || IsMovingPictures(ist.Stream);
    const bool restarts = file.Context->iformat->flags & AVFMT_TS_DISCONT;
    int64_t dts = AVUtilLib.av_rescale_q(packet->dts, base, MicrosecondBase);
    if (ist.NextPts != AV_NOPTS_VALUE && (restarts || timed)) {
        // NextPts is where the stream's previous data ended, so delta is how far this packet lies
        // from its expected place.
        const int64_t delta = dts - ist.NextPts;
        const auto beyond = [](int64_t distance, double seconds) {
            return static_cast<double>(std::llabs(distance)) > seconds * 1000000.0;
        };
        // Where restarts are allowed, falling more than a microsecond behind Pts is enough.
        // Elsewhere the packet must be far from the file's Clock too: a track that was silent for
        // long resumes far from its own NextPts but near the other streams, and that gap is real.
        const bool jumped =
            restarts ? beyond(delta, FSettings.DtsDeltaThreshold) || dts + 1 < ist.Pts
                     : beyond(delta, MaxTimestampJumpSeconds) && record.Clock != AV_NOPTS_VALUE &&
                           beyond(dts - record.Clock, MaxTimestampJumpSeconds);
        if (jumped) {
            // With NextPts at 10 s and a dts of 110 s taken as a jump, delta is 100000000 and the
            // offset drops by 100 s for later packets. This packet already carries the old offset,
            // so it is moved by itself: 9000000 ticks in a 1/90000 base, back to 10 s.
            file.TSOffset -= delta;
            if (!restarts)
                Log(elWarning, FormatText("Input stream #%d.%d: timestamp jump of %.3f s taken as a discontinuity",
                                          ist.FileIndex, ist.StreamIndex, static_cast<double>(delta) / 1000000.0));
            else if (FSettings.Verbose > 2)
                Log(elVerbose, FormatText("timestamp discontinuity %d, new offset= %d", static_cast<int>(delta),
                                          static_cast<int>(file.TSOffset)));
            const int64_t shift = AVUtilLib.av_rescale_q(delta, MicrosecondBase, base);
            packet->dts -= shift;
            if (packet->pts != AV_NOPTS_VALUE)
                packet->pts -= shift;
            dts -= delta;
        }
    }
    if (timed)
        record.Clock = dts;
}

// Takes one packet, or null at the end of input, along one of three routes: stream copy, subtitle
// decoding, or decoding of sound and pictures. An output belongs to the stream when its source
// entry is this very object. A negative result means that a packet could not be decoded.
int TTranscodeRun::ProcessPacket(TInputStream& ist, const AVPacket* packet)
{
    if (ist.NextPts == AV_NOPTS_VALUE)
        ist.NextPts = ist.Pts;
    // A dts resets the stream's clock; without one, the NextPts predicted from the previous packet
    // stands in.
    if (packet && packet->dts != AV_NOPTS_VALUE)
        ist.NextPts = ist.Pts = AVUtilLib.av_rescale_q(packet->dts, ist.Stream->time_base, MicrosecondBase);
    const AVCodecParameters* parameters = ist.Stream->codecpar;

    if (!ist.DecodingNeeded) {
        if (!packet)
            return 0;
        ist.Pts = ist.NextPts;
        // The length of a copied sound packet follows from its samples: 1024 at 48000 Hz add 21333
        // microseconds. Otherwise the packet's own duration is used, if it has one.
        if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && parameters->frame_size > 0 && parameters->sample_rate > 0)
            ist.NextPts += static_cast<int64_t>(1000000) * parameters->frame_size / parameters->sample_rate;
        else if (packet->duration > 0)
            ist.NextPts += AVUtilLib.av_rescale_q(packet->duration, ist.Stream->time_base, MicrosecondBase);
        EmulateRate(ist);
        if (FSettings.StartTime == 0 || ist.Pts >= FSettings.StartTime)
            for (TOutputStream& ost : FRun.OutputStreams)
                if (&FRun.InputStreams[static_cast<size_t>(ost.SourceIndex)] == &ist && !ost.EncodingNeeded)
                    CopyPacket(ost, ist, packet);
        return 0;
    }

    if (parameters->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        if (!packet)
            return 0;
        TSubtitle subtitle;
        int gotSubtitle = 0;
        if (AVCodecLib.avcodec_decode_subtitle2(ist.Decoder->Context(), subtitle.Get(), &gotSubtitle,
                                                const_cast<AVPacket*>(packet)) < 0)
            return -1;
        if (gotSubtitle) {
            ist.Pts = ist.NextPts;
            if (FSettings.StartTime == 0 || ist.Pts >= FSettings.StartTime)
                for (TOutputStream& ost : FRun.OutputStreams)
                    if (&FRun.InputStreams[static_cast<size_t>(ost.SourceIndex)] == &ist && ost.EncodingNeeded)
                        SubtitleOut(ost, ist, subtitle.Get(), packet->pts);
        }
        return 0;
    }

    // Decode passes each frame to ProcessDecodedFrame through the callback, so filtering and
    // encoding happen within this call. A null packet makes the decoder give up the frames it
    // still holds.
    const int decoded =
        ist.Decoder->Decode(packet, FRun.Frame.get(), [&](AVFrame* frame) { ProcessDecodedFrame(ist, frame); });
    // A decoder whose last frames failed still leaves the encoders to be
    // emptied: they hold the pictures and sound that did decode.
    if (decoded < 0 && packet)
        return -1;
    // Each stage is emptied before the one after it: queued sound or filtered pictures first, then
    // the encoder with a null frame. An encoder accepts nothing after that, so the reverse order
    // would lose what was still queued.
    if (!packet)
        for (TOutputStream& ost : FRun.OutputStreams)
            if (&FRun.InputStreams[static_cast<size_t>(ost.SourceIndex)] == &ist && ost.EncodingNeeded) {
                // Sound that the pictures carry waits for their end.
                if (ost.Codec->codec_type == AVMEDIA_TYPE_AUDIO && PicturesCarryingSound(ost))
                    continue;
                if (ost.Codec->codec_type == AVMEDIA_TYPE_AUDIO)
                    EncodeAudioQueue(ost, true);
                if (ost.Codec->codec_type == AVMEDIA_TYPE_VIDEO)
                    FlushVideoFilters(ost, ist);
                if (ost.Codec->codec_type != AVMEDIA_TYPE_SUBTITLE)
                    EncodeFrame(ost, nullptr);
            }
    return 0;
}

// Sets the stream's Pts and the predicted NextPts from the frame, then offers the frame to each
// encoded output of this stream.
void TTranscodeRun::ProcessDecodedFrame(TInputStream& ist, AVFrame* frame)
{
    const AVCodecContext* decoder = ist.Decoder->Context();
    if (decoder->codec_type == AVMEDIA_TYPE_AUDIO) {
        ist.Pts = ist.NextPts;
        // A decoder that drops the samples before the stream's start (an
        // encoder's delay, as MP3 and AAC have) moves the frame's time past
        // them: the packet's time is that of the dropped samples.
        if (frame->pts != AV_NOPTS_VALUE)
            ist.Pts = std::max(ist.Pts, AVUtilLib.av_rescale_q(frame->pts, ist.Stream->time_base, MicrosecondBase));
        ist.NextPts = ist.Pts;
        if (frame->sample_rate > 0)
            ist.NextPts += static_cast<int64_t>(1000000) * frame->nb_samples / frame->sample_rate;
        TAudioPath::ApplyVolume(frame, FSettings.AudioVolume);
    } else {
        // The decoder's best guess at the time wins over the prediction, which serves for frames
        // that carry none.
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
            ist.Pts = AVUtilLib.av_rescale_q(frame->best_effort_timestamp, ist.Stream->time_base, MicrosecondBase);
        else
            ist.Pts = ist.NextPts;
        AVRational rate = decoder->framerate.num != 0 ? decoder->framerate : ist.Stream->avg_frame_rate;
        if (rate.num == 0 || rate.den == 0)
            rate = AVRational{25, 1};
        // At 25 pictures a second a plain frame lasts 40000 microseconds, and one with repeat_pict
        // 2 lasts 80000.
        ist.NextPts = ist.Pts + AVUtilLib.av_rescale_q(1 + frame->repeat_pict / 2, AVRational{rate.den, rate.num},
                                                      MicrosecondBase);
        ist.Quality = static_cast<float>(frame->quality);
        // Runs once per picture, ahead of the outputs, so they all get the same processed frame.
        // Pictures before StartTime pass through it as well.
        frame = FPreprocessor.Process(frame, ist.Pts);
    }
    EmulateRate(ist);
    if (FSettings.StartTime != 0 && ist.Pts < FSettings.StartTime)
        return;
    for (TOutputStream& ost : FRun.OutputStreams) {
        if (&FRun.InputStreams[static_cast<size_t>(ost.SourceIndex)] != &ist || !ost.EncodingNeeded)
            continue;
        switch (ost.Codec->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            AudioOut(ost, ist, frame);
            break;
        case AVMEDIA_TYPE_VIDEO:
            VideoOut(ost, ist, frame);
            break;
        default:
            throw FFmpegException("invalid codec_type");
        }
    }
}

void TTranscodeRun::EmulateRate(const TInputStream& ist) const
{
    if (!FSettings.RateEmu)
        return;
    // Compares stream time with the time elapsed since ist.Start: at Pts 5000000 with 4960000
    // elapsed, the thread sleeps 40 ms. A run that is late does not wait.
    const int64_t ahead = ist.Pts - (AVUtilLib.av_gettime_relative() - ist.Start);
    if (ahead > 1000)
        std::this_thread::sleep_for(std::chrono::milliseconds(ahead / 1000));
}

void TTranscodeRun::CopyPacket(TOutputStream& ost, TInputStream& ist, const AVPacket* packet)
{
    // Until the first packet is written, packets that are not key frames are skipped, since a
    // decoder could not start from them.
    if (ost.FrameNumber == 0 && !(packet->flags & AV_PKT_FLAG_KEY) && !FSettings.CopyInitialNonKeyFrames)
        return;
    if (ost.Stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
        FRun.AudioSize += packet->size;
    else if (ost.Stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        FRun.VideoSize += packet->size;
        ++ost.SyncOpts;
    }
    AVPacket* out = FRun.OutPacket.get();
    // A new reference shares the data but has its own timestamps, so the source packet stays
    // unchanged for the other outputs that copy it.
    if (AVCodecLib.av_packet_ref(out, packet) < 0)
        throw FFmpegException("av_malloc failed");
    const AVRational inBase = ist.Stream->time_base;
    const AVRational outBase = ost.Stream->time_base;
    // Output time starts at StartTime: with a start of 10 s and an output base of 1/1000, a packet
    // at 10.005 s becomes 10005 - 10000 = 5.
    const int64_t startOffset = AVUtilLib.av_rescale_q(FSettings.StartTime, MicrosecondBase, outBase);
    out->pts = packet->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE
                                             : AVUtilLib.av_rescale_q(packet->pts, inBase, outBase) - startOffset;
    // A missing dts is filled in from the stream's clock, while a missing pts is passed on as
    // missing.
    out->dts = (packet->dts == AV_NOPTS_VALUE ? AVUtilLib.av_rescale_q(ist.Pts, MicrosecondBase, outBase)
                                              : AVUtilLib.av_rescale_q(packet->dts, inBase, outBase)) -
               startOffset;
    out->duration = AVUtilLib.av_rescale_q(packet->duration, inBase, outBase);
    out->stream_index = ost.StreamIndex;
    WritePacket(ost, out);
    ++ost.FrameNumber;
}
