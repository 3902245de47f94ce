/*
 * Puts the queued files behind Qt's table interface. Each structural change is announced with a
 * begin call, made on the list and closed with the matching end call; the cached row count follows
 * in between, and both the view's questions and the row lookups are answered from it. Done marks
 * are kept outside the entries, as a set of entry addresses that cell drawing consults and that
 * removal prunes.
 */
#include "gui/main/FileListModel.h"

#include "conversion/ToBeConvertedFile.h"
#include "i18n/OvxMessages.h"
#include "profiles/Profile.h"
#include "util/Assert.h"
#include "util/FileUtils.h"
#include "util/OvxUtils.h"

#include <QIcon>
#include <QPixmap>

// Holds a reference only, so the list must outlive the model. Files already queued count as rows
// from the start.
TFileListModel::TFileListModel(TToBeConvertedFileList& files, QObject* parent)
    : QAbstractTableModel(parent)
    , FFiles(files)
    , FRowCount(files.Count())
    , FHeaders({QStringLiteral("Name"), QStringLiteral("Duration"), QStringLiteral("Target")})
{
}

TToBeConvertedFile* TFileListModel::Append(const std::string& fileName, std::unique_ptr<TProfile> profile)
{
    // The entry is made first: when that fails nothing is announced.
    TToBeConvertedFile* entry = FFiles.Add(fileName, std::move(profile));
    // The list has grown by now but FRowCount has not, so it still names the new row: with 3 rows
    // before, the entry becomes row 3.
    beginInsertRows({}, FRowCount, FRowCount);
    FRowCount = FFiles.Count();
    endInsertRows();
    return entry;
}

void TFileListModel::Append(const std::vector<TDurationScan::TResult>& files, const TProfile& profile)
{
    // Without files the range below would end before it starts, which Qt does not accept.
    if (files.empty())
        return;
    // The last row is inclusive: 3 files behind 5 rows announce rows 5 to 7.
    beginInsertRows({}, FRowCount, FRowCount + static_cast<int>(files.size()) - 1);
    for (const TDurationScan::TResult& file : files)
        FFiles.Add(file.FileName, profile.Clone(), file.Duration);
    FRowCount = FFiles.Count();
    endInsertRows();
}

void TFileListModel::Remove(int row)
{
    CONVOY_ASSERT(row >= 0 && row < FRowCount);
    beginRemoveRows({}, row, row);
    // The mark goes first, while the row still leads to this entry; after the removal the same
    // number would mean the next one. Erasing an unmarked entry does nothing.
    FConverted.erase(FFiles.Items(row));
    FFiles.Remove(FFiles.Items(row));
    FRowCount = FFiles.Count();
    endRemoveRows();
}

void TFileListModel::Clear()
{
    // A reset also makes the view's selection model drop its selection, so callers need not clear
    // it.
    beginResetModel();
    FConverted.clear();
    FFiles.Clear();
    FRowCount = 0;
    endResetModel();
}

void TFileListModel::MoveUp(int row)
{
    CONVOY_ASSERT(row > 0 && row < FRowCount);
    beginMoveRows({}, row, row, {}, row - 1);
    FFiles.MoveUp(FFiles.Items(row));
    endMoveRows();
}

void TFileListModel::MoveDown(int row)
{
    // A row below must exist. Moving row 1 names row 3 as the destination and leaves it at row 2;
    // naming row 2 would mean no move, which Qt refuses.
    CONVOY_ASSERT(row >= 0 && row + 1 < FRowCount);
    // Qt names the destination as the row the moved one goes before.
    beginMoveRows({}, row, row, {}, row + 2);
    FFiles.MoveDown(FFiles.Items(row));
    endMoveRows();
}

void TFileListModel::Refresh(int row)
{
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::DisplayRole});
}

TToBeConvertedFile* TFileListModel::Entry(int row) const
{
    // Takes any number, including the -1 the window uses for no selection, and answers null
    // outside the rows.
    return row >= 0 && row < FRowCount ? FFiles.Items(row) : nullptr;
}

void TFileListModel::SetConverted(const std::vector<TToBeConvertedFile*>& entries)
{
    FConverted.clear();
    for (const TToBeConvertedFile* entry : entries)
        if (FFiles.IndexOf(entry) >= 0)
            FConverted.insert(entry);
    // The whole column is announced, for all roles, because unmarked rows gain or lose their blank
    // icon too.
    if (FRowCount > 0)
        emit dataChanged(index(0, colName), index(FRowCount - 1, colName));
}

bool TFileListModel::Converted(int row) const
{
    const TToBeConvertedFile* entry = Entry(row);
    return entry && FConverted.count(entry) > 0;
}

void TFileListModel::RemoveConverted()
{
    // From the end, so that the rows still to remove keep their numbers.
    for (int row = FRowCount - 1; row >= 0; --row)
        if (Converted(row))
            Remove(row);
}

int TFileListModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so only the invalid root index has rows.
    return parent.isValid() ? 0 : FRowCount;
}

int TFileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TFileListModel::data(const QModelIndex& index, int role) const
{
    const TToBeConvertedFile* entry = index.isValid() ? Entry(index.row()) : nullptr;
    if (!entry)
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == colName ? QVariant() : QVariant(Qt::AlignCenter);
    if (index.column() == colName && FConverted.count(entry) > 0) {
        // The mark, and for screen readers the word the conversion window
        // showed for it.
        if (role == Qt::DecorationRole)
            return QIcon(QStringLiteral(":/icons/done.svg"));
        if (role == Qt::AccessibleDescriptionRole)
            return QString::fromStdString(TOvxRSStore::Instance().ConvertResult_Finish());
    }
    // While some rows carry the mark, the others keep its room, so that the
    // names stay in one column.
    if (index.column() == colName && role == Qt::DecorationRole && !FConverted.empty()) {
        // Made on first use, since a pixmap needs the running GUI application. The fill is needed
        // because a new pixmap's content is undefined.
        static const QIcon blank = [] {
            QPixmap room(16, 16);
            room.fill(Qt::transparent);
            return QIcon(room);
        }();
        return blank;
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case colName:
        // The whole path as the tool tip: two files of one name differ there.
        return QString::fromStdString(role == Qt::ToolTipRole ? entry->FileName()
                                                              : TFileUtils::ExtractFileName(entry->FileName()));
    case colDuration:
        return role == Qt::DisplayRole ? QString::fromStdString(TOvxUtils::FormatDuration(entry->Duration()))
                                       : QVariant();
    case colTarget:
        // An entry without a profile leaves the cell empty.
        return role == Qt::DisplayRole && entry->Profile() ? QString::fromStdString(entry->Profile()->ShortName())
                                                           : QVariant();
    default:
        return {};
    }
}

QVariant TFileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return FHeaders[section];
    if (role == Qt::TextAlignmentRole)
        return section == colName ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignCenter);
    return {};
}

bool TFileListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    // The section is checked before it indexes FHeaders; both roles write the one caption that
    // headerData shows.
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole) || section < 0
        || section >= ColumnCount)
        return false;
    FHeaders[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}
