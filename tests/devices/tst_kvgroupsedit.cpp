/*
 * Drives the group tree through its edits (adding, importing, renaming, deleting, moving) and
 * checks the items in memory, the stored rows, the notes shown to the user and the calls made to
 * neighbouring areas. init() writes a small fixed set of groups straight into the tables and loads
 * the tree from it, so the row numbers in the tests refer to that set. The tests call the model,
 * compare its result code and often rebuild the tree with reload() to see what was really stored.
 * Failing edits are produced with database triggers, which have to be gone before the tree is torn
 * down.
 */
#include "groupeditfixture.h"

#include <numeric>

using namespace GroupEditTest;

namespace {

// Expected notes and default names are looked up by number in the loaded language instead of being
// spelled out, so initTestCase() has to create the language before a test uses this.
QString textOf(int number)
{
    return KVLanguage::text(number);
}

// Every item of the tree with its ID, name, links and position, in display order.
QStringList treeItems(const KVGroupsModel& tree)
{
    // IDs and OrderNum are printed beside the display order on purpose. An edit that is undone on
    // screen but leaves a wrong ID or number in an item gives a different list, even though the
    // rows would look the same.
    QStringList items;
    for (const KVGroup* group : tree.groups()) {
        items << QStringLiteral("group %1 %2 %3").arg(group->ID).arg(group->Name).arg(group->OrderNum);
        for (const KVGroupDevice* groupDevice : group->groupDevices()) {
            items << QStringLiteral("  placement %1 %2 in %3 at %4")
                         .arg(groupDevice->ID)
                         .arg(groupDevice->Name)
                         .arg(groupDevice->GroupID)
                         .arg(groupDevice->OrderNum);
            for (const KVGroupChannel* channel : groupDevice->channels())
                items << QStringLiteral("    channel %1 %2 no %3 in %4 at %5")
                             .arg(channel->ID)
                             .arg(channel->Name)
                             .arg(channel->NO)
                             .arg(channel->GroupDeviceID)
                             .arg(channel->OrderNum);
        }
    }
    return items;
}

// Every row of the tree's tables.
QStringList tableRows()
{
    // The rows are sorted by ID and not by OrderNum, so a changed OrderNum shows up as one changed
    // line instead of shuffling the list. The lines differ in form from those of treeItems(), so
    // each list is compared only with an earlier one of its own kind.
    QStringList rows;
    rows << storedNames(
        QStringLiteral("SELECT 'group ' || ID || ' ' || Name || ' ' || OrderNum FROM TGroup ORDER BY ID"));
    rows << storedNames(
        QStringLiteral("SELECT 'placement ' || ID || ' ' || Name || ' in ' || GroupID || ' at ' "
                       "|| OrderNum FROM TGroupDevice ORDER BY ID"));
    rows << storedNames(QStringLiteral("SELECT 'channel ' || ID || ' ' || Name || ' no ' || NO || ' in ' || "
                                       "GroupDeviceID || ' at ' || OrderNum FROM TGroupChannel ORDER BY ID"));
    return rows;
}

// Shared by failEveryCommit() and allowCommits(): both build the trigger names from this list and
// the same three events, so that the nine triggers made by one are the nine dropped by the other.
const QStringList kTreeTables { "TGroup", "TGroupDevice", "TGroupChannel" };

// Every write to the tree's tables leaves a dangling link that is only checked at the commit:
// each write succeeds and the commit of the edit fails.
bool failEveryCommit()
{
    // The foreign key is deferred, so SQLite accepts the bad row when it is written and complains
    // only at COMMIT. An immediate key would refuse the write itself and test a different path. It
    // also needs foreign key enforcement to be switched on for the connection.
    if (!exec("CREATE TABLE TTestCommitGuard (Ref INTEGER REFERENCES TGroup (ID) DEFERRABLE INITIALLY "
              "DEFERRED)"))
        return false;
    for (const QString& table : kTreeTables) {
        for (const QString& event : { "INSERT", "UPDATE", "DELETE" }) {
            // For TGroup and INSERT the name becomes TTestGuardTGroupINSERT. The guard row refers
            // to group -1, which does not exist, so one write to a tree table is enough to make
            // its transaction impossible to commit.
            if (!exec(QStringLiteral("CREATE TRIGGER TTestGuard%1%2 AFTER %2 ON %1 BEGIN "
                                     "INSERT INTO TTestCommitGuard VALUES (-1); END")
                          .arg(table, event)))
                return false;
        }
    }
    return true;
}

// Also after a test that stopped half-way: the next one starts with writes that commit.
bool allowCommits()
{
    // IF EXISTS lets this run after tests that made no trigger and after a failEveryCommit() that
    // stopped half-way. A new event or table has to be added in both functions, or its trigger
    // would outlive the test.
    for (const QString& table : kTreeTables) {
        for (const QString& event : { "INSERT", "UPDATE", "DELETE" }) {
            if (!exec(QStringLiteral("DROP TRIGGER IF EXISTS TTestGuard%1%2").arg(table, event)))
                return false;
        }
    }
    // The guard table goes last. While a guard trigger still exists it inserts into that table, so
    // dropping the table first would leave triggers that make every write to the tree's tables
    // fail.
    return exec("DROP TRIGGER IF EXISTS TTestRefuse") && exec("DROP TABLE IF EXISTS TTestCommitGuard");
}

} // namespace

