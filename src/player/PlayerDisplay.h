#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A finished picture for the host: rows of Width pixels (no padding), each
// pixel a 32-bit 0xFFRRGGBB value in the machine's byte order (what Qt calls
// RGB32 and libswscale AV_PIX_FMT_RGB32), to be drawn at Left, Top of a
// display area of AreaWidth x AreaHeight (the rest of the area is black).
struct TDisplayImage {
    int AreaWidth = 0;
    int AreaHeight = 0;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels;

    static constexpr uint32_t Black = 0xFF000000;
    static constexpr uint32_t White = 0xFFFFFFFF;

    int Stride() const { return Width * static_cast<int>(sizeof(uint32_t)); }
    uint32_t* Row(int y) { return Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(Width); }
    const uint32_t* Row(int y) const { return Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(Width); }
};
using TDisplayImagePtr = std::shared_ptr<const TDisplayImage>;

// Where the player's pictures go: the host's preview panel.
class IPlayerDisplay {
public:
    virtual ~IPlayerDisplay() = default;
    // The play thread hands over the picture to show now. Must return at
    // once and never wait for the host's GUI thread: keep the image (a
    // TPictureMailbox) and ask the GUI thread to repaint.
    virtual void Present(TDisplayImagePtr image) = 0;
    // Main thread: the size of the area the panel offers.
    virtual void ClientSize(int& width, int& height) const = 0;
};

// Images for the play thread to draw into, reused once the host has let go
// of them: a picture of the display's size is 1 to 8 MB, and a fresh one per
// picture costs the process its pages again 25 times a second. An image goes
// back to the pool when its last holder drops it, on whichever thread; the
// pool's store lives until then.
class TDisplayImagePool {
public:
    TDisplayImagePool();

    // An image of width x height pixels that no one else holds, its pixels
    // undefined; the fields other than Width and Height are the caller's to
    // set.
    std::shared_ptr<TDisplayImage> Get(int width, int height);

private:
    struct TStore {
        std::mutex Lock;
        std::vector<std::unique_ptr<TDisplayImage>> Free;
    };
    static constexpr size_t Kept = 4;  // shown, waiting in the mailbox, being drawn, spare
    std::shared_ptr<TStore> FStore;
};

// The latest picture, handed from the play thread to the GUI thread. Put
// replaces what the GUI thread has not taken yet, so a slow GUI thread skips
// pictures instead of slowing playback; the wake function (a queued repaint
// request) runs only when the box was empty, so requests never pile up.
class TPictureMailbox {
public:
    explicit TPictureMailbox(std::function<void()> wake) : FWake(std::move(wake)) {}

    // Any thread.
    void Put(TDisplayImagePtr image);
    // The picture put last, if one came since the last Take; the box is
    // empty afterwards.
    TDisplayImagePtr Take();

private:
    std::mutex FLock;
    TDisplayImagePtr FImage;
    bool FFull = false;
    std::function<void()> FWake;
};
