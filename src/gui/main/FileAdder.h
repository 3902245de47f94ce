#pragma once

#include "conversion/DurationScan.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QProgressDialog;
class QTimer;
class QWidget;
class TAVProbe;

// Adds many files to the main window's list without holding the window up:
// the durations are read on a worker thread, the rows are appended in the
// order given as the durations arrive, and a progress dialog (count, current
// name, Cancel) shows when the adding takes longer than half a second. Files
// given while an adding runs are added behind it. Lives on the GUI thread.
class TFileAdder : public QObject {
    Q_OBJECT
public:
    // Appends a chunk of read files as rows, on the GUI thread.
    using TAppend = std::function<void(const std::vector<TDurationScan::TResult>& files)>;
    // `probe` is the worker's while an adding runs.
    TFileAdder(TAVProbe& probe, QWidget* owner, TAppend append);
    ~TFileAdder() override;

    void Add(const QStringList& fileNames);
    bool Busy() const { return FScan != nullptr; }
    // Ends the adding; the rows appended so far stay.
    void Cancel();

    // How long an adding runs before its progress shows (milliseconds).
    static int& ProgressDelay();

signals:
    // The adding has ended: every file added, cancelled, or stopped by
    // `error` (the media libraries are missing).
    void Ended(const QString& error);

private:
    void StartScan();
    void Tick();
    void ShowProgress(const std::string& current);
    void Finish(const QString& error);

    TAVProbe& FProbe;
    QWidget* FOwner;
    TAppend FAppend;
    std::unique_ptr<TDurationScan> FScan;
    QStringList FPending;
    QTimer* FTimer = nullptr;
    QProgressDialog* FProgress = nullptr;
    int FTotal = 0;
    int FDone = 0;
    bool FInTick = false;
};
