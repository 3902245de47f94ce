/*
 * Presents a run's tasks and its skipped files as one flat table. FLines holds the display order,
 * each entry pairing a flag with an index into either the run's rows or its skipped files; the
 * cell texts are read from the run on request. SetRun and RowsAdded extend that order through
 * NewLines and AppendLines, and RowChanged maps a row number back to its line to refresh it. The
 * run is held as a bare pointer, so SetRun(nullptr) has to come before the run is destroyed.
 */
#include "gui/conversion/ConvertingListModel.h"

#include "conversion/ConversionRun.h"
#include "conversion/FailureReason.h"
#include "i18n/OvxMessages.h"
#include "util/FileUtils.h"

#include <algorithm>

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
    // NewLines resumes from FLineOfRow.size() and FSkippedShown, so both go back to zero first;
    // otherwise the new run's leading entries would be passed over.
    FLines.clear();
    FLineOfRow.clear();
    FSkippedShown = 0;
    if (run)
        AppendLines(NewLines());
    endResetModel();
}

void TConvertingListModel::RowsAdded()
{
    const std::vector<TLine> lines = FRun ? NewLines() : std::vector<TLine>{};
    if (lines.empty())
        return;
    const int first = rowCount();
    // The last row is inclusive, so the batch is gathered beforehand to know its size: 3 new lines
    // after 5 shown give 5 to 7. An empty batch has returned above, as its last row would precede
    // its first.
    beginInsertRows({}, first, first + static_cast<int>(lines.size()) - 1);
    AppendLines(lines);
    endInsertRows();
}

std::vector<TConvertingListModel::TLine> TConvertingListModel::NewLines() const
{
    // In the order of the queue: rows and skipped files each come in it, and
    // a later part of a run being built follows every line shown.
    std::vector<std::pair<int, TLine>> lines;
    // Rows below FLineOfRow.size() have been taken already: with 2 mapped and 4 in the run, this
    // adds rows 2 and 3.
    for (size_t i = FLineOfRow.size(); i < FRun->Rows().size(); ++i)
        lines.push_back({FRun->Rows()[i].SourceIndex, {true, static_cast<int>(i)}});
    for (size_t i = FSkippedShown; i < FRun->Skipped().size(); ++i)
        lines.push_back({FRun->Skipped()[i].SourceIndex, {false, static_cast<int>(i)}});
    // Merges the two kinds by source position: rows from sources 0 and 2 and a skipped file from
    // source 1 come out as row, skipped file, row. Only this batch is sorted, so lines already
    // shown keep their places.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TLine> result;
    for (const auto& entry : lines)
        result.push_back(entry.second);
    return result;
}

void TConvertingListModel::AppendLines(const std::vector<TLine>& lines)
{
    for (const TLine& line : lines) {
        if (line.Task) {
            // Grows the map just far enough for this row and marks gaps with -1: row 3 on a map of
            // 2 entries makes it 4 long, with entry 2 at -1 until its own line is appended.
            FLineOfRow.resize(std::max(FLineOfRow.size(), static_cast<size_t>(line.Index) + 1), -1);
            // The size before the push_back below is the number the new line will get.
            FLineOfRow[static_cast<size_t>(line.Index)] = static_cast<int>(FLines.size());
        } else {
            FSkippedShown = std::max(FSkippedShown, static_cast<size_t>(line.Index) + 1);
        }
        FLines.push_back(line);
    }
}

int TConvertingListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children here; a tree view would otherwise look
    // for nested rows.
    return parent.isValid() ? 0 : static_cast<int>(FLines.size());
}

int TConvertingListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

int TConvertingListModel::LineOfRow(int row) const
{
    return row >= 0 && row < static_cast<int>(FLineOfRow.size()) ? FLineOfRow[static_cast<size_t>(row)] : -1;
}

int TConvertingListModel::RowOfLine(int line) const
{
    if (line < 0 || line >= rowCount())
        return -1;
    const TLine& entry = FLines[static_cast<size_t>(line)];
    // A skipped file's index refers to Skipped(), so it must not be handed out as a row number.
    return entry.Task ? entry.Index : -1;
}

int TConvertingListModel::FailedCount() const
{
    if (!FRun)
        return 0;
    const auto& rows = FRun->Rows();
    // Counts from the run rather than from FLines, so entries that have no line yet are included.
    return static_cast<int>(FRun->Skipped().size())
           + static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const TConvertingRow& row) {
                 return row.Result == TConvertingRow::crFailed;
             }));
}

