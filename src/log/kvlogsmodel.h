#pragma once

#include "widgets/kvtablemodel.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <optional>

class KVGroup;
class KVGroupChannel;
class KVGroupDevice;
class KVLogStruct;

// The log kinds of the log search, in the order of the page's log-type combo.
enum KVLogKind : int {
    KVLogKind_Alarm = 0,
    KVLogKind_Operation = 1,
    KVLogKind_System = 2,
};

// The rows of the log page's result table: the records of the last search or of the last
// imported backup file, in the order they came, one column per display field. The model owns
// the records and deletes them when it replaces them.
class KVLogsModel : public KvTableModel
{
    Q_OBJECT

public:
    explicit KVLogsModel(QObject* parent = nullptr);
    ~KVLogsModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Replaces the rows by these records and takes them over.
    void setLogs(const QList<KVLogStruct*>& logs);
    // Replaces the rows by what queryLogs finds for the same arguments. False when the search
    // failed (also part-way): the table is then empty, never a part of the result.
    bool search(std::optional<qint64> user, KVGroup* group, KVGroupDevice* groupDevice,
        KVGroupChannel* channel, int typeIndex, const QDateTime& start, const QDateTime& end, int kind);
    // The record of a row below rowCount().
    KVLogStruct* logAt(int row) const;

private:
    void replaceLogs(const QList<KVLogStruct*>& logs);

    QList<KVLogStruct*> m_logs;
    QStringList m_headers;
};

// Searches the log of that kind (KVLogKind) with the type of row typeIndex of the kind's type
// list; the records are new and belong to the caller. Another kind finds nothing and touches no
// database. Null objects and no user mean no filter on them; the system log has no objects.
// ok, when given, is false when the search failed (its list is then empty).
QList<KVLogStruct*> queryLogs(std::optional<qint64> user, KVGroup* group, KVGroupDevice* groupDevice,
    KVGroupChannel* channel, int typeIndex, const QDateTime& start, const QDateTime& end, int kind,
    bool* ok = nullptr);
// The names of the kind's type list, all-types row first; empty for another kind.
QStringList logTypeNames(int kind);
// Which object filters apply to row typeIndex of the kind's type list (KVLogTypeItem::FilterFlag);
// 0 for another kind.
quint8 logTypeFilterFlags(int kind, int typeIndex);
