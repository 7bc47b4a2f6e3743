#pragma once

#include "common/kvdatabase.h"
#include "log/kvlogstruct.h"

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>
#include <QVariantList>

#include <functional>
#include <optional>


// Statement running shared by the three log table accessors.
namespace KVLogSql {

// Prepares the statement on the query, binds the values in order and runs it once. A failure
// goes to the debug output; a database held by another connection is told apart so that the
// record can be tried again instead of being lost.
KVLogWriteResult runInsert(QSqlQuery& query, const QString& statement, const QVariantList& values);

// The IDs a group-related log row stores; which of them depends on the level.
struct SubjectIds
{
    qint64 user = 0;
    qint64 group = 0;
    qint64 groupDevice = 0;
    qint64 groupChannel = 0;
};

// Inserts a row of an operation or alarm log table at a KVLogLevel: the user level stores the
// user only, each deeper level one more parent ID. Unknown levels store nothing (Dropped).
// The table name comes from the accessors, never from a caller.
KVLogWriteResult insertAtLevel(QSqlQuery& query, const QString& table, int level, const SubjectIds& ids,
    const QString& happenTime, int logType, const QVariant& content, const QString& comment);

// Deletes the rows of one of the three log tables whose HappenTime is at or before the
// cut-off. The table name comes from the accessors, never from a caller.
bool deleteBefore(QSqlQuery& query, const QString& statement, const QDateTime& cutoff);

// The text the INSERTs store in HappenTime and Comment: never NULL, at worst empty.
QString notNull(const QString& text);

// Creates the indexes the searches rely on where a database made before them lacks them; a
// no-op where they exist. Failures go to the debug output only: searches still work, slower.
void ensureSearchIndexes(KVDatabase& db);

// Gives the operation and alarm log tables of a database made before it their link to a group
// channel that lets the rows outlive the channel (the link is cleared instead of the row going
// with it), keeping every row; a no-op where the tables have it. False when a table could not
// be changed (it is then left as it was); the reason goes to the debug output.
bool keepRowsOfRemovedChannels(KVDatabase& db);

// What a log search asks for. Missing IDs mean no filter on that column.
struct SearchFilter
{
    // Only rows of this user, provided the logged-in user may see them.
    std::optional<qint64> user;
    std::optional<qint64> group;
    std::optional<qint64> groupDevice;
    std::optional<qint64> groupChannel;
    int logType = 0;
    // The table's "any type" value: no LogType condition.
    int allTypes = 0;
    // Inclusive bounds on HappenTime.
    QDateTime from;
    QDateTime to;
};

// Runs the search on one log table, newest rows first, leaving the query on its result. The
// logged-in user who is not the super user sees only his own rows and those of the users he
// created, also when he names a user. False, with nothing to read, when the statement fails or
// nobody is logged in. The table name and column list come from the accessors.
bool runSearch(KVDatabase& db, const QString& table, const QString& columns, const SearchFilter& filter);

// The object level of a search, as KVLogLevel: each object filter needs the one above it.
// 6 for a combination that is no level (a channel without its device, a device without its
// group), which finds nothing.
int objectLevel(bool group, bool groupDevice, bool groupChannel);
constexpr int NoObjectLevel = 6;

// Names of the rows a search returns, each looked up once per search: most rows of a result
// share their user and their objects.
class NameCache
{
public:
    // The tables whose rows a log row names.
    enum Table { Users, Groups, GroupDevices, GroupChannels, TableCount };

    explicit NameCache(const KVDatabase& db)
        : m_db(db)
    {
    }
    // The Name of that row of the table; empty for ID 0 (the column was NULL) or a missing row.
    QString name(Table table, qint64 id);

private:
    QString readName(Table table, qint64 id);

