// The media probe on a file held in memory: the input is the whole file,
// read by the media libraries through I/O callbacks of our own, and the probe
// describes the context they open, as it does for the engine's and the
// player's.
#include "FuzzSupport.h"

#include "probe/AVProbe.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The whole input with a read position, handed to both callbacks as their opaque pointer. The
// bytes are borrowed from the fuzzer, and Position stays between 0 and Size.
struct TMemoryFile {
    const uint8_t* Data;
    size_t Size;
    size_t Position = 0;
};

int ReadPacket(void* opaque, uint8_t* buffer, int size)
{
    auto& file = *static_cast<TMemoryFile*>(opaque);
    if (file.Position >= file.Size)
        return AVERROR_EOF;
    // The last read is cut to what is left: with 10000 bytes, Position 8192 and a request of 4096,
    // it copies 1808. The next call then reports the end as AVERROR_EOF.
    const size_t count = std::min(static_cast<size_t>(size), file.Size - file.Position);
    std::memcpy(buffer, file.Data + file.Position, count);
    file.Position += count;
    return static_cast<int>(count);
}

int64_t Seek(void* opaque, int64_t offset, int whence)
{
    auto& file = *static_cast<TMemoryFile*>(opaque);
    const int64_t size = static_cast<int64_t>(file.Size);
    int64_t target = 0;
    // AVSEEK_FORCE is a flag that may be added to whence, so it is masked off before the
    // comparison. AVSEEK_SIZE only asks for the size and moves nothing.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = static_cast<int64_t>(file.Position) + offset;
        break;
    case SEEK_END:
        target = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    // The end itself is a valid target: in a file of 100 bytes, 100 is accepted and 101 refused. A
    // refused seek leaves Position as it was.
    if (target < 0 || target > size)
        return AVERROR(EINVAL);
    file.Position = static_cast<size_t>(target);
    return target;
}

void Describe(TCustomAVProbe& probe)
{
    TFileStreamInfo file;
    probe.GetFileStreamInfo(file);
    // Runs one index past the valid ones on both sides, so two streams give -1, 0, 1 and 2. Both
    // getters are called for each index whatever the stream's type, which exercises their handling
    // of a mismatch too.
    for (int i = -1; i <= probe.StreamCount(); ++i) {
        TAudioStreamInfo audio;
        probe.GetAudioStreamInfo(i, audio);
        TVideoStreamInfo video;
        probe.GetVideoStreamInfo(i, video);
    }
    probe.FileName();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    LoadMediaLibrariesForFuzzing(ProbeLibraries);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TMemoryFile file{data, size};
    constexpr int bufferSize = 4096;
    auto* buffer = static_cast<unsigned char*>(AVUtilLib.av_malloc(bufferSize));
    AVIOContext* io = AVFormatLib.avio_alloc_context(buffer, bufferSize, 0, &file, ReadPacket, nullptr, Seek);
    AVFormatContext* context = AVFormatLib.avformat_alloc_context();
    context->pb = io;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    // A failed open frees the context itself and clears the pointer, so only the success path
    // closes it. The custom I/O context is left to the caller either way and is freed at the end.
    if (AVFormatLib.avformat_open_input(&context, "memory", nullptr, nullptr) >= 0) {
        int found = 0;
        {
            // The lock is held only while codecs are opened or closed, here and around
            // avformat_close_input, and not while the probe describes the streams.
            const auto codecs = LockCodecs();
            found = AVFormatLib.avformat_find_stream_info(context, nullptr);
        }
        if (found >= 0) {
            TAVProbe probe;
            probe.AttachContext(context);
            Describe(probe);
            probe.CloseFile();
        }
        const auto codecs = LockCodecs();
        AVFormatLib.avformat_close_input(&context);
    }
    // The library may have replaced the buffer it was given.
    AVUtilLib.av_freep(&io->buffer);
    AVFormatLib.avio_context_free(&io);
    return 0;
}
