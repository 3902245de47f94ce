#pragma once

#include <QObject>

class TConversionRun;

// The one place where the conversion window listens to its run. The run
// hands every event of the encoding component's threads over to the GUI
// thread itself (the program's synchronous hand-over), in the order of each
// task's events; the bridge turns them into signals with plain values, so
// that widgets never see the run's callbacks.
class TConversionRunBridge : public QObject {
    Q_OBJECT
public:
    // Registers with `run`, which must outlive the bridge's use: the run is
    // destroyed first, and it stops calling when it is torn down.
    TConversionRunBridge(TConversionRun& run, QObject* parent = nullptr);

signals:
    void RowChanged(int row);
    void ProgressChanged(int position);
    void RunEnded();
    void RowsAdded();
};
