#include "player/CustomPlayer.h"
#include "player/Playback.h"
#include "player/PictureLayout.h"
#include "player/SteadyTime.h"
#include "probe/FFUtils.h"

#include <algorithm>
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
    {
        std::lock_guard guard(FClockLock);
        FCurrentPictureWallTime = NowMicroseconds();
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
    int epoch = 0;
    double start = 0;
    {
        std::lock_guard guard(FClockLock);
        start = FEpochStart;
    }
    bool drained = false;  // the decoder was told of the end of the input
    // The pictures are decoded also while paused: the queue holds one, and a
    // seek while paused shows its picture.
    for (;;) {
        TPacketQueue::TItem item;
        if (FVideoQueue.Get(item, true) == TPacketQueue::qgAborted)
            return;
        if (item.Flush) {
            FVideoDecoder.FlushBuffers();
            epoch = item.Epoch;
            start = item.Start;
            drained = false;
            if (!std::isnan(start))
                FVideoDecodeClock = start;
            continue;
        }
        // An empty packet stands for the end of the input.
        const AVPacket* packet = item.Packet->data || item.Packet->size ? item.Packet.get() : nullptr;
        if (packet && drained) {
            // The input went on after a failed read.
            FVideoDecoder.FlushBuffers();
            drained = false;
            FVideoEndedEpoch = -1;
        }
        if (!packet && drained)
            continue;
        bool failed = false;
        FVideoDecoder.Decode(packet, frame.get(), [&](AVFrame* picture) {
            if (failed)
                return;
            // A picture without a time follows the one before; a picture at
            // 0 has a time (after a seek the clock stands at the target).
            const int64_t stamp = picture->best_effort_timestamp;
            double pts = FVideoDecodeClock;
            if (stamp != AV_NOPTS_VALUE) {
                pts = static_cast<double>(stamp) * timeBase;
                FVideoDecodeClock = pts;
            }
            FVideoDecodeClock += frameDuration + picture->repeat_pict * frameDuration * 0.5;
            // Decoded only to reach the start point: the picture that shows
            // at the start point is the first one kept.
            if (pts + frameDuration <= start + 0.001)
                return;
            failed = !FPictures.Put({TFramePtr(AVUtilLib.av_frame_clone(picture)), pts, epoch});
            FEvents->RefreshNow();
        });
        if (failed)
            return;
        if (!packet) {
            drained = true;
            FVideoEndedEpoch = epoch;
            FEvents->RefreshNow();
        }
    }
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

double TPlayback::Where() const
{
    if (FSeekRequest)
        return static_cast<double>(FSeekTarget) / AV_TIME_BASE;
    int epoch = 0;
    double start = 0;
    {
        std::lock_guard guard(FClockLock);
        epoch = FEpoch;
        start = FEpochStart;
    }
    const auto atLeastStart = [&](double clock) { return std::isnan(start) ? clock : std::max(clock, start); };
    if (PicturesLead() && FShownEpoch == epoch)
        return atLeastStart(VideoClock());
    // Until the first picture of a start shows: the sound's clock, which
    // stands at the start point while it waits for that picture.
    if (HasAudio())
        return atLeastStart(AudioClock());
    if (FVideoStream && FShownEpoch == epoch)
        return atLeastStart(VideoClock());
    return std::isnan(start) ? VideoClock() : start;
}

bool TPlayback::Ended() const
{
    if (FSeekRequest || !FLastReadFailed)
        return false;
    if (HasAudio() && FAudio.State() != TPlaybackAudio::TState::Ended)
        return false;
    if (!FVideoStream)
        return true;
    int epoch = 0;
    {
        std::lock_guard guard(FClockLock);
        epoch = FEpoch;
    }
    return FVideoEndedEpoch == epoch && !FPending.Frame && FPictures.Empty();
}

bool TPlayback::PlayedSinceStart() const
{
    int epoch = 0;
    {
        std::lock_guard guard(FClockLock);
        epoch = FEpoch;
    }
    return (FVideoStream && FShownEpoch == epoch) || (HasAudio() && FAudio.Played());
}

bool TPlayback::Refresh()
{
    if (!FVideoStream) {
        RefreshWaveform();
        return HasAudio();
    }
    int epoch = 0;
    bool paused = false;
    {
        std::lock_guard guard(FClockLock);
        epoch = FEpoch;
        paused = FPaused;
        if (FRestartTimer) {
            FRestartTimer = false;
            FTimer.Restart();
            FPendingTimed = false;
        }
    }
    const double now = static_cast<double>(NowMicroseconds()) / 1e6;
    // While playing, a refresh at least every 40 ms keeps the position
    // moving when no picture comes (the pictures ended before the sound).
    if (!paused)
        ScheduleNext(now + 0.04);
    const bool ready = TakePending(epoch);
    if (FShownEpoch != epoch) {
        if (ready)
            StartFromPending(paused);
        else if (FVideoEndedEpoch == epoch)
            FAudio.Release();  // no picture at this start: the sound goes on alone
        return true;
    }
    while (ready && !paused) {
        if (SoundStarting())
            break;  // its first buffer wakes the play thread
        if (!FPendingTimed) {
            if (FStillPicture) {
                FPendingDue = now;
            } else {
                const TPictureTimer::TDue due = FTimer.Next(FPending.Time, now, PendingAhead(), NewerPicture(epoch));
                if (due.Drop) {
                    FPending = {};
                    if (!TakePending(epoch))
                        break;
                    continue;
                }
                FPendingDue = due.Time;
            }
            FPendingTimed = true;
            FPendingImage = PrepareImage(FPending.Frame.get());
        }
        const double at = static_cast<double>(NowMicroseconds()) / 1e6;
        if (FPendingDue > at + 0.0005) {
            ScheduleNext(FPendingDue);
            break;
        }
        // This refresh may come late for a picture timed by an earlier one
        // (the window kept the play thread waiting).
        if (!FStillPicture && FTimer.Stale(at, PendingAhead(), NewerPicture(epoch))) {
            FPending = {};
            FPendingImage = nullptr;
            if (!TakePending(epoch))
                break;
            continue;
        }
        PresentPending();
        if (!TakePending(epoch))
            break;
    }
    return true;
}

// The pending picture's time minus the sound's clock; NaN while the sound
// does not run.
double TPlayback::PendingAhead() const
{
    const bool followSound = HasAudio() && FAudio.State() == TPlaybackAudio::TState::Running;
    return followSound ? FPending.Time - AudioClock() : std::nan("");
}

// A picture of `epoch` after the pending one is in the queue or still to
// come from the decoder.
bool TPlayback::NewerPicture(int epoch) const
{
    return !FPictures.Empty() || FVideoEndedEpoch != epoch;
}

// Takes the next picture of `epoch` from the queue unless one is pending;
// pictures of an earlier epoch are dropped. Whether one is pending now.
bool TPlayback::TakePending(int epoch)
{
    if (FPending.Frame && FPending.Epoch != epoch)
        FPending = {};
    while (!FPending.Frame) {
        if (!FPictures.Take(FPending))
            return false;
        FPendingTimed = false;
        if (FPending.Epoch != epoch)
            FPending = {};
    }
    return true;
}

// The first picture of a start point shows at once (also while paused) and
// lets the sound go; with sound, once the sound has started, so that the
// two begin together.
bool TPlayback::StartFromPending(bool paused)
{
    FAudio.Release();
    if (!paused && SoundStarting())
        return false;  // its first buffer wakes the play thread
    FTimer.Restart();
    const double now = static_cast<double>(NowMicroseconds()) / 1e6;
    const bool followSound = !paused && HasAudio() && FAudio.State() == TPlaybackAudio::TState::Running;
    const double ahead = followSound ? FPending.Time - AudioClock() : std::nan("");
    const TPictureTimer::TDue due = FTimer.Next(FPending.Time, now, ahead, false);
    FPendingImage = PrepareImage(FPending.Frame.get());
    FPendingTimed = true;
    FPendingDue = paused ? now : due.Time;
    if (FPendingDue > now + 0.0005) {
        // The pictures start later than the sound.
        ScheduleNext(FPendingDue);
        return false;
    }
    PresentPending();
    return true;
}

// The pictures wait for sound that is about to start.
bool TPlayback::SoundStarting() const
{
    if (!HasAudio() || FStillPicture)
        return false;
    const auto state = FAudio.State();
    return state == TPlaybackAudio::TState::Held || state == TPlaybackAudio::TState::Starting;
}

void TPlayback::ScheduleNext(double due)
{
    const auto wait = std::chrono::microseconds(std::llround((due - static_cast<double>(NowMicroseconds()) / 1e6) * 1e6));
    FEvents->RefreshAt(TPlayerEvents::TClock::now() + wait);
}

void TPlayback::PresentPending()
{
    {
        std::lock_guard guard(FClockLock);
        FCurrentPictureTime = FPending.Time;
        FCurrentPictureWallTime = NowMicroseconds();
    }
    FShownEpoch = FPending.Epoch;
    FShownPicture = std::move(FPending.Frame);
    FPending = {};
    FPendingTimed = false;
    // The display area may have changed since the image was made.
    if (FPendingImage && (FPendingImage->AreaWidth != FDisplayWidth || FPendingImage->AreaHeight != FDisplayHeight))
        FPendingImage = PrepareImage(FShownPicture.get());
    if (FDisplay && FPendingImage)
        FDisplay->Present(std::move(FPendingImage));
    FPendingImage = nullptr;
    FTimer.Shown();
}

void TPlayback::RefreshWaveform()
{
    if (!HasAudio())
        return;
    bool paused = false;
    {
        std::lock_guard guard(FClockLock);
        paused = FPaused;
    }
    // A paused waveform stands still: nothing to redraw until the resume.
    if (paused)
        return;
    FEvents->RefreshAt(TPlayerEvents::TClock::now() + std::chrono::milliseconds(40));
    ShowWaveform();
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
    if (FDisplay && FShownPicture)
        if (auto image = PrepareImage(FShownPicture.get()))
            FDisplay->Present(std::move(image));
}

// The picture scaled into the display area as the display's image; null
// without a display or when it cannot be made.
TDisplayImagePtr TPlayback::PrepareImage(const AVFrame* picture)
{
    if (!FDisplay || !picture)
        return nullptr;
    EnsureDisplayArea();
    AVRational sampleAspect = FVideoStream->sample_aspect_ratio;
    if (sampleAspect.num == 0)
        sampleAspect = picture->sample_aspect_ratio;
    double sample = sampleAspect.num > 0 && sampleAspect.den > 0 ? av_q2d(sampleAspect) : 0;
    // The picture is laid out upright: a quarter turn swaps its sides. A
    // photo carries its turn itself.
    const int turn = PictureRotation(FVideoStream, picture);
    const bool sideways = turn == 90 || turn == 270;
    int width = picture->width, height = picture->height;
    if (sideways) {
        std::swap(width, height);
        sample = sample > 0 ? 1 / sample : 0;
    }
    const TPictureRect rect = PictureRect(FPlayer.AspectRatio(), FDisplayWidth, FDisplayHeight, width, height, sample);
    if (rect.Width <= 0 || rect.Height <= 0)
        return nullptr;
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
    if (turn != 0) {
        FUnturned.resize(image->Pixels.size());
        scaled = FUnturned.data();
    }
    const int stride = scaledWidth * static_cast<int>(sizeof(uint32_t));
    if (!FConverter.Convert(picture, reinterpret_cast<uint8_t*>(scaled), stride)) {
        Log(llError, "Cannot initialize the conversion context.");
        return nullptr;
    }
    if (turn != 0)
        TurnPicture(scaled, scaledWidth, scaledHeight, turn, image->Pixels.data());
    return image;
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
