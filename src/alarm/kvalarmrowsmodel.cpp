/*
 * Serves the alarm table from a ring of rows whose texts are copied when a row is made. Prepending
 * moves the top slot back by one, while sorting and resetting lay the rows out again from slot 0.
 * The model holds bare alarm pointers and never deletes them: an alarm pushed out or removed is
 * handed back to the caller. Later changes to an alarm don't reach its row.
 */
#include "alarm/kvalarmrowsmodel.h"

#include "alarm/model_alarm.h"
#include "common/kvlanguage.h"

#include <QBrush>
#include <QFileInfo>

#include <algorithm>
#include <numeric>

namespace {

// Header texts of the eight columns.
constexpr int kHeaderText[KVAlarmRowsModel::ColumnCount] = { 335, 336, 337, 1479, 338, 1622, 339, 340 };

QString fileCellText(const QString& path, int emptyText)
{
    return path.isEmpty() ? KVLanguage::text(emptyText) : QFileInfo(path).fileName();
}

} // namespace

// At least one slot, because slotOf divides by the capacity. For example, a capacity of 0 becomes
// 1.
KVAlarmRowsModel::KVAlarmRowsModel(int capacity, QObject* parent)
    : QAbstractTableModel(parent)
    , m_capacity(std::max(1, capacity))
    , m_ring(size_t(m_capacity))
{
}

int KVAlarmRowsModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : m_count;
}

int KVAlarmRowsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant KVAlarmRowsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = rowAt(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return row.cells[column];
    case AlarmPointerRole:
        if (column == 0)
            return QVariant::fromValue(static_cast<void*>(row.alarm));
        break;
    case FilePathRole:
    case Qt::ForegroundRole: {
        // Other columns get an empty path and so no value for either role. A picture or record
        // cell turns blue only when it has a file.
        const QString& path = column == PictureColumn ? row.capturePath
            : column == RecordColumn                  ? row.recordPath
                                                      : QString();
        if (path.isEmpty())
            break;
        if (role == FilePathRole)
            return path;
        return QBrush(Qt::blue);
    }
    default:
        break;
    }
    return {};
}

QVariant KVAlarmRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return KVLanguage::text(kHeaderText[section]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags KVAlarmRowsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void KVAlarmRowsModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    // An empty parent list tells views that the whole model may change.
    const QList<QPersistentModelIndex> parents;
    emit layoutAboutToBeChanged(parents, QAbstractItemModel::VerticalSortHint);

    // sorted[i]: the old row that becomes row i.
    std::vector<int> sorted(static_cast<size_t>(m_count));
    std::iota(sorted.begin(), sorted.end(), 0);
    const auto textLess = [&](int left, int right) {
        // Compares the shown texts, not numbers or dates. The time column still sorts by time,
        // because its format runs from year down to second.
        return rowAt(left).cells[column].compare(rowAt(right).cells[column]) < 0;
    };
    // Descending order swaps the arguments instead of reversing the result, which would also
    // reverse rows with equal texts.
    if (order == Qt::AscendingOrder)
        std::stable_sort(sorted.begin(), sorted.end(), textLess);
    else
        std::stable_sort(
            sorted.begin(), sorted.end(), [&](int left, int right) { return textLess(right, left); });

    std::vector<Row> ring(static_cast<size_t>(m_capacity));
    std::vector<int> newRowOf(static_cast<size_t>(m_count));
    // With capacity 4, m_top 3 and sorted {2, 0, 1}, new row 0 comes from slot (3 + 2) % 4 = 1.
    // newRowOf becomes {1, 2, 0}: old row 0 is now row 1.
    for (int row = 0; row < m_count; ++row) {
        ring[size_t(row)] = std::move(m_ring[size_t(slotOf(sorted[size_t(row)]))]);
        newRowOf[size_t(sorted[size_t(row)])] = row;
    }
    m_ring = std::move(ring);
    m_top = 0;

    // Persistent indexes, such as a view's selection, are moved to the new rows so that they stay
    // on the same alarms.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after << createIndex(newRowOf[size_t(index.row())], index.column());
    changePersistentIndexList(before, after);
    emit layoutChanged(parents, QAbstractItemModel::VerticalSortHint);
}

Model_Alarm* KVAlarmRowsModel::removeBottomRow()
{
    if (m_count == 0)
        return nullptr;
    beginRemoveRows(QModelIndex(), m_count - 1, m_count - 1);
    Row& bottom = m_ring[size_t(slotOf(m_count - 1))];
    Model_Alarm* removed = bottom.alarm;
    // Emptying the slot drops its texts and the alarm pointer, which the caller may now delete.
    bottom = Row();
    --m_count;
    endRemoveRows();
    return removed;
}

Model_Alarm* KVAlarmRowsModel::prependRow(Model_Alarm* alarm)
{
    // The removal finishes its own begin and end signals before the insertion starts; the two must
    // not nest.
    Model_Alarm* pushedOut = m_count == m_capacity ? removeBottomRow() : nullptr;
    beginInsertRows(QModelIndex(), 0, 0);
    // Adding the capacity first keeps the result from going negative. With capacity 3 and m_top 0
    // the new top is slot 2, and the old row 0 in slot 0 becomes row 1, since (2 + 1) % 3 = 0.
    m_top = (m_top + m_capacity - 1) % m_capacity;
    m_ring[size_t(m_top)] = makeRow(alarm);
    ++m_count;
    endInsertRows();
    return pushedOut;
}

void KVAlarmRowsModel::resetRows(const QList<Model_Alarm*>& alarms)
{
    beginResetModel();
    std::fill(m_ring.begin(), m_ring.end(), Row());
    m_top = 0;
    m_count = int(std::min<qsizetype>(alarms.size(), m_capacity));
    // Row 0 is the last alarm.
    for (int row = 0; row < m_count; ++row)
        m_ring[size_t(row)] = makeRow(alarms.at(alarms.size() - 1 - row));
    endResetModel();
}

void KVAlarmRowsModel::clear()
{
    resetRows({});
}

Model_Alarm* KVAlarmRowsModel::alarmAt(int row) const
{
    return row >= 0 && row < m_count ? rowAt(row).alarm : nullptr;
}

// The alarm must not be null, as its fields are read at once.
KVAlarmRowsModel::Row KVAlarmRowsModel::makeRow(Model_Alarm* alarm)
{
    Row row;
    row.alarm = alarm;
    row.cells[0] = alarm->time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    row.cells[1] = alarm->groupName;
    row.cells[2] = alarm->deviceName;
    row.cells[3] = alarm->channelName;
    row.cells[4] = alarm->typeName();
    row.cells[5] = alarm->stateText;
    row.cells[PictureColumn] = fileCellText(alarm->capturePath, 333);
    row.cells[RecordColumn] = fileCellText(alarm->recordPath, 334);
    row.capturePath = alarm->capturePath;
    row.recordPath = alarm->recordPath;
    return row;
}
