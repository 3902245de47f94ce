/*
 * Pairs each successful opening of a codec with one closing, using FOpen to tell whether a close
 * is still due. The flag travels with the pointer when an object is moved, so only the final owner
 * closes.
 */
#include "media/CodecContext.h"

#include "media/FFmpegLoader.h"

#include <utility>

TCodecContext::TCodecContext(const AVCodec* codec)
    : FContext(AVCodecLib.avcodec_alloc_context3(codec))
{
}

TCodecContext::~TCodecContext()
{
    Close();
}

TCodecContext::TCodecContext(TCodecContext&& other) noexcept
    : FContext(std::move(other.FContext)), FOpen(std::exchange(other.FOpen, false))
{
}

TCodecContext& TCodecContext::operator=(TCodecContext&& other) noexcept
{
    if (this != &other) {
        // Assigning the pointer first would free an open context outside the lock.
        Close();
        FContext = std::move(other.FContext);
        FOpen = std::exchange(other.FOpen, false);
    }
    return *this;
}

int TCodecContext::Open(const AVCodec* codec, AVDictionary** options)
{
    if (!FContext)
        return AVERROR(ENOMEM);
    int opened;
    {
        const auto codecs = LockCodecs();
        opened = AVCodecLib.avcodec_open2(FContext.get(), codec, options);
    }
    // A failed second opening must not clear the flag of a context that is already open.
    FOpen = FOpen || opened >= 0;
    return opened;
}

void TCodecContext::Close()
{
    if (!FOpen || !FContext)
        return;
    const auto codecs = LockCodecs();
    AVCodecLib.avcodec_close(FContext.get());
    FOpen = false;
}
