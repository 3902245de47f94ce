#include "player/PlaybackAudio.h"

#include "player/CustomPlayer.h"
#include "player/PictureLayout.h"
#include "player/SteadyTime.h"
#include "util/StrUtils.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr int AudioBufferSamples = 1024;
constexpr int SilenceBytes = 1024;

} // namespace

TPlaybackAudio::TPlaybackAudio(TCustomPlayer& player, const std::atomic<bool>& paused)
    : FPlayer(player), FPaused(paused), FOnBuffer(player.OnAudioBuffer())
{
}

void TPlaybackAudio::Log(int level, const std::string& text) const
{
    FPlayer.Log(static_cast<TLogLevel>(level), text);
}

bool TPlaybackAudio::Open(AVStream* stream, TDecoder decoder)
{
    const int streamChannels = stream->codecpar->ch_layout.nb_channels;
    const int channels = streamChannels == 1 || streamChannels == 2 ? streamChannels : 2;
    FDecoder = std::move(decoder);
    const auto fail = [&] {
        Log(llError, std::string("SDL_OpenAudio() failed: ") + SDLLib.SDL_GetError());
        if (FSubsystem)
            SDLLib.SDL_QuitSubSystem(SDL_INIT_AUDIO);
        FSubsystem = false;
        FDecoder.Close();
        return false;
    };
    // The sound subsystem is taken per playback, so that a machine without a
    // sound device still plays pictures.
    if (SDLLib.SDL_InitSubSystem(SDL_INIT_AUDIO) < 0)
        return fail();
    FSubsystem = true;
    SDL_AudioSpec wanted{};
    wanted.freq = stream->codecpar->sample_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.silence = 0;
    wanted.samples = AudioBufferSamples;
    wanted.callback = &TPlaybackAudio::DeviceCallback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    FDevice = SDLLib.SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (FDevice == 0)
        return fail();
    {
        // The device's thread reads all this in the callback, under the lock.
        std::lock_guard guard(FLock);
        AVChannelLayout layout{};
        AVUtilLib.av_channel_layout_default(&layout, channels);
        FConverter.SetTarget(layout, wanted.freq, AV_SAMPLE_FMT_S16);
        AVUtilLib.av_channel_layout_uninit(&layout);
        FFrame.reset(AVUtilLib.av_frame_alloc());
        FChannels = channels;
        FRate = wanted.freq;
        stream->discard = AVDISCARD_DEFAULT;
        FDuration = stream->duration == AV_NOPTS_VALUE
                        ? -1
                        : AVUtilLib.av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
        FStream = stream;
    }
    SDLLib.SDL_PauseAudioDevice(FDevice, 0);
    return true;
}

void TPlaybackAudio::Close()
{
    FPackets.Abort();
    // Returns when the device's thread has left the callback for good.
    SDLLib.SDL_CloseAudioDevice(FDevice);
    FDevice = 0;
    SDLLib.SDL_QuitSubSystem(SDL_INIT_AUDIO);
    FSubsystem = false;
    FConverter.Reset();
    FStream->discard = AVDISCARD_ALL;
    FDecoder.Close();
    FStream = nullptr;
    FDuration = -1;
}

void TPlaybackAudio::KeepWaveform()
{
    std::lock_guard guard(FLock);
    FWaveform.assign(WaveformSamples, 0);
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
    const bool mute = FPlayer.Mute();
    const int volume = FPlayer.AudioVolume();
    int filled = 0;
    FLastHandedBytes = 0;
    while (filled < length) {
        if (FIndex >= FBuffer.size()) {
            const int decoded = Decode();
            if (FPackets.Aborted())
                break;
            FSilence = decoded < 0;
            if (FSilence)
                FBuffer.assign(SilenceBytes, 0);
            FIndex = 0;
        }
        const int count = std::min(length - filled, static_cast<int>(FBuffer.size() - FIndex));
        if (!mute)
            SDLLib.SDL_MixAudioFormat(buffer + filled, FBuffer.data() + FIndex, AUDIO_S16SYS,
                                      static_cast<Uint32>(count), volume);
        filled += count;
        FIndex += static_cast<size_t>(count);
        if (!FSilence)
            FLastHandedBytes += count;
    }
    if (FOnBuffer)
        FOnBuffer(buffer, length, FLastCallbackTime);
}

int TPlaybackAudio::Decode()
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
        if (FPaused || FPackets.Aborted())
            return -1;
        TPacketQueue::TItem item;
        if (FPackets.Get(item, false) != TPacketQueue::qgTaken)
            return -1;
        if (item.Flush) {
            FDecoder.FlushBuffers();
            continue;
        }
        if (FDecoder.Send(item.Packet.get()) < 0)
            Log(llInfo, "avcodec_decode_audio2() failed");
        else
            FDecoderDrained = false;
    }
}

int TPlaybackAudio::ConvertFrame(const AVFrame* frame)
{
    if (frame->pts != AV_NOPTS_VALUE)
        FClock = static_cast<double>(frame->pts) * av_q2d(FStream->time_base);
    FBuffer.clear();
    FIndex = 0;
    if (FConverter.Convert(frame, FBuffer) < 0) {
        const char* from = AVUtilLib.av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
        Log(llError, FormatText("Cannot convert %s sample format to %s sample format", from ? from : "?", "s16"));
        FBuffer.clear();
        return 0;
    }
    const int size = static_cast<int>(FBuffer.size());
    if (!FWaveform.empty()) {
        const auto* samples = reinterpret_cast<const int16_t*>(FBuffer.data());
        for (int i = 0; i < size / 2; ++i) {
            FWaveform[static_cast<size_t>(FWaveformIndex)] = samples[i];
            FWaveformIndex = (FWaveformIndex + 1) % WaveformSamples;
        }
    }
    FClock += static_cast<double>(size) / (2.0 * FChannels * FRate);
    return size;
}

size_t TPlaybackAudio::PendingBytes() const
{
    return FSilence ? 0 : FBuffer.size() - std::min(FIndex, FBuffer.size());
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
