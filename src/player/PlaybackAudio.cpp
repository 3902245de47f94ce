#include "player/CustomPlayer.h"
#include "player/Playback.h"
#include "util/StrUtils.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int AudioBufferSamples = 1024;
constexpr int SilenceBytes = 1024;

} // namespace

bool TPlayback::OpenAudio(AVStream* stream)
{
    const int streamChannels = stream->codecpar->ch_layout.nb_channels;
    const int channels = streamChannels == 1 || streamChannels == 2 ? streamChannels : 2;
    if (!OpenDecoder(FAudioDecoder, stream))
        return false;
    const auto fail = [&] {
        Log(llError, std::string("SDL_OpenAudio() failed: ") + SDLLib.SDL_GetError());
        if (FAudioSubsystem)
            SDLLib.SDL_QuitSubSystem(SDL_INIT_AUDIO);
        FAudioSubsystem = false;
        FAudioDecoder.Close();
        return false;
    };
    // The sound subsystem is taken per playback, so that a machine without a
    // sound device still plays pictures.
    if (SDLLib.SDL_InitSubSystem(SDL_INIT_AUDIO) < 0)
        return fail();
    FAudioSubsystem = true;
    SDL_AudioSpec wanted{};
    wanted.freq = stream->codecpar->sample_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.silence = 0;
    wanted.samples = AudioBufferSamples;
    wanted.callback = &TPlayback::AudioCallback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    FAudioDevice = SDLLib.SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (FAudioDevice == 0)
        return fail();
    {
        // The device's thread reads all this in the callback, under the lock.
        std::lock_guard guard(FAudioLock);
        AVChannelLayout layout{};
        AVUtilLib.av_channel_layout_default(&layout, channels);
        FAudioConverter.SetTarget(layout, wanted.freq, AV_SAMPLE_FMT_S16);
        AVUtilLib.av_channel_layout_uninit(&layout);
        FAudioFrame.reset(AVUtilLib.av_frame_alloc());
        FAudioChannels = channels;
        FAudioRate = wanted.freq;
        stream->discard = AVDISCARD_DEFAULT;
        FAudioDuration = stream->duration == AV_NOPTS_VALUE
                             ? -1
                             : AVUtilLib.av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
        FAudioStream = stream;
    }
    SDLLib.SDL_PauseAudioDevice(FAudioDevice, 0);
    return true;
}

void TPlayback::CloseAudio()
{
    FAudioQueue.Abort();
    // Returns when the device's thread has left the callback for good.
    SDLLib.SDL_CloseAudioDevice(FAudioDevice);
    FAudioDevice = 0;
    SDLLib.SDL_QuitSubSystem(SDL_INIT_AUDIO);
    FAudioSubsystem = false;
    FAudioConverter.Reset();
    FAudioStream->discard = AVDISCARD_ALL;
    FAudioDecoder.Close();
    FAudioStream = nullptr;
    FAudioDuration = -1;
}

void TPlayback::AudioCallback(void* opaque, uint8_t* buffer, int length)
{
    static_cast<TPlayback*>(opaque)->FillAudio(buffer, length);
}

void TPlayback::FillAudio(uint8_t* buffer, int length)
{
    std::memset(buffer, 0, static_cast<size_t>(length));
    std::lock_guard guard(FAudioLock);
    FLastCallbackTime = NowMicroseconds();
    const bool mute = FPlayer.Mute();
    const int volume = FPlayer.AudioVolume();
    int filled = 0;
    FLastHandedBytes = 0;
    while (filled < length) {
        if (FAudioIndex >= FAudioBuffer.size()) {
            const int decoded = DecodeAudio();
            if (FAudioQueue.Aborted())
                break;
            FAudioSilence = decoded < 0;
            if (FAudioSilence)
                FAudioBuffer.assign(SilenceBytes, 0);
            FAudioIndex = 0;
        }
        const int count = std::min(length - filled, static_cast<int>(FAudioBuffer.size() - FAudioIndex));
        if (!mute)
            SDLLib.SDL_MixAudioFormat(buffer + filled, FAudioBuffer.data() + FAudioIndex, AUDIO_S16SYS,
                                      static_cast<Uint32>(count), volume);
        filled += count;
        FAudioIndex += static_cast<size_t>(count);
        if (!FAudioSilence)
            FLastHandedBytes += count;
    }
    if (FOnAudioBuffer)
        FOnAudioBuffer(buffer, length, FLastCallbackTime);
}

