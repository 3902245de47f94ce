#include "player/CustomPlayer.h"
#include "player/Playback.h"
#include "player/PictureLayout.h"
#include "player/PictureTiming.h"
#include "player/SteadyTime.h"
#include "probe/FFUtils.h"

#include <cmath>
#include <utility>

namespace {

// Seconds one picture of the stream lasts: its frame rate's, else 1/25.
double FrameDuration(const AVStream* stream, const AVCodecContext* decoder)
{
    for (const AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate, decoder->framerate})
        if (rate.num > 0 && rate.den > 0)
            return static_cast<double>(rate.den) / rate.num;
    return 0.04;
}

} // namespace

bool TPlayback::OpenVideo(AVStream* stream)
{
    if (!OpenDecoder(FVideoDecoder, stream))
        return false;
    stream->discard = AVDISCARD_DEFAULT;
    FVideoStream = stream;
    FTurn = DisplayRotation(stream);
    {
        std::lock_guard guard(FClockLock);
        FLastDelay = 0.04;
        FCurrentPictureWallTime = NowMicroseconds();
        FFrameTimer = static_cast<double>(FCurrentPictureWallTime) / 1e6;
    }
    try {
        FVideoThread = std::thread(&TPlayback::VideoThread, this);
    } catch (const std::system_error&) {
        Log(llError, "SDL_CreateThread() failed.");
        FVideoStream = nullptr;
        stream->discard = AVDISCARD_ALL;
        FVideoDecoder.Close();
        return false;
    }
    return true;
}

void TPlayback::CloseVideo()
{
    FVideoQueue.Abort();
    FPictures.Abort();
    if (FVideoThread.joinable())
        FVideoThread.join();
    FVideoStream->discard = AVDISCARD_ALL;
    FVideoDecoder.Close();
    FVideoStream = nullptr;
}

void TPlayback::VideoThread()
{
    TFramePtr frame(AVUtilLib.av_frame_alloc());
    if (!frame)
        return;
    const double timeBase = av_q2d(FVideoStream->time_base);
    const double frameDuration = FrameDuration(FVideoStream, FVideoDecoder.Context());
    for (;;) {
        while (FPaused && !FVideoQueue.Aborted())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        TPacketQueue::TItem item;
        if (FVideoQueue.Get(item, true) == TPacketQueue::qgAborted)
            return;
        if (item.Flush) {
            FVideoDecoder.FlushBuffers();
            continue;
        }
        // An empty packet stands for the end of the stream.
        const AVPacket* packet = item.Packet->data || item.Packet->size ? item.Packet.get() : nullptr;
        bool failed = false;
        FVideoDecoder.Decode(packet, frame.get(), [&](AVFrame* picture) {
            if (failed)
                return;
            const int64_t stamp = picture->best_effort_timestamp;
            double pts = stamp == AV_NOPTS_VALUE ? 0 : static_cast<double>(stamp) * timeBase;
            if (pts != 0)
                FVideoDecodeClock = pts;
            else
                pts = FVideoDecodeClock;
            FVideoDecodeClock += frameDuration + picture->repeat_pict * frameDuration * 0.5;
            failed = !QueuePicture(picture, pts);
        });
        if (failed)
            return;
    }
}

bool TPlayback::QueuePicture(AVFrame* frame, double pts)
{
    return FPictures.Put(TFramePtr(AVUtilLib.av_frame_clone(frame)), pts);
}

double TPlayback::VideoClockLocked(int64_t now) const
{
    if (FPaused)
        return FCurrentPictureTime;
    return FCurrentPictureTime + static_cast<double>(now - FCurrentPictureWallTime) / 1e6;
}

double TPlayback::VideoClock() const
{
    std::lock_guard guard(FClockLock);
    return VideoClockLocked(NowMicroseconds());
}

double TPlayback::MasterClock() const
{
    return HasAudio() ? AudioClock() : VideoClock();
}

double TPlayback::PictureDelay(double pts)
{
    std::lock_guard guard(FClockLock);
    double delay = pts - FLastPictureTime;
    if (delay <= 0 || delay >= 2.0)
        delay = FLastDelay;
    else
        FLastDelay = delay;
    FLastPictureTime = pts;
    if (HasAudio())
        delay = SyncedDelay(delay, pts - AudioClock());
    FFrameTimer += delay;
    const double actual = FFrameTimer - static_cast<double>(NowMicroseconds()) / 1e6;
    return std::max(actual, 0.01);
}

