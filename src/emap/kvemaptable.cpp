/*
 * Reads and writes the e-map tables TEmap and TEmapObject and turns their rows into records. A
 * select names its columns through one of two fixed lists, and the row readers pick the values out
 * by position, so list and reader have to change together. Table methods prepare a statement, bind
 * its values in placeholder order and hand it to a small helper that runs it and logs a failure.
 * Reals pass through one rounding function on their way into an insert or update. Object rows
 * carry two link ids, and the object's type decides which of them is written and read.
 */
#include "emap/kvemaptable.h"

#include "common/kvappsettings.h"
#include "common/model_servicelocator.h"
#include "emap/kvemap.h"

#include <QDir>
#include <QLoggingCategory>
#include <QSqlError>

Q_LOGGING_CATEGORY(lcEmapTable, "kv.emap")

namespace {

// kvEmapFromRow reads these by position: ID is value 0 and Height is value 7. Inserting or moving
// a name here shifts every later field unless the reader is changed too.
const QString kMapColumns =
    QStringLiteral("ID, Name, Path, ZoomRate, CoordinateX, CoordinateY, Width, Height");
// The order kvEmapObjectFromRow relies on, with ChannelID as value 5 and LinkMapID as value 6.
// Both ids are selected for each row, whatever its type.
const QString kObjectColumns = QStringLiteral(
    "ID, CoordinateX, CoordinateY, Type, EmapID, ChannelID, LinkMapID, Name, ColorName");

} // namespace

QString kvEmapColumns()
{
    return kMapColumns;
}

QString kvEmapObjectColumns()
{
    return kObjectColumns;
}

KVEmap* kvEmapFromRow(const QSqlQuery& query)
{
    auto* emap = new KVEmap(static_cast<QObject*>(nullptr));
    emap->ID = query.value(0).toLongLong();
    emap->Name = query.value(1).toString();
    emap->Path = query.value(2).toString();
    emap->ZoomRate = query.value(3).toDouble();
    emap->CoordinateX = query.value(4).toDouble();
    emap->CoordinateY = query.value(5).toDouble();
    emap->Width = query.value(6).toDouble();
    emap->Height = query.value(7).toDouble();
    return emap;
}

KVEmapObject* kvEmapObjectFromRow(const QSqlQuery& query)
{
    auto* object = new KVEmapObject(static_cast<QObject*>(nullptr));
    object->ID = query.value(0).toLongLong();
    object->CoordinateX = query.value(1).toDouble();
    object->CoordinateY = query.value(2).toDouble();
    // Has to be set before the two ids below, because they are chosen by it. A channel row with
    // ChannelID 12 yields ChannelID 12 and LinkMapID 0, whatever its LinkMapID column holds.
    object->Type = quint8(query.value(3).toUInt());
    object->EmapID = query.value(4).toLongLong();
    // The id a type does not use reads as 0.
    object->ChannelID = object->Type == KVEmapObject::Channel ? query.value(5).toLongLong() : 0;
    object->LinkMapID = object->Type == KVEmapObject::HotRegion ? query.value(6).toLongLong() : 0;
    object->Name = query.value(7).toString();
    object->ColorName = query.value(8).toString();
    return object;
}

