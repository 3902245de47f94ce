// Frame hooks: the hook libraries of the "vhook" option, the hook ranges,
// the host's before-hook and custom hook, and the pre-processing of every
// decoded video picture (deinterlacing and hooks).

#include "engine/FrameHook.h"

#include "engine/CustomFFmpeg.h"
#include "engine/FFmpegException.h"
#include "engine/MediaEncoder.h"
#include "engine/Previewer.h"
#include "media/EntryPoints.h"
#include "util/StrUtils.h"

#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>
#include <new>

namespace {

struct TLoadedModule {
    std::string Name;
    void* Handle;
};

std::vector<TLoadedModule>& LoadedModules()
{
    static std::vector<TLoadedModule> modules;
    return modules;
}

// Tasks of several components may be set up at the same time.
std::mutex& LoadedModulesLock()
{
    static std::mutex lock;
    return lock;
}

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
    return error == std::errc() && next == end && !text.empty() ? value : -1;
}

}  // namespace

void* TFrameHooks::LoadLibrary(const std::string& fileName, std::string& error)
{
    std::lock_guard lock(LoadedModulesLock());
    for (const TLoadedModule& module : LoadedModules())
        if (TStrUtils::SameText(module.Name, fileName))
            return module.Handle;
    // A name with a folder loads from there; the library's own dependencies
    // are found through its run path. The working folder is left alone, as
    // other tasks may be running with relative file names.
    void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = dlerror();
        error = text ? text : fileName;
        return nullptr;
    }
    LoadedModules().push_back({fileName, handle});
    return handle;
}

int TCustomFFmpeg::AddFrameHook(const TStringList& arguments)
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
    for (std::string& argument : hook->Arguments)
        hook->ArgumentPointers.push_back(argument.data());
    hook->ArgumentPointers.push_back(nullptr);
    if (hook->Configure &&
        hook->Configure(&hook->Context, static_cast<int>(arguments.size()), hook->ArgumentPointers.data()) != 0) {
        AVUtilLib.av_log(nullptr, AV_LOG_ERROR, "Failed to Configure %s\n", fileName.c_str());
        return -22;
    }
    FVideo.Hooks.push_back(std::move(hook));
    return 0;
}

void TCustomFFmpeg::SetHookRanges(const std::string& text)
{
    FVideo.HookRanges.clear();
    FVideo.CurrentRange = 0;
    const std::string trimmed = TStrUtils::Trim(text);
    if (trimmed.empty())
        return;
    for (const std::string& part : TStrUtils::Split(trimmed, ",")) {
        const std::string pair = TStrUtils::Trim(part);
        const size_t dash = pair.find('-');
        const std::string start = TStrUtils::Trim(pair.substr(0, dash));
        const std::string end = dash == std::string::npos ? std::string() : TStrUtils::Trim(pair.substr(dash + 1));
        const THookRange range{ReadInt64(start) * 1000, ReadInt64(end) * 1000};
        if (range.End >= range.Start && range.End >= 0)
            FVideo.HookRanges.push_back(range);
    }
    std::stable_sort(FVideo.HookRanges.begin(), FVideo.HookRanges.end(),
                     [](const THookRange& a, const THookRange& b) { return a.End < b.End; });
}

void TCustomFFmpeg::ChooseHookAction(int64_t pts)
{
    if (Callbacks.BeforeHook) {
        try {
            Callbacks.BeforeHook(*this, pts, FVideo.HookAction);
        } catch (const std::exception& e) {
            Log(elError, std::string("Error occurs OnBeforeHook: ") + e.what());
            FVideo.HookAction = haStop;
        }
        if (FVideo.HookAction == haStop)
            FVideo.FrameHooksOff = true;
        return;
    }
    if (FVideo.HookRanges.empty())
        return;
    FVideo.HookAction = haIgnore;
    // The ranges are sorted by their end and the pictures come in time
    // order, so a range whose end has passed is passed for good.
    while (FVideo.CurrentRange < FVideo.HookRanges.size()) {
        const THookRange& range = FVideo.HookRanges[FVideo.CurrentRange];
        if (pts >= range.Start && pts <= range.End) {
            FVideo.HookAction = haContinue;
            return;
        }
        if (pts <= range.End)
            return;
        ++FVideo.CurrentRange;
    }
    FVideo.HookAction = haStop;
    FVideo.FrameHooksOff = true;
}