    const KVDatabase& m_db;
    QHash<qint64, QString> m_names[TableCount]; // by table, the names already read
    // By table, its name lookup, prepared on the first name the cache lacks: a search over many
    // objects reads hundreds of names.
    QSqlQuery m_lookups[TableCount];
    bool m_prepared[TableCount] = {};
};

// One row of an operation or alarm search as the table holds it; a NULL ID (a column the
// row's level leaves out) reads as 0.
struct SubjectRow
{
    qint64 user = 0;
    qint64 group = 0;
    qint64 groupDevice = 0;
    qint64 groupChannel = 0;
    QString happenTime;
    quint32 logType = 0;
    // An operation row keeps its sub-type as text, an alarm row as an integer; both read as an
    // integer, so that no text is made for it per row.
    quint32 content = 0;
    QString comment;
};
// Takes the rows of a search one by one; it may move the texts out of the row.
using SubjectRowSink = std::function<void(SubjectRow&)>;

// Runs an operation or alarm search and hands its rows, newest first, to take. Where the
// connection's driver runs on the SQLite library this program is linked with, the rows are read
// from the library directly: for a search of tens of thousands of rows the driver's conversion
// of every column into a variant costs as much as everything else together. False, with no row
// handed over, when the search cannot run; false too when reading stops on an error part-way,
// after some rows were handed over: they are no result.
bool readSubjectRows(
    KVDatabase& db, const QString& table, const SearchFilter& filter, const SubjectRowSink& take);
// The two ways of reading, each on its own. readSubjectRowsDirectly is false also when the
// connection cannot be read directly.
bool readSubjectRowsDirectly(
    KVDatabase& db, const QString& table, const SearchFilter& filter, const SubjectRowSink& take);
bool readSubjectRowsThroughDriver(
    KVDatabase& db, const QString& table, const SearchFilter& filter, const SubjectRowSink& take);

// Fills an operation or alarm record from a row of a search.
template <class Record> void fillSubjectRecord(SubjectRow& row, Record* record, NameCache& names)
{
    record->UserID = row.user;
    record->GroupID = row.group;
    record->GroupDeviceID = row.groupDevice;
    record->GroupChannelID = row.groupChannel;
    record->UserName = names.name(NameCache::Users, row.user);
    record->GroupName = names.name(NameCache::Groups, row.group);
    record->GroupDeviceName = names.name(NameCache::GroupDevices, row.groupDevice);
    record->GroupChannelName = names.name(NameCache::GroupChannels, row.groupChannel);
    record->HappenTime = std::move(row.happenTime);
    record->LogType = static_cast<quint8>(row.logType);
    record->Content = row.content;
    record->Comment = std::move(row.comment);
}

// The filter of an operation or alarm search over the given objects (each may be null).
template <class Group, class Device, class Channel>
SearchFilter subjectFilter(std::optional<qint64> user, const Group* group, const Device* device,
    const Channel* channel, int logType, int allTypes, const QDateTime& from, const QDateTime& to)
{
    SearchFilter filter;
    filter.user = user;
    if (group)
        filter.group = group->ID;
    if (device)
        filter.groupDevice = device->ID;
    if (channel)
        filter.groupChannel = channel->ID;
    filter.logType = logType;
    filter.allTypes = allTypes;
    filter.from = from;
    filter.to = to;
    return filter;
}

// Runs an operation or alarm search and reads its rows as Record, each with the content text
// textOf gives it. Empty on failure, also when it failed part-way; ok (when given) tells a
// failure from a search that found nothing.
template <class Record, class TextOf>
QList<KVLogStruct*> selectSubjectRows(
    KVDatabase& db, const QString& table, const SearchFilter& filter, TextOf textOf, bool* ok = nullptr)
{
    QList<KVLogStruct*> result;
    NameCache names(db);
    const bool read = readSubjectRows(db, table, filter, [&](SubjectRow& row) {
        auto* record = new Record(static_cast<QObject*>(nullptr));
        fillSubjectRecord(row, record, names);
        record->ContentText = textOf(*record);
        result.append(record);
    });
    if (!read) {
        qDeleteAll(result);
        result.clear();
    }
    if (ok)
        *ok = read;
    return result;
}

} // namespace KVLogSql
