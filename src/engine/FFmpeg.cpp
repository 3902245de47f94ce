#include "engine/FFmpeg.h"

#include "engine/FFmpegException.h"
#include "engine/ThreadPriority.h"
#include "media/FFmpegLogger.h"
#include "util/StrUtils.h"
#include "util/SyncCall.h"

#include <cmath>
#include <ctime>

TFFmpeg::TFFmpeg() = default;

TFFmpeg::~TFFmpeg()
{
    Stop(true);
    // The worker has forgotten itself; it may still be returning from the
    // termination step.
    std::thread worker;
    {
        std::lock_guard lock(FThreadLock);
        worker = std::move(FWorker);
    }
    if (worker.joinable()) {
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();
        else
            worker.join();
    }
    if (FTerminateThread.joinable())
        FTerminateThread.join();
    Probe.CloseFile();
    FreeMediaResources();
}

std::string TFFmpeg::ErrorMessage() const
{
    std::lock_guard lock(FMessageLock);
    return FErrorMessage;
}

std::string TFFmpeg::WrittenFileName() const
{
    std::lock_guard lock(FMessageLock);
    return FWrittenFileName;
}

void TFFmpeg::Log(TEngineLogLevel level, const std::string& text)
{
    FFLogger().LogMessage(this, static_cast<TLogLevel>(level), text);
}

std::vector<AVRational> TFFmpeg::InputVideoFrameRates() const
{
    std::vector<AVRational> rates;
    for (int f = 0; f < InputFileCount(); ++f) {
        const AVFormatContext* context = InputContext(f);
        for (unsigned i = 0; i < context->nb_streams; ++i)
            if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                rates.push_back(context->streams[i]->r_frame_rate);
    }
    return rates;
}

void TFFmpeg::ApplyInputRecord(const TInputOptions& options)
{
    ApplyOptionText(options.ExtOptions, opGeneral);
    if (!options.FileFormat.empty())
        SetInputFormat(options.FileFormat);
    if (options.StartTimeMs > 0)
        FSettings.StartTime = static_cast<int64_t>(options.StartTimeMs) * 1000;
    if (options.StartTime > 0)
        FSettings.StartTime = options.StartTime;
    if (options.ProgramID >= 0)
        FSettings.OptProgramID = options.ProgramID;
}

void TFFmpeg::ApplyOutputRecord(const TOutputOptions& options)
{
    static const char* const targets[] = {"vcd", "svcd", "dvd"};
    if (options.TargetType >= 1 && options.TargetType <= 3)
        SetTarget(targets[options.TargetType - 1],
                  options.NormType == 1 ? "pal" : (options.NormType == 2 ? "ntsc" : "auto"),
                  options.FallbackNorm == 1 ? "pal" : "ntsc");
    ApplyOptionText(options.ExtOptions, opGeneral);
    ApplyOutputFields(options);
    ApplyOptionText(options.ExtOptions, opPresets);
}

namespace {

std::string Number(int64_t value)
{
    return std::to_string(value);
}

// Option text writes numbers with "." whatever the locale says.
std::string Decimal(double value)
{
    std::string text = FormatText("%.6f", value);
    for (char& c : text)
        if (c == ',')
            c = '.';
    return text;
}

}  // namespace

