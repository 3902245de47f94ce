/*
 * Owns the single news center and the life of its worker. Settings and listener are gathered
 * first; Start then copies them into a job, so later changes do not reach a running worker. Stop,
 * the destructor and ResetInstance all lead to the same orderly end.
 */
#include "online/NewsCenter.h"

#include "app/lxAppUsedInfo.h"
#include "appdirs/AppFolders.h"
#include "util/FileUtils.h"
#include "util/VersionInfo.h"
#include "util/lxUtils.h"

namespace {

TlxNewsCenter* sharedInstance = nullptr;

// Frees a center that is still there at program exit; after an earlier ResetInstance the pointer
// is null and the delete does nothing.
struct TInstanceCleanup {
    ~TInstanceCleanup() { TlxNewsCenter::ResetInstance(); }
} instanceCleanup;

// Starts of a build that the usage record counts at most.
constexpr int MaxUsesCounted = 3;

}  // namespace

TlxNewsCenter& TlxNewsCenter::Instance()
{
    if (!sharedInstance)
        sharedInstance = new TlxNewsCenter();
    return *sharedInstance;
}

void TlxNewsCenter::ResetInstance()
{
    delete sharedInstance;
    sharedInstance = nullptr;
}

TlxNewsCenter::~TlxNewsCenter()
{
    Stop();
}

void TlxNewsCenter::SetListener(std::shared_ptr<TlxNewsListener> listener)
{
    if (!FListener)
        FListener = std::move(listener);
}

void TlxNewsCenter::Start()
{
    if (FStarted)
        return;
    // Never reset, not even by Stop, so the worker cannot be started twice, and a listener set
    // after this gets none.
    FStarted = true;
    TlxCheckNewsThread::TJob job{FListener, Store(), FSettings.Program.value_or(RunningProgram()),
                                 FSettings.Today.value_or(TDBUtils::Now()), FSettings.RetryInterval,
                                 FSettings.FileRetryDelay};
    // Recorded before the worker starts, so that its usage test counts this start, and before
    // `job` is moved from. It happens without a listener too.
    TlxAppUsedInfo::RecordUse(job.Store.IniFileName(), MaxUsesCounted, job.Program.BuildVer, job.Today);
    if (FListener)
        FThread = std::make_unique<TlxCheckNewsThread>(std::move(job));
}

bool TlxNewsCenter::WaitFor(std::chrono::milliseconds timeout)
{
    // No worker counts as ended.
    return !FThread || FThread->WaitFor(timeout);
}

bool TlxNewsCenter::Stop(std::chrono::milliseconds timeout)
{
    if (!FThread)
        return true;
    FThread->Terminate();
    const bool ended = FThread->WaitFor(timeout);
    // Without this, destroying the thread object would wait a second time, for its own default
    // timeout.
    if (!ended)
        FThread->Detach();
    FThread.reset();
    return ended;
}

void TlxNewsCenter::RemoveNews(const TlxNewsEntry& entry) const
{
    Store().Remove(entry.ID);
}

TNewsStore TlxNewsCenter::Store() const
{
    return TNewsStore(FSettings.NewsFolder.empty() ? TAppInfo::DataFolder() + "News" : FSettings.NewsFolder);
}

TNewsProgram TlxNewsCenter::RunningProgram()
{
    const TlxVersionInfo version;
    TNewsProgram program;
    program.Name = TFileUtils::BaseName(TlxUtils::ProgramFileName());
    program.HasVersionInfo = version.HasVersionInfo;
    program.MajorVer = version.FileVersionMajor;
    program.MinorVer = version.FileVersionMinor;
    program.BuildVer = version.FileVersionBuild;
    return program;
}
