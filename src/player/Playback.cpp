#include "player/Playback.h"

#include "media/FFmpegLoader.h"
#include "media/UnicodeProtocol.h"
#include "player/CustomPlayer.h"
#include "player/ReadInterrupt.h"
#include "player/SteadyTime.h"
#include "probe/FFUtils.h"
#include "util/StrUtils.h"
#include "util/SyncCall.h"

#include <chrono>
#include <climits>
#include <limits>
#include <cstring>
#include <system_error>

namespace {

constexpr int64_t AudioQueueLimit = 5 * 64 * 1024;
constexpr int64_t VideoQueueLimit = 5 * 256 * 1024;

void Sleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool FormatIs(const AVFormatContext* context, const char* name)
{
    return context->iformat && context->iformat->name && std::strcmp(context->iformat->name, name) == 0;
}

} // namespace

TPlayback::TPlayback(TCustomPlayer& player, std::shared_ptr<TPlayerEvents> events, IPlayerDisplay* display)
    : FPlayer(player), FEvents(std::move(events)), FDisplay(display)
{
}

TPlayback::~TPlayback()
{
    Close();
}

void TPlayback::Log(int level, const std::string& text) const
{
    FPlayer.Log(static_cast<TLogLevel>(level), text);
}

bool TPlayback::Open(const std::string& fileName)
{
    FFileName = fileName;
    FEvents->RefreshAt(TPlayerEvents::TClock::now() + std::chrono::milliseconds(40));
    try {
        FReadThread = std::thread(&TPlayback::ReadThread, this);
    } catch (const std::system_error&) {
        FPlayer.Fail("SDL_CreateThread() failed.");
        return false;
    }
    const auto settled = [this] {
        std::lock_guard guard(FStatusLock);
        return FOpenStatus == 1 || FOpenStatus == -2;
    };
    if (TSyncCall::IsMainThread())
        TSyncCall::WaitWhileServing(settled);
    else {
        std::unique_lock guard(FStatusLock);
        FStatusChanged.wait(guard, [this] { return FOpenStatus == 1 || FOpenStatus == -2; });
    }
    {
        std::lock_guard guard(FStatusLock);
        if (FOpenStatus == 1)
            return true;
    }
    FReadThread.join();
    return false;
}

void TPlayback::SetOpenStatus(int status)
{
    {
        std::lock_guard guard(FStatusLock);
        FOpenStatus = status;
    }
    FStatusChanged.notify_all();
    TSyncCall::NotifyWaiters();
}

void TPlayback::Close()
{
    FAbort = true;
    WakeReader();
    if (!FReadThread.joinable())
        return;
    // A read blocked inside the file (a pipe that stays silent) does not see
    // the abort request until it is woken; keep waking it until the thread
    // has gone.
    for (;;) {
        {
            std::unique_lock guard(FStatusLock);
            if (FStatusChanged.wait_for(guard, std::chrono::milliseconds(10), [this] { return FReadDone; }))
                break;
        }
        if (FReadInProgress)
            InterruptBlockingCall(FReadThread);
    }
    FReadThread.join();
}

int TPlayback::InterruptCallback(void* opaque)
{
    return static_cast<TPlayback*>(opaque)->FAbort ? 1 : 0;
}

void TPlayback::TogglePause()
{
    {
        // The picture clock stands still while paused: it is taken at the
        // pause and goes on from the resume.
        std::lock_guard guard(FClockLock);
        const int64_t now = NowMicroseconds();
        if (!FPaused)
            FCurrentPictureTime = VideoClockLocked(now);
        else
            FRestartTimer = true;
        FCurrentPictureWallTime = now;
        FPaused = !FPaused;
    }
    WakeReader();
    FEvents->RefreshNow();
}

bool TPlayback::RequestSeek(int64_t target)
{
    if (FSeekRequest)
        return false;
    FSeekTarget = target;
    FSeekFlags = FPlayer.SeekFlags();
    FSeekRequest = true;
    WakeReader();
    return true;
}

void TPlayback::WakeReader()
{
    {
        std::lock_guard guard(FReadWakeLock);
        FReadWoken = true;
    }
    FReadWake.notify_one();
}

// Read thread: waits a moment for the queues to drain. While paused nothing
// drains: the wait lasts until a seek, the resume or the end of the playback
// wakes it, a quarter second at most, so that a paused preview costs nothing.
void TPlayback::ReadThreadWait()
{
    std::unique_lock guard(FReadWakeLock);
    const auto wait = std::chrono::milliseconds(FPaused ? 250 : 10);
    FReadWake.wait_for(guard, wait, [this] { return FReadWoken; });
    FReadWoken = false;
}

bool TPlayback::QueuesEmpty() const
{
    return FAudio.Packets().Count() == 0 && FVideoQueue.Count() == 0;
}

// Read thread

