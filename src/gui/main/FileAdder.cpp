#include "gui/main/FileAdder.h"

#include "i18n/MessageCatalogue.h"
#include "i18n/OvxMessages.h"
#include "util/FileUtils.h"

#include <QProgressDialog>
#include <QTimer>

namespace {

// Rows appended per turn of the event loop: the window paints and answers
// between two chunks.
constexpr size_t ChunkSize = 50;
constexpr int TickMs = 20;
constexpr int ProgressWidth = 400;

}  // namespace

TFileAdder::TFileAdder(TAVProbe& probe, QWidget* owner, TAppend append)
    : QObject(owner), FProbe(probe), FOwner(owner), FAppend(std::move(append)), FTimer(new QTimer(this))
{
    FTimer->setInterval(TickMs);
    connect(FTimer, &QTimer::timeout, this, &TFileAdder::Tick);
}

TFileAdder::~TFileAdder()
{
    // The worker ends before the probe and the rows' owner go.
    FScan.reset();
}

int& TFileAdder::ProgressDelay()
{
    static int delay = 500;
    return delay;
}

void TFileAdder::Add(const QStringList& fileNames)
{
    if (fileNames.isEmpty())
        return;
    FPending << fileNames;
    FTotal += static_cast<int>(fileNames.size());
    if (FProgress)
        FProgress->setMaximum(FTotal);
    if (!FScan)
        StartScan();
}

void TFileAdder::StartScan()
{
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(FPending.size()));
    for (const QString& name : std::as_const(FPending))
        names.push_back(name.toStdString());
    FPending.clear();
    FScan = std::make_unique<TDurationScan>(FProbe, std::move(names));
    if (!FProgress) {
        FProgress = new QProgressDialog(FOwner);
        FProgress->setObjectName(QStringLiteral("dlgAddProgress"));
        const TOvxRSStore& messages = TOvxRSStore::Instance();
        FProgress->setWindowTitle(QString::fromStdString(messages.Get("AddingFilesCaption")));
        FProgress->setCancelButtonText(QString::fromStdString(messages.Get("AddingFilesCancel")));
        // The window stays usable while its list fills; the dialog stays in
        // front of it.
        FProgress->setWindowModality(Qt::NonModal);
        FProgress->setAutoClose(false);
        FProgress->setAutoReset(false);
        FProgress->setMinimumDuration(ProgressDelay());
        FProgress->setRange(0, FTotal);
        FProgress->setMinimumWidth(ProgressWidth + 40);
        connect(FProgress, &QProgressDialog::canceled, this, &TFileAdder::Cancel);
        ShowProgress({});
        // Arms the dialog's own timer, which shows it after the delay.
        FProgress->setValue(0);
    }
    FTimer->start();
}

void TFileAdder::Tick()
{
    if (!FScan || FInTick)
        return;
    FInTick = true;
    // Ended is read first: a result that arrives after it is taken next turn.
    const bool ended = FScan->Ended();
    const std::vector<TDurationScan::TResult> ready = FScan->TakeReady(ChunkSize);
    if (!ready.empty()) {
        FDone += static_cast<int>(ready.size());
        FAppend(ready);
        ShowProgress(ready.back().FileName);
    }
    FInTick = false;
    if (!FScan || !ended || ready.size() == ChunkSize)
        return;
    const QString error = QString::fromStdString(FScan->Error());
    FScan.reset();
    if (error.isEmpty() && !FPending.isEmpty())
        StartScan();
    else
        Finish(error);
}

void TFileAdder::ShowProgress(const std::string& current)
{
    if (!FProgress)
        return;
    const std::string count = TlxMessageFormat::Format(TOvxRSStore::Instance().Get("AddingFilesFmt"),
                                                        {std::to_string(FDone), std::to_string(FTotal)});
    // The name elided, so that a long one does not widen the dialog.
    const QString name = FProgress->fontMetrics().elidedText(
        QString::fromStdString(TFileUtils::ExtractFileName(current)), Qt::ElideMiddle, ProgressWidth);
    FProgress->setLabelText(QString::fromStdString(count) + QLatin1Char('\n') + name);
    FProgress->setValue(FDone);
}

void TFileAdder::Cancel()
{
    if (!FScan)
        return;
    FScan.reset();
    FPending.clear();
    Finish({});
}

void TFileAdder::Finish(const QString& error)
{
    FTimer->stop();
    FPending.clear();
    FTotal = 0;
    FDone = 0;
    if (FProgress) {
        // Deleted later: Finish may run inside the dialog's own signal.
        FProgress->hide();
        FProgress->deleteLater();
        FProgress = nullptr;
    }
    emit Ended(error);
}