void TFFmpeg::ApplyOutputFields(const TOutputOptions& o)
{
    const auto set = [this](const char* name, const std::string& value) { SetOption(name, value); };
    if (!o.FileFormat.empty())
        SetOutputFormat(o.FileFormat);
    if (o.PacketSize > 0)
        SetGenericOption("packetsize", Number(o.PacketSize));
    if (o.MuxRate > 0)
        SetGenericOption("muxrate", Number(o.MuxRate));
    if (o.MuxDelay > 0)
        set("muxdelay", Decimal(o.MuxDelay));
    if (o.MuxPreload > 0)
        set("muxpreload", Decimal(o.MuxPreload));
    if (!o.AudioCodec.empty())
        set("acodec", o.AudioCodec);
    set("an", o.DisableAudio ? "1" : "0");
    if (o.AudioVolume >= 0)
        set("vol", Number(o.AudioVolume));
    if (o.AudioChannels > 0)
        set("ac", Number(o.AudioChannels));
    if (o.AudioSampleRate > 0)
        set("ar", Number(o.AudioSampleRate));
    if (o.AudioBitrate > 0)
        SetGenericOption("ab", Number(o.AudioBitrate));
    if (o.AudioBitrateTolerance > 0)
        SetGenericOption("abt", Number(o.AudioBitrateTolerance));
    set("alang", o.AudioLanguage);
    set("async", Number(o.AudioSyncMethod));
    if (!o.AudioTag.empty())
        set("atag", o.AudioTag);
    if (!o.VideoCodec.empty())
        set("vcodec", o.VideoCodec);
    set("vn", o.DisableVideo ? "1" : "0");
    if (!o.FrameRate.empty())
        set("r", o.FrameRate);
    if (!o.FrameSize.empty())
        set("s", o.FrameSize);
    if (!o.FrameAspectRatio.empty())
        set("aspect", o.FrameAspectRatio);
    const std::pair<const char*, int32_t> bands[] = {
        {"croptop", o.CropTop}, {"cropbottom", o.CropBottom}, {"cropleft", o.CropLeft}, {"cropright", o.CropRight},
        {"padtop", o.PadTop},   {"padbottom", o.PadBottom},   {"padleft", o.PadLeft},   {"padright", o.PadRight}};
    for (const auto& band : bands)
        if (band.second >= 0)
            set(band.first, Number(band.second));
    SetPadColor(static_cast<int>(o.PadColor & 0xFF), static_cast<int>((o.PadColor >> 8) & 0xFF),
                static_cast<int>((o.PadColor >> 16) & 0xFF));
    // The library calls the GOP size "g".
    if (o.GOPSize > 0)
        SetGenericOption("g", Number(o.GOPSize));
    const std::pair<const char*, int32_t> rates[] = {{"vb", o.VideoBitrate},
                                                     {"maxrate", o.VideoMaxRate},
                                                     {"minrate", o.VideoMinRate},
                                                     {"bt", o.VideoBitrateTolerance},
                                                     {"bufsize", o.VideoBufSize}};
    for (const auto& rate : rates)
        if (rate.second > 0)
            SetGenericOption(rate.first, Number(rate.second));
    set("vsync", Number(o.VideoSyncMethod));
    if (!o.VideoTag.empty())
        set("vtag", o.VideoTag);
    if (!o.VideoFilters.empty())
        set("vfilters", o.VideoFilters);
    if (!o.SubtitleCodec.empty())
        set("scodec", o.SubtitleCodec);
    set("sn", o.DisableSubtitle ? "1" : "0");
    set("slang", o.SubtitleLanguage);
    if (o.CopyTimestamps)
        set("copyts", "1");
    else
        FSettings.CopyTS = false;
    if (o.StartTimeMs > 0)
        FSettings.StartTime = static_cast<int64_t>(o.StartTimeMs) * 1000;
    if (o.StartTime > 0)
        FSettings.StartTime = o.StartTime;
    if (o.RecordingTimeMs > 0) {
        FSettings.RecordingTime = static_cast<int64_t>(o.RecordingTimeMs) * 1000;
        SetTotalOutputDuration(o.RecordingTimeMs);
    }
    if (o.RecordingTime > 0) {
        FSettings.RecordingTime = o.RecordingTime;
        SetTotalOutputDuration(o.RecordingTime / 1000);
    }
    const TStreamInfo& info = o.Info;
    if (info.Timestamp == 0.0) {
        FSettings.RecTimestamp = static_cast<int64_t>(std::time(nullptr));
    } else if (info.Timestamp > 0.0) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        const double bias = -static_cast<double>(local.tm_gmtoff) / 60.0 + (local.tm_isdst > 0 ? 60.0 : 0.0);
        FSettings.RecTimestamp = std::llround((info.Timestamp - 25569.0 + bias / 1440.0) * 86400.0);
    }
    const std::pair<const char*, std::string> metadata[] = {
        {"year", info.Year > 0 ? Number(info.Year) : ""},
        {"track", info.Track > 0 ? Number(info.Track) : ""},
        {"title", info.Title},
        {"author", info.Author},
        {"copyright", info.Copyright},
        {"comment", info.Comment},
        {"album", info.Album},
        {"genre", info.Genre}};
    for (const auto& entry : metadata)
        if (!entry.second.empty())
            FSettings.Metadata.emplace_back(entry.first, entry.second);
}

bool TFFmpeg::QueueInput(const std::string& fileName, const TInputOptions* options)
{
    FInputFileName = fileName;
    FInputRecord = options != nullptr;
    InputOptions = options ? *options : TInputOptions{};
    FInputQueued = SetUpInput();
    return FInputQueued;
}

bool TFFmpeg::AssignOutput(const std::string& fileName, const TOutputOptions* options)
{
    // Its input may have been let go meanwhile.
    if (FParked) {
        FParked = false;
        if (!SetUpInput())
            return false;
    }
    FOutputFileName = fileName;
    FOutputRecord = options != nullptr;
    OutputOptions = options ? *options : TOutputOptions{};
    FOutputAssigned = SetUpOutput();
    return FOutputAssigned;
}