// Each test gets its own database content, recorders and tree from init(), so tests may change
// anything without putting it back. The helpers address items by their current row, which shifts
// with inserts, deletes and moves. An index or item pointer is therefore fetched again after an
// edit that may have moved or deleted it.
class tst_KVGroupsEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addGroupRefusesATakenName_data();
    void addGroupRefusesATakenName();
    void addChannelRefusals_data();
    void addChannelRefusals();
    void addChannelOnChannelRowGoesBeforeIt();
    void addChannelToGroupJoinsOrCreatesPlacement();
    void addedChannelReportsItsCheckMarkOnce();
    void importRestoresExactlyTheMissingChannels();
    void importTargets_data();
    void importTargets();
    void importVirtualDeviceNamesChannelsAfterRecorders();
    void renameGroupRefusesTakenNames_data();
    void renameGroupRefusesTakenNames();
    void renameGroupDeviceRenamesItInEveryGroup();
    void refusedGroupDeviceRenameKeepsEveryName();
    void renameChannelRefusesANameOfItsPlacement();
    void deleteGroupAnnouncesItsChannelsOnceBeforeTheRows();
    void deletePlacementAndChannelLetGoOfTheirChannels_data();
    void deletePlacementAndChannelLetGoOfTheirChannels();
    void invalidIndexIsRefused();
    void failedEditLeavesTreeAndTablesAsTheyWere_data();
    void failedEditLeavesTreeAndTablesAsTheyWere();
    void blankGroupNameIsRefused_data();
    void blankGroupNameIsRefused();

private:
    KVGroupsModel* tree() { return m_tree.get(); }
    KVGroupsModel* reload();
    QModelIndex groupIndex(int row) { return m_tree->index(row, 0); }
    QModelIndex placementIndex(int group, int row) { return m_tree->index(row, 0, groupIndex(group)); }
    QModelIndex channelIndex(int group, int placement, int row)
    {
        return m_tree->index(row, 0, placementIndex(group, placement));
    }
    // Rows are positions in the list as it stands now, and QList::at() needs them in range. A test
    // that expects a new placement checks the names or the result code before it reaches for the
    // item.
    KVGroup* group(int row) { return m_tree->groups().at(row); }
    KVGroupDevice* placement(int groupRow, int row) { return group(groupRow)->groupDevices().at(row); }
    // The channel has no parent and no name yet. The caller hands it to addChannel() and does not
    // delete it, since the model discards it when it refuses it. The number counts from 0, while
    // the names shown count from 1.
    KVGroupChannel* newChannel(KVDevice* device, int no)
    {
        auto* channel = new KVGroupChannel;
        channel->NO = ushort(no);
        channel->device = device;
        return channel;
    }

    // Members are destroyed from the last to the first, so the tree goes before the recorders it
    // points to, and those go before the neighbours. cleanup() resets them in the same order; a
    // new member that the tree uses belongs above m_tree.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<EditNeighbours> m_neighbours;
    std::unique_ptr<Devices> m_devices;
    std::unique_ptr<KVGroupsModel> m_tree;
    // Both recorders come from m_devices and are set again by each init(). The channel counts
    // matter to the tests: importing the first one into an empty group gives 16 channels,
    // importing the second gives 4.
    KVDevice* m_nvr = nullptr; // 16 channels
    KVDevice* m_dvr = nullptr; // 4 channels
};

void tst_KVGroupsEdit::initTestCase()
{
    prepareProgram(m_locator);
    KVLanguage::create(QDir(KvTest::programFolder()).filePath(QStringLiteral("Language/ENU.xml")));
}

// The rows are written before loadTree(), because the tree reads them when it is built, and the
// recorders come first because the placements store their IDs. The fixture holds 3 groups, 2
// placements and 3 + 2 = 5 channels, and the counts expected in the delete tests are worked out
// from these numbers.
void tst_KVGroupsEdit::init()
{
    clearTables();
    m_neighbours = std::make_unique<EditNeighbours>();
    m_devices = std::make_unique<Devices>();
    m_nvr = m_devices->addRecorder("NVR", "10.4.0.1", 9000, 16);
    m_dvr = m_devices->addRecorder("DVR", "10.4.0.2", 9000, 4);
    // G0: NVR with channels 1..3 (NO 0..2); G1: DVR with channels 1..2; G2 empty.
    const qint64 g0 = storeGroup("G0", 0);
    const qint64 g1 = storeGroup("G1", 1);
    storeGroup("G2", 2);
    // The last argument is the number of channels, stored with NO from 0 and names from 1: the NVR
    // placement gets NVR-1, NVR-2 and NVR-3, which the channel rename test relies on.
    storePlacement(g0, m_nvr->ID, "NVR", 3);
    storePlacement(g1, m_dvr->ID, "DVR", 2);
    m_tree = loadTree();
}

void tst_KVGroupsEdit::cleanup()
{
    // The triggers go first, because the tree writes to its tables when it is destroyed and those
    // writes have to be able to commit.
    QVERIFY(allowCommits());
    closeNotes();
    m_tree.reset();
    m_devices.reset();
    m_neighbours.reset();
}

