/*
 * Runs each decoded picture through deinterlacing and then through either the host's custom hook
 * or the loaded hook libraries, not both. Process is the way in: with nothing to do it gives the
 * frame back untouched, else it fills FHookFrame with a deinterlaced or plain copy and lets the
 * hooks change that copy in place. AddHook and SetHookRanges prepare what ChooseHookAction and
 * Process read for each picture. FHookAction and FFrameHooksOff carry decisions from one picture
 * to the next, and a stop lasts until ReleaseHooks.
 */
#include "engine/VideoPreprocessor.h"

#include "engine/CustomFFmpeg.h"
#include "engine/MediaEncoder.h"

#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <new>
#include <utility>

namespace {

// Null when the library has no such symbol, so the callers check an entry point before they use
// it.
template <typename T>
T EntryPoint(void* module, const char* name)
{
    return reinterpret_cast<T>(dlsym(module, name));
}

// A whole text as a 64-bit integer; -1 when it is not one.
int64_t ReadInt64(const std::string& text)
{
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    // The number must fill the text: "12x" stops before the end and gives -1, as does a value too
    // large for 64 bits.
    return error == std::errc() && next == end && !text.empty() ? value : -1;
}

}  // namespace

TVideoPreprocessor::TVideoPreprocessor(TCustomFFmpeg& sender, const TEngineCallbacks& callbacks,
                                       const TFFmpegSettings& settings, TEngineLogFunction log)
    : FSender(sender), FCallbacks(callbacks), FSettings(settings), FLog(std::move(log))
{
}

TVideoPreprocessor::~TVideoPreprocessor()
{
    ReleaseRun();
    ReleaseHooks();
}

int TVideoPreprocessor::AddHook(const TStringList& arguments)
{
    if (arguments.empty())
        return -2;
    const std::string& fileName = arguments[0];
    std::string error;
    void* module = TFrameHooks::LoadLibrary(fileName, error);
    if (!module) {
        AVUtilLib.av_log(nullptr, AV_LOG_ERROR, "%s\n", error.c_str());
        return -1;
    }
    std::unique_ptr<TFrameHook> hook(new (std::nothrow) TFrameHook);
    if (!hook)
        return -12;
    hook->Configure = EntryPoint<TFrameHookConfigure>(module, "Configure");
    hook->Process = EntryPoint<TFrameHookProcess>(module, "Process");
    hook->Release = EntryPoint<TFrameHookRelease>(module, "Release");
    if (!hook->Process) {
        AVUtilLib.av_log(nullptr, AV_LOG_ERROR, "Failed to find Process entrypoint in %s\n", fileName.c_str());
        return -2;
    }
    if (!hook->Configure && arguments.size() > 1) {
        AVUtilLib.av_log(nullptr, AV_LOG_ERROR, "Failed to find Configure entrypoint in %s\n", fileName.c_str());
        return -2;
    }
    hook->Arguments = arguments;
    // The pointers lead into the hook's own strings, which stay put on the heap when FHooks grows.
    // The list is laid out like argv: three arguments, the file name first, give a count of 3 and
    // four pointers, the last one null.
    for (std::string& argument : hook->Arguments)
        hook->ArgumentPointers.push_back(argument.data());
    hook->ArgumentPointers.push_back(nullptr);
    if (hook->Configure &&
        hook->Configure(&hook->Context, static_cast<int>(arguments.size()), hook->ArgumentPointers.data()) != 0) {
        AVUtilLib.av_log(nullptr, AV_LOG_ERROR, "Failed to Configure %s\n", fileName.c_str());
        return -22;
    }
    FHooks.push_back(std::move(hook));
    return 0;
}

void TVideoPreprocessor::SetHookRanges(const std::string& text)
{
    FHookRanges.clear();
    FCurrentRange = 0;
    const std::string trimmed = TStrUtils::Trim(text);
    if (trimmed.empty())
        return;
    for (const std::string& part : TStrUtils::Split(trimmed, ",")) {
        const std::string pair = TStrUtils::Trim(part);
        const size_t dash = pair.find('-');
        const std::string start = TStrUtils::Trim(pair.substr(0, dash));
        const std::string end = dash == std::string::npos ? std::string() : TStrUtils::Trim(pair.substr(dash + 1));
        // Milliseconds become microseconds: "1000-2500" is kept as 1000000 to 2500000. A missing
        // start reads as -1, so "-500" runs from -1000 to 500000 and covers the beginning; a
        // missing end gives -1000 and the range is dropped.
        const THookRange range{ReadInt64(start) * 1000, ReadInt64(end) * 1000};
        if (range.End >= range.Start && range.End >= 0)
            FHookRanges.push_back(range);
    }
    std::stable_sort(FHookRanges.begin(), FHookRanges.end(),
                     [](const THookRange& a, const THookRange& b) { return a.End < b.End; });
}

