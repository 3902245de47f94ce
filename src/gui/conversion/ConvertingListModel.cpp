#include "gui/conversion/ConvertingListModel.h"

#include "conversion/ConversionRun.h"
#include "i18n/OvxMessages.h"

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

}  // namespace

TConvertingListModel::TConvertingListModel(QObject* parent)
    : QAbstractTableModel(parent)
    , FCaptions{QStringLiteral("Name"), QStringLiteral("Duration"), QStringLiteral("Target"), QStringLiteral("State")}
{
}

void TConvertingListModel::SetRun(const TConversionRun* run)
{
    beginResetModel();
    FRun = run;
    endResetModel();
}

int TConvertingListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !FRun ? 0 : static_cast<int>(FRun->Rows().size());
}

int TConvertingListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TConvertingListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TConvertingRow& row = FRun->Rows()[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case colName: return Q(row.Caption);
        case colDuration: return Q(row.DurationText);
        case colTarget: return Q(row.Target);
        case colState: return StateText(index.row());
        default: return {};
        }
    case Qt::TextAlignmentRole:
        return index.column() == colName ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                         : QVariant(Qt::AlignCenter);
    case Qt::ToolTipRole:
        // Why a file failed, for the user who wants to know.
        if (row.Result == TConvertingRow::crFailed && !row.Message.empty())
            return Q(row.Message);
        return index.column() == colName ? Q(row.SourceFileName) : QVariant();
    default:
        return {};
    }
}

QString TConvertingListModel::StateText(int row) const
{
    const TConvertingRow& r = FRun->Rows()[static_cast<size_t>(row)];
    switch (r.Result) {
    case TConvertingRow::crWaiting: return Q(TOvxRSStore::Instance().ConvertResult_Wait());
    case TConvertingRow::crFinished: return Q(TOvxRSStore::Instance().ConvertResult_Finish());
    case TConvertingRow::crFailed: return Q(TOvxRSStore::Instance().ConvertResult_Error());
    case TConvertingRow::crRunning: break;
    }
    return Q(r.State);  // a percentage or "n/a"
}

QVariant TConvertingListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return FCaptions[section];
    if (role == Qt::TextAlignmentRole)
        return section == colName ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignCenter);
    return {};
}

bool TConvertingListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    FCaptions[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

void TConvertingListModel::RowChanged(int row)
{
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, colState), index(row, colState), {Qt::DisplayRole, Qt::ToolTipRole});
}
