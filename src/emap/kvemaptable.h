#pragma once

#include "common/kvdatabase.h"

#include <QList>
#include <QString>

#include <utility>

class KVEmap;
class KVEmapObject;
class QSqlQuery;

// The folder beside the user settings file that keeps the map pictures, ending in "/".
QString kvEmapFolder();

// Reals keep six significant digits in the tables, so what a caller stores reads back the
// same whichever way it went in.
double kvEmapStoredReal(double value);

// The columns the tables' selects name, in the order the row readers below take them.
QString kvEmapColumns();
QString kvEmapObjectColumns();
// The record of the row a select of those columns stands on: new, parentless, the caller's.
// Whatever a row holds (text, a blob, null) reads as a value of the record's field.
KVEmap* kvEmapFromRow(const QSqlQuery& query);
KVEmapObject* kvEmapObjectFromRow(const QSqlQuery& query);

// TEmap. One statement per call on this thread's connection; lists hold new parentless
// records that the caller owns.
class KVEmapTable
{
public:
    KVEmapTable();

    // The same record with its ID set from the new row. Null for null and on failure; the
    // record stays the caller's either way.
    KVEmap* addEmap(KVEmap* emap);
    bool updateEmap(KVEmap* emap);
    // The schema's cascade removes the map's objects.
    bool deleteEmap(KVEmap* emap);
    QList<KVEmap*> getAllEmaps();
    // The maps other than mapId that no hot region of mapId leads to yet.
    QList<KVEmap*> getUnlinkedEmaps(qint64 mapId);

private:
    KVDatabase m_db;
};

// TEmapObject. Objects of a type other than channel or hot region are neither inserted nor
// updated.
class KVEmapObjectTable
{
public:
    KVEmapObjectTable();

    bool addObject(KVEmapObject* object);
    bool updateObject(KVEmapObject* object);
    // Writes the record's Name and ColorName only: its place stays as stored.
    bool updateObjectNameAndColor(const KVEmapObject* object);
    bool deleteObject(KVEmapObject* object);
    QList<KVEmapObject*> getObjectsOfMap(qint64 mapId);
    // Every channel object of every map.
    QList<KVEmapObject*> getChannelObjects();
    // The channel and the map of every channel object, without the rest of the object: what
    // the maps model indexes at start.
    QList<std::pair<qint64, qint64>> getChannelPlacements();
    // One map id per object of the channel.
    QList<qint64> getMapIdsOfChannel(qint64 channelId);
    // One per row, 0 for a row without channel.
    QList<qint64> getChannelIds();

private:
    KVDatabase m_db;
};
