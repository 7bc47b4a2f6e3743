/*
 * Exercises KVGroupsModel when a device or a virtual channel is renamed, unchecked or removed, and
 * checks that tree items, database rows, signals and the calls recorded by Neighbours agree.
 * Before each test, init refills the tables and registers matching device objects in Devices;
 * createTree then loads the model from those rows. Rows the tree should show must therefore be
 * stored before createTree, while triggers added afterwards make chosen statements fail. The tests
 * address items by position: in each group the recorder's placement is at index 0, and in the
 * first two the virtual one is at index 1.
 */
#include "devicelistfixture.h"

#include "devices/kvgroup.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgrouptreedevicelookup.h"
#include "devices/kvvirtualchannel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <memory>

using namespace DeviceListTest;

namespace {

// Device lookup backed by a hash. It registers itself for as long as it lives and owns its
// devices, so a tree that uses them has to be destroyed first.
class Devices : public KVGroupTreeDeviceLookup
{
public:
    Devices() { install(this); }
    ~Devices() override
    {
        // Unregistered before the devices are deleted, so the lookup cannot hand out a dead
        // pointer.
        install(nullptr);
        qDeleteAll(byId);
    }
    KVDevice* deviceById(qint64 id) const override { return byId.value(id, nullptr); }
    // IDs must be distinct, since the destructor deletes only what the hash still holds.
    KVDevice* add(qint64 id, const QString& name, bool isVirtual = false)
    {
        auto* device = new KVDevice;
        device->ID = id;
        device->Name = name;
        device->IsVirtualDevice = isVirtual;
        byId.insert(id, device);
        return device;
    }
    QHash<qint64, KVDevice*> byId;
};

} // namespace

class tst_GroupsFollow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void renameReachesEveryPlacement();
    void renameNamesVirtualChannelsAfterTheRecorder();
    void failedPlacementUpdateStopsAndKeepsItsName();
    void nonPositiveIdIsRefused();
    void virtualDeviceRenamesOnlyItsFirstPlacement();
    void uncheckDropsChannelsOfTheDeviceOnly();
    void removeDeviceItemsRemovesEveryPlacement();
    void placementOutsideTheTreeIsIgnored();
    void removeVirtualChannelItemsRemovesTheMemberEverywhere();
    void memberChannelWhoseRowStaysStaysInTheTree();
    void uncheckVirtualChannelIgnoresMinusOne();

private:
    KVGroupsModel* createTree();

    // Declared in the order of creation: members are destroyed in reverse, so the tree goes before
    // the devices and neighbours.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<Neighbours> m_neighbours;
    std::unique_ptr<Devices> m_devices;
    std::unique_ptr<KVGroupsModel> m_tree;
    // Database IDs, stored anew by init for each test.
    qint64 m_dvr = -1;
    qint64 m_combined = -1;
    qint64 m_member = -1;
};

void tst_GroupsFollow::initTestCase()
{
    prepareProgram(m_locator);
    // The texts must be loaded because names of virtual channels are built with one of them.
    KVLanguage::create(QDir(KvTest::programFolder()).filePath(QStringLiteral("Language/ENU.xml")));
}

void tst_GroupsFollow::init()
{
    clearTables();
    m_neighbours = std::make_unique<Neighbours>();
    m_devices = std::make_unique<Devices>();
    // A recorder placed in three groups, and a virtual device with two of its channels.
    m_dvr = storeDevice("DVR", "10.4.0.1", 9000, "admin", "x", 4);
    m_combined = storeDevice("Combined", "", 0, "", "", 2, {}, 0, true);
    KVDevice* dvr = m_devices->add(m_dvr, "DVR");
    KVDevice* combined = m_devices->add(m_combined, "Combined", true);
    QList<qint64> members;
    // Channel numbers count from zero, so 1 and 3 show up as 2 and 4 in channel names.
    for (int n : { 1, 3 }) {
        auto* member = new KVVirtualChannel;
        member->VirtualDeviceID = m_combined;
        member->RealDeviceID = m_dvr;
        member->realDevice = dvr;
        member->ChannelNo = n;
        member->RowNo = int(members.size());
        QVERIFY(exec(
            "INSERT INTO TVirtualChannel(VirtualDeviceID, RealDeviceID, ChannelNo, RowNo) VALUES(?, ?, ?, ?)",
            { m_combined, m_dvr, n, member->RowNo }));
        // The row just inserted carries the highest ID, which links the object in memory to it.
        member->ID = count("SELECT MAX(ID) FROM TVirtualChannel");
        members << member->ID;
        combined->appendVirtualChannel(member);
    }
    // The member for channel number 1, which is channel 0 of both virtual placements.
    m_member = members.first();
    // G0 and G1 get both devices, G2 only the recorder. Each placement has its own name, such as
    // "DVR 1", so that a test can tell which one was changed.
    for (int g = 0; g < 3; ++g) {
        const qint64 group = storeGroup(QStringLiteral("G%1").arg(g), g);
        storePlacement(group, m_dvr, QStringLiteral("DVR %1").arg(g), 4);
        if (g < 2)
            storePlacement(group, m_combined, QStringLiteral("Combined %1").arg(g), 2, members, { 1, 3 });
    }
}

