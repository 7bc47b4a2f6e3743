/*
 * Checks the in-memory map model and the back/next history that runs on top of it. Maps and
 * placements come either from rows written through the table classes or from calls on the model,
 * and the model's channel index is then compared with the expected lists. The history tests enter
 * map IDs while maps are removed from the model, because where a step lands depends on which maps
 * the model still holds. init() asks for a fresh database before each run, so rows from one test
 * do not reach the next.
 */
#include "common/kvdatabase.h"
#include "emap/kvemap.h"
#include "emap/kvemapforwordandbackup.h"
#include "emap/kvemapsmodel.h"
#include "emap/kvemaptable.h"
#include "kvtestsupport.h"

#include <QTest>

using Index = QMap<qint64, QList<qint64>>;

class TstEmapsModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void loadsMapsAndIndex();
    void removeChannelMap();
    void takeChannelsOnlyOn();
    void wideChannelIdsStayApart();
    void mapNamesAreCaseSensitive();
    void containsMap();
    void modifyCopiesValues();

    void historyScript_data();
    void historyScript();
    void historyWithoutModel();
    void enterMapClearsForward();
    void nothingToStepToKeepsState();
};

void TstEmapsModel::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
}

// Qt Test calls this before each test function and before each data row of historyScript(); if the
// check fails, the test body is not run.
void TstEmapsModel::init()
{
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
}

// Writes the rows first and builds the model last, because the model is expected to pick up maps
// and placements from the database when it is constructed.
void TstEmapsModel::loadsMapsAndIndex()
{
    KVEmap first(QStringLiteral("a"), QStringLiteral("/a.png"));
    KVEmap second(QStringLiteral("b"), QStringLiteral("/b.png"));
    KVEmapTable maps;
    QVERIFY(maps.addEmap(&first));
    QVERIFY(maps.addEmap(&second));
    {
        KVDatabase db;
        QVERIFY(db.query().exec(QStringLiteral("INSERT INTO TGroupChannel(ID) VALUES(7)")));
    }
    KVEmapObjectTable objects;
    // second.ID is listed twice so that one channel sits on the same map two times; the index must
    // keep both entries.
    for (qint64 mapId : { first.ID, second.ID, second.ID }) {
        KVEmapObject object;
        object.Type = KVEmapObject::Channel;
        object.EmapID = mapId;
        object.ChannelID = 7;
        QVERIFY(objects.addObject(&object));
    }
    // A hot region has a target map but no channel, so it must leave no trace in the channel index
    // compared below.
    KVEmapObject region;
    region.Type = KVEmapObject::HotRegion;
    region.EmapID = first.ID;
    region.LinkMapID = second.ID;
    QVERIFY(objects.addObject(&region));

    KVEMapsModel model;
    QCOMPARE(model.emaps().size(), 2);
    QCOMPARE(model.emaps()[1]->Name, QStringLiteral("b"));
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into further macro arguments.
    QCOMPARE(model.channelMaps(), (Index { { 7, { first.ID, second.ID, second.ID } } }));
}

// The result tells whether the channel is on no map any more, not whether something was removed.
// One call takes away one placement: [7, 7] becomes [7] and gives false, then the entry disappears
// and the call gives true.
void TstEmapsModel::removeChannelMap()
{
    KVEMapsModel model;
    model.addChannelMap(3, 7);
    model.addChannelMap(3, 7);
    QVERIFY(!model.removeChannelMap(3, 7));
    QCOMPARE(model.channelMaps(), (Index { { 3, { 7 } } }));
    QVERIFY(model.removeChannelMap(3, 7));
    QVERIFY(model.channelMaps().isEmpty());
    // A channel without entry is on no map.
    QVERIFY(model.removeChannelMap(4, 7));
    // A deleted channel is forgotten whatever it was on.
    model.addChannelMap(5, 1);
    model.addChannelMap(5, 2);
    // Map ID -1 drops the whole entry of the channel. The result is still false here although
    // nothing is left, so it must not be read as "still placed" in this case.
    QVERIFY(!model.removeChannelMap(5, -1));
    QVERIFY(model.channelMaps().isEmpty());
}