namespace {

// Runs a select already prepared and bound on kMapColumns. A failed statement is logged under the
// name in what and gives an empty list, so a caller can't tell a failure from a table without
// matching rows.
QList<KVEmap*> readMaps(QSqlQuery& query, const char* what)
{
    QList<KVEmap*> maps;
    if (!query.exec()) {
        qCWarning(lcEmapTable) << what << query.lastError().text();
        return maps;
    }
    while (query.next())
        maps.append(kvEmapFromRow(query));
    return maps;
}

// The counterpart of readMaps for selects on kObjectColumns, with the same empty list on failure.
// The caller gets the rows as finished records and needs the query no further.
QList<KVEmapObject*> readObjects(QSqlQuery& query, const char* what)
{
    QList<KVEmapObject*> objects;
    if (!query.exec()) {
        qCWarning(lcEmapTable) << what << query.lastError().text();
        return objects;
    }
    while (query.next())
        objects.append(kvEmapObjectFromRow(query));
    return objects;
}

// For selects whose first column is an id. Rows are neither filtered nor merged: a null reads as
// 0, and an id found in three rows appears three times.
QList<qint64> readIds(QSqlQuery& query, const char* what)
{
    QList<qint64> ids;
    if (!query.exec()) {
        qCWarning(lcEmapTable) << what << query.lastError().text();
        return ids;
    }
    while (query.next())
        ids.append(query.value(0).toLongLong());
    return ids;
}

// True means that the statement ran, not that it changed a row: an update or delete whose ID
// matches nothing also succeeds.
bool execWrite(QSqlQuery& query, const char* what)
{
    if (query.exec())
        return true;
    qCWarning(lcEmapTable) << what << query.lastError().text();
    return false;
}

// The guard the object writes call before linkColumn and linkValue, which treat anything that is
// not a channel as a hot region.
bool knownType(const KVEmapObject* object)
{
    return object->Type == KVEmapObject::Channel || object->Type == KVEmapObject::HotRegion;
}

// The id column the object's type uses and its value.
QString linkColumn(const KVEmapObject* object)
{
    return object->Type == KVEmapObject::Channel ? QStringLiteral("ChannelID")
                                                 : QStringLiteral("LinkMapID");
}

// Has to choose by the same test as linkColumn, since the column name and the bound value end up
// in one statement.
qint64 linkValue(const KVEmapObject* object)
{
    return object->Type == KVEmapObject::Channel ? object->ChannelID : object->LinkMapID;
}

} // namespace

QString kvEmapFolder()
{
    // Cuts the file name off at the last slash, so a settings file "/a/b/c.ini" gives
    // "/a/b/E-Map/". The folder is neither created nor checked here.
    const QString settingsPath = Model_ServiceLocator::appSettings()
        ? Model_ServiceLocator::appSettings()->fileName()
        : QString();
    return settingsPath.left(settingsPath.lastIndexOf(QLatin1Char('/'))) +
        QStringLiteral("/E-Map/");
}

// Goes through text with six significant digits, not six decimals: 1234.5678 becomes 1234.57, and
// 1234567 becomes 1234570. Rounding a value that has been rounded already leaves it as it is.
double kvEmapStoredReal(double value)
{
    return QString::number(value, 'g', 6).toDouble();
}

KVEmapTable::KVEmapTable() = default;

// Only Name and Path go into the new row. Zoom rate, coordinates and size of the record are not
// stored here; updateEmap writes them once the record has its ID.
KVEmap* KVEmapTable::addEmap(KVEmap* emap)
{
    if (!emap)
        return nullptr;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("INSERT INTO TEmap(Name, Path) VALUES(?, ?)"));
    query.addBindValue(emap->Name);
    query.addBindValue(emap->Path);
    if (!execWrite(query, "addEmap:"))
        return nullptr;
    // Taken from the same query right after the insert, before another statement can replace its
    // result. On failure this is not reached and the record keeps its old ID.
    emap->ID = query.lastInsertId().toLongLong();
    return emap;
}

// Overwrites every column but the ID, so the record must carry the full state of the map and not
// just the changed fields. The rounding applies to the bound values only: the record in memory
// keeps its unrounded numbers.
bool KVEmapTable::updateEmap(KVEmap* emap)
{
    if (!emap)
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("UPDATE TEmap SET Name = ?, Path = ?, ZoomRate = ?, "
                                 "CoordinateX = ?, CoordinateY = ?, Width = ?, Height = ? "
                                 "WHERE ID = ?"));
    query.addBindValue(emap->Name);
    query.addBindValue(emap->Path);
    query.addBindValue(kvEmapStoredReal(emap->ZoomRate));
    query.addBindValue(kvEmapStoredReal(emap->CoordinateX));
    query.addBindValue(kvEmapStoredReal(emap->CoordinateY));
    query.addBindValue(kvEmapStoredReal(emap->Width));
    query.addBindValue(kvEmapStoredReal(emap->Height));
    // Bound last because its placeholder stands in the WHERE clause, behind the seven column
    // values.
    query.addBindValue(emap->ID);
    return execWrite(query, "updateEmap:");
}

