/*
 * Converts an encoded picture to RGB when enough time has passed since the last one, and gives it
 * either to the host's bitmap handler or to the preview window. Show picks the target from the
 * flags and holds the preview lock throughout. A failed conversion clears the flag bit in use, so
 * later calls no longer try that target.
 */
#include "engine/VideoPreview.h"

#include "engine/CustomFFmpeg.h"
#include "util/SyncCall.h"

#include <mutex>
#include <utility>

namespace {

constexpr int64_t PreviewInterval = 100000;  // microseconds

}  // namespace

TVideoPreview::TVideoPreview(TCustomFFmpeg& sender, const TEngineCallbacks& callbacks, const TPreviewWindow& window,
                             std::atomic<int>& flags, TEngineLogFunction log)
    : FSender(sender), FCallbacks(callbacks), FWindow(window), FFlags(flags), FLog(std::move(log))
{
}

void TVideoPreview::Release()
{
    FConverter.Release();
    FPreviewer.reset();
    FLastTime = 0;
}

void TVideoPreview::Show(const AVFrame* picture, AVRational timeBase, int frameNumber)
{
    std::lock_guard lock(PreviewLock());
    const int flags = FFlags;
    const int64_t now = AVUtilLib.av_gettime_relative();
    const bool due = now - FLastTime > PreviewInterval;
    // A pts of 50 at a time base of 1/25 becomes 2000000 microseconds.
    const int64_t pts = picture->pts == AV_NOPTS_VALUE
                            ? AV_NOPTS_VALUE
                            : AVUtilLib.av_rescale_q(picture->pts, timeBase, AVRational{1, 1000000});
    if ((flags & 2) && FCallbacks.PreviewBitmap) {
        if (due) {
            if (FConverter.ToRGB(picture)) {
                ShowBitmap(frameNumber, pts);
            } else {
                FLog(elError, "Cannot initialize the toRGB conversion context");
                // An atomic clear of this bit alone keeps a change the host makes to the other
                // bits meanwhile.
                FFlags.fetch_and(~2);
            }
            FLastTime = now;
        }
    } else if ((flags & 1) && due) {
        if (FConverter.ToRGB(picture)) {
            ShowInWindow(frameNumber, pts);
        } else {
            FLog(elError, "Cannot initialize the toRGB conversion context");
            FFlags.fetch_and(~1);
        }
        FLastTime = now;
    }
    // Read afresh, not from the copy above: ShowInWindow or the host may have cleared the bit
    // since.
    if (!(FFlags & 1))
        FPreviewer.reset();
}

void TVideoPreview::ShowBitmap(int frameNumber, int64_t pts)
{
    const TFramePicture bitmap = FConverter.Picture();
    try {
        SyncCall([&] { FCallbacks.PreviewBitmap(FSender, bitmap, frameNumber, pts); });
    } catch (const std::exception& e) {
        FLog(elError, std::string("Error occurs OnPreviewBitmap: ") + e.what());
    }
}

void TVideoPreview::ShowInWindow(int frameNumber, int64_t pts)
{
    if (!FPreviewer)
        FPreviewer = std::make_unique<TPreviewer>(FWindow);
    // Stays false when ShowFrame throws, so an error ends like a refused frame: bit 0 is cleared
    // and Show then drops the previewer.
    bool open = false;
    try {
        open = FPreviewer->ShowFrame(FConverter.Picture(), frameNumber, pts);
    } catch (const std::exception& e) {
        // A window that cannot show a frame is closed; the run goes on.
        FLog(elError, std::string("Error occurs in the preview window: ") + e.what());
    }
    if (!open)
        FFlags.fetch_and(~1);
}
