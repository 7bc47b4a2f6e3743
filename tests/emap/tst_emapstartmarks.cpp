/*
 * Checks that channels placed on a map are marked in the group tree right after the services are
 * created. init() writes one device with four channels whose IDs are chosen to collide if they are
 * cut to 32 bits. The test then writes a map and its placements, lets the locator build both
 * models from the database, and compares the marked channels with the placed ones. The rows must
 * be in place before the services are created, since the marks are expected without any further
 * call.
 */
#include "../devices/devicelistfixture.h"

#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "emap/kvemap.h"
#include "emap/kvemapsmodel.h"
#include "emap/kvemaptable.h"
#include "kvtestsupport.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using DeviceListTest::exec;

// Ids past the 32-bit range next to small ones, some of which share their low word.
const qint64 kLow = 7;
// 2147483653, just above the signed 32-bit maximum; stored in a signed 32-bit integer it would
// turn negative.
const qint64 kPast31 = (qint64(1) << 31) + 5;
// 4294967303, whose low word is 7, the same as kLow.
const qint64 kPast32 = (qint64(1) << 32) + 7;
// Not placed by any data row, so it must stay unmarked in each run.
const qint64 kUnplaced = (qint64(1) << 33) + 9;

} // namespace

// The group tree and the map model made the way the program makes them after the login:
// the maps model marks the channels placed on a map in the tree the locator made before it.
class tst_EmapStartMarks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startMarksExactlyThePlacedChannels_data();
    void startMarksExactlyThePlacedChannels();

private:
    std::unique_ptr<Model_ServiceLocator> m_locator;
};

void tst_EmapStartMarks::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
}

// Builds the chain the tree needs: a device, a group, the device's entry in the group, and
// channels pointing to that entry.
void tst_EmapStartMarks::init()
{
    QString error;
    QVERIFY2(KvTest::freshDatabase(&error), qPrintable(error));
    QVERIFY(exec(QStringLiteral("INSERT INTO TDevice(ID, Name, Address, Port, ChannelNum, IsVirtualDevice) "
                                "VALUES(1, 'dvr', '10.0.0.1', 9000, 4, 0)"),
        {}));
    QVERIFY(exec(QStringLiteral("INSERT INTO TGroup(ID, Name, OrderNum) VALUES(1, 'group', 0)"), {}));
    QVERIFY(exec(QStringLiteral("INSERT INTO TGroupDevice(ID, Name, DeviceID, GroupID, OrderNum) "
                                "VALUES(1, 'dvr', 1, 1, 0)"),
        {}));
    int number = 0;
    // One counter fills both the channel number and the order, so the channels get 0 to 3 in the
    // order of this list.
    for (qint64 id : { kLow, kPast31, kPast32, kUnplaced }) {
        QVERIFY(exec(QStringLiteral("INSERT INTO TGroupChannel(ID, Name, GroupDeviceID, NO, StreamType, "
                                    "StreamContent, StreamProtocol, OrderNum, VirtualChID) "
                                    "VALUES(?, ?, 1, ?, 1, 1, 1, ?, 0)"),
            { id, QStringLiteral("ch %1").arg(number), number, number }));
        ++number;
    }
}

// Runs after a failed test too, which is why the locator is a member and not a local. Clearing the
// registrations lets the next data row register the two services again from a clean start.
void tst_EmapStartMarks::cleanup()
{
    m_locator.reset();
    Model_ServiceLocator::clearRegistrations();
}

void tst_EmapStartMarks::startMarksExactlyThePlacedChannels_data()
{
    QTest::addColumn<QList<qint64>>("placed");

    QTest::newRow("none") << QList<qint64> {};
    QTest::newRow("small id") << QList<qint64> { kLow };
    QTest::newRow("past the signed 32-bit range") << QList<qint64> { kPast31 };
    // If IDs were cut to 32 bits, channel 7 would be marked in place of or along with the placed
    // one.
    QTest::newRow("past 32 bits, low word of a small id") << QList<qint64> { kPast32 };
    QTest::newRow("twice on maps next to a small id") << QList<qint64> { kPast31, kPast31, kLow };
}

void tst_EmapStartMarks::startMarksExactlyThePlacedChannels()
{
    QFETCH(QList<qint64>, placed);

    KVEmap map(QStringLiteral("floor"), QStringLiteral("/floor.png"));
    {
        KVEmapTable maps;
        QVERIFY(maps.addEmap(&map));
    }
    KVEmapObjectTable objects;
    for (qint64 channelId : placed) {
        KVEmapObject object;
        object.Type = KVEmapObject::Channel;
        object.EmapID = map.ID;
        object.ChannelID = channelId;
        QVERIFY(objects.addObject(&object));
    }

    // The groups model is registered first because the maps model needs an existing tree to set
    // its marks in.
    KVGroupsModel::registerService();
    KVEMapsModel::registerService();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createServices();
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    QVERIFY(groups);
    QVERIFY(Model_ServiceLocator::eMapsModel());

    QCOMPARE(groups->rowCount(), 1);
    const QList<KVGroupChannel*> channels = groups->groups().first()->groupDevices().first()->channels();
    // Without this check the "none" row would also pass on an empty tree, as no channels means no
    // marks.
    QCOMPARE(channels.size(), 4);
    QSet<qint64> marked;
    for (const KVGroupChannel* channel : channels) {
        if (channel->onMap)
            marked.insert(channel->ID);
    }
    // Building a set folds repeated placements: kPast31 placed twice is expected once.
    QCOMPARE(marked, QSet<qint64>(placed.cbegin(), placed.cend()));
}

QTEST_MAIN(tst_EmapStartMarks)
#include "tst_emapstartmarks.moc"