KVGroupsModel* tst_KVGroupsEdit::reload()
{
    // The old tree is destroyed first, so that what it stores on its way out is in the tables
    // before the new one reads them. Assigning loadTree() alone would build the second tree while
    // the first is still alive. Item pointers and indexes taken before this call are dead
    // afterwards.
    m_tree.reset();
    m_tree = loadTree();
    return m_tree.get();
}

// Names are compared exactly: a different case or a trailing space makes a different name. G1 is
// the only entry that matches a group of the fixture letter by letter.
void tst_KVGroupsEdit::addGroupRefusesATakenName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("added");
    QTest::newRow("new name") << "Lobby" << true;
    QTest::newRow("same name") << "G1" << false;
    QTest::newRow("other case") << "g1" << true;
    QTest::newRow("trailing space") << "G1 " << true;
}

void tst_KVGroupsEdit::addGroupRefusesATakenName()
{
    QFETCH(QString, name);
    QFETCH(bool, added);
    QSignalSpy inserted(tree(), &QAbstractItemModel::rowsInserted);
    KVGroup* group = tree()->addGroup(name);
    QCOMPARE(group != nullptr, added);
    // One row is expected either way: the new one when the name was free, or the fixture's own G1
    // when the name was refused. A refused add that still wrote its row would give 2.
    QCOMPARE(
        count("SELECT COUNT(*) FROM TGroup WHERE Name = ?", { name }), added ? 1 : (name == "G1" ? 1 : 0));
    if (added) {
        QCOMPARE(inserted.size(), 1);
        // The fixture's groups hold the numbers 0, 1 and 2, so a group added at the end gets 3.
        QCOMPARE(group->OrderNum, ushort(3));
        QCOMPARE(tree()->groups().last(), group);
        QCOMPARE(m_neighbours->count("writeAddGroupLog"), 1);
        QCOMPARE(reload()->groups().last()->Name, name);
    } else {
        QVERIFY(inserted.isEmpty());
        QCOMPARE(notes(), QStringList { textOf(472) });
        QCOMPARE(m_neighbours->count("writeAddGroupLog"), 0);
    }
}

// The result code alone does not identify the reason: -2 stands both for a group that already
// shows the channel and for a placement of another recorder. That is why the note is compared as
// well; a note of 0 means that none is expected. The last entry uses the free number 7, so only
// the missing target can be the cause of its refusal.
void tst_KVGroupsEdit::addChannelRefusals_data()
{
    QTest::addColumn<QString>("target"); // group / placement / channel
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("no");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("note");
    QTest::newRow("group already shows the channel") << "group"
                                                     << "NVR" << 1 << -2 << 480;
    QTest::newRow("placement of another recorder") << "placement"
                                                   << "DVR" << 3 << -2 << 482;
    QTest::newRow("placement already holds it") << "placement"
                                                << "NVR" << 2 << -4 << 480;
    QTest::newRow("channel of another recorder") << "channel"
                                                 << "DVR" << 3 << -3 << 482;
    QTest::newRow("channel row, number taken") << "channel"
                                               << "NVR" << 0 << -5 << 480;
    QTest::newRow("invalid target") << "none"
                                    << "NVR" << 7 << 1 << 0;
}

void tst_KVGroupsEdit::addChannelRefusals()
{
    QFETCH(QString, target);
    QFETCH(QString, device);
    QFETCH(int, no);
    QFETCH(int, result);
    QFETCH(int, note);
    // The channel target is row 1 of the NVR placement in G0. Any other word, such as none, gives
    // an invalid index.
    const QModelIndex index = target == "group" ? groupIndex(0)
        : target == "placement"                 ? placementIndex(0, 0)
        : target == "channel"                   ? channelIndex(0, 0, 1)
                                                : QModelIndex();
    KVGroupChannel* channel = newChannel(device == "NVR" ? m_nvr : m_dvr, no);
    // A QPointer turns null when its object is destroyed. As it is checked right after the call,
    // the model has to delete a refused channel at once; a deleteLater() would still be pending
    // and fail the test.
    QPointer<KVGroupChannel> watched(channel);
    const int channelsBefore = count("SELECT COUNT(*) FROM TGroupChannel");
    QSignalSpy inserted(tree(), &QAbstractItemModel::rowsInserted);

    QCOMPARE(tree()->addChannel(channel, index), result);
    QVERIFY(watched.isNull()); // a refused channel is the model's to discard
    QVERIFY(inserted.isEmpty());
    QCOMPARE(count("SELECT COUNT(*) FROM TGroupChannel"), channelsBefore);
    QCOMPARE(notes(), note ? QStringList { textOf(note) } : QStringList());
}

void tst_KVGroupsEdit::addChannelOnChannelRowGoesBeforeIt()
{
    KVGroupDevice* nvr = placement(0, 0);
    QCOMPARE(tree()->addChannel(newChannel(m_nvr, 9), channelIndex(0, 0, 1)), 0);
    // Row 1 held NO 1. The new channel takes that row and pushes the old one down, which turns 0,
    // 1, 2 into 0, 9, 1, 2.
    QCOMPARE(channelNumbers(nvr), QList<int>({ 0, 9, 1, 2 }));
    KVGroupChannel* added = nvr->channels().at(1);
    // The default name shows the number counted from 1, so NO 9 is named with 10.
    QCOMPARE(added->Name, textOf(474).arg(10));
    QCOMPARE(added->GroupDeviceID, nvr->ID);
    // The call carries the ID the channel has after the add, so the row must have been stored and
    // its ID taken over before the right is granted.
    QVERIFY(m_neighbours->calls.contains(QStringLiteral("grantAddedChannel:%1").arg(added->ID)));
    QCOMPARE(m_neighbours->count("writeAddChannelLog"), 1);
    // The place is stored at once, not only at exit.
    QCOMPARE(storedChannels(nvr->ID), channelNames(nvr));
}