bool TFFmpeg::SetUpInput()
{
    Reset();
    FSettings.Verbose = FVerbose;
    SetThreadCount(FThreadCount);
    if (FInputRecord)
        ApplyInputRecord(InputOptions);
    if (!OpenInputFile(FInputFileName))
        return false;
    Probe.AttachContext(InputContext(0));
    return true;
}

bool TFFmpeg::SetUpOutput()
{
    if (FOutputRecord) {
        ApplyOutputRecord(OutputOptions);
        if (!OutputOptions.CustomHook && !OutputOptions.BeforeHook)
            SetHookRanges(OutputOptions.HookRanges);
    }
    if (OpenOutputFile(FOutputFileName) < 0)
        return false;
    for (TOutputFile& target : FOutputTargets)
        target.SetExistingOutput(OutputOptions.ExistingOutput);
    if (FOutputRecord)
        ApplyOptionText(OutputOptions.ExtOptions, opNewStreams);
    return true;
}

void TFFmpeg::Park()
{
    if (FParked || FRunning || FTerminated || FTerminating)
        return;
    Probe.CloseFile();
    FreeMediaResources();
    FParked = true;
}

void TFFmpeg::Reopen()
{
    if (!FParked)
        return;
    FParked = false;
    if (!SetUpInput() || !SetUpOutput())
        throw FFmpegException(LastErrMsg());
}

void TFFmpeg::Fail(const std::string& message)
{
    Log(elQuiet, message);
    std::lock_guard lock(FMessageLock);
    FException = true;
    FErrorMessage = message;
}

void TFFmpeg::Start(bool threaded, int priority)
{
    if (FRunning || FTerminated || FTerminating)
        return;
    const char* missing = !FOutputAssigned ? "At least one output file must be specified"
                          : !FInputQueued  ? "At least one input file must be specified"
                                           : nullptr;
    if (missing) {
        Probe.CloseFile();
        FreeMediaResources();
        Fail(missing);
        FTerminating = true;
        TerminationStep();
        return;
    }
    ClearStopRequest();
    FFinished = false;
    FTerminated = false;
    FHasWorker = threaded;
    FRunning = true;
    if (!threaded) {
        WorkerBody();
        return;
    }
    std::lock_guard lock(FThreadLock);
    FWorker = std::thread([this, priority] {
        SetCurrentThreadPriority(priority);
        WorkerBody();
        FWorkerReturned = true;  // the last this thread does with the task
    });
}

bool TFFmpeg::ReapWorker()
{
    std::thread worker;
    {
        std::lock_guard lock(FThreadLock);
        if (!FWorkerReturned)
            return !FWorker.joinable();
        worker = std::move(FWorker);
    }
    // The worker holds nothing any more; it is leaving.
    if (worker.joinable())
        worker.join();
    return true;
}

void TFFmpeg::WorkerBody()
{
    FFinished = false;
    try {
        // A task started while its run is paused opens nothing until it
        // is resumed.
        WaitWhilePaused();
        if (!StopRequested()) {
            Reopen();
            FFinished = Transcode();
            if (FFinished && !FOutputTargets.empty()) {
                std::lock_guard lock(FMessageLock);
                FWrittenFileName = FOutputTargets.front().FileName();
            }
        }
    } catch (const std::exception& e) {
        Fail(e.what());
    } catch (...) {
        Fail("Unknown error");
    }
    CloseCodecs();
    Probe.CloseFile();
    FreeMediaResources();
    TerminationStep();
}

void TFFmpeg::TerminationStep()
{
    FRunning = false;
    FTerminated = true;
    FHasWorker = false;
    TSyncCall::NotifyWaiters();
    if (Callbacks.Terminate)
        Callbacks.Terminate(*this);
}

void TFFmpeg::Stop(bool wait)
{
    if (FRunning) {
        RequestStop();
        if (!FHasWorker)
            return;  // running on the caller's thread: it ends at its next packet
        SetPaused(false);
        bool ownWorker;
        {
            std::lock_guard lock(FThreadLock);
            ownWorker = FWorker.get_id() == std::this_thread::get_id();
        }
        if (wait && !ownWorker)
            TSyncCall::WaitWhileServing([this] { return !FHasWorker.load(); });
        return;
    }
    if (FTerminated || FTerminating.exchange(true))
        return;
    // Never started: the termination step reports (index, false, false, "").
    // A caller that waits runs it itself: it may be inside an event handler
    // that holds the component's event lock, which a thread of its own would
    // wait for.
    if (wait)
        TerminationStep();
    else
        FTerminateThread = std::thread([this] { TerminationStep(); });
}