// Each channel loses one placement on map 7, and the channels whose list held just that one entry
// are returned. Channel 5 with [7] is returned, 6 with [7, 8] keeps [8], and 9 with [7, 7] keeps
// [7].
void TstEmapsModel::takeChannelsOnlyOn()
{
    KVEMapsModel model;
    model.addChannelMap(5, 7);
    model.addChannelMap(6, 7);
    model.addChannelMap(6, 8);
    model.addChannelMap(9, 7);
    model.addChannelMap(9, 7);
    QCOMPARE(model.takeChannelsOnlyOn(7), (QList<qint64> { 5 }));
    // Compared list by list: Qt 6.4 compares an emptied list with a never-filled one through
    // memcmp on a null pointer, which the undefined-behaviour checks reject.
    const Index maps = model.channelMaps();
    // Key 5 must still be there with an empty list. The keys are checked separately because
    // value(5) would also give an empty list for a missing key.
    QCOMPARE(maps.keys(), (QList<qint64> { 5, 6, 9 }));
    QVERIFY(maps.value(5).isEmpty());
    QCOMPARE(maps.value(6), (QList<qint64> { 8 }));
    QCOMPARE(maps.value(9), (QList<qint64> { 7 }));
}

void TstEmapsModel::wideChannelIdsStayApart()
{
    // 4294967301, whose low 32 bits are 5. An index that cut IDs to 32 bits would merge this
    // channel with channel 5 below.
    const qint64 wide = (qint64(1) << 32) + 5;
    KVEMapsModel model;
    model.addChannelMap(wide, 7);
    model.addChannelMap(5, 8);
    QCOMPARE(model.takeChannelsOnlyOn(7), (QList<qint64> { wide }));
    QCOMPARE(model.channelMaps().value(5), (QList<qint64> { 8 }));
}

void TstEmapsModel::mapNamesAreCaseSensitive()
{
    KVEMapsModel model;
    QVERIFY(model.addEmap(new KVEmap(QStringLiteral("Floor"), QStringLiteral("/f.png"))));
    QVERIFY(model.hasMapName(QStringLiteral("Floor")));
    QVERIFY(!model.hasMapName(QStringLiteral("floor")));
}

void TstEmapsModel::containsMap()
{
    KVEMapsModel model;
    // -1 counts as contained even in an empty model: the history uses it for the map list, and a
    // step back to the list has to be accepted.
    QVERIFY(model.containsMap(-1));
    auto* emap = new KVEmap(QStringLiteral("m"), QStringLiteral("/m.png"));
    QVERIFY(model.addEmap(emap));
    QVERIFY(model.containsMap(emap->ID));
    QVERIFY(!model.containsMap(emap->ID + 1));
    // removeEmap() takes the map out of the model but leaves the object alive: its ID is read
    // afterwards and the test deletes it.
    QVERIFY(model.removeEmap(emap));
    QVERIFY(!model.containsMap(emap->ID));
    delete emap;
}

// The model copies the values into the object it already holds, found by ID, so the pointer taken
// before the change shows the new name and zoom. The changed record stays a local of the caller.
void TstEmapsModel::modifyCopiesValues()
{
    KVEMapsModel model;
    auto* emap = new KVEmap(QStringLiteral("m"), QStringLiteral("/m.png"));
    QVERIFY(model.addEmap(emap));
    KVEmap changed(*emap);
    changed.Name = QStringLiteral("n");
    changed.ZoomRate = 2.5;
    QVERIFY(model.modifyEmap(&changed));
    QCOMPARE(emap->Name, QStringLiteral("n"));
    QCOMPARE(emap->ZoomRate, 2.5);
    // No map has this ID, so the change must be refused instead of being added as a new map.
    changed.ID += 100;
    QVERIFY(!model.modifyEmap(&changed));
}

// Steps: positive "open N", "back", "next", "delete N"; each back/next result is recorded.
void TstEmapsModel::historyScript_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<qint64>>("results");
    QTest::addColumn<qint64>("current");

    // Starting at -1, the two opens leave back as [-1, 5] with 7 current. Stepping back gives 5,
    // then -1, then -2 because nothing is left; the failed step keeps the forward entries, so next
    // gives 5 and 7.
    QTest::newRow("back to the list and forward again")
        << QStringList { "open 5", "open 7", "back", "back", "back", "next", "next" }
        << QList<qint64> { 5, -1, -2, 5, 7 } << qint64(7);
    // Back holds [-1, 5, 6] and 6 is gone. The expected landing place is -1, not 5.
    QTest::newRow("back over a deleted map") << QStringList { "open 5", "open 6", "open 7", "delete 6",
        "back" } << QList<qint64> { -1 } << qint64(-1);
    // The deleted map 7 is still the current one when the list is entered, so back meets a stale
    // entry first. The expected result is again -1.
    QTest::newRow("current map deleted while shown") << QStringList { "open 5", "open 7", "delete 7",
        "open -1", "back" } << QList<qint64> { -1 } << qint64(-1);
}