void tst_KVGroupsEdit::addChannelToGroupJoinsOrCreatesPlacement()
{
    // G0 shows the NVR: channel 5 joins its placement at the end.
    QCOMPARE(tree()->addChannel(newChannel(m_nvr, 4), groupIndex(0)), 0);
    // Channel 5 is NO 4. It goes to the end although NO 3 is missing, so new channels are appended
    // and not sorted in by number.
    QCOMPARE(channelNumbers(placement(0, 0)), QList<int>({ 0, 1, 2, 4 }));
    // G2 shows nothing: a new placement of the DVR with that one channel.
    QCOMPARE(tree()->addChannel(newChannel(m_dvr, 3), groupIndex(2)), 0);
    QCOMPARE(placementNames(group(2)), QStringList { "DVR" });
    QCOMPARE(channelNumbers(placement(2, 0)), QList<int>({ 3 }));
    // Two channels were added but only one placement was created; the first add joined an existing
    // placement and must not log one.
    QCOMPARE(m_neighbours->count("writeAddGroupDeviceLog"), 1);
    // A new placement has to be found by its ID at once, and not only after the tree has been
    // loaded again.
    QCOMPARE(tree()->groupDeviceById(int(placement(2, 0)->ID)), placement(2, 0));

    reload();
    QCOMPARE(channelNumbers(placement(0, 0)), QList<int>({ 0, 1, 2, 4 }));
    QCOMPARE(channelNumbers(placement(2, 0)), QList<int>({ 3 }));
}

// The first channel creates the placement and the second joins it, so both ways of adding have to
// connect the channel to its placement. A connection made twice would show as two reports for one
// change, a missing one as none.
void tst_KVGroupsEdit::addedChannelReportsItsCheckMarkOnce()
{
    QCOMPARE(tree()->addChannel(newChannel(m_dvr, 3), groupIndex(2)), 0);
    QCOMPARE(tree()->addChannel(newChannel(m_dvr, 1), groupIndex(2)), 0);
    KVGroupDevice* dvr = placement(2, 0);
    QList<KVGroupChannel*> sources;
    // The source is read while the signal is being delivered, so the list holds one entry per
    // report together with the channel that caused it.
    connect(dvr, &KVGroupDevice::checkStateChange, this, [&] { sources << dvr->checkChangeSource(); });
    QSignalSpy groupReports(group(2), &KVGroup::checkStateChange);

    QVERIFY(dvr->channels().at(1)->setCheckState(2));
    // Only one of the two channels is checked, so the placement and its group stand at 1, partly
    // checked. When the second one follows below, both go to 2.
    QCOMPARE(int(dvr->checkState), 1);
    QCOMPARE(int(group(2)->checkState), 1);
    QCOMPARE(sources, QList<KVGroupChannel*> { dvr->channels().at(1) });
    QCOMPARE(groupReports.count(), 1);

    QVERIFY(dvr->channels().at(0)->setCheckState(2));
    QCOMPARE(int(dvr->checkState), 2);
    QCOMPARE(int(group(2)->checkState), 2);
    QCOMPARE(sources.size(), 2);
    QCOMPARE(groupReports.count(), 2);
}

void tst_KVGroupsEdit::importRestoresExactlyTheMissingChannels()
{
    // Into the empty group: one placement with all 16 channels.
    QCOMPARE(tree()->importDevice(m_nvr, groupIndex(2)), 1);
    KVGroupDevice* imported = placement(2, 0);
    QCOMPARE(imported->Name, QString("NVR"));
    QVERIFY(imported->isAlarmSubscribed());
    QCOMPARE(imported->channels().size(), 16);
    // With 16 channels in a fresh placement the row, NO and OrderNum are the same number n, while
    // the name counts from 1: row 0 is named with 1 and row 15 with 16.
    for (int n = 0; n < 16; ++n) {
        const KVGroupChannel* channel = imported->channels().at(n);
        QCOMPARE(channel->Name, textOf(474).arg(n + 1));
        QCOMPARE(int(channel->NO), n);
        QCOMPARE(int(channel->OrderNum), n);
    }

    // Again: nothing to add.
    QCOMPARE(tree()->importDevice(m_nvr, groupIndex(2)), 0);
    QCOMPARE(notes(), QStringList { textOf(477) });
    QCOMPARE(imported->channels().size(), 16);
    closeNotes();

    // Three deleted come back, and only those.
    for (int row : { 12, 7, 3 })
        QCOMPARE(tree()->deleteItem(channelIndex(2, 0, row)), 0);
    // The rows were deleted from the highest down, because each delete shifts the rows below it:
    // with 12 gone, rows 7 and 3 still mean the same channels. 16 - 3 leaves 13.
    QCOMPARE(imported->channels().size(), 13);
    const int stored = count("SELECT COUNT(*) FROM TGroupChannel");
    // This time the target is the placement's own row, not its group. The missing channels have to
    // join this placement instead of opening a second one.
    QCOMPARE(tree()->importDevice(m_nvr, placementIndex(2, 0)), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM TGroupChannel"), stored + 3);
    // Sorted before comparing, because the test asks which channels are there and not where the
    // restored ones were put. Comparing with 0 to 15 also catches a channel that was added twice
    // while another is still missing.
    QList<int> numbers = channelNumbers(imported);
    std::sort(numbers.begin(), numbers.end());
    QList<int> all(16);
    std::iota(all.begin(), all.end(), 0);
    QCOMPARE(numbers, all);

    reload();
    QCOMPARE(placement(2, 0)->channels().size(), 16);
}

// A channel row is refused with 2 and a note, an invalid target with 0 and no note. 0 is also the
// result of an import that finds nothing to add, so callers cannot tell these two apart by the
// number alone.
void tst_KVGroupsEdit::importTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("withoutChannels");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("note");
    QTest::addColumn<QStringList>("placements"); // of G1 afterwards
    QTest::newRow("group row: at the end") << "group" << false << 1 << 0 << QStringList { "DVR", "NVR" };
    QTest::newRow("placement row: before it")
        << "placement" << false << 1 << 0 << QStringList { "NVR", "DVR" };
    QTest::newRow("channel row") << "channel" << false << 2 << 476 << QStringList { "DVR" };
    QTest::newRow("recorder without channels") << "group" << true << -3 << 478 << QStringList { "DVR" };
    QTest::newRow("invalid target") << "none" << false << 0 << 0 << QStringList { "DVR" };
}