int TPlayback::DecodeAudio()
{
    for (;;) {
        while (!FAudioDecoderDrained) {
            const int received = FAudioDecoder.Receive(FAudioFrame.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                FAudioDecoderDrained = true;
                break;
            }
            if (received < 0) {
                Log(llInfo, "avcodec_decode_audio2() failed");
                FAudioDecoderDrained = true;
                break;
            }
            const int converted = ConvertAudioFrame(FAudioFrame.get());
            AVUtilLib.av_frame_unref(FAudioFrame.get());
            if (converted > 0)
                return converted;
        }
        if (FPaused || FAudioQueue.Aborted())
            return -1;
        TPacketQueue::TItem item;
        if (FAudioQueue.Get(item, false) != TPacketQueue::qgTaken)
            return -1;
        if (item.Flush) {
            FAudioDecoder.FlushBuffers();
            continue;
        }
        if (FAudioDecoder.Send(item.Packet.get()) < 0)
            Log(llInfo, "avcodec_decode_audio2() failed");
        else
            FAudioDecoderDrained = false;
    }
}

int TPlayback::ConvertAudioFrame(const AVFrame* frame)
{
    if (frame->pts != AV_NOPTS_VALUE)
        FAudioClock = static_cast<double>(frame->pts) * av_q2d(FAudioStream->time_base);
    FAudioBuffer.clear();
    FAudioIndex = 0;
    if (FAudioConverter.Convert(frame, FAudioBuffer) < 0) {
        const char* from = AVUtilLib.av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
        Log(llError, FormatText("Cannot convert %s sample format to %s sample format", from ? from : "?", "s16"));
        FAudioBuffer.clear();
        return 0;
    }
    const int size = static_cast<int>(FAudioBuffer.size());
    if (!FSampleArray.empty()) {
        const auto* samples = reinterpret_cast<const int16_t*>(FAudioBuffer.data());
        for (int i = 0; i < size / 2; ++i) {
            FSampleArray[static_cast<size_t>(FSampleIndex)] = samples[i];
            FSampleIndex = (FSampleIndex + 1) % WaveformSamples;
        }
    }
    FAudioClock += static_cast<double>(size) / (2.0 * FAudioChannels * FAudioRate);
    return size;
}

size_t TPlayback::PendingAudioBytes() const
{
    return FAudioSilence ? 0 : FAudioBuffer.size() - std::min(FAudioIndex, FAudioBuffer.size());
}

double TPlayback::AudioClockLocked() const
{
    const double bytesPerSecond = 2.0 * FAudioChannels * FAudioRate;
    if (bytesPerSecond == 0)
        return FAudioClock;
    // The end of what went to the device, less the last buffer, which the
    // device plays from its hand-over on: so the clock moves on smoothly
    // between callbacks instead of in steps of a buffer.
    const double handed = FLastHandedBytes / bytesPerSecond;
    const double playing = FPaused || FLastCallbackTime == 0
                               ? handed
                               : std::min(handed, static_cast<double>(NowMicroseconds() - FLastCallbackTime) / 1e6);
    return FAudioClock - static_cast<double>(PendingAudioBytes()) / bytesPerSecond - handed + playing;
}

double TPlayback::AudioClock() const
{
    std::lock_guard guard(FAudioLock);
    return AudioClockLocked();
}

void TPlayback::ShowWaveform()
{
    if (!FWaveform || !FDisplay || !FAudioStream)
        return;
    EnsureDisplayArea();
    auto image = FImages.Get(FDisplayWidth, FDisplayHeight);
    image->AreaWidth = FDisplayWidth;
    image->AreaHeight = FDisplayHeight;
    image->Left = image->Top = 0;
    {
        std::lock_guard guard(FAudioLock);
        int start = FLastWaveformStart;
        if (!FPaused) {
            int64_t delay = static_cast<int64_t>(PendingAudioBytes()) / (2 * FAudioChannels);
            if (FLastCallbackTime)
                delay += (NowMicroseconds() - FLastCallbackTime) * FAudioRate / 1000000;
            delay -= FDisplayWidth / 2;
            delay = std::max<int64_t>(delay, FDisplayWidth);
            start = WaveformStart(FSampleArray.data(), FSampleIndex, static_cast<int>(delay % WaveformSamples),
                                  FAudioChannels);
            FLastWaveformStart = start;
        }
        DrawWaveform(FSampleArray.data(), start, FAudioChannels, FDisplayWidth, FDisplayHeight,
                     image->Pixels.data());
    }
    FDisplay->Present(std::move(image));
}
