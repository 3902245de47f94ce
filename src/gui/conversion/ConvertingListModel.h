#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

class TConversionRun;

// The files of a conversion run as the window's list shows them: name,
// duration, target and state, one line per queued file in the order of the
// queue. A file that got no task (it does not open, or the component refused
// it or its output) has a line in the state "Error" with the reason. The state
// is turned into text when the view asks, so that it is always in the current
// language.
class TConvertingListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colName, colDuration, colTarget, colState, ColumnCount };

    explicit TConvertingListModel(QObject* parent = nullptr);

    // The run whose rows to show; nullptr shows none.
    void SetRun(const TConversionRun* run);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The column captions, which the window's translation sets.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

    // The state of the run's row `row` (a task) changed.
    void RowChanged(int row);
    // The run being built has more rows or skipped files: their lines follow.
    void RowsAdded();

    // The list line of the run's row `row`, and the run's row of a line (-1
    // for a file without a task).
    int LineOfRow(int row) const;
    int RowOfLine(int line) const;
    // Lines in the state "Error", those of files without a task included.
    int FailedCount() const;
    // Why the file of a failed line was not converted, in words of its
    // failure's cause and the current language, and the engine's own text
    // of it (for reports); empty for other lines.
    QString Reason(int line) const;
    QString Details(int line) const;
    // The first failed line, or -1.
    int FirstFailedLine() const;

private:
    // A line: the run's row, or an entry of its skipped files.
    struct TLine {
        bool Task;
        int Index;
    };

    // The lines of the run's rows and skipped files not shown yet, in the
    // order of the queue.
    std::vector<TLine> NewLines() const;
    void AppendLines(const std::vector<TLine>& lines);
    QString StateText(const TLine& line) const;
    bool Failed(const TLine& line) const;
    QVariant ToolTip(const TLine& line, int column) const;

    const TConversionRun* FRun = nullptr;
    std::vector<TLine> FLines;
    std::vector<int> FLineOfRow;
    size_t FSkippedShown = 0;
    QStringList FCaptions;
};
