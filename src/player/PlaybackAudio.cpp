#include "player/PlaybackAudio.h"

#include "player/CustomPlayer.h"
#include "player/PictureLayout.h"
#include "player/SteadyTime.h"
#include "util/StrUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

constexpr int AudioBufferSamples = 1024;
// Packets a callback decodes at most while it drops the sound before the
// start point: the device's thread must not keep the lock for long.
constexpr int SkipPacketBudget = 64;
// A frame that starts later than the sound before it by more than this
// leaves a gap, played as silence; a smaller one is the container's
// rounding, and a gap of 10 s or more a clock that jumped.
constexpr double GapTolerance = 0.03;
constexpr double LongestGap = 10.0;

} // namespace

TPlaybackAudio::TPlaybackAudio(TCustomPlayer& player, const std::atomic<bool>& paused)
    : FPlayer(player), FPaused(paused), FOnBuffer(player.OnAudioBuffer())
{
}

void TPlaybackAudio::Log(int level, const std::string& text) const
{
    FPlayer.Log(static_cast<TLogLevel>(level), text);
}

bool TPlaybackAudio::Open(AVStream* stream, TDecoder decoder, double start, bool hold)
{
    const int streamChannels = stream->codecpar->ch_layout.nb_channels;
    const int channels = streamChannels == 1 || streamChannels == 2 ? streamChannels : 2;
    FDecoder = std::move(decoder);
    // The sound subsystem is taken per playback, so that a machine without a
    // sound device still plays pictures.
    const bool subsystem = SDLLib.SDL_InitSubSystem(SDL_INIT_AUDIO) >= 0;
    if (!subsystem || !OpenDevice(stream->codecpar->sample_rate, channels)) {
        Log(llError, std::string("SDL_OpenAudio() failed: ") + SDLLib.SDL_GetError());
        if (subsystem)
            SDLLib.SDL_QuitSubSystem(SDL_INIT_AUDIO);
        FDecoder.Close();
        return false;
    }
    {
        // The device's thread reads all this in the callback, under the lock.
        std::lock_guard guard(FLock);
        AVChannelLayout layout{};
        AVUtilLib.av_channel_layout_default(&layout, channels);
        FConverter.SetTarget(layout, stream->codecpar->sample_rate, AV_SAMPLE_FMT_S16);
        AVUtilLib.av_channel_layout_uninit(&layout);
        FFrame.reset(AVUtilLib.av_frame_alloc());
        FChannels = channels;
        FRate = stream->codecpar->sample_rate;
        stream->discard = AVDISCARD_DEFAULT;
        FDuration = stream->duration == AV_NOPTS_VALUE
                        ? -1
                        : AVUtilLib.av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
        FStream = stream;
        FLost = false;
        ResetLocked(start, hold ? TState::Held : TState::Running);
    }
    SDLLib.SDL_PauseAudioDevice(FDevice, 0);
    return true;
}

// The device stays paused (its callback is not called) until unpaused.
bool TPlaybackAudio::OpenDevice(int rate, int channels)
{
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.silence = 0;
    wanted.samples = AudioBufferSamples;
    wanted.callback = &TPlaybackAudio::DeviceCallback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    FDevice = SDLLib.SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    return FDevice != 0;
}

void TPlaybackAudio::Close()
{
    FPackets.Abort();
    // Returns when the device's thread has left the callback for good.
    if (FDevice != 0)
        SDLLib.SDL_CloseAudioDevice(FDevice);
    FDevice = 0;
    SDLLib.SDL_QuitSubSystem(SDL_INIT_AUDIO);
    FConverter.Reset();
    FStream->discard = AVDISCARD_ALL;
    FDecoder.Close();
    FStream = nullptr;
    FDuration = -1;
}

void TPlaybackAudio::Suspend()
{
    if (FDevice == 0)
        return;
    // Returns when the device's thread has left the callback for good; what
    // it last handed counts as played, so the clock stands where the pause
    // left it and goes on from there with the next buffer.
    SDLLib.SDL_CloseAudioDevice(FDevice);
    FDevice = 0;
}

bool TPlaybackAudio::Resume()
{
    if (FDevice != 0 || FLost)
        return !FLost;
    if (OpenDevice(FRate, FChannels)) {
        SDLLib.SDL_PauseAudioDevice(FDevice, 0);
        return true;
    }
    Log(llError, std::string("SDL_OpenAudio() failed: ") + SDLLib.SDL_GetError());
    // The pictures go on by the system clock, without the sound.
    std::lock_guard guard(FLock);
    FLost = true;
    FPackets.Flush();
    SetState(TState::Ended);
    return false;
}

void TPlaybackAudio::DropBeforeStart()
{
    for (;;) {
        // The lock is let go between the rounds: the play thread reads the
        // clock meanwhile.
        std::lock_guard guard(FLock);
        if (FDevice != 0 || std::isnan(FStartAt) || FIndex < FBuffer.size() || FPackets.Count() == 0)
            return;
        Decode(SkipPacketBudget);
    }
}