AVFrame* TCustomFFmpeg::PreprocessFrame(TInputStream& ist, AVFrame* frame)
{
    ++FVideo.DecodedFrames;
    const int64_t pts = ist.Pts;
    const bool customHook = Callbacks.CustomHook && !FVideo.CustomHookStopped;
    const auto frameHooksOn = [this] { return FSettings.UsingVHook && !FVideo.FrameHooksOff && !FVideo.Hooks.empty(); };
    if (!customHook && frameHooksOn())
        ChooseHookAction(pts);
    const bool runHooks = frameHooksOn() && FVideo.HookAction == haContinue;
    if (!FSettings.DoDeinterlace && !customHook && !runHooks)
        return frame;

    if (!FVideo.HookFrame)
        FVideo.HookFrame = AVUtilLib.av_frame_alloc();
    AVFrame* buffer = FVideo.HookFrame;
    if (!buffer) {
        Log(elError, "hook buf malloc error.");
        return frame;
    }
    // A fresh buffer each time: the encoder may still hold the last one.
    AVUtilLib.av_frame_unref(buffer);
    bool ready = false;
    if (FSettings.DoDeinterlace) {
        ready = Deinterlace(frame, buffer);
        if (!ready)
            Log(elError, "Deinterlacing failed.");
    }
    if (!ready) {
        buffer->format = frame->format;
        buffer->width = frame->width;
        buffer->height = frame->height;
        if (AVUtilLib.av_frame_get_buffer(buffer, 0) < 0) {
            Log(elError, "hook buf malloc error.");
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
        for (const std::unique_ptr<TFrameHook>& hook : FVideo.Hooks)
            hook->Process(hook->Context, &picture, buffer->format, buffer->width, buffer->height, pts);
    }
    return buffer;
}

void TCustomFFmpeg::CustomHookStep(AVFrame* picture, int64_t pts)
{
    if (!FVideo.HookConverter.ToRGB(picture)) {
        Log(elError, "Cannot initialize the toRGB conversion context");
        return;
    }
    bool update = true;
    bool stop = false;
    TFramePicture bitmap = FVideo.HookConverter.Picture();
    try {
        Callbacks.CustomHook(*this, bitmap, FVideo.DecodedFrames, pts, update, stop);
    } catch (const std::exception& e) {
        Log(elError, std::string("Error occurs OnCustomHook: ") + e.what());
        update = false;
    }
    if (update && !FVideo.HookConverter.FromRGB(picture)) {
        Log(elError, "Cannot initialize the fromRGB conversion context");
        return;
    }
    if (stop) {
        FVideo.CustomHookStopped = true;
        FVideo.HookAction = haStop;
        FVideo.FrameHooksOff = true;
    }
}

// The RGB converter

TRGBConverter::~TRGBConverter()
{
    Release();
}

void TRGBConverter::Release()
{
    if (FToRGB)
        SwScaleLib.sws_freeContext(FToRGB);
    if (FFromRGB)
        SwScaleLib.sws_freeContext(FFromRGB);
    FToRGB = FFromRGB = nullptr;
    FBits.clear();
    FBits.shrink_to_fit();
    FWidth = FHeight = FStride = 0;
}

TFramePicture TRGBConverter::Picture()
{
    return TFramePicture{FWidth, FHeight, FStride, FBits.data()};
}

bool TRGBConverter::ToRGB(const AVFrame* frame)
{
    FWidth = frame->width;
    FHeight = frame->height;
    FStride = FWidth * 3;
    FBits.resize(static_cast<size_t>(FStride) * static_cast<size_t>(FHeight));
    if (frame->format == AV_PIX_FMT_BGR24) {
        for (int y = 0; y < FHeight; ++y)
            std::memcpy(&FBits[static_cast<size_t>(y * FStride)], frame->data[0] + y * frame->linesize[0],
                        static_cast<size_t>(FStride));
        return true;
    }
    FToRGB = SwScaleLib.sws_getCachedContext(FToRGB, FWidth, FHeight, static_cast<AVPixelFormat>(frame->format),
                                             FWidth, FHeight, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr,
                                             nullptr);
    if (!FToRGB)
        return false;
    uint8_t* planes[4] = {FBits.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {FStride, 0, 0, 0};
    SwScaleLib.sws_scale(FToRGB, frame->data, frame->linesize, 0, FHeight, planes, strides);
    return true;
}

bool TRGBConverter::FromRGB(AVFrame* frame)
{
    if (frame->format == AV_PIX_FMT_BGR24) {
        for (int y = 0; y < FHeight; ++y)
            std::memcpy(frame->data[0] + y * frame->linesize[0], &FBits[static_cast<size_t>(y * FStride)],
                        static_cast<size_t>(FStride));
        return true;
    }
    FFromRGB = SwScaleLib.sws_getCachedContext(FFromRGB, FWidth, FHeight, AV_PIX_FMT_BGR24, FWidth, FHeight,
                                               static_cast<AVPixelFormat>(frame->format), SWS_BICUBIC, nullptr,
                                               nullptr, nullptr);
    if (!FFromRGB)
        return false;
    const uint8_t* planes[4] = {FBits.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {FStride, 0, 0, 0};
    SwScaleLib.sws_scale(FFromRGB, planes, strides, 0, FHeight, frame->data, frame->linesize);
    return true;
}

// The video path's state

TVideoPathState::TVideoPathState() = default;

TVideoPathState::~TVideoPathState()
{
    ReleaseRun();
    ReleaseHooks();
}

void TVideoPathState::ReleaseHooks()
{
    for (const std::unique_ptr<TFrameHook>& hook : Hooks)
        if (hook->Release)
            hook->Release(hook->Context);
    Hooks.clear();
    HookRanges.clear();
    CurrentRange = 0;
    HookAction = haContinue;
    FrameHooksOff = false;
    CustomHookStopped = false;
    DecodedFrames = 0;
}

void TFilterGraph::Release()
{
    if (Graph)
        AVFilterLib.avfilter_graph_free(&Graph);
    Graph = nullptr;
    Source = Sink = nullptr;
    Width = Height = 0;
    Format = -1;
}

void TVideoPathState::ReleaseRun()
{
    if (HookFrame)
        AVUtilLib.av_frame_free(&HookFrame);
    if (Filtered)
        AVUtilLib.av_frame_free(&Filtered);
    HookConverter.Release();
    PreviewConverter.Release();
    Previewer.reset();
    LastPreviewTime = 0;
    for (TVideoStreamState& stream : Streams)
        stream.Filters.Release();
    Streams.clear();
    Deinterlacer.Release();
    if (StatsFile)
        std::fclose(StatsFile);
    StatsFile = nullptr;
}
