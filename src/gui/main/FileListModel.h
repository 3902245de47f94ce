#pragma once

#include "conversion/DurationScan.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <memory>
#include <set>
#include <string>
#include <vector>

class TProfile;
class TToBeConvertedFile;
class TToBeConvertedFileList;

// The main window's file list as a table: one row per queued file, in the
// list's order, with the columns Name, Duration and Target. Every change of
// the list goes through this model, so rows and entries stay in step; the
// texts are made from the entries whenever the view asks. Files the last run
// converted carry a done mark until the next run.
class TFileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colName, colDuration, colTarget, ColumnCount };

    explicit TFileListModel(TToBeConvertedFileList& files, QObject* parent = nullptr);

    // Queues a file with `profile` as the last row. When the entry cannot be
    // made (the probe's libraries are missing) the error passes on and no
    // row is added.
    TToBeConvertedFile* Append(const std::string& fileName, std::unique_ptr<TProfile> profile);
    // Queues files whose durations were read before, each with its own copy
    // of `profile`, as the last rows.
    void Append(const std::vector<TDurationScan::TResult>& files, const TProfile& profile);
    void Remove(int row);
    void Clear();
    void MoveUp(int row);    // row > 0
    void MoveDown(int row);  // row < rowCount() - 1
    // The row's entry changed (its profile): the texts are made again.
    void Refresh(int row);

    TToBeConvertedFile* Entry(int row) const;

    // The entries the last run converted: they alone carry the done mark.
    void SetConverted(const std::vector<TToBeConvertedFile*>& entries);
    bool Converted(int row) const;
    bool AnyConverted() const { return !FConverted.empty(); }
    // Removes the rows with the done mark.
    void RemoveConverted();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The column captions are the window's to translate.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;

private:
    TToBeConvertedFileList& FFiles;
    // The rows the view knows of; differs from the list's count only while
    // a change is being announced.
    int FRowCount = 0;
    QStringList FHeaders;
    // Entries of the list only: an entry leaves the set when it is removed,
    // so that a later entry at its address starts without the mark.
    std::set<const TToBeConvertedFile*> FConverted;
};