void TPlaybackAudio::KeepWaveform()
{
    std::lock_guard guard(FLock);
    FWaveform.assign(WaveformSamples, 0);
}

void TPlaybackAudio::Restart(double start, bool hold)
{
    std::lock_guard guard(FLock);
    FPackets.Flush();
    FDecoder.FlushBuffers();
    ResetLocked(start, hold ? TState::Held : TState::Running);
}

void TPlaybackAudio::ResetLocked(double start, TState state)
{
    FState = FLost ? TState::Ended : state;
    FStartAt = start;
    FInputEnded = false;
    FDrainSent = false;
    FRanDry = false;
    FPlayed = false;
    FDecoderDrained = true;
    FBuffer.clear();
    FIndex = 0;
    FLastHandedBytes = 0;
    if (!std::isnan(start))
        FClock = start;
}

void TPlaybackAudio::SetInputEnded(bool ended)
{
    std::lock_guard guard(FLock);
    FInputEnded = ended;
}

void TPlaybackAudio::EndEarly()
{
    std::lock_guard guard(FLock);
    if (FState == TState::Running)
        SetState(TState::Ended);
}

bool TPlaybackAudio::RanDry() const
{
    std::lock_guard guard(FLock);
    return FRanDry;
}

bool TPlaybackAudio::Played() const
{
    std::lock_guard guard(FLock);
    return FPlayed;
}

void TPlaybackAudio::Release()
{
    std::lock_guard guard(FLock);
    if (FState == TState::Held)
        FState = TState::Starting;
}

TPlaybackAudio::TState TPlaybackAudio::State() const
{
    std::lock_guard guard(FLock);
    return FState;
}

void TPlaybackAudio::SetState(TState state)
{
    if (state == FState)
        return;
    FState = state;
    if (FOnChange)
        FOnChange();
}

void TPlaybackAudio::DeviceCallback(void* opaque, uint8_t* buffer, int length)
{
    static_cast<TPlaybackAudio*>(opaque)->Fill(buffer, length);
}

void TPlaybackAudio::Fill(uint8_t* buffer, int length)
{
    std::memset(buffer, 0, static_cast<size_t>(length));
    std::lock_guard guard(FLock);
    FLastCallbackTime = NowMicroseconds();
    FLastHandedBytes = 0;
    if (FState == TState::Held || FPaused)
        SkipToStart();
    else
        Hand(buffer, length);
    if (FOnBuffer)
        FOnBuffer(buffer, length, FLastCallbackTime);
}

// Mixes decoded sound into the device's buffer, decoding as it goes; what
// cannot be filled stays silent.
void TPlaybackAudio::Hand(uint8_t* buffer, int length)
{
    const bool mute = FPlayer.Mute();
    const int volume = FPlayer.AudioVolume();
    int filled = 0;
    while (filled < length) {
        if (FIndex >= FBuffer.size()) {
            const int decoded = Decode(std::numeric_limits<int>::max());
            if (decoded <= 0 || FPackets.Aborted())
                break;
        }
        const int count = std::min(length - filled, static_cast<int>(FBuffer.size() - FIndex));
        if (!mute)
            SDLLib.SDL_MixAudioFormat(buffer + filled, FBuffer.data() + FIndex, AUDIO_S16SYS,
                                      static_cast<Uint32>(count), volume);
        filled += count;
        FIndex += static_cast<size_t>(count);
    }
    FLastHandedBytes = filled;
    if (filled > 0) {
        FPlayed = true;
        SetState(TState::Running);
    }
    else if (FInputEnded && FDrainSent && FDecoderDrained && FPackets.Count() == 0)
        SetState(TState::Ended);
    if (filled < length && FState != TState::Ended)
        FRanDry = true;
}

// While held or paused: drops the sound before the start point, so that the
// packets do not pile up, and keeps the first sound after it.
void TPlaybackAudio::SkipToStart()
{
    if (std::isnan(FStartAt) || FIndex < FBuffer.size())
        return;
    Decode(SkipPacketBudget);
}

// Decodes until a frame gives sound: its size in bytes, now in FBuffer; 0
// when the packets ran out (or `packetBudget` of them were decoded), the
// decoder having been told of the stream's end when no more come.
int TPlaybackAudio::Decode(int packetBudget)
{
    for (;;) {
        while (!FDecoderDrained) {
            const int received = FDecoder.Receive(FFrame.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                FDecoderDrained = true;
                break;
            }
            if (received < 0) {
                Log(llInfo, "avcodec_decode_audio2() failed");
                FDecoderDrained = true;
                break;
            }
            const int converted = ConvertFrame(FFrame.get());
            AVUtilLib.av_frame_unref(FFrame.get());
            if (converted > 0)
                return converted;
        }
        if (packetBudget-- <= 0 || FPackets.Aborted())
            return 0;
        // Read before the queue: the read thread queues its last packets
        // before it says that none follow.
        const bool inputEnded = FInputEnded;
        TPacketQueue::TItem item;
        if (FPackets.Get(item, false) != TPacketQueue::qgTaken) {
            if (!inputEnded || FDrainSent)
                return 0;
            // What the decoder holds back comes out after the stream's end.
            FDrainSent = true;
            FDecoderDrained = FDecoder.Send(nullptr) < 0;
            continue;
        }
        if (item.Flush)
            continue;
        if (FDrainSent) {
            // The input went on after a failed read.
            FDecoder.FlushBuffers();
            FDrainSent = false;
        }
        if (FDecoder.Send(item.Packet.get()) < 0)
            Log(llInfo, "avcodec_decode_audio2() failed");
        else
            FDecoderDrained = false;
    }
}