void tst_KVGroupsEdit::importTargets()
{
    QFETCH(QString, target);
    QFETCH(bool, withoutChannels);
    QFETCH(int, result);
    QFETCH(int, note);
    QFETCH(QStringList, placements);
    if (withoutChannels)
        m_nvr->ChannelNum = 0;
    const QModelIndex index = target == "group" ? groupIndex(1)
        : target == "placement"                 ? placementIndex(1, 0)
        : target == "channel"                   ? channelIndex(1, 0, 0)
                                                : QModelIndex();
    QCOMPARE(tree()->importDevice(m_nvr, index), result);
    QCOMPARE(placementNames(group(1)), placements);
    QCOMPARE(notes(), note ? QStringList { textOf(note) } : QStringList());
    // The stored order is compared as well as the shown one. For an import before the DVR the
    // existing row has to be renumbered in the table, not only moved in the list.
    QCOMPARE(storedPlacements(group(1)->ID), placements);
}

void tst_KVGroupsEdit::importVirtualDeviceNamesChannelsAfterRecorders()
{
    KVDevice* combined = m_devices->addRecorder("Combined", "", 0, 2);
    combined->IsVirtualDevice = true;
    QList<qint64> memberIds;
    // The members are NO 5 of the NVR and NO 1 of the DVR, with RowNo 0 and 1 taken from the
    // number of members so far. Each is written to the table and built in memory, as both sides
    // have to know it.
    for (auto [real, no] : { std::pair { m_nvr, 5 }, std::pair { m_dvr, 1 } }) {
        QVERIFY(exec(
            "INSERT INTO TVirtualChannel(VirtualDeviceID, RealDeviceID, ChannelNo, RowNo) VALUES(?, ?, ?, ?)",
            { combined->ID, real->ID, no, int(memberIds.size()) }));
        auto* member = new KVVirtualChannel;
        // The row was inserted just before, so the highest ID in the table is its own.
        member->ID = count("SELECT MAX(ID) FROM TVirtualChannel");
        member->VirtualDeviceID = combined->ID;
        member->RealDeviceID = real->ID;
        member->realDevice = real;
        member->ChannelNo = no;
        combined->appendVirtualChannel(member);
        memberIds << member->ID;
    }

    QCOMPARE(tree()->importDevice(combined, groupIndex(2)), 1);
    KVGroupDevice* imported = placement(2, 0);
    QVERIFY(imported->isVirtual());
    // The name is made of the recorder's name and the number counted from 1, so NO 5 of the NVR is
    // shown with 6 and NO 1 of the DVR with 2.
    QCOMPARE(
        channelNames(imported), QStringList({ textOf(475).arg("NVR", "6"), textOf(475).arg("DVR", "2") }));
    // A channel of a virtual placement points to the real recorder in device and to the combined
    // device in virtualDevice. VirtualChID ties it to its member row and thereby tells which
    // members are still missing.
    QCOMPARE(imported->channels().at(0)->device, m_nvr);
    QCOMPARE(imported->channels().at(1)->virtualDevice, combined);
    QCOMPARE(imported->channels().at(1)->VirtualChID, memberIds.at(1));

    // A member deleted from the placement is the only one imported again.
    QCOMPARE(tree()->deleteItem(channelIndex(2, 0, 0)), 0);
    QCOMPARE(tree()->importDevice(combined, groupIndex(2)), 1);
    QCOMPARE(imported->channels().size(), 2);
    QCOMPARE(tree()->importDevice(combined, groupIndex(2)), 0);
}

void tst_KVGroupsEdit::renameGroupRefusesTakenNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("result");
    QTest::newRow("free name") << "Hall" << 0;
    QTest::newRow("another group's name") << "G1" << -1;
    // Giving a group the name it already has is refused like any taken name; it is not treated as
    // a rename without effect.
    QTest::newRow("its own current name") << "G0" << -1;
}

