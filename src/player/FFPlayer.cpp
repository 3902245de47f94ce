#include "player/FFPlayer.h"

#include "media/FFmpegLoader.h"
#include "player/Playback.h"
#include "util/StrUtils.h"
#include "util/SyncCall.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <system_error>

namespace {

// The waits of the stop thread and of a pause for a pending seek: steps of
// 10 ms, at most 101; after 20 a read blocked in the file no longer counts
// as a reason to wait.
constexpr int WaitStepMs = 10;
constexpr int MaxWaits = 101;
constexpr int BlockedReadWaits = 20;

// Code points of a UTF-8 text.
size_t CharacterCount(const std::string& text)
{
    size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// A wait step of the main thread serves hand-overs; other threads sleep.
void WaitStep()
{
    if (TSyncCall::IsMainThread())
        TSyncCall::WaitWhileServing([] { return false; }, std::chrono::milliseconds(WaitStepMs));
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(WaitStepMs));
}

} // namespace

struct TFFPlayer::TPlayRun {
    std::shared_ptr<TPlayerEvents> Events = std::make_shared<TPlayerEvents>();
    std::thread Thread;
    std::atomic<bool> Finished{false};
};

struct TFFPlayer::TReport {
    bool Position = false;
    int64_t Value = 0;
    bool End = false;
};

TFFPlayer::TFFPlayer() = default;

TFFPlayer::~TFFPlayer()
{
    SetOnPosition(nullptr);
    SetOnState(nullptr);
    Stop(true);
    JoinRetired(true);
}

bool TFFPlayer::LoadLibraries(const std::string& folder)
{
    FFLoader().SetLibraryPath(folder);
    if (FFLoader().LoadLibs(PlayerLibraries))
        return true;
    SetLastErrMsg(FFLoader().LastErrMsg());
    return false;
}

std::unique_lock<std::mutex> TFFPlayer::LockEnd() const
{
    // The main thread keeps serving hand-overs while another thread ends a
    // playback under the lock: that thread may wait for a log line's delivery.
    std::unique_lock lock(FEndLock, std::defer_lock);
    if (TSyncCall::IsMainThread())
        TSyncCall::WaitWhileServing([&] { return lock.try_lock(); });
    else
        lock.lock();
    return lock;
}

bool TFFPlayer::InitSDL()
{
    // The playback holds SDL from its start to its end; the sound subsystem
    // is added while a sound stream is open. SDL would take over SIGINT and
    // SIGTERM with it (turning them into events no one reads): a logout
    // must still end the program.
    SDLLib.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDLLib.SDL_InitSubSystem(SDL_INIT_TIMER) < 0)
        return false;
    FSDLInitialised = true;
    return true;
}

void TFFPlayer::QuitSDL()
{
    if (FSDLInitialised)
        SDLLib.SDL_QuitSubSystem(SDL_INIT_TIMER);
    FSDLInitialised = false;
}

void TFFPlayer::ResetPerOpen()
{
    FCurrentPosition = -1;
    FLastPosition = AV_NOPTS_VALUE;
    FEndReported = false;
}

bool TFFPlayer::Open(const std::string& fileName, IPlayerDisplay* display)
{
    if (!FFLoader().LibsLoaded(PlayerLibraries)) {
        Fail("libav or libsdl not loaded.");
        return false;
    }
    Stop(true);
    JoinRetired(false);
    if (CharacterCount(fileName) > MaxPlayerFileName) {
        Fail(FormatText("%s: the file name is longer than %d characters.", fileName.c_str(),
                        static_cast<int>(MaxPlayerFileName)));
        return false;
    }
    if (!InitSDL()) {
        Fail(std::string("Could not initialize SDL: ") + SDLLib.SDL_GetError());
        return false;
    }
    if (DisableDisplay())
        SetDisableVideo(true);
    auto run = std::make_shared<TPlayRun>();
    auto playback = std::make_unique<TPlayback>(*this, run->Events, DisableDisplay() ? nullptr : display);
    if (!playback->Open(fileName)) {
        playback.reset();
        ResetPerOpen();
        QuitSDL();
        return false;
    }
    const TPlayback& opened = *playback;
    const int64_t duration = opened.IsImageSequence() ? 0 : opened.Duration();
    const AVStream* video = opened.VideoStream();
    const bool sized = video && video->codecpar->width > 0;
    FProbe.AttachContext(opened.Context());
    {
        const auto lock = LockEnd();
        FPlayback = std::move(playback);
        FRun = run;
        FDisplay = display;
    }
    SetFileName(fileName);
    DeliverFileOpen(duration, sized ? video->codecpar->width : -1, sized ? video->codecpar->height : -1);
    if (display && (ScreenWidth() == 0 || ScreenHeight() == 0)) {
        int width = 0;
        int height = 0;
        display->ClientSize(width, height);
        SetScreenWidth(width);
        SetScreenHeight(height);
    }
    try {
        run->Thread = std::thread(&TFFPlayer::PlayThread, this, run);
    } catch (const std::system_error&) {
        {
            const auto lock = LockEnd();
            EndPlaybackLocked();
        }
        Fail("SDL_CreateThread() failed.");
        return false;
    }
    return true;
}

