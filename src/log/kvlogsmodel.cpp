/*
 * Shows log records as table rows and fetches them from the table class of the chosen kind. A
 * search runs from search() through queryLogs(), which turns the kind and type row into a type
 * value, and its records reach m_logs by way of replaceLogs(). Records passed to setLogs() take
 * the same last step. The type lists come from the shared KVLogTypeTable, so a typeIndex must
 * count rows of the list that logTypeNames() returns for that kind.
 */
#include "log/kvlogsmodel.h"

#include "common/kvlanguage.h"
#include "log/kvalarmlogtable.h"
#include "log/kvlogstruct.h"
#include "log/kvlogtypetable.h"
#include "log/kvoperationlogtable.h"
#include "log/kvsystemlogtable.h"

namespace {

// The order must match the header texts loaded in the constructor: seven columns, seven texts.
enum Column {
    Column_Number,
    Column_HappenTime,
    Column_Content,
    Column_User,
    Column_Group,
    Column_GroupDevice,
    Column_GroupChannel,
};

const QVector<KVLogTypeItem>* typeList(int kind)
{
    KVLogTypeTable* table = KVLogTypeTable::instance();
    switch (kind) {
    case KVLogKind_Alarm:
        return &table->alarmKinds;
    case KVLogKind_Operation:
        return &table->operationTypes;
    case KVLogKind_System:
        return &table->systemTypes;
    default:
        return nullptr;
    }
}

} // namespace

KVLogsModel::KVLogsModel(QObject* parent)
    : KvTableModel(parent)
{
    // Text 515 heads column 0 and text 521 column 6. columnCount() is the size of this list, so
    // adding a text widens the table.
    for (int id = 515; id <= 521; ++id)
        m_headers << KVLanguage::text(id);
}

KVLogsModel::~KVLogsModel()
{
    qDeleteAll(m_logs);
}

QModelIndex KVLogsModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || !hasIndex(row, column, parent))
        return QModelIndex();
    // The index carries the record's pointer, so it must not be used after a reset, which deletes
    // the records.
    return createIndex(row, column, m_logs.value(row));
}

int KVLogsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_logs.size());
}

int KVLogsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant KVLogsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::BackgroundRole)
        return hoverBackground(index, role);
    if (role != Qt::DisplayRole || index.row() >= m_logs.size())
        return QVariant();
    const KVLogStruct* log = m_logs.at(index.row());
    if (!log)
        return QVariant();
    switch (index.column()) {
    case Column_Number:
        // Counts from 1: row 0 shows 1.
        return index.row() + 1;
    case Column_HappenTime:
        return log->HappenTime;
    case Column_Content:
        return log->ContentText;
    case Column_User:
        return log->UserName;
    case Column_Group:
        return log->GroupName;
    case Column_GroupDevice:
        return log->GroupDeviceName;
    case Column_GroupChannel:
        return log->GroupChannelName;
    default:
        return QVariant();
    }
}

QVariant KVLogsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0
        && section < m_headers.size())
        return m_headers.at(section);
    return QVariant();
}

void KVLogsModel::setLogs(const QList<KVLogStruct*>& logs)
{
    replaceLogs(logs);
}

bool KVLogsModel::search(std::optional<qint64> user, KVGroup* group, KVGroupDevice* groupDevice,
    KVGroupChannel* channel, int typeIndex, const QDateTime& start, const QDateTime& end, int kind)
{
    bool ok = true;
    // A failed query gives an empty list, so the old rows go either way. An unknown kind or type
    // row also empties the table, but still returns true.
    replaceLogs(queryLogs(user, group, groupDevice, channel, typeIndex, start, end, kind, &ok));
    return ok;
}

KVLogStruct* KVLogsModel::logAt(int row) const
{
    return m_logs.at(row);
}

void KVLogsModel::replaceLogs(const QList<KVLogStruct*>& logs)
{
    beginResetModel();
    // The old records go inside the reset, which tells views to drop their indexes. The new list
    // must not hold a record already in m_logs: it would be deleted here and then shown.
    qDeleteAll(m_logs);
    m_logs = logs;
    endResetModel();
}

QList<KVLogStruct*> queryLogs(std::optional<qint64> user, KVGroup* group, KVGroupDevice* groupDevice,
    KVGroupChannel* channel, int typeIndex, const QDateTime& start, const QDateTime& end, int kind, bool* ok)
{
    if (ok)
        *ok = true;
    const QVector<KVLogTypeItem>* types = typeList(kind);
    // A typeIndex of -1 or past the list finds nothing and leaves ok true.
    if (!types || typeIndex < 0 || typeIndex >= types->size())
        return {};
    const int value = types->at(typeIndex).value;
    switch (kind) {
    case KVLogKind_Alarm:
        return KVAlarmLogTable().select(user, group, groupDevice, channel, value, start, end, ok);
    case KVLogKind_Operation:
        return KVOperationLogTable().select(user, group, groupDevice, channel, value, start, end, ok);
    case KVLogKind_System:
        return KVSystemLogTable().select(user, value, start, end, ok);
    default:
        return {};
    }
}

QStringList logTypeNames(int kind)
{
    QStringList names;
    if (const QVector<KVLogTypeItem>* types = typeList(kind)) {
        for (const KVLogTypeItem& item : *types)
            names << item.name;
    }
    return names;
}

quint8 logTypeFilterFlags(int kind, int typeIndex)
{
    const QVector<KVLogTypeItem>* types = typeList(kind);
    if (!types || typeIndex < 0 || typeIndex >= types->size())
        return 0;
    return types->at(typeIndex).filterFlags;
}