void tst_KVGroupsEdit::renameGroupRefusesTakenNames()
{
    QFETCH(QString, name);
    QFETCH(int, result);
    QSignalSpy announced(tree(), &KVGroupsModel::modifyItemRequest);
    QCOMPARE(tree()->modifyItem(groupIndex(0), name), result);
    QCOMPARE(group(0)->Name, result == 0 ? name : QString("G0"));
    QCOMPARE(storedGroups().first(), group(0)->Name);
    QCOMPARE(announced.size(), result == 0 ? 1 : 0);
    QCOMPARE(notes(), result == 0 ? QStringList() : QStringList { textOf(472) });
    QCOMPARE(m_neighbours->count("writeModifyGroupLog"), result == 0 ? 1 : 0);
}

void tst_KVGroupsEdit::renameGroupDeviceRenamesItInEveryGroup()
{
    QCOMPARE(tree()->importDevice(m_nvr, groupIndex(1)), 1);
    QSignalSpy announced(tree(), &KVGroupsModel::modifyItemRequest);
    QCOMPARE(tree()->modifyItem(placementIndex(0, 0), "Front NVR"), 0);
    QCOMPARE(placement(0, 0)->Name, QString("Front NVR"));
    QCOMPARE(placement(1, 1)->Name, QString("Front NVR"));
    QCOMPARE(placement(1, 0)->Name, QString("DVR"));
    // One announcement for each renamed placement: the NVR is shown in G0 and, after the import,
    // as row 1 of G1. The DVR between them keeps its name.
    QCOMPARE(announced.size(), 2);
    QCOMPARE(count("SELECT COUNT(*) FROM TGroupDevice WHERE Name = 'Front NVR'"), 2);

    // A name another placement of the same group has is refused.
    QCOMPARE(tree()->modifyItem(placementIndex(1, 1), "DVR"), -1);
    QCOMPARE(notes(), QStringList { textOf(485) });
    QCOMPARE(placement(1, 1)->Name, QString("Front NVR"));
}