// Only the ID of the record is used. The record itself is not deleted and keeps its ID.
bool KVEmapTable::deleteEmap(KVEmap* emap)
{
    if (!emap)
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("DELETE FROM TEmap WHERE ID = ?"));
    query.addBindValue(emap->ID);
    return execWrite(query, "deleteEmap:");
}

// No order is requested, so callers must not rely on the sequence of the maps.
QList<KVEmap*> KVEmapTable::getAllEmaps()
{
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("SELECT %1 FROM TEmap").arg(kMapColumns));
    return readMaps(query, "getAllEmaps:");
}

// The subquery collects the targets of the hot regions on mapId, and the outer select keeps the
// maps not among them. With maps 1, 2 and 3 and a hot region on map 1 leading to 2, a call for 1
// returns only map 3. Links in the other direction do not count: a region on 3 leading to 1
// changes nothing.
QList<KVEmap*> KVEmapTable::getUnlinkedEmaps(qint64 mapId)
{
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("SELECT %1 FROM TEmap a WHERE a.ID NOT IN (SELECT b.LinkMapID "
                                 "FROM TEmapObject b WHERE b.EmapID = ? AND b.Type = 1) AND a.ID <> ?")
                      .arg(kMapColumns));
    // Bound twice for two placeholders: first as the map whose hot regions are looked up, then to
    // leave that map itself out of the result.
    query.addBindValue(mapId);
    query.addBindValue(mapId);
    return readMaps(query, "getUnlinkedEmaps:");
}

KVEmapObjectTable::KVEmapObjectTable() = default;

// The type is checked before anything is prepared, so an object of another type is refused without
// a database call or a log entry.
bool KVEmapObjectTable::addObject(KVEmapObject* object)
{
    if (!object || !knownType(object))
        return false;
    QSqlQuery& query = m_db.query();
    // A column name can't be bound as a value, so it is put into the text; it comes from one of
    // linkColumn's two literals. The other link column is not named and gets the table's default.
    query.prepare(QStringLiteral("INSERT INTO TEmapObject(CoordinateX, CoordinateY, Type, EmapID, "
                                 "%1, Name, ColorName) VALUES(?, ?, ?, ?, ?, ?, ?)")
                      .arg(linkColumn(object)));
    query.addBindValue(kvEmapStoredReal(object->CoordinateX));
    query.addBindValue(kvEmapStoredReal(object->CoordinateY));
    query.addBindValue(uint(object->Type));
    query.addBindValue(object->EmapID);
    query.addBindValue(linkValue(object));
    query.addBindValue(object->Name);
    query.addBindValue(object->ColorName);
    if (!execWrite(query, "addObject:"))
        return false;
    // Later updates and deletes find the row by this ID, so it must be taken over before the
    // record is used for them.
    object->ID = query.lastInsertId().toLongLong();
    return true;
}

// Rewrites the place, type, map, name and colour together with the one link column that belongs to
// the object's current type. The record has to be complete, since stale coordinates in it would
// overwrite the stored ones; for a mere renaming use updateObjectNameAndColor.
bool KVEmapObjectTable::updateObject(KVEmapObject* object)
{
    if (!object || !knownType(object))
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("UPDATE TEmapObject SET CoordinateX = ?, CoordinateY = ?, "
                                 "Type = ?, EmapID = ?, %1 = ?, Name = ?, ColorName = ? "
                                 "WHERE ID = ?")
                      .arg(linkColumn(object)));
    query.addBindValue(kvEmapStoredReal(object->CoordinateX));
    query.addBindValue(kvEmapStoredReal(object->CoordinateY));
    query.addBindValue(uint(object->Type));
    query.addBindValue(object->EmapID);
    query.addBindValue(linkValue(object));
    query.addBindValue(object->Name);
    query.addBindValue(object->ColorName);
    query.addBindValue(object->ID);
    return execWrite(query, "updateObject:");
}

