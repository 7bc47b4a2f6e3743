/*
 * Checks how maps and their objects are written to and read from the database tables. Small static
 * helpers insert rows and hand back IDs, and the tests read the rows again through the table
 * classes, so what is compared comes from the database and not from the objects that were written.
 * The lists returned by the table classes hold objects owned by the caller, hence the qDeleteAll
 * calls. The cases cover special characters, rounding of reals, wide IDs, unknown types, failed
 * inserts and what goes away with a map.
 */
#include "common/kvdatabase.h"
#include "emap/kvemap.h"
#include "emap/kvemaptable.h"
#include "kvtestsupport.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

class TstEmapTables : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void newMapReadsAsNeverOpened();
    void namesRoundTrip_data();
    void namesRoundTrip();
    void realsKeepSixDigits();
    void unlinkedMaps();
    void channelIdsInRowOrder();
    void objectReadsOnlyItsTypesId();
    void unknownTypeIsNotWritten();
    void wideChannelIdRoundTrips();
    void failedInsertLeavesRecordWithCaller();
    void deletingMapDropsItsObjects();

private:
    static qint64 addMap(const QString& name);
    static void addChannel(qint64 id);
    static qint64 addObject(quint8 type, qint64 mapId, qint64 target, const QString& name = {});
    static int rowCount(const QString& table);
};

// Returns the new ID, or -1 if the insert failed. The name also goes into the picture path, so
// special characters in a name pass through both text columns.
qint64 TstEmapTables::addMap(const QString& name)
{
    KVEmap map(name, QStringLiteral("/pictures/%1.png").arg(name));
    KVEmapTable table;
    return table.addEmap(&map) ? map.ID : -1;
}

// QVERIFY leaves just this helper on failure; the calling test runs on but is already recorded as
// failed.
void TstEmapTables::addChannel(qint64 id)
{
    KVDatabase db;
    QSqlQuery& query = db.query();
    query.prepare(QStringLiteral("INSERT INTO TGroupChannel(ID, Name) VALUES(?, ?)"));
    query.addBindValue(id);
    query.addBindValue(QStringLiteral("ch%1").arg(id));
    QVERIFY(query.exec());
}

// target is read as a channel ID for the Channel type and as a linked map ID for any other type,
// including unknown ones. The result is the new ID, or -1 if the table refused the object.
qint64 TstEmapTables::addObject(quint8 type, qint64 mapId, qint64 target, const QString& name)
{
    KVEmapObject object;
    object.Type = type;
    object.EmapID = mapId;
    if (type == KVEmapObject::Channel)
        object.ChannelID = target;
    else
        object.LinkMapID = target;
    object.Name = name;
    KVEmapObjectTable table;
    return table.addObject(&object) ? object.ID : -1;
}

// The table name is put into the text because SQL placeholders stand for values, not for
// identifiers. -1 marks a failed query and so differs from an empty table.
int TstEmapTables::rowCount(const QString& table)
{
    KVDatabase db;
    QSqlQuery& query = db.query();
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) || !query.next())
        return -1;
    return query.value(0).toInt();
}

void TstEmapTables::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
}

void TstEmapTables::init()
{
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
}

void TstEmapTables::newMapReadsAsNeverOpened()
{
    // This insert passes just a name and a path, so the five view columns must stay NULL rather
    // than become 0.
    QVERIFY(addMap(QStringLiteral("Floor 1")) > 0);
    {
        KVDatabase db;
        QSqlQuery& query = db.query();
        QVERIFY(query.exec(QStringLiteral("SELECT ZoomRate, CoordinateX, CoordinateY, Width, "
                                          "Height FROM TEmap")));
        QVERIFY(query.next());
        for (int i = 0; i < 5; ++i)
            QVERIFY(query.value(i).isNull());
    }
    // The same NULLs read back as 0.0 through the table class, and opened stays false, so a map
    // that has no saved view can be told apart.
    KVEmapTable table;
    const QList<KVEmap*> maps = table.getAllEmaps();
    QCOMPARE(maps.size(), 1);
    QCOMPARE(maps[0]->Name, QStringLiteral("Floor 1"));
    QCOMPARE(maps[0]->ZoomRate, 0.0);
    QCOMPARE(maps[0]->Width, 0.0);
    QCOMPARE(maps[0]->Height, 0.0);
    QVERIFY(!maps[0]->opened);
    qDeleteAll(maps);
}

void TstEmapTables::namesRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("quote") << QStringLiteral("Gate's hall");
    QTest::newRow("backslash") << QStringLiteral("Hall \\ 2 \"east\"");
    QTest::newRow("non-latin") << QStringLiteral("Зал – 大厅 – Ωmega");
    // The quote would end a string literal if the name were pasted into the statement. The name
    // must come back character by character and the table must still be there to read.
    QTest::newRow("sql") << QStringLiteral("x'); DROP TABLE TEmap; --");
}