bool TVideoPreprocessor::FrameHooksOn() const
{
    return FSettings.UsingVHook && !FFrameHooksOff && !FHooks.empty();
}

// Settles FHookAction for the picture at pts. A before-hook handler takes the place of the time
// ranges; with neither, the action stays as it was.
void TVideoPreprocessor::ChooseHookAction(int64_t pts)
{
    if (FCallbacks.BeforeHook) {
        try {
            FCallbacks.BeforeHook(FSender, pts, FHookAction);
        } catch (const std::exception& e) {
            FLog(elError, std::string("Error occurs OnBeforeHook: ") + e.what());
            // A handler that throws counts as haStop, which below turns the hook libraries off for
            // the pictures that follow too.
            FHookAction = haStop;
        }
        if (FHookAction == haStop)
            FFrameHooksOff = true;
        return;
    }
    if (FHookRanges.empty())
        return;
    FHookAction = haIgnore;
    // The ranges are sorted by their end and the pictures come in time
    // order, so a range whose end has passed is passed for good.
    while (FCurrentRange < FHookRanges.size()) {
        const THookRange& range = FHookRanges[FCurrentRange];
        if (pts >= range.Start && pts <= range.End) {
            FHookAction = haContinue;
            return;
        }
        // Before the current range starts, the picture keeps haIgnore and the range waits. With
        // ranges 0-1000000 and 2000000-3000000, pts 1500000 moves on to the second and ends here;
        // 3000001 runs past both and stops the hooks.
        if (pts <= range.End)
            return;
        ++FCurrentRange;
    }
    FHookAction = haStop;
    FFrameHooksOff = true;
}

AVFrame* TVideoPreprocessor::Process(AVFrame* frame, int64_t pts)
{
    ++FDecodedFrames;
    const bool customHook = FCallbacks.CustomHook && !FCustomHookStopped;
    if (!customHook && FrameHooksOn())
        ChooseHookAction(pts);
    // FrameHooksOn is asked again because ChooseHookAction may just have turned the hooks off.
    const bool runHooks = FrameHooksOn() && FHookAction == haContinue;
    if (!FSettings.DoDeinterlace && !customHook && !runHooks)
        return frame;

    if (!FHookFrame)
        FHookFrame.reset(AVUtilLib.av_frame_alloc());
    AVFrame* buffer = FHookFrame.get();
    if (!buffer) {
        FLog(elError, "hook buf malloc error.");
        return frame;
    }
    // A fresh buffer each time: the encoder may still hold the last one.
    AVUtilLib.av_frame_unref(buffer);
    bool ready = false;
    if (FSettings.DoDeinterlace) {
        ready = Deinterlace(frame, buffer);
        if (!ready)
            FLog(elError, "Deinterlacing failed.");
    }
    // A plain copy stands in when deinterlacing is off or failed, so that hooks paint on it and
    // not on the decoder's picture, which may still serve as a reference for later ones. The
    // format and size must be set before av_frame_get_buffer, which allocates from them.
    if (!ready) {
        buffer->format = frame->format;
        buffer->width = frame->width;
        buffer->height = frame->height;
        if (AVUtilLib.av_frame_get_buffer(buffer, 0) < 0) {
            FLog(elError, "hook buf malloc error.");
            return frame;
        }
        AVUtilLib.av_frame_copy(buffer, frame);
    }
    AVUtilLib.av_frame_copy_props(buffer, frame);

    if (customHook) {
        CustomHookStep(buffer, pts);
    } else if (runHooks) {
        TFrameHookPicture picture{};
        for (int i = 0; i < 4; ++i) {
            picture.data[i] = buffer->data[i];
            picture.linesize[i] = buffer->linesize[i];
        }
        for (const std::unique_ptr<TFrameHook>& hook : FHooks)
            hook->Process(hook->Context, &picture, buffer->format, buffer->width, buffer->height, pts);
    }
    return buffer;
}