void TFFPlayer::EndPlaybackLocked()
{
    if (!FPlayback)
        return;
    FProbe.AttachContext(nullptr);
    FPlayback->Close();
    FPlayback.reset();
    ResetPerOpen();
    QuitSDL();
}

void TFFPlayer::PlayThread(std::shared_ptr<TPlayRun> run)
{
    Deliver({}, psPlay);
    for (;;) {
        const TPlayerEvent event = run->Events->Wait();
        TReport report;
        {
            std::lock_guard lock(FEndLock);
            if (!FPlayback || FRun != run)
                break;
            if (event.Kind == TPlayerEventKind::Quit) {
                EndPlaybackLocked();
                break;
            }
            if (event.Kind == TPlayerEventKind::Refresh) {
                if (FPlayback->Refresh())
                    report = ComputeReport();
            } else if (event.Kind == TPlayerEventKind::Redraw)
                FPlayback->Redraw();
            else if (event.Kind == TPlayerEventKind::Resize) {
                SetScreenWidth(event.Width);
                SetScreenHeight(event.Height);
                FPlayback->ResizeDisplay(event.Width, event.Height);
            }
        }
        Deliver(report, report.End ? psEnd : psStep);
    }
    Deliver({}, psStop);
    SDLLib.SDL_TLSCleanup();  // as the read thread: SDL's per-thread data
    run->Finished = true;
    TSyncCall::NotifyWaiters();
}

TFFPlayer::TReport TFFPlayer::ComputeReport()
{
    TReport report;
    const TPlayback& playback = *FPlayback;
    if (playback.IsImageSequence())
        return report;
    const int64_t duration = playback.Duration();
    // A damaged file's times can lie before its start: no position is shown
    // below 0.
    int64_t position = std::max<int64_t>(std::llround(playback.Where() * 1e6) - playback.StartTime(), 0);
    if (!playback.HasVideo()) {
        const int64_t own = playback.AudioStreamDuration();
        if (own > 0 && position >= own && duration > position)
            position = duration;
    }
    // The end is reported once each time it is reached; having played
    // everything, the file is at its end whatever its clocks say. A file
    // with nothing that decodes stays where it started.
    const bool ended = !playback.IsCaptureDevice() && playback.Ended();
    if (ended && duration > 0 && playback.PlayedSinceStart())
        position = duration;
    report.End = ended && !FEndReported;
    FEndReported = ended;
    FCurrentPosition = position;
    if (duration > 0 && position >= duration) {
        position = duration;
        if (FLastPosition != duration)
            FLastPosition = 0;
    }
    const int64_t last = FLastPosition;
    if (last == AV_NOPTS_VALUE || std::llabs(last - position) > 10000) {
        FLastPosition = position;
        report.Position = true;
        report.Value = position;
    }
    return report;
}

void TFFPlayer::Deliver(const TReport& report, TPlayState state)
{
    // A handler that raises must not end the play thread.
    try {
        if (report.Position)
            DeliverPosition(report.Value);
        if (state != psStep)
            DeliverState(state);
    } catch (const std::exception& error) {
        Log(llError, error.what());
    } catch (...) {
        Log(llError, "Unknown error in a player event handler.");
    }
}

void TFFPlayer::Post(const TPlayerEvent& event)
{
    std::shared_ptr<TPlayRun> run;
    {
        const auto lock = LockEnd();
        run = FPlayback ? FRun : nullptr;
    }
    if (run)
        run->Events->Post(event);
}