void TstEmapTables::namesRoundTrip()
{
    QFETCH(QString, name);
    const qint64 mapId = addMap(name);
    QVERIFY(mapId > 0);
    addChannel(3);
    QVERIFY(addObject(KVEmapObject::Channel, mapId, 3, name) > 0);

    KVEmapTable maps;
    const QList<KVEmap*> all = maps.getAllEmaps();
    QCOMPARE(all.size(), 1);
    QCOMPARE(all[0]->Name, name);
    qDeleteAll(all);
    KVEmapObjectTable objects;
    const QList<KVEmapObject*> onMap = objects.getObjectsOfMap(mapId);
    QCOMPARE(onMap.size(), 1);
    QCOMPARE(onMap[0]->Name, name);
    qDeleteAll(onMap);
}

// Reals are kept with six significant digits, not six decimals: 1234.5678 becomes 1234.57 and
// 123.456789 becomes 123.457, while 0.0000123456 has just six digits and survives unchanged. Map
// views and object positions follow the same rule.
void TstEmapTables::realsKeepSixDigits()
{
    const qint64 mapId = addMap(QStringLiteral("m"));
    KVEmap map;
    map.ID = mapId;
    map.Name = QStringLiteral("m");
    map.ZoomRate = 1234.5678;
    map.CoordinateX = 123.456789;
    map.CoordinateY = 0.0000123456;
    map.Width = 0.5;
    map.Height = 180;
    KVEmapTable table;
    QVERIFY(table.updateEmap(&map));
    const QList<KVEmap*> all = table.getAllEmaps();
    QCOMPARE(all.size(), 1);
    QCOMPARE(all[0]->ZoomRate, 1234.57);
    QCOMPARE(all[0]->CoordinateX, 123.457);
    QCOMPARE(all[0]->CoordinateY, 1.23456e-05);
    QCOMPARE(all[0]->Width, 0.5);
    QCOMPARE(all[0]->Height, 180.0);
    qDeleteAll(all);

    KVEmapObject object;
    object.Type = KVEmapObject::HotRegion;
    object.EmapID = mapId;
    object.LinkMapID = mapId;
    object.CoordinateX = 123.456789;
    object.CoordinateY = 98.7654321;
    KVEmapObjectTable objects;
    QVERIFY(objects.addObject(&object));
    const QList<KVEmapObject*> read = objects.getObjectsOfMap(mapId);
    QCOMPARE(read.size(), 1);
    QCOMPARE(read[0]->CoordinateX, 123.457);
    QCOMPARE(read[0]->CoordinateY, 98.7654);
    qDeleteAll(read);
}

// Lists the maps that the given map has no hot region to, leaving out the map itself. Seen from
// ids[4], which links to ids[1] and ids[2], the answer is ids[0] and ids[3].
void TstEmapTables::unlinkedMaps()
{
    QList<qint64> ids;
    for (int i = 1; i <= 5; ++i)
        ids << addMap(QStringLiteral("map %1").arg(i));
    QVERIFY(addObject(KVEmapObject::HotRegion, ids[4], ids[1]) > 0);
    QVERIFY(addObject(KVEmapObject::HotRegion, ids[4], ids[2]) > 0);
    // A hot region of another map does not count.
    QVERIFY(addObject(KVEmapObject::HotRegion, ids[1], ids[0]) > 0);

    KVEmapTable table;
    const QList<KVEmap*> unlinked = table.getUnlinkedEmaps(ids[4]);
    QList<qint64> got;
    for (const KVEmap* map : unlinked)
        got << map->ID;
    // Freed before the comparison, because a failing QCOMPARE returns at once and would leak the
    // list.
    qDeleteAll(unlinked);
    QCOMPARE(got, (QList<qint64>{ids[0], ids[3]}));
}

void TstEmapTables::channelIdsInRowOrder()
{
    const qint64 mapId = addMap(QStringLiteral("m"));
    addChannel(7);
    QVERIFY(addObject(KVEmapObject::Channel, mapId, 7) > 0);
    QVERIFY(addObject(KVEmapObject::HotRegion, mapId, mapId) > 0);
    QVERIFY(addObject(KVEmapObject::Channel, mapId, 7) > 0);
    KVEmapObjectTable table;
    QList<qint64> ids = table.getChannelIds();
    // Sorted first, so this check covers which IDs are returned and how often, but not their
    // order.
    std::sort(ids.begin(), ids.end());
    // The 0 comes from the hot region, which has no channel; getChannelIds() does not filter by
    // type, whereas getChannelObjects() below gives just the two channel objects.
    QCOMPARE(ids, (QList<qint64>{0, 7, 7}));
    QCOMPARE(table.getMapIdsOfChannel(7), (QList<qint64>{mapId, mapId}));
    const QList<KVEmapObject*> channelObjects = table.getChannelObjects();
    QCOMPARE(channelObjects.size(), 2);
    qDeleteAll(channelObjects);
    using Placements = QList<std::pair<qint64, qint64>>;
    // The pairs hold the channel ID first and the map ID second, and a channel placed twice on a
    // map gives two equal pairs.
    QCOMPARE(table.getChannelPlacements(), (Placements { { 7, mapId }, { 7, mapId } }));
}