// Lends the handler an RGB copy of the picture and writes it back unless the handler clears update
// or throws. A stop ends both the custom hook and the hook libraries.
void TVideoPreprocessor::CustomHookStep(AVFrame* picture, int64_t pts)
{
    if (!FHookConverter.ToRGB(picture)) {
        FLog(elError, "Cannot initialize the toRGB conversion context");
        return;
    }
    bool update = true;
    bool stop = false;
    TFramePicture bitmap = FHookConverter.Picture();
    try {
        FCallbacks.CustomHook(FSender, bitmap, FDecodedFrames, pts, update, stop);
    } catch (const std::exception& e) {
        FLog(elError, std::string("Error occurs OnCustomHook: ") + e.what());
        update = false;
    }
    if (update && !FHookConverter.FromRGB(picture)) {
        FLog(elError, "Cannot initialize the fromRGB conversion context");
        return;
    }
    if (stop) {
        FCustomHookStopped = true;
        FHookAction = haStop;
        FFrameHooksOff = true;
    }
}

bool TVideoPreprocessor::MakeDeinterlacer(const AVFrame* frame)
{
    // Deinterlacers that keep no picture back, one picture out for each
    // picture in: the postprocessing library's line filter (-1 4 2 4 -1)
    // where it exists, else the kernel deinterlacer.
    static const char* const candidates[][2] = {{"pp", "fd"}, {"kerndeint", nullptr}};
    TVideoFilterGraph& graph = FDeinterlacer;
    for (const auto& candidate : candidates) {
        if (!AVFilterLib.avfilter_get_by_name(candidate[0]) ||
            !graph.Open(frame->width, frame->height, frame->format, frame->sample_aspect_ratio,
                        AVRational{1, 1000000}, frame->format))
            continue;
        // No conversions: a format the deinterlacer does not take is left
        // as it is.
        AVFilterLib.avfilter_graph_set_auto_convert(graph.Graph(), AVFILTER_AUTO_CONVERT_NONE);
        AVFilterContext* filter = graph.AddFilter(candidate[0], "deinterlace", candidate[1]);
        if (filter && graph.Link(graph.Source(), filter) && graph.Link(filter, graph.Sink()) && graph.Configure())
            return true;
    }
    // Deinterlace goes by IsOpen, not by the result here, so a half-built graph must not stay
    // open.
    graph.Release();
    return false;
}

bool TVideoPreprocessor::Deinterlace(const AVFrame* frame, AVFrame* out)
{
    if (FDeinterlaceWidth != frame->width || FDeinterlaceHeight != frame->height ||
        FDeinterlaceFormat != frame->format) {
        MakeDeinterlacer(frame);
        FDeinterlaceWidth = frame->width;
        FDeinterlaceHeight = frame->height;
        FDeinterlaceFormat = frame->format;
    }
    if (!FDeinterlacer.IsOpen())
        return false;
    TFramePtr input(AVUtilLib.av_frame_clone(frame));
    if (!input)
        return false;
    // One picture in, one out: a filter that held its first picture back would make Receive fail
    // here.
    return FDeinterlacer.Send(input.get()) >= 0 && FDeinterlacer.Receive(out) >= 0;
}

void TVideoPreprocessor::ReleaseRun()
{
    FHookFrame.reset();
    FHookConverter.Release();
    FDeinterlacer.Release();
    // No picture has this size and format, so the next one builds the deinterlacer again.
    FDeinterlaceWidth = FDeinterlaceHeight = 0;
    FDeinterlaceFormat = -1;
}

// Each context goes back to the library it belongs to before the list is cleared; Release is an
// optional entry point.
void TVideoPreprocessor::ReleaseHooks()
{
    for (const std::unique_ptr<TFrameHook>& hook : FHooks)
        if (hook->Release)
            hook->Release(hook->Context);
    FHooks.clear();
    FHookRanges.clear();
    FCurrentRange = 0;
    FHookAction = haContinue;
    FFrameHooksOff = false;
    FCustomHookStopped = false;
    FDecodedFrames = 0;
}