void tst_GroupsFollow::cleanup()
{
    // The tree goes first because its placements and channels point to devices that m_devices
    // deletes.
    m_tree.reset();
    m_devices.reset();
    m_neighbours.reset();
}

// Replaces the current tree with one loaded from the tables as they are now. The model tester is a
// child of the tree, so it checks every change the test makes and is deleted along with the tree.
KVGroupsModel* tst_GroupsFollow::createTree()
{
    m_tree = std::make_unique<KVGroupsModel>();
    new QAbstractItemModelTester(
        m_tree.get(), QAbstractItemModelTester::FailureReportingMode::QtTest, m_tree.get());
    return m_tree.get();
}

void tst_GroupsFollow::renameReachesEveryPlacement()
{
    KVGroupsModel* tree = createTree();
    QSignalSpy requests(tree, &KVGroupsModel::modifyItemRequest);
    QCOMPARE(tree->renameDevice(m_dvr, QStringLiteral("Gate")), 0);

    int placementRequests = 0;
    for (const auto& arguments : requests) {
        // The signal is also sent for channels, so requests are sorted by the object type in
        // argument 0; argument 2 is the new name.
        if (arguments.at(0).value<OBJECT_TYPE_E>() == OBJECT_GROUP_DEVICE) {
            ++placementRequests;
            QCOMPARE(arguments.at(2).toString(), QStringLiteral("Gate"));
        }
    }
    QCOMPARE(placementRequests, 3);
    for (KVGroup* group : tree->groups())
        QCOMPARE(group->groupDevices().first()->Name, QStringLiteral("Gate"));
    QCOMPARE(count("SELECT COUNT(*) FROM TGroupDevice WHERE Name = 'Gate'"), 3);
    // One log entry for each of the three placements.
    QCOMPARE(m_neighbours->count("writeModifyGroupDeviceLog"), 3);
}

void tst_GroupsFollow::renameNamesVirtualChannelsAfterTheRecorder()
{
    KVGroupsModel* tree = createTree();
    QSignalSpy requests(tree, &KVGroupsModel::modifyItemRequest);
    QCOMPARE(tree->renameDevice(m_dvr, QStringLiteral("Gate")), 0);

    const QString prefix = KVLanguage::text(1481);
    // With an empty text the expected names would lose their prefix and the LIKE pattern below
    // would prove little.
    QVERIFY(!prefix.isEmpty());
    KVGroupDevice* combined = tree->groups().first()->groupDevices().at(1);
    // Channel number 1 of the recorder gives "Gate_2": the new recorder name and the number
    // counted from one.
    QCOMPARE(combined->channels().at(0)->Name, QStringLiteral("%1(Gate_2)").arg(prefix));
    QCOMPARE(combined->channels().at(1)->Name, QStringLiteral("%1(Gate_4)").arg(prefix));
    // The virtual placement itself keeps its name.
    QCOMPARE(combined->Name, QStringLiteral("Combined 0"));
    // Two virtual placements with two channels each make four rows; the same four are expected as
    // requests and log entries.
    QCOMPARE(count("SELECT COUNT(*) FROM TGroupChannel WHERE Name LIKE ?", { prefix + "(Gate_%" }), 4);
    int channelRequests = 0;
    for (const auto& arguments : requests)
        channelRequests += arguments.at(0).value<OBJECT_TYPE_E>() == OBJECT_CHANNEL;
    QCOMPARE(channelRequests, 4);
    QCOMPARE(m_neighbours->count("writeModifyChannelLog"), 4);
}

