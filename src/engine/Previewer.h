#pragma once

// The preview window of a task, as the engine sees it: it hands each frame
// to the host's window on the main thread (SyncCall) and learns from it when
// the user has closed the window. The host draws the window.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

struct TFramePicture;

// The host's side. Show runs on the main thread; it creates the window at
// first use, shows the picture with the caption and answers false once the
// user has closed the window. Close (main thread) frees the window.
struct TPreviewWindow {
    std::function<bool(const TFramePicture& picture, int frameNumber, int64_t pts, const std::string& caption)> Show;
    std::function<void()> Close;
};

class TPreviewer {
public:
    explicit TPreviewer(TPreviewWindow window);
    // Closes the host's window on the main thread.
    ~TPreviewer();
    TPreviewer(const TPreviewer&) = delete;
    TPreviewer& operator=(const TPreviewer&) = delete;

    // False once the user has closed the window (and then for good).
    bool ShowFrame(const TFramePicture& picture, int frameNumber, int64_t pts);
    bool Closed() const { return FClosed; }

    // "hh:mm:ss.mmm" of a pts in microseconds; "N/A" without a value.
    static std::string Caption(int64_t pts);

private:
    TPreviewWindow FWindow;
    bool FClosed = false;
    bool FShown = false;
};

// Process-wide: previews of several tasks never overlap.
std::mutex& PreviewLock();