QVariant TConvertingListModel::data(const QModelIndex& index, int role) const
{
    // Lines exist only while a run is set, as SetRun clears them along with it, so past this check
    // FRun is not null.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TLine& line = FLines[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == colState)
            return StateText(line);
        if (!line.Task) {
            const TSkippedFile& file = FRun->Skipped()[static_cast<size_t>(line.Index)];
            switch (index.column()) {
            case colName: return Q(TFileUtils::ExtractFileName(file.FileName));
            case colTarget: return Q(file.Target);
            default: return QString();  // no length without a probe
            }
        } else {
            const TConvertingRow& row = FRun->Rows()[static_cast<size_t>(line.Index)];
            switch (index.column()) {
            case colName: return Q(row.Caption);
            case colDuration: return Q(row.DurationText);
            case colTarget: return Q(row.Target);
            default: return {};
            }
        }
    case Qt::TextAlignmentRole:
        return index.column() == colName ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                         : QVariant(Qt::AlignCenter);
    case Qt::ToolTipRole:
        return ToolTip(line, index.column());
    default:
        return {};
    }
}

bool TConvertingListModel::Failed(const TLine& line) const
{
    // A skipped file counts as failed from the outset; testing Task first also keeps its index
    // away from Rows().
    return !line.Task || FRun->Rows()[static_cast<size_t>(line.Index)].Result == TConvertingRow::crFailed;
}

QString TConvertingListModel::Details(int line) const
{
    if (line < 0 || line >= rowCount() || !Failed(FLines[static_cast<size_t>(line)]))
        return {};
    const TLine& entry = FLines[static_cast<size_t>(line)];
    return entry.Task ? Q(FRun->Rows()[static_cast<size_t>(entry.Index)].Message)
                      : Q(FRun->Skipped()[static_cast<size_t>(entry.Index)].Reason);
}

int TConvertingListModel::FirstFailedLine() const
{
    // Goes by display order, so the topmost failure wins whichever file failed first in time.
    for (size_t line = 0; line < FLines.size(); ++line) {
        if (Failed(FLines[line]))
            return static_cast<int>(line);
    }
    return -1;
}

QString TConvertingListModel::Reason(int line) const
{
    if (line < 0 || line >= rowCount() || !Failed(FLines[static_cast<size_t>(line)]))
        return {};
    // In the words of the cause, in the current language; a task that was
    // stopped before its end has no cause and says what the engine said.
    const TLine& entry = FLines[static_cast<size_t>(line)];
    const TFailureCause cause = entry.Task ? FRun->Rows()[static_cast<size_t>(entry.Index)].Cause
                                           : FRun->Skipped()[static_cast<size_t>(entry.Index)].Cause;
    return cause == TFailureCause::None ? Details(line) : Q(FailureReasonText(cause));
}

QVariant TConvertingListModel::ToolTip(const TLine& line, int column) const
{
    if (!line.Task) {
        const TSkippedFile& file = FRun->Skipped()[static_cast<size_t>(line.Index)];
        return column == colName ? Q(file.FileName) : Q(file.Reason);
    }
    const TConvertingRow& row = FRun->Rows()[static_cast<size_t>(line.Index)];
    if (column == colName)
        return Q(row.SourceFileName);
    // Why a file failed in the engine's words, for reports.
    if (row.Result == TConvertingRow::crFailed && !row.Message.empty())
        return Q(row.Message);
    // Where a finished file's result is.
    return row.Result == TConvertingRow::crFinished ? Q(row.OutputFileName) : QVariant();
}

QString TConvertingListModel::StateText(const TLine& line) const
{
    if (!line.Task)
        return Q(TOvxRSStore::Instance().ConvertResult_Error());
    const TConvertingRow& r = FRun->Rows()[static_cast<size_t>(line.Index)];
    // Three results have fixed texts; a running row leaves the switch and shows its own progress
    // text.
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
    // EditRole is accepted too because it is the default role of Qt's setHeaderData, so a caller
    // that names no role still changes the caption.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount
        || (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    FCaptions[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

void TConvertingListModel::RowChanged(int row)
{
    const int line = LineOfRow(row);
    // A row without a line yet is ignored; nothing is lost, since data reads the run's current
    // values once the line is there. Alignment never depends on the row's state, so only the text
    // and tooltip roles are announced.
    if (line >= 0)
        emit dataChanged(index(line, 0), index(line, ColumnCount - 1), {Qt::DisplayRole, Qt::ToolTipRole});
}