void tst_GroupsFollow::failedPlacementUpdateStopsAndKeepsItsName()
{
    KVGroupsModel* tree = createTree();
    // The store of the second group's placement fails.
    QVERIFY(exec("CREATE TRIGGER block_rename BEFORE UPDATE ON TGroupDevice WHEN NEW.Name = 'Gate' "
                 "AND OLD.Name = 'DVR 1' BEGIN SELECT RAISE(ABORT, 'no'); END"));
    QSignalSpy requests(tree, &KVGroupsModel::modifyItemRequest);
    // Placements are renamed in tree order and the first failure ends the run. What was done
    // before it stays: G0 keeps the new name in the tree, while G1 and G2 keep their old ones.
    QCOMPARE(tree->renameDevice(m_dvr, QStringLiteral("Gate")), -1);
    QVERIFY(exec("DROP TRIGGER block_rename"));
    QCOMPARE(tree->groups().at(0)->groupDevices().first()->Name, QStringLiteral("Gate"));
    QCOMPARE(tree->groups().at(1)->groupDevices().first()->Name, QStringLiteral("DVR 1"));
    QCOMPARE(tree->groups().at(2)->groupDevices().first()->Name, QStringLiteral("DVR 2"));
    int placementRequests = 0;
    for (const auto& arguments : requests)
        placementRequests += arguments.at(0).value<OBJECT_TYPE_E>() == OBJECT_GROUP_DEVICE;
    // Only the placement that was stored is announced; the failed one sends no request.
    QCOMPARE(placementRequests, 1);
}

void tst_GroupsFollow::nonPositiveIdIsRefused()
{
    KVGroupsModel* tree = createTree();
    QCOMPARE(tree->renameDevice(0, QStringLiteral("x")), -1);
    // -1 is also the value the ID fields here hold before init has stored anything.
    QCOMPARE(tree->renameDevice(-1, QStringLiteral("x")), -1);
}

void tst_GroupsFollow::virtualDeviceRenamesOnlyItsFirstPlacement()
{
    KVGroupsModel* tree = createTree();
    QSignalSpy requests(tree, &KVGroupsModel::modifyItemRequest);
    // Unlike renameDevice, this call takes the device object and leaves the second placement,
    // "Combined 1", as it was.
    QCOMPARE(tree->renameDeviceItems(m_devices->deviceById(m_combined), QStringLiteral("Both")), 0);
    QCOMPARE(tree->groups().at(0)->groupDevices().at(1)->Name, QStringLiteral("Both"));
    QCOMPARE(tree->groups().at(1)->groupDevices().at(1)->Name, QStringLiteral("Combined 1"));
    QCOMPARE(requests.size(), 1);
    // For a real device the call reports success but sends no request, so the count stays at one.
    QCOMPARE(tree->renameDeviceItems(m_devices->deviceById(m_dvr), QStringLiteral("x")), 0);
    QCOMPARE(requests.size(), 1);
}

void tst_GroupsFollow::uncheckDropsChannelsOfTheDeviceOnly()
{
    KVGroupsModel* tree = createTree();
    KVGroupChannel* real = tree->groups().at(0)->groupDevices().at(0)->channels().at(0);
    KVGroupChannel* viaVirtual = tree->groups().at(0)->groupDevices().at(1)->channels().at(0);
    // Both channels have the recorder as their device, so comparing that pointer alone could not
    // tell them apart.
    QCOMPARE(viaVirtual->device, m_devices->deviceById(m_dvr));
    tree->checkedChannelList << real << viaVirtual;

    // A channel of a virtual placement belongs to the virtual device, though the recorder serves it.
    tree->uncheckDeviceChannels(m_devices->deviceById(m_dvr));
    QCOMPARE(tree->checkedChannelList, QList<KVGroupChannel*> { viaVirtual });
    tree->uncheckDeviceChannels(m_devices->deviceById(m_combined));
    QVERIFY(tree->checkedChannelList.isEmpty());
    // A null device must be accepted.
    tree->uncheckDeviceChannels(nullptr);
}

void tst_GroupsFollow::removeDeviceItemsRemovesEveryPlacement()
{
    KVGroupsModel* tree = createTree();
    QSignalSpy hotspots(tree, &KVGroupsModel::deleteItemForhotSpotDeleted);
    KVDevice* dvr = m_devices->deviceById(m_dvr);
    // The device row is deleted first, so the tree is cleaned up when the database no longer knows
    // the recorder.
    QVERIFY(exec("DELETE FROM TDevice WHERE ID = ?", { m_dvr }));
    tree->removeDeviceItems(dvr);
    // One signal for each placement, carrying a list with an entry for each of its four channels.
    QCOMPARE(hotspots.size(), 3);
    QCOMPARE(hotspots.first().first().value<QList<qint64>>().size(), 4);
    for (KVGroup* group : tree->groups()) {
        for (KVGroupDevice* placement : group->groupDevices())
            QVERIFY(placement->device() != dvr);
    }
    // The last group held only the recorder; it stays in the tree, now empty.
    QCOMPARE(tree->groups().at(2)->groupDevices().size(), 0);
    // Three placements with four channels each give twelve calls.
    QCOMPARE(m_neighbours->calls.filter("dropChannel:").size(), 12);
    QCOMPARE(m_neighbours->calls.filter("removeChannelRight:").size(), 12);
}