void TstEmapsModel::historyScript()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<qint64>, results);
    QFETCH(qint64, current);

    KVEMapsModel model;
    QMap<qint64, KVEmap*> byNumber;
    // Ids by number, kept after a map is deleted (its record is gone then).
    QMap<qint64, qint64> ids;
    // The scripts speak of maps 5, 6 and 7, while the real IDs are given when the maps are added,
    // so both directions are translated.
    for (qint64 n : { 5, 6, 7 }) {
        auto* emap = new KVEmap(QString::number(n), QStringLiteral("/m.png"));
        QVERIFY(model.addEmap(emap));
        byNumber.insert(n, emap);
        ids.insert(n, emap->ID);
    }
    // Negative values are markers, not maps, and pass through unchanged.
    auto idOf = [&](qint64 n) { return n < 0 ? n : ids.value(n); };
    // An ID that belongs to no test map is returned as it is, which lets -1 and -2 reach the
    // result list.
    auto numberOf = [&](qint64 id) {
        for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
            if (it.value() == id)
                return it.key();
        }
        return id;
    };

    KVEmapForwordAndBackup history(&model);
    history.setCurrentMapId(-1);
    QList<qint64> got;
    for (const QString& step : steps) {
        const QStringList words = step.split(QLatin1Char(' '));
        if (words[0] == QLatin1String("open")) {
            history.enterMap(idOf(words[1].toLongLong()));
        } else if (words[0] == QLatin1String("delete")) {
            // take() also drops the pointer from byNumber, so no dangling entry stays behind; ids
            // keeps the number for later translation.
            KVEmap* emap = byNumber.take(words[1].toLongLong());
            QVERIFY(model.removeEmap(emap));
            delete emap;
        } else if (words[0] == QLatin1String("back")) {
            got << numberOf(history.backup());
        } else {
            got << numberOf(history.next());
        }
    }
    QCOMPARE(got, results);
    QCOMPARE(numberOf(history.currentMapId()), current);
}

// With no model a map cannot be confirmed to exist, so the step gives -2 and the current map
// stays. canBackup() remains true, so it does not promise that a step will succeed.
void TstEmapsModel::historyWithoutModel()
{
    KVEmapForwordAndBackup history(nullptr);
    history.enterMap(5);
    QCOMPARE(history.backup(), qint64(-2));
    QCOMPARE(history.currentMapId(), qint64(5));
    QVERIFY(history.canBackup());
}

// No current map is set first, so the -1 returned by the step back also shows that a new history
// starts at the list. Entering a map after stepping back discards the forward entries.
void TstEmapsModel::enterMapClearsForward()
{
    KVEMapsModel model;
    auto* emap = new KVEmap(QStringLiteral("m"), QStringLiteral("/m.png"));
    QVERIFY(model.addEmap(emap));
    KVEmapForwordAndBackup history(&model);
    history.enterMap(emap->ID);
    QCOMPARE(history.backup(), qint64(-1));
    QVERIFY(history.canNext());
    history.enterMap(emap->ID);
    QVERIFY(!history.canNext());
}

void TstEmapsModel::nothingToStepToKeepsState()
{
    KVEMapsModel model;
    QList<KVEmap*> maps;
    for (int i = 0; i < 3; ++i) {
        maps << new KVEmap(QString::number(i), QStringLiteral("/m.png"));
        QVERIFY(model.addEmap(maps.last()));
    }
    // Back [5, 6], current 7, map 6 deleted.
    KVEmapForwordAndBackup history(&model);
    history.setCurrentMapId(maps[0]->ID);
    history.enterMap(maps[1]->ID);
    history.enterMap(maps[2]->ID);
    QVERIFY(model.removeEmap(maps[1]));
    // A copy taken before the step, to prove that a step which finds no target leaves the stack as
    // it was and does not use up the stale entry.
    const QStack<qint64> back = history.backStack();
    QCOMPARE(history.backup(), qint64(-2));
    QCOMPARE(history.currentMapId(), maps[2]->ID);
    QCOMPARE(history.backStack(), back);
    QVERIFY(history.forwardStack().isEmpty());
    delete maps[1];
}

QTEST_MAIN(TstEmapsModel)
#include "tst_emapsmodel.moc"
