#pragma once

#include "media/MediaHandles.h"

// The context of a decoder or an encoder, owned, with its opening and
// closing under the process-wide codec lock (LockCodecs, FFmpegLoader.h):
// the library's codec opening and closing is not safe to run concurrently.
// A context that is still open when the object goes is closed under the lock
// first, so no path out of a task or a player leaves an open codec behind.
// Used by one thread at a time.
class TCodecContext {
public:
    TCodecContext() = default;
    // A fresh context with the defaults of `codec` (none: the generic ones,
    // as for copied stream parameters). Null when out of memory.
    explicit TCodecContext(const AVCodec* codec);
    ~TCodecContext();
    TCodecContext(TCodecContext&& other) noexcept;
    TCodecContext& operator=(TCodecContext&& other) noexcept;
    TCodecContext(const TCodecContext&) = delete;
    TCodecContext& operator=(const TCodecContext&) = delete;

    AVCodecContext* Get() const { return FContext.get(); }
    AVCodecContext* operator->() const { return FContext.get(); }
    explicit operator bool() const { return FContext != nullptr; }

    // avcodec_open2 under the codec lock; the library's result.
    int Open(const AVCodec* codec, AVDictionary** options = nullptr);
    // avcodec_close under the codec lock; nothing when not open.
    void Close();
    bool IsOpen() const { return FOpen; }

private:
    TCodecContextPtr FContext;
    bool FOpen = false;
};