void tst_GroupsFollow::placementOutsideTheTreeIsIgnored()
{
    KVGroupsModel* tree = createTree();
    KVGroup stray;
    // The device is known to the tree, but the placement hangs under a group that is not part of
    // it.
    auto* placement = new KVGroupDevice(m_devices->deviceById(m_dvr), 0, &stray);
    QSignalSpy removed(tree, &QAbstractItemModel::rowsRemoved);
    tree->destroyDevResponse(placement);
    tree->destroyDevResponse(nullptr);
    QCOMPARE(removed.size(), 0);
}

void tst_GroupsFollow::removeVirtualChannelItemsRemovesTheMemberEverywhere()
{
    KVGroupsModel* tree = createTree();
    KVGroupChannel* member = tree->groups().at(1)->groupDevices().at(1)->channels().at(0);
    tree->checkedChannelList << member;
    QSignalSpy hotspots(tree, &KVGroupsModel::deleteItemForhotSpotDeleted);
    // The checked list holds plain pointers, so the channel is taken out of it before its item is
    // removed.
    tree->uncheckVirtualChannel(m_member);
    QVERIFY(tree->checkedChannelList.isEmpty());
    tree->removeVirtualChannelItems(m_combined, m_member);
    // The member is shown in G0 and G1, so there is one signal for each.
    QCOMPARE(hotspots.size(), 2);
    for (int g = 0; g < 2; ++g) {
        const QList<KVGroupChannel*> channels = tree->groups().at(g)->groupDevices().at(1)->channels();
        QCOMPARE(channels.size(), 1);
        QVERIFY(channels.first()->VirtualChID != m_member);
    }
    QCOMPARE(count("SELECT COUNT(*) FROM TGroupChannel WHERE VirtualChID = ?", { m_member }), 0);
    QCOMPARE(m_neighbours->calls.filter("stopChannelAlarmActions:").size(), 2);
    // With -1 for either ID the call must simply return; nothing is compared afterwards.
    tree->removeVirtualChannelItems(-1, m_member);
    tree->removeVirtualChannelItems(m_combined, -1);
}

// A channel row the database keeps comes back at the next start: the channel stays in the tree
// now as well, and the caller hears of it.
void tst_GroupsFollow::memberChannelWhoseRowStaysStaysInTheTree()
{
    KVGroupsModel* tree = createTree();
    KVGroupDevice* kept = tree->groups().at(1)->groupDevices().at(1);
    KVGroupChannel* keptChannel = kept->channels().at(0);
    QCOMPARE(keptChannel->VirtualChID, m_member);
    // Blocks deletion of the row in G1 only, so the same member can still be removed from G0.
    QVERIFY(
        exec(QStringLiteral("CREATE TRIGGER TTestKeepChannel BEFORE DELETE ON TGroupChannel WHEN OLD.ID = %1 "
                            "BEGIN SELECT RAISE(ABORT, 'kept'); END")
                 .arg(keptChannel->ID)));
    QSignalSpy hotspots(tree, &KVGroupsModel::deleteItemForhotSpotDeleted);
    QSignalSpy removed(tree, &QAbstractItemModel::rowsRemoved);
    const bool allRemoved = tree->removeVirtualChannelItems(m_combined, m_member);
    // Dropped before the checks: a failed check leaves the function at once, and the trigger would
    // then disturb the clearing of tables in the next init.
    QVERIFY(exec("DROP TRIGGER TTestKeepChannel"));

    // A single row that stays is enough for a false result, although G0 was cleaned up.
    QVERIFY(!allRemoved);
    QCOMPARE(hotspots.size(), 1);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(tree->groups().at(0)->groupDevices().at(1)->channels().size(), 1);
    QCOMPARE(kept->channels().size(), 2);
    // The very same item at its old position, not one loaded again.
    QCOMPARE(kept->channels().at(0), keptChannel);
    QCOMPARE(count("SELECT COUNT(*) FROM TGroupChannel WHERE VirtualChID = ?", { m_member }), 1);
    // Alarm actions are stopped only for the channel that really went, not for the one that
    // stayed.
    QCOMPARE(m_neighbours->calls.filter("stopChannelAlarmActions:").size(), 1);
}

void tst_GroupsFollow::uncheckVirtualChannelIgnoresMinusOne()
{
    KVGroupsModel* tree = createTree();
    KVGroupChannel* real = tree->groups().at(0)->groupDevices().at(0)->channels().at(0);
    // Gives an ordinary channel the value that means no member, so a plain comparison with -1
    // would wrongly match it.
    real->VirtualChID = -1;
    tree->checkedChannelList << real;
    tree->uncheckVirtualChannel(-1);
    QCOMPARE(tree->checkedChannelList.size(), 1);
}

QTEST_MAIN(tst_GroupsFollow)
#include "tst_groupsfollow.moc"
