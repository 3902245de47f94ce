#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A finished picture for the host: RGB24 rows of Width pixels (no padding),
// to be drawn at Left, Top of a display area of AreaWidth x AreaHeight
// (the rest of the area is black).
struct TDisplayImage {
    int AreaWidth = 0;
    int AreaHeight = 0;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;

    uint8_t* Row(int y) { return Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(Width) * 3; }
    const uint8_t* Row(int y) const { return Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(Width) * 3; }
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