void tst_KVGroupsEdit::refusedGroupDeviceRenameKeepsEveryName()
{
    QCOMPARE(tree()->importDevice(m_nvr, groupIndex(1)), 1);
    KVGroupDevice* second = placement(1, 1);
    // The second placement's row refuses any change.
    QVERIFY(
        exec(QStringLiteral("CREATE TRIGGER TTestRefuseRename BEFORE UPDATE ON TGroupDevice WHEN OLD.ID = %1 "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                 .arg(second->ID)));
    QSignalSpy announced(tree(), &KVGroupsModel::modifyItemRequest);
    QCOMPARE(tree()->modifyItem(placementIndex(0, 0), "Front NVR"), -1);
    QVERIFY(exec("DROP TRIGGER TTestRefuseRename"));

    // RAISE(ABORT) undoes only the statement that hit the trigger and leaves the transaction open.
    // A rename already written for the other placement has to be rolled back by the edit itself,
    // and neither item may take the new name before everything is stored.
    QCOMPARE(notes(), QStringList { textOf(486) });
    QVERIFY(announced.isEmpty());
    QCOMPARE(placement(0, 0)->Name, QString("NVR"));
    QCOMPARE(second->Name, QString("NVR"));
    QCOMPARE(count("SELECT COUNT(*) FROM TGroupDevice WHERE Name = 'NVR'"), 2);
}

void tst_KVGroupsEdit::renameChannelRefusesANameOfItsPlacement()
{
    // NVR-2 is the name of the next channel in the same placement, which makes this rename a
    // clash.
    QCOMPARE(tree()->modifyItem(channelIndex(0, 0, 0), "NVR-2"), -1);
    QCOMPARE(placement(0, 0)->channels().at(0)->Name, QString("NVR-1"));
    // The same name under another placement is fine.
    QCOMPARE(tree()->modifyItem(channelIndex(1, 0, 0), "NVR-2"), 0);
    QCOMPARE(storedChannels(placement(1, 0)->ID).first(), QString("NVR-2"));
}

void tst_KVGroupsEdit::deleteGroupAnnouncesItsChannelsOnceBeforeTheRows()
{
    // The IDs are copied first, because the channel objects are gone once the group has been
    // deleted.
    const QList<qint64> ids { placement(0, 0)->channels().at(0)->ID, placement(0, 0)->channels().at(1)->ID,
        placement(0, 0)->channels().at(2)->ID };
    QStringList order;
    QList<qint64> announcedIds;
    connect(tree(), &KVGroupsModel::deleteItemForhotSpotDeleted, this, [&](QList<qint64> channelIds) {
        order << "announced";
        announcedIds = channelIds;
    });
    connect(tree(), &QAbstractItemModel::rowsRemoved, this, [&] { order << "removed"; });

    QCOMPARE(tree()->deleteItem(groupIndex(0)), 0);
    // Listeners get the IDs while the rows still exist, and in one signal for the whole group. One
    // signal per channel would add further entries to this list.
    QCOMPARE(order, QStringList({ "announced", "removed" }));
    QCOMPARE(announcedIds, ids);
    QCOMPARE(groupNames(*tree()), QStringList({ "G1", "G2" }));
    QCOMPARE(count("SELECT COUNT(*) FROM TGroupChannel"), 2);
    for (qint64 id : ids) {
        QVERIFY(m_neighbours->calls.contains(QStringLiteral("dropChannel:%1").arg(id)));
        QVERIFY(m_neighbours->calls.contains(QStringLiteral("removeChannelRight:%1").arg(id)));
    }
    QVERIFY(!m_neighbours->recorderFreeAtDrop);
}

// Of the 5 stored channels, deleting the NVR placement removes 3 and leaves 2, and deleting one
// channel leaves 4.
void tst_KVGroupsEdit::deletePlacementAndChannelLetGoOfTheirChannels_data()
{
    QTest::addColumn<bool>("wholePlacement");
    QTest::addColumn<int>("channelsLeft");
    QTest::newRow("placement") << true << 2;
    QTest::newRow("channel") << false << 4;
}

void tst_KVGroupsEdit::deletePlacementAndChannelLetGoOfTheirChannels()
{
    QFETCH(bool, wholePlacement);
    QFETCH(int, channelsLeft);
    KVGroupDevice* nvr = placement(0, 0);
    nvr->setAlarmSubscribed(true);
    KVGroupChannel* channel = nvr->channels().at(1);
    const qint64 channelId = channel->ID;
    // The checked list holds plain pointers, so a delete has to take the channel out of it or the
    // list would point to a destroyed object.
    tree()->checkedChannelList << channel;
    QSignalSpy announced(tree(), &KVGroupsModel::deleteItemForhotSpotDeleted);

    const QModelIndex index = wholePlacement ? placementIndex(0, 0) : channelIndex(0, 0, 1);
    QCOMPARE(tree()->deleteItem(index), 0);
    QCOMPARE(announced.size(), 1);
    QVERIFY(tree()->checkedChannelList.isEmpty());
    QCOMPARE(count("SELECT COUNT(*) FROM TGroupChannel"), channelsLeft);
    QVERIFY(m_neighbours->calls.contains(QStringLiteral("dropChannel:%1").arg(channelId)));
    QVERIFY(m_neighbours->calls.contains(QStringLiteral("stopChannelAlarmActions:%1").arg(channelId)));
    QVERIFY(m_neighbours->calls.contains(QStringLiteral("removeChannelRight:%1").arg(channelId)));
    QVERIFY(!m_neighbours->recorderFreeAtDrop);
    if (wholePlacement) {
        QVERIFY(group(0)->groupDevices().isEmpty());
        QCOMPARE(count("SELECT COUNT(*) FROM TGroupDevice"), 1);
    } else {
        QCOMPARE(channelNumbers(placement(0, 0)), QList<int>({ 0, 2 }));
    }
}

void tst_KVGroupsEdit::invalidIndexIsRefused()
{
    QCOMPARE(tree()->modifyItem(QModelIndex(), "x"), -2);
    QCOMPARE(tree()->deleteItem(QModelIndex()), -2);
    QCOMPARE(notes(), QStringList({ textOf(483), textOf(483) }));
}

// Each entry names an edit, the way it is made to fail and the code it must return. A failed
// import returns 0, the same as one with nothing to add, so the test also asks for exactly one
// note.
void tst_KVGroupsEdit::failedEditLeavesTreeAndTablesAsTheyWere_data()
{
    QTest::addColumn<QString>("edit");
    // Empty: every commit fails; else a trigger refusing one write part-way through the edit.
    QTest::addColumn<QString>("refusedWrite");
    QTest::addColumn<int>("result");

    // NO counts from 0, so this refuses the third of 16 channels. The placement and the other
    // channels of that import must not stay behind.
    const QString channelThree = "BEFORE INSERT ON TGroupChannel WHEN NEW.NO = 2";
    QTest::newRow("add group") << "add group" << QString() << 0;
    QTest::newRow("add channel, new placement") << "add channel to group" << QString() << 1;
    QTest::newRow("add channel before a channel") << "add channel before channel" << QString() << 1;
    QTest::newRow("import, new placement") << "import" << QString() << 0;
    QTest::newRow("import, one channel refused") << "import" << channelThree << 0;
    QTest::newRow("import, missing channels") << "import missing" << QString() << 0;
    QTest::newRow("import before a placement") << "import before placement" << QString() << 0;
    QTest::newRow("rename group") << "rename group" << QString() << -1;
    QTest::newRow("rename placement") << "rename placement" << QString() << -1;
    QTest::newRow("rename channel") << "rename channel" << QString() << -1;
    QTest::newRow("delete group") << "delete group" << QString() << -1;
    QTest::newRow("delete placement") << "delete placement" << QString() << -2;
    QTest::newRow("delete channel") << "delete channel" << QString() << -1;
    QTest::newRow("move group") << "move group" << QString() << -1;
    QTest::newRow("move placement to another group") << "move placement" << QString() << -1;
    // Moving the NVR out of G0 changes its GroupID, so that write does not match the condition.
    // What matches is the DVR left behind, renumbered from 1 to 0 with its GroupID unchanged. The
    // refusal therefore hits the second half of the move, and the first half has to be taken back.
    QTest::newRow("move placement, old group's order refused")
        << "move placement"
        << "BEFORE UPDATE ON TGroupDevice WHEN NEW.GroupID = OLD.GroupID "
           "AND OLD.GroupID = (SELECT ID FROM TGroup WHERE Name = 'G0')"
        << -1;
    QTest::newRow("move placement within its group") << "move placement within" << QString() << -1;
    QTest::newRow("move channel") << "move channel" << QString() << -1;
}

void tst_KVGroupsEdit::failedEditLeavesTreeAndTablesAsTheyWere()
{
    QFETCH(QString, edit);
    QFETCH(QString, refusedWrite);
    QFETCH(int, result);
    // G0 shows the NVR and the DVR, so a placement leaving it renumbers the one left behind.
    QCOMPARE(tree()->importDevice(m_dvr, groupIndex(0)), 1);
    const QStringList treeBefore = treeItems(*tree());
    const QStringList rowsBefore = tableRows();
    // Shows that the tree and the tables agreed before the failure; without this a difference
    // found at the end could have been there from the start.
    QCOMPARE(treeItems(*reload()), treeBefore);

    if (refusedWrite.isEmpty())
        QVERIFY(failEveryCommit());
    else
        QVERIFY(exec(QStringLiteral("CREATE TRIGGER TTestRefuse %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                         .arg(refusedWrite)));
    // The spies are made after reload(), since that call replaced the tree and a spy on the old
    // one would record nothing.
    QSignalSpy inserted(tree(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(tree(), &QAbstractItemModel::rowsRemoved);

    int got = 0;
    if (edit == "add group")
        got = tree()->addGroup("Lobby") ? 1 : 0;
    else if (edit == "add channel to group")
        got = tree()->addChannel(newChannel(m_nvr, 5), groupIndex(2));
    else if (edit == "add channel before channel")
        got = tree()->addChannel(newChannel(m_nvr, 5), channelIndex(0, 0, 0));
    else if (edit == "import")
        got = tree()->importDevice(m_nvr, groupIndex(2));
    else if (edit == "import missing")
        got = tree()->importDevice(m_nvr, groupIndex(0));
    else if (edit == "import before placement")
        got = tree()->importDevice(m_nvr, placementIndex(1, 0));
    else if (edit == "rename group")
        got = tree()->modifyItem(groupIndex(0), "Hall");
    else if (edit == "rename placement")
        got = tree()->modifyItem(placementIndex(0, 0), "Front");
    else if (edit == "rename channel")
        got = tree()->modifyItem(channelIndex(0, 0, 0), "Door");
    else if (edit == "delete group")
        got = tree()->deleteItem(groupIndex(0));
    else if (edit == "delete placement")
        got = tree()->deleteItem(placementIndex(0, 0));
    else if (edit == "delete channel")
        got = tree()->deleteItem(channelIndex(0, 0, 1));
    else if (edit == "move group")
        got = tree()->moveItem(groupIndex(0), groupIndex(2), false);
    else if (edit == "move placement")
        got = tree()->moveItem(placementIndex(0, 0), groupIndex(1), false);
    else if (edit == "move placement within")
        got = tree()->moveItem(placementIndex(0, 0), placementIndex(0, 1), false);
    else if (edit == "move channel")
        got = tree()->moveItem(channelIndex(0, 0, 0), channelIndex(0, 0, 2), false);
    else
        QFAIL("unknown edit");

    QCOMPARE(got, result);
    QCOMPARE(notes().size(), 1);
    // Whatever the views were shown on the way, they end where they began.
    QCOMPARE(inserted.size() - removed.size(), 0);
    // The tree is compared before the triggers are dropped and without a reload, so it is the live
    // items that must have been put back, including their IDs and numbers.
    QCOMPARE(treeItems(*tree()), treeBefore);
    // The import further down has to commit, so the triggers must be gone by then.
    QVERIFY(allowCommits());
    QCOMPARE(tableRows(), rowsBefore);

    // No item kept an ID the next rows are given: a later import and a restart agree.
    QCOMPARE(tree()->importDevice(m_nvr, groupIndex(2)), 1);
    const QStringList treeAfter = treeItems(*tree());
    // SQLite can hand out the IDs of rolled-back rows again. If an item had kept such an ID, or an
    // insert had gone astray, the tree in memory would differ here from the one read from the
    // tables.
    QCOMPARE(treeItems(*reload()), treeAfter);
}

void tst_KVGroupsEdit::blankGroupNameIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces") << "   ";
    QTest::newRow("tab and newline") << "\t\n";
}

void tst_KVGroupsEdit::blankGroupNameIsRefused()
{
    QFETCH(QString, name);
    const QStringList rowsBefore = tableRows();
    QVERIFY(!tree()->addGroup(name));
    QCOMPARE(notes(), QStringList { textOf(9781) });
    // Closed so that the list checked after the rename holds only the note of that rename.
    closeNotes();
    QCOMPARE(tree()->modifyItem(groupIndex(1), name), -1);
    QCOMPARE(notes(), QStringList { textOf(9781) });
    QCOMPARE(groupNames(*tree()), QStringList({ "G0", "G1", "G2" }));
    QCOMPARE(tableRows(), rowsBefore);
}

// The test class is declared in a .cpp file, so its generated meta-object code has to be included
// after it; without it the Q_OBJECT class does not link.
QTEST_MAIN(tst_KVGroupsEdit)
#include "tst_kvgroupsedit.moc"