void TFFPlayer::Stop(bool wait)
{
    std::shared_ptr<TPlayRun> run;
    {
        const auto lock = LockEnd();
        run = FRun;
    }
    if (run)
        run->Events->Post({TPlayerEventKind::Quit});
    if (!wait || !run)
        return;
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        StopThread(run);
        done = true;
        TSyncCall::NotifyWaiters();
    });
    if (TSyncCall::IsMainThread())
        TSyncCall::WaitWhileServing([&] { return done.load(); });
    stopper.join();
    {
        const auto lock = LockEnd();
        if (FRun == run)
            FRun.reset();
    }
    Retire(std::move(run));
}

void TFFPlayer::StopThread(const std::shared_ptr<TPlayRun>& run)
{
    // Stop has posted the first quit request; it is repeated every 20 steps.
    for (int waits = 0; !run->Finished; ++waits) {
        if (waits > BlockedReadWaits) {
            std::lock_guard lock(FEndLock);
            if (FPlayback && FRun == run && FPlayback->ReadInProgress())
                break;
        }
        if (waits >= MaxWaits)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(WaitStepMs));
        if ((waits + 1) % 20 == 0)
            run->Events->Post({TPlayerEventKind::Quit});
    }
    std::lock_guard lock(FEndLock);
    if (FRun == run)
        EndPlaybackLocked();
    SDLLib.SDL_TLSCleanup();
}

void TFFPlayer::Retire(std::shared_ptr<TPlayRun> run)
{
    if (!run || !run->Thread.joinable())
        return;
    // Inside a handler that the play thread waits for, its end cannot come
    // before the handler returns.
    if (Delivering() && !run->Finished) {
        FRetired.push_back(std::move(run));
        return;
    }
    if (TSyncCall::IsMainThread())
        TSyncCall::WaitWhileServing([&] { return run->Finished.load(); });
    run->Thread.join();
}

void TFFPlayer::JoinRetired(bool all)
{
    for (auto it = FRetired.begin(); it != FRetired.end();) {
        if (all && TSyncCall::IsMainThread())
            TSyncCall::WaitWhileServing([&] { return (*it)->Finished.load(); });
        if (all || (*it)->Finished) {
            (*it)->Thread.join();
            it = FRetired.erase(it);
        } else
            ++it;
    }
}

void TFFPlayer::WaitForPendingSeek()
{
    for (int waits = 0; waits < MaxWaits; ++waits) {
        {
            const auto lock = LockEnd();
            if (!FPlayback || !FPlayback->SeekPending()
                || (waits > BlockedReadWaits && FPlayback->ReadInProgress()))
                return;
        }
        WaitStep();
    }
}

void TFFPlayer::Pause()
{
    if (!Playing() || Paused())
        return;
    WaitForPendingSeek();
    {
        const auto lock = LockEnd();
        if (!FPlayback || FPlayback->Paused())
            return;
        FPlayback->TogglePause();
    }
    DeliverState(psPause);
}

void TFFPlayer::Resume()
{
    {
        const auto lock = LockEnd();
        if (!FPlayback || !FPlayback->Paused())
            return;
        FPlayback->TogglePause();
        // Resumed at its end, the file reaches its end again.
        FEndReported = false;
    }
    DeliverState(psResume);
}

void TFFPlayer::TogglePause()
{
    if (Paused())
        Resume();
    else
        Pause();
}

void TFFPlayer::Seek(int64_t position)
{
    const auto lock = LockEnd();
    if (!FPlayback)
        return;
    const int64_t duration = FPlayback->Duration();
    if (duration >= 0 && position > duration)
        position = duration;
    if (position < 0)
        position = 0;
    FPlayback->RequestSeek(position + FPlayback->StartTime());
}

bool TFFPlayer::Playing() const
{
    const auto lock = LockEnd();
    return FPlayback != nullptr;
}

bool TFFPlayer::Paused() const
{
    const auto lock = LockEnd();
    return FPlayback && FPlayback->Paused();
}

int64_t TFFPlayer::PendingSeek() const
{
    const auto lock = LockEnd();
    if (!FPlayback || !FPlayback->SeekPending())
        return -1;
    return FPlayback->SeekTarget() - FPlayback->StartTime();
}

void TFFPlayer::DisplayResized(int width, int height)
{
    Post({TPlayerEventKind::Resize, width, height});
}

void TFFPlayer::SetAspectRatio(float value)
{
    const bool changed = value != AspectRatio();
    TCustomPlayer::SetAspectRatio(value);
    if (changed)
        Post({TPlayerEventKind::Redraw});
}