// Leaves the coordinates out of the statement, so a record whose place is out of date can't move
// the stored object.
bool KVEmapObjectTable::updateObjectNameAndColor(const KVEmapObject* object)
{
    if (!object || !knownType(object))
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("UPDATE TEmapObject SET Name = ?, ColorName = ? WHERE ID = ?"));
    query.addBindValue(object->Name);
    query.addBindValue(object->ColorName);
    query.addBindValue(object->ID);
    return execWrite(query, "updateObjectNameAndColor:");
}

// Unlike the other writes it does not check the type, so a row of any type can be removed. The
// record stays the caller's.
bool KVEmapObjectTable::deleteObject(KVEmapObject* object)
{
    if (!object)
        return false;
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("DELETE FROM TEmapObject WHERE ID = ?"));
    query.addBindValue(object->ID);
    return execWrite(query, "deleteObject:");
}

// Returns channels and hot regions together; the Type of each record tells them apart. An unknown
// map id gives an empty list.
QList<KVEmapObject*> KVEmapObjectTable::getObjectsOfMap(qint64 mapId)
{
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("SELECT %1 FROM TEmapObject WHERE EmapID = ?").arg(kObjectColumns));
    query.addBindValue(mapId);
    return readObjects(query, "getObjectsOfMap:");
}

QList<KVEmapObject*> KVEmapObjectTable::getChannelObjects()
{
    QSqlQuery& query = m_db.query();
    query.prepare(
        QStringLiteral("SELECT %1 FROM TEmapObject WHERE ChannelID NOTNULL").arg(kObjectColumns));
    return readObjects(query, "getChannelObjects:");
}

QList<std::pair<qint64, qint64>> KVEmapObjectTable::getChannelPlacements()
{
    QList<std::pair<qint64, qint64>> placements;
    // A query of its own that steps forward only: a large plan holds tens of thousands of rows.
    QSqlQuery query(m_db);
    // Must be set before the statement runs. The driver then need not keep rows already passed,
    // which suits the single walk below.
    query.setForwardOnly(true);
    // Two columns are enough for an index, so no record is created per row. The null test keeps a
    // row without a channel from entering the list as channel 0.
    query.prepare(
        QStringLiteral("SELECT ChannelID, EmapID FROM TEmapObject WHERE ChannelID NOTNULL AND Type = ?"));
    query.addBindValue(int(KVEmapObject::Channel));
    if (!query.exec()) {
        qCWarning(lcEmapTable) << "getChannelPlacements:" << query.lastError().text();
        return placements;
    }
    while (query.next())
        placements.append({ query.value(0).toLongLong(), query.value(1).toLongLong() });
    return placements;
}

// A map that holds several objects of the channel is listed once for each of them, so a caller
// that needs distinct maps has to remove the duplicates.
QList<qint64> KVEmapObjectTable::getMapIdsOfChannel(qint64 channelId)
{
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("SELECT EmapID FROM TEmapObject WHERE ChannelID = ?"));
    query.addBindValue(channelId);
    return readIds(query, "getMapIdsOfChannel:");
}

// Has no condition at all, so hot regions are included and a channel on two maps is listed twice.
// Callers have to sort out zeros and duplicates.
QList<qint64> KVEmapObjectTable::getChannelIds()
{
    QSqlQuery& query = m_db.query();
    query.prepare(QStringLiteral("SELECT ChannelID FROM TEmapObject"));
    return readIds(query, "getChannelIds:");
}
