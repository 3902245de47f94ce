// The run's side of the video path (VideoPath.h): each encoded video
// output stream gets its path at run set-up; decoded (or filtered) pictures
// are shaped by it, then encoded as often as the frame-rate synchronisation
// says, previewed, and described in the statistics file.

#include "engine/TranscodeRun.h"

#include "engine/FFmpegException.h"
#include "engine/GenericOptions.h"
#include "engine/VideoPreprocessor.h"
#include "engine/VideoPreview.h"
#include "media/EntryPoints.h"

#include <algorithm>
#include <cmath>
#include <memory>

// Carries pictures of an encoded video stream from the decoder to the encoder. VideoOut sends a
// picture either straight to VideoOutFrame or through the path's filter graph, from which
// DrainFilters passes the results to the same method. VideoOutFrame settles the number of repeats,
// shapes the picture and encodes it. SetUpVideoOutput must have run first, since the others
// dereference ost.Video. SyncOpts and FrameNumber of the output stream advance with each encoded
// picture and also drive the statistics.
int TTranscodeRun::ScalerFlags() const
{
    int64_t flags = FSettings.SwsFlags;
    // A value set through the generic options wins over the settings; if the lookup fails, flags
    // keeps the settings' value.
    if (SwsContext* options = FGenericOptions.ScalerOptions())
        AVUtilLib.av_opt_get_int(options, "sws_flags", 0, &flags);
    return static_cast<int>(flags);
}

void TTranscodeRun::SetUpVideoOutput(TOutputStream& ost, TInputStream& ist)
{
    ost.Video = std::make_unique<TVideoPath>(FSettings, FLog);
    const TInputFileSetup& source = FMedia.InputFiles[static_cast<size_t>(ist.FileIndex)];
    // The rotation has to be known before SetUp, which builds the path.
    ost.Video->SetRotation(source.Rotations[static_cast<size_t>(ist.StreamIndex)]);
    const bool variableRate = OutputContext(ost.FileIndex)->oformat->flags & AVFMT_VARIABLE_FPS;
    const bool ready = ost.Video->SetUp(ost.Codec, ost.Stream, ist.Decoder->Context(), ScalerFlags(), variableRate,
                                        ist.FileIndex, ist.StreamIndex);
    if (!FSettings.VFilters.empty())
        FLastErrMsg = ost.Video->FilterError();
    if (!ready)
        throw FFmpegException(FLastErrMsg.empty() ? "Error opening filters!" : "Error opening filters: " + FLastErrMsg);
}

void TTranscodeRun::VideoOut(TOutputStream& ost, TInputStream& ist, AVFrame* in)
{
    TVideoPath& path = *ost.Video;
    if (!path.UsesFilters()) {
        VideoOutFrame(ost, ist, in);
        return;
    }
    // A graph is built for one kind of picture, so a change of input means draining and remaking
    // it before this picture can be sent.
    if (!path.FiltersTake(in)) {
        path.LogSizeChange(in);
        // Pictures still in the old graph go first.
        FlushVideoFilters(ost, ist);
        const bool remade = path.RemakeFilters(in);
        FLastErrMsg = path.FilterError();
        if (!remade)
            throw FFmpegException(FLastErrMsg.empty() ? "Error opening filters!"
                                                      : "Error opening filters: " + FLastErrMsg);
    }
    if (path.SendToFilters(in, ist.Pts))
        DrainFilters(ost, ist);
}

void TTranscodeRun::FlushVideoFilters(TOutputStream& ost, TInputStream& ist)
{
    // Draining is worthwhile only once the path has accepted the flush; the pictures that come out
    // are encoded like others.
    if (ost.Video->FlushFilters())
        DrainFilters(ost, ist);
}

void TTranscodeRun::DrainFilters(TOutputStream& ost, TInputStream& ist)
{
    int64_t pts = AV_NOPTS_VALUE;
    while (AVFrame* filtered = ost.Video->NextFiltered(pts)) {
        // A graph may delay or retime pictures, so the stream's clock is set to the filtered
        // picture's time before it is encoded; without a time the old one stays.
        if (pts != AV_NOPTS_VALUE)
            ist.Pts = pts;
        VideoOutFrame(ost, ist, filtered);
    }
}

