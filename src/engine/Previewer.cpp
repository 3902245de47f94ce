/*
 * Passes frames to the host's window through SyncCall and remembers when showing must end. Once
 * FClosed is set, ShowFrame returns false without calling the host again.
 */
#include "engine/Previewer.h"

#include "engine/CustomFFmpeg.h"
#include "util/SyncCall.h"


TPreviewer::TPreviewer(TPreviewWindow window) : FWindow(std::move(window))
{
}

TPreviewer::~TPreviewer()
{
    if (!FShown || !FWindow.Close)
        return;
    // An exception leaving a destructor would end the process.
    try {
        SyncCall(FWindow.Close);
    } catch (...) {
        // A window that fails to close is the host's to report.
    }
}

bool TPreviewer::ShowFrame(const TFramePicture& picture, int frameNumber, int64_t pts)
{
    if (FClosed)
        return false;
    if (!FWindow.Show) {
        FClosed = true;
        return false;
    }
    const std::string caption = Caption(pts);
    bool open = false;
    // Set before the call, so that a window whose Show throws is still closed by the destructor.
    FShown = true;
    FClosed = true;  // also when the window fails
    SyncCall([&] { open = FWindow.Show(picture, frameNumber, pts, caption); });
    FClosed = !open;
    return open;
}

std::string TPreviewer::Caption(int64_t pts)
{
    if (pts == AV_NOPTS_VALUE)
        return "N/A";
    // 3723004000 microseconds give 3723004 ms and so "01:02:03.004".
    const int64_t milliseconds = pts / 1000;
    return FormatText("%.2d:%.2d:%.2d.%.3d", static_cast<int>(milliseconds / 3600000),
                      static_cast<int>(milliseconds / 60000 % 60), static_cast<int>(milliseconds / 1000 % 60),
                      static_cast<int>(milliseconds % 1000));
}

std::mutex& PreviewLock()
{
    static std::mutex lock;
    return lock;
}
