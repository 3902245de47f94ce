#pragma once

#include <QAbstractTableModel>
#include <QStringList>

class TConversionRun;

// The files of a conversion run as the window's list shows them: name,
// duration, target and state, one row per task. The state is turned into
// text when the view asks, so that it is always in the current language.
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

    // The state of `row` changed.
    void RowChanged(int row);

private:
    QString StateText(int row) const;

    const TConversionRun* FRun = nullptr;
    QStringList FCaptions;
};