void TTranscodeRun::VideoOutFrame(TOutputStream& ost, TInputStream& ist, AVFrame* in)
{
    TVideoPath& path = *ost.Video;
    // The repeats wanted by the synchronisation are capped by what the frame limit leaves: 3
    // wanted, limit 100 and 99 done gives 1. Zero or less drops the picture before any shaping
    // work.
    const int frames = std::min(path.FrameCount(SyncIpts(ost), ost.SyncOpts),
                                FSettings.MaxFrames[fkVideo] - ost.FrameNumber);
    if (frames <= 0)
        return;
    const TFramePtr final = path.Shape(in);
    if (!final)
        return;

    AVCodecContext* encoder = ost.Codec;
    const float quality = FSettings.SameQuality ? ist.Quality : ost.Setup->Quality;
    const AVCodecContext* options = FGenericOptions.CodecOptions(AVMEDIA_TYPE_VIDEO);
    const bool interlaced =
        options && (options->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME));
    // A raw-picture stream carries the picture itself in its packet.
    const bool rawPicture = encoder->codec_id == AV_CODEC_ID_WRAPPED_AVFRAME;
    int bytes = 0;
    for (int i = 0; i < frames && !FControl.StopRequested(); ++i) {
        // The clone shares the picture data but has its own properties, so each repeat can carry
        // its own pts.
        TFramePtr frame(AVUtilLib.av_frame_clone(final.get()));
        if (!frame)
            throw FFmpegException("av_malloc failed");
        frame->interlaced_frame = in->interlaced_frame;
        frame->top_field_first = in->top_field_first;
        if (interlaced && FSettings.TopFieldFirst != -1)
            frame->top_field_first = FSettings.TopFieldFirst;
        frame->quality = static_cast<int>(std::lround(quality));
        // Without a type the encoder is free to choose the kind of picture itself.
        frame->pict_type = FSettings.METhreshold != 0 ? in->pict_type : AV_PICTURE_TYPE_NONE;
        // Time counts in ticks of the encoder's time base, so repeats get successive values: with
        // SyncOpts at 50, two repeats are stamped 50 and 51.
        frame->pts = ost.SyncOpts;
        frame->sample_aspect_ratio = encoder->sample_aspect_ratio;
        if (rawPicture && FPreviewFlags != 0)
            FPreview.Show(frame.get(), encoder->time_base, FPreprocessor.DecodedFrames());
        bytes = EncodeFrame(ost, frame.get());
        // Other codecs are previewed only when the encoder gave out data; it may hold pictures
        // back and return 0 bytes.
        if (!rawPicture && bytes > 0 && FPreviewFlags != 0)
            FPreview.Show(frame.get(), encoder->time_base, FPreprocessor.DecodedFrames());
        ++ost.SyncOpts;
        ++ost.FrameNumber;
    }
    if (bytes > 0 && !FSettings.VStatsFilename.empty())
        WriteVideoStats(ost, bytes);
}

void TTranscodeRun::WriteVideoStats(TOutputStream& ost, int bytes)
{
    AVCodecContext* encoder = ost.Codec;
    if (encoder->codec_type != AVMEDIA_TYPE_VIDEO)
        return;
    // Opened at the first line to be written and then kept in the run, so streams share one file
    // and the "w" mode empties it just once.
    if (!FRun.StatsFile) {
        FRun.StatsFile.reset(std::fopen(FSettings.VStatsFilename.c_str(), "w"));
        if (!FRun.StatsFile)
            throw FFmpegException("fopen fail: " + FSettings.VStatsFilename);
    }
    std::string line = FormatText("frame= %5d q= %2.1f ", ost.FrameNumber,
                                  static_cast<double>(ost.LastQuality) / FF_QP2LAMBDA);
    if (encoder->flags & AV_CODEC_FLAG_PSNR) {
        const double scale = static_cast<double>(encoder->width) * encoder->height * 255.0 * 255.0;
        // Squared error of the first plane, as a share of the largest possible for 8-bit samples;
        // zero error has no logarithm and is written as 99.99.
        const double error = static_cast<double>(ost.LastErrors[0]) / scale;
        line += FormatText("PSNR= %6.2f ", error > 0 ? -10.0 * std::log10(error) : 99.99);
    }
    line += FormatText("f_size= %6d ", bytes);
    const double timeBase = av_q2d(encoder->time_base);
    // The floor of 0.01 s keeps the average rate from dividing by zero. With a time base of 1/25,
    // SyncOpts 50 is 2 s, and 5000 bytes in one picture are 5000 * 8 / 0.04 / 1000 = 1000 kbit/s.
    const double t = std::max(static_cast<double>(ost.SyncOpts) * timeBase, 0.01);
    const double videoSize = static_cast<double>(FRun.VideoSize);
    line += FormatText("s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ", videoSize / 1024, t,
                       bytes * 8 / timeBase / 1000, videoSize * 8 / t / 1000);
    line += FormatText("type= %c\n",
                       AVUtilLib.av_get_picture_type_char(static_cast<AVPictureType>(ost.LastPictureType)));
    std::fputs(line.c_str(), FRun.StatsFile.get());
}

void TTranscodeRun::CountDupDrop(int& duplicated, int& dropped) const
{
    duplicated = dropped = 0;
    // Streams without a video path have no such counts and are passed over.
    for (const TOutputStream& ost : FRun.OutputStreams)
        if (ost.Video) {
            duplicated += ost.Video->Duplicated();
            dropped += ost.Video->Dropped();
        }
}