void TPlayback::ReadThread()
{
    const bool opened = OpenContainer() && OpenStreams();
    if (opened) {
        SetOpenStatus(1);
        ReadLoop();
        while (!FAbort) {
            FollowPause();
            Sleep(100);
        }
    }
    CloseStreams();
    if (FContext) {
        // Closing frees the decoders the stream analysis left in the streams.
        const auto codecs = LockCodecs();
        FContext.reset();
    }
    if (!opened) {
        FEvents->Post({TPlayerEventKind::Quit});
        SetOpenStatus(-2);
    }
    // SDL keeps per-thread data (its error text) for any thread that calls
    // it; this thread is not one of SDL's own, so it frees its share itself.
    SDLLib.SDL_TLSCleanup();
    std::lock_guard guard(FStatusLock);
    FReadDone = true;
    FStatusChanged.notify_all();
}

bool TPlayback::OpenContainer()
{
    AVFormatContext* context = AVFormatLib.avformat_alloc_context();
    if (!context) {
        FPlayer.Fail("av_mallocz() failed.");
        return false;
    }
    context->interrupt_callback.callback = &TPlayback::InterruptCallback;
    context->interrupt_callback.opaque = this;
    TDictionary options;
    if (FPlayer.FrameWidth() > 0 && FPlayer.FrameHeight() > 0) {
        const std::string size = std::to_string(FPlayer.FrameWidth()) + "x" + std::to_string(FPlayer.FrameHeight());
        AVUtilLib.av_dict_set(options.Address(), "video_size", size.c_str(), 0);
    }
    const std::string libName = ToLibFileName(FFileName);
    const int opened = OpenInputContext(&context, libName, nullptr, options.Address());
    if (opened < 0) {
        FPlayer.SetLastErrMsg(OpenErrorText(FFileName, RefineOpenError(opened, libName, false)));
        return false;
    }
    FContext.reset(context);
    int found = 0;
    {
        const auto codecs = LockCodecs();
        found = AVFormatLib.avformat_find_stream_info(context, nullptr);
    }
    if (found < 0) {
        FPlayer.SetLastErrMsg(FormatText("%s: could not find codec parameters", FFileName.c_str()));
        return false;
    }
    if (context->pb)
        context->pb->eof_reached = 0;
    FIsImage2 = FormatIs(context, "image2");
    FIsCapture = FormatIs(context, "video4linux2,v4l2");
    FStartTime = context->start_time == AV_NOPTS_VALUE ? 0 : context->start_time;
    FDuration = context->duration == AV_NOPTS_VALUE ? -1 : context->duration;
    return true;
}

bool TPlayback::OpenStreams()
{
    AVStream* audio = nullptr;
    AVStream* video = nullptr;
    for (unsigned i = 0; i < FContext->nb_streams; ++i) {
        AVStream* stream = FContext->streams[i];
        stream->discard = AVDISCARD_ALL;
        const AVMediaType type = stream->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_AUDIO && !audio && !FPlayer.DisableAudio())
            audio = stream;
        else if (type == AVMEDIA_TYPE_VIDEO && !video && !FPlayer.DisableVideo())
            video = stream;
    }
    // The first start point: the container's start. The sound waits there
    // for the first picture.
    FEpochStart = static_cast<double>(FStartTime) / AV_TIME_BASE;
    const bool still = video && (video->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    if (audio) {
        FAudio.SetOnChange([this] { FEvents->RefreshNow(); });
        TDecoder decoder;
        if (OpenDecoder(decoder, audio))
            FAudio.Open(audio, std::move(decoder), FEpochStart, video && !still);
    }
    if (video) {
        FStillPicture = still;
        OpenVideo(video);
    }
    if (!PicturesLead())
        FAudio.Release();
    if (!FVideoStream && !FPlayer.DisableDisplay()) {
        FWaveform = true;
        FAudio.KeepWaveform();
    }
    if (!FVideoStream && !HasAudio()) {
        FPlayer.SetLastErrMsg(FormatText("%s: could not open codecs, no stream to play.", FFileName.c_str()));
        return false;
    }
    return true;
}

bool TPlayback::OpenDecoder(TDecoder& decoder, AVStream* stream)
{
    if (!decoder.Create(stream, nullptr, 1)) {
        Log(llError, "avcodec_open() failed.");
        return false;
    }
    AVCodecContext* context = decoder.Context();
    context->workaround_bugs = FF_BUG_AUTODETECT;
    context->err_recognition = AV_EF_CAREFUL;
    context->error_concealment = 3;
    if (decoder.Open() < 0) {
        Log(llError, "avcodec_open() failed.");
        decoder.Close();
        return false;
    }
    return true;
}