int TPlaybackAudio::ConvertFrame(const AVFrame* frame)
{
    FBuffer.clear();
    FIndex = 0;
    if (FConverter.Convert(frame, FBuffer) < 0) {
        const char* from = AVUtilLib.av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
        Log(llError, FormatText("Cannot convert %s sample format to %s sample format", from ? from : "?", "s16"));
        FBuffer.clear();
        return 0;
    }
    const int64_t stamp = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
    const int frameBytes = 2 * FChannels;
    if (stamp != AV_NOPTS_VALUE) {
        const double time = static_cast<double>(stamp) * av_q2d(FStream->time_base);
        if (PlaceAtClock(time, static_cast<int>(FBuffer.size()) / frameBytes) < 0) {
            FBuffer.clear();
            return 0;
        }
    } else
        FStartAt = std::numeric_limits<double>::quiet_NaN();
    const int size = static_cast<int>(FBuffer.size());
    if (!FWaveform.empty()) {
        const auto* samples = reinterpret_cast<const int16_t*>(FBuffer.data());
        for (int i = 0; i < size / 2; ++i) {
            FWaveform[static_cast<size_t>(FWaveformIndex)] = samples[i];
            FWaveformIndex = (FWaveformIndex + 1) % WaveformSamples;
        }
    }
    FClock += static_cast<double>(size) / (static_cast<double>(frameBytes) * FRate);
    return size;
}

// Fits the converted frame that starts at `time` to the clock: the part
// before the start point is cut off, and a gap before it filled with
// silence; then the clock stands at the frame's start. -1: the whole frame
// lies before the start point.
int TPlaybackAudio::PlaceAtClock(double time, int samples)
{
    const size_t frameBytes = static_cast<size_t>(2 * FChannels);
    const double from = std::isnan(FStartAt) ? FClock : FStartAt;
    const double gap = time - from;
    if (!std::isnan(FStartAt)) {
        if (time + static_cast<double>(samples) / FRate <= FStartAt)
            return -1;
        if (gap < 0) {
            const auto cut = static_cast<size_t>(std::llround(-gap * FRate));
            FBuffer.erase(FBuffer.begin(), FBuffer.begin() + static_cast<ptrdiff_t>(std::min(cut * frameBytes, FBuffer.size())));
            time = FStartAt;
        }
        FStartAt = std::numeric_limits<double>::quiet_NaN();
    }
    if (gap > GapTolerance && gap < LongestGap) {
        const auto silence = static_cast<size_t>(std::llround(gap * FRate)) * frameBytes;
        FBuffer.insert(FBuffer.begin(), silence, 0);
        time = from;
    }
    FClock = time;
    return 0;
}

size_t TPlaybackAudio::PendingBytes() const
{
    return FBuffer.size() - std::min(FIndex, FBuffer.size());
}

double TPlaybackAudio::ClockLocked() const
{
    const double bytesPerSecond = 2.0 * FChannels * FRate;
    if (bytesPerSecond == 0)
        return FClock;
    // The end of what went to the device, less the last buffer, which the
    // device plays from its hand-over on: so the clock moves on smoothly
    // between callbacks instead of in steps of a buffer.
    const double handed = FLastHandedBytes / bytesPerSecond;
    const double playing = FPaused || FLastCallbackTime == 0
                               ? handed
                               : std::min(handed, static_cast<double>(NowMicroseconds() - FLastCallbackTime) / 1e6);
    return FClock - static_cast<double>(PendingBytes()) / bytesPerSecond - handed + playing;
}

double TPlaybackAudio::Clock() const
{
    std::lock_guard guard(FLock);
    return ClockLocked();
}

void TPlaybackAudio::DrawWaveform(int width, int height, uint32_t* pixels)
{
    std::lock_guard guard(FLock);
    if (FWaveform.empty())
        return;
    int start = FLastWaveformStart;
    if (!FPaused) {
        int64_t delay = static_cast<int64_t>(PendingBytes()) / (2 * FChannels);
        if (FLastCallbackTime)
            delay += (NowMicroseconds() - FLastCallbackTime) * FRate / 1000000;
        delay -= width / 2;
        delay = std::max<int64_t>(delay, width);
        start = WaveformStart(FWaveform.data(), FWaveformIndex, static_cast<int>(delay % WaveformSamples), FChannels);
        FLastWaveformStart = start;
    }
    ::DrawWaveform(FWaveform.data(), start, FChannels, width, height, pixels);
}