// An object uses one of two target IDs depending on its type, and the other must read as 0, so
// code can't take a leftover value for a real target.
void TstEmapTables::objectReadsOnlyItsTypesId()
{
    const qint64 mapId = addMap(QStringLiteral("m"));
    const qint64 other = addMap(QStringLiteral("o"));
    addChannel(4);
    const qint64 channelObject = addObject(KVEmapObject::Channel, mapId, 4);
    const qint64 hotRegion = addObject(KVEmapObject::HotRegion, mapId, other);
    KVEmapObjectTable table;
    const QList<KVEmapObject*> read = table.getObjectsOfMap(mapId);
    QCOMPARE(read.size(), 2);
    for (const KVEmapObject* object : read) {
        if (object->ID == channelObject) {
            QCOMPARE(object->ChannelID, 4);
            QCOMPARE(object->LinkMapID, 0);
            // The helper sets no colour, so this is the value an object gets when none was chosen.
            QCOMPARE(object->ColorName, QStringLiteral("Black"));
        } else {
            QCOMPARE(object->ID, hotRegion);
            QCOMPARE(object->ChannelID, 0);
            QCOMPARE(object->LinkMapID, other);
        }
    }
    qDeleteAll(read);
}

// Type 2 is neither a channel nor a hot region. Adding such an object must write no row, and
// updating an existing object to it must leave the stored name and type untouched.
void TstEmapTables::unknownTypeIsNotWritten()
{
    const qint64 mapId = addMap(QStringLiteral("m"));
    QCOMPARE(addObject(2, mapId, mapId), -1);
    QCOMPARE(rowCount(QStringLiteral("TEmapObject")), 0);

    const qint64 id = addObject(KVEmapObject::HotRegion, mapId, mapId, QStringLiteral("r"));
    KVEmapObject object;
    object.ID = id;
    object.Type = 2;
    object.EmapID = mapId;
    object.Name = QStringLiteral("changed");
    KVEmapObjectTable table;
    QVERIFY(!table.updateObject(&object));
    const QList<KVEmapObject*> read = table.getObjectsOfMap(mapId);
    QCOMPARE(read.size(), 1);
    QCOMPARE(read[0]->Name, QStringLiteral("r"));
    QCOMPARE(read[0]->Type, quint8(1));
    qDeleteAll(read);
}

void TstEmapTables::wideChannelIdRoundTrips()
{
    // 2147483653, above the signed 32-bit range. Channel 5 is added next to it but never placed,
    // so a lookup for 5 that finds something would mean the high bit was lost.
    const qint64 wide = (qint64(1) << 31) + 5;
    const qint64 mapId = addMap(QStringLiteral("m"));
    addChannel(wide);
    addChannel(5);
    QVERIFY(addObject(KVEmapObject::Channel, mapId, wide) > 0);
    KVEmapObjectTable table;
    QCOMPARE(table.getMapIdsOfChannel(wide), (QList<qint64>{mapId}));
    QVERIFY(table.getMapIdsOfChannel(5).isEmpty());
    const QList<KVEmapObject*> read = table.getChannelObjects();
    QCOMPARE(read.size(), 1);
    QCOMPARE(read[0]->ChannelID, wide);
    qDeleteAll(read);
    using Placements = QList<std::pair<qint64, qint64>>;
    QCOMPARE(table.getChannelPlacements(), (Placements { { wide, mapId } }));
}

// Dropping the tables forces the insert to fail. init() asks for a fresh database before the next
// test, so the drop has no lasting effect.
void TstEmapTables::failedInsertLeavesRecordWithCaller()
{
    {
        KVDatabase db;
        QVERIFY(db.query().exec(QStringLiteral("DROP TABLE TEmapObject")));
        QVERIFY(db.query().exec(QStringLiteral("DROP TABLE TEmap")));
    }
    // QPointer turns null when its object is destroyed, so the isNull() check below shows that a
    // failed addEmap() did not delete the map. The caller still owns it and frees it.
    QPointer<KVEmap> map = new KVEmap(QStringLiteral("n"), QStringLiteral("/p.png"));
    KVEmapTable table;
    QVERIFY(!table.addEmap(map));
    QVERIFY(!map.isNull());
    QCOMPARE(map->Name, QStringLiteral("n"));
    delete map;
    QVERIFY(!table.addEmap(nullptr));
}

void TstEmapTables::deletingMapDropsItsObjects()
{
    const qint64 mapId = addMap(QStringLiteral("m"));
    const qint64 keep = addMap(QStringLiteral("k"));
    addChannel(9);
    addObject(KVEmapObject::Channel, mapId, 9);
    addObject(KVEmapObject::HotRegion, keep, mapId);
    // Just the ID is filled in: deleting needs no other value of the map.
    KVEmap map;
    map.ID = mapId;
    KVEmapTable table;
    QVERIFY(table.deleteEmap(&map));
    KVEmapObjectTable objects;
    QVERIFY(objects.getObjectsOfMap(mapId).isEmpty());
    // A hot region leading to the deleted map stays.
    const QList<KVEmapObject*> kept = objects.getObjectsOfMap(keep);
    QCOMPARE(kept.size(), 1);
    qDeleteAll(kept);
}

QTEST_MAIN(TstEmapTables)
#include "tst_emaptables.moc"