void TPlayback::ReadLoop()
{
    TPacketPtr packet(AVCodecLib.av_packet_alloc());
    if (!packet)
        return;
    AVFormatContext* context = FContext.get();
    while (!FAbort) {
        FollowPause();
        if (FSeekRequest)
            HandleSeek();
        if (FLastPaused && HasAudio())
            FAudio.DropBeforeStart();
        if (QueuesFull()) {
            ReadThreadWait();
            continue;
        }
        // The end of the file counts once a read found it: the demuxer may
        // still hold packets when its input has reached the end.
        if (FEofSeen) {
            QueueDrain();
            ReadThreadWait();
            continue;
        }
        FReadInProgress = true;
        const int read = AVFormatLib.av_read_frame(context, packet.get());
        FReadInProgress = false;
        if (FLastReadFailed != (read < 0)) {
            FLastReadFailed = read < 0;
            // What the queues hold is all there is, until a read succeeds.
            FAudio.SetInputEnded(read < 0);
        }
        if (read < 0) {
            QueueDrain();
            if (!FIsImage2 && !FEofReported) {
                FEofReported = true;
                Log(llInfo, FormatText("%s: error or end of file", FFileName.c_str()));
            }
            if (read == AVERROR_EOF || (context->pb && context->pb->eof_reached))
                FEofSeen = true;
            if (context->pb && context->pb->error)
                break;
            Sleep(100);
            continue;
        }
        FDrainQueued = false;
        if (const AVStream* audio = FAudio.Stream(); audio && packet->stream_index == audio->index) {
            if (!FAudio.Lost())
                FAudio.Packets().Put(packet.get());
        }
        else if (FVideoStream && packet->stream_index == FVideoStream->index)
            FVideoQueue.Put(packet.get());
        AVCodecLib.av_packet_unref(packet.get());
    }
}

// The container and the sound device follow the pause switch. A paused
// sound device closes: its thread would otherwise write silence all the
// pause long.
void TPlayback::FollowPause()
{
    if (FPaused == FLastPaused)
        return;
    FLastPaused = FPaused;
    if (FLastPaused)
        AVFormatLib.av_read_pause(FContext.get());
    else
        AVFormatLib.av_read_play(FContext.get());
    if (!HasAudio())
        return;
    if (FLastPaused)
        FAudio.Suspend();
    else
        FAudio.Resume();
}

bool TPlayback::QueuesFull()
{
    const bool audioFull = FAudio.Packets().Bytes() > AudioQueueLimit;
    const bool videoFull = FVideoQueue.Bytes() > VideoQueueLimit;
    // A sound held for its first picture cannot wait any longer once its
    // queue is full: the pictures catch up by dropping.
    if (audioFull)
        FAudio.Release();
    // The sound ran dry while the pictures' packets hold the reading back:
    // the sound track ended before the pictures (or has a long gap).
    if (videoFull && HasAudio() && FAudio.Packets().Count() == 0 && FAudio.RanDry())
        FAudio.EndEarly();
    return audioFull || videoFull;
}

// Once per end of the input: an empty packet makes the video decoder give
// out the pictures it holds back.
void TPlayback::QueueDrain()
{
    if (FDrainQueued || !FVideoStream)
        return;
    FDrainQueued = true;
    TPacketPtr empty(AVCodecLib.av_packet_alloc());
    if (empty) {
        empty->stream_index = FVideoStream->index;
        FVideoQueue.Put(empty.get());
    }
}

void TPlayback::HandleSeek()
{
    // Before the queues are emptied: a refresh that finds them empty must
    // not take the moment for the end.
    FLastReadFailed = false;
    const int64_t target = FSeekTarget;
    // A seek to any frame would start the pictures at a frame the decoder
    // cannot show (it drops them up to the next key frame while the sound
    // plays on): the seek goes to the key frame at or before the target,
    // and the decoders drop what comes before the target.
    const int flags = FSeekFlags & ~SeekFlagAny;
    const bool byTime = (flags & (SeekFlagByte | SeekFlagFrame)) == 0;
    int sought = AVFormatLib.avformat_seek_file(FContext.get(), -1, INT64_MIN, target, byTime ? target : INT64_MAX,
                                                flags);
    if (sought < 0 && byTime)  // no key frame before the target
        sought = AVFormatLib.avformat_seek_file(FContext.get(), -1, INT64_MIN, target, INT64_MAX, flags);
    if (sought < 0)
        Log(llError, FormatText("%s: error while seeking", FFileName.c_str()));
    else {
        const double start = byTime ? static_cast<double>(target) / AV_TIME_BASE
                                    : std::numeric_limits<double>::quiet_NaN();
        int epoch = 0;
        {
            std::lock_guard guard(FClockLock);
            epoch = ++FEpoch;
            FEpochStart = start;
        }
        if (HasAudio())
            FAudio.Restart(start, PicturesLead());
        if (FVideoStream) {
            FVideoQueue.Flush();
            FVideoQueue.PutFlushMarker(epoch, start);
        }
        // The play thread drops what it holds of the earlier epoch.
        FEvents->RefreshNow();
    }
    FSeekRequest = false;
    FEofSeen = false;
    FEofReported = false;
    FDrainQueued = false;
}

void TPlayback::CloseStreams()
{
    if (HasAudio())
        FAudio.Close();
    if (FVideoStream)
        CloseVideo();
}