bool TPlayback::Refresh()
{
    if (FVideoStream) {
        TFramePtr picture;
        double pts = 0;
        if (!FPictures.Take(picture, pts)) {
            FEvents->PostAfter({TPlayerEventKind::Refresh}, 1);
            return true;
        }
        {
            std::lock_guard clock(FClockLock);
            FCurrentPictureTime = pts;
            FCurrentPictureWallTime = NowMicroseconds();
        }
        const double delay = PictureDelay(pts);
        FEvents->PostAfter({TPlayerEventKind::Refresh}, static_cast<int>(delay * 1000 + 0.5));
        if (picture)
            FShownPicture = std::move(picture);
        ShowPicture();
        return true;
    }
    if (HasAudio()) {
        FEvents->PostAfter({TPlayerEventKind::Refresh}, 40);
        ShowWaveform();
        return true;
    }
    FEvents->PostAfter({TPlayerEventKind::Refresh}, 100);
    return false;
}

void TPlayback::EnsureDisplayArea()
{
    if (FDisplayWidth > 0 && FDisplayHeight > 0)
        return;
    if (FPlayer.ScreenWidth() > 0 && FPlayer.ScreenHeight() > 0) {
        FDisplayWidth = FPlayer.ScreenWidth();
        FDisplayHeight = FPlayer.ScreenHeight();
    } else if (FVideoStream && FVideoStream->codecpar->width > 0) {
        FDisplayWidth = FVideoStream->codecpar->width;
        FDisplayHeight = FVideoStream->codecpar->height;
    } else {
        FDisplayWidth = 640;
        FDisplayHeight = 480;
    }
}

void TPlayback::ResizeDisplay(int width, int height)
{
    FDisplayWidth = width;
    FDisplayHeight = height;
    Redraw();
}

void TPlayback::Redraw()
{
    if (FVideoStream)
        ShowPicture();
    else
        ShowWaveform();
}

void TPlayback::ShowPicture()
{
    if (!FDisplay || !FShownPicture)
        return;
    EnsureDisplayArea();
    const AVFrame* picture = FShownPicture.get();
    AVRational sampleAspect = FVideoStream->sample_aspect_ratio;
    if (sampleAspect.num == 0)
        sampleAspect = picture->sample_aspect_ratio;
    double sample = sampleAspect.num > 0 && sampleAspect.den > 0 ? av_q2d(sampleAspect) : 0;
    // The picture is laid out upright: a quarter turn swaps its sides.
    const bool sideways = FTurn == 90 || FTurn == 270;
    int width = picture->width, height = picture->height;
    if (sideways) {
        std::swap(width, height);
        sample = sample > 0 ? 1 / sample : 0;
    }
    const TPictureRect rect = PictureRect(FPlayer.AspectRatio(), FDisplayWidth, FDisplayHeight, width, height, sample);
    if (rect.Width <= 0 || rect.Height <= 0)
        return;
    auto image = FImages.Get(rect.Width, rect.Height);
    image->AreaWidth = FDisplayWidth;
    image->AreaHeight = FDisplayHeight;
    image->Left = rect.Left;
    image->Top = rect.Top;
    const int scaledWidth = sideways ? rect.Height : rect.Width;
    const int scaledHeight = sideways ? rect.Width : rect.Height;
    // Shrinking averages the source pixels that make up a display pixel, at
    // about a third of the cost of the bicubic filter; enlarging keeps the
    // bicubic one, which draws smoother edges.
    const bool shrinking = scaledWidth < picture->width && scaledHeight < picture->height;
    FConverter.SetTarget(AV_PIX_FMT_RGB32, scaledWidth, scaledHeight, shrinking ? SWS_AREA : SWS_BICUBIC);
    uint32_t* scaled = image->Pixels.data();
    if (FTurn != 0) {
        FUnturned.resize(image->Pixels.size());
        scaled = FUnturned.data();
    }
    const int stride = scaledWidth * static_cast<int>(sizeof(uint32_t));
    if (!FConverter.Convert(picture, reinterpret_cast<uint8_t*>(scaled), stride)) {
        Log(llError, "Cannot initialize the conversion context.");
        return;
    }
    if (FTurn != 0)
        TurnPicture(scaled, scaledWidth, scaledHeight, FTurn, image->Pixels.data());
    FDisplay->Present(std::move(image));
}

void TPlayback::ShowWaveform()
{
    if (!FWaveform || !FDisplay || !HasAudio())
        return;
    EnsureDisplayArea();
    auto image = FImages.Get(FDisplayWidth, FDisplayHeight);
    image->AreaWidth = FDisplayWidth;
    image->AreaHeight = FDisplayHeight;
    image->Left = image->Top = 0;
    FAudio.DrawWaveform(FDisplayWidth, FDisplayHeight, image->Pixels.data());
    FDisplay->Present(std::move(image));
}
