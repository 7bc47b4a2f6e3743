/*
 * Checks virtual devices, KVDevice objects whose channels are members borrowed from real devices,
 * both in memory and in the TVirtualChannel table. Members are added, copied, reordered and
 * removed in the device's list; KVVirtualChannelTable and the device's own load and save calls
 * carry that list to and from the database. An edit is made on a second device and handed to
 * saveVirtualChannels() of the stored one. The database is created once for the whole run, so the
 * tests that write members insert device rows of their own and look at the rows of that ID.
 */
#include "common/kvappinfo.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "common/kvlanguage.h"
#include "devices/kvdevice.h"
#include "devices/kvvirtualchannel.h"
#include "devices/kvvirtualchanneltable.h"
#include "kvrecordingrouter.h"
#include "kvtestsupport.h"

#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

// Nothing is stored here; the ID and the channel count are what these tests need of a source.
// Members made from it keep a plain pointer to it, so the caller holds on to the device while that
// pointer is used.
std::unique_ptr<KVDevice> realDevice(qint64 id, unsigned channels)
{
    auto device = std::make_unique<KVDevice>();
    device->ID = id;
    device->ChannelNum = channels;
    return device;
}

// Gives the ID of the new row, or -1 when the insert fails. Member rows refer to devices by these
// IDs.
qint64 insertDeviceRow(const QString& name, bool isVirtual)
{
    KVDatabase db;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO TDevice(Name, IsVirtualDevice) VALUES(?, ?)"));
    query.addBindValue(name);
    query.addBindValue(isVirtual ? 1 : 0);
    if (!query.exec())
        return -1;
    return query.lastInsertId().toLongLong();
}

// Reads the table directly, past the objects under test. The values of a row are ID, RealDeviceID,
// ChannelNo and RowNo, so row[2] is the channel number. A failed query also ends in an empty list,
// as next() then returns false.
QList<QList<qint64>> storedRows(qint64 virtualDeviceId)
{
    KVDatabase db;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT ID, RealDeviceID, ChannelNo, RowNo FROM TVirtualChannel WHERE VirtualDeviceID = ? ORDER BY RowNo"));
    query.addBindValue(virtualDeviceId);
    query.exec();
    QList<QList<qint64>> rows;
    while (query.next())
        rows << QList<qint64>{query.value(0).toLongLong(), query.value(1).toLongLong(), query.value(2).toLongLong(),
                              query.value(3).toLongLong()};
    return rows;
}

bool run(const QString& statement)
{
    KVDatabase db;
    QSqlQuery query(db);
    return query.exec(statement);
}

// The database refuses to store a member of that channel number.
bool refuseChannelNo(int channelNo)
{
    // RAISE(ABORT) undoes the refused statement but leaves an open transaction open, so taking
    // back earlier rows is up to the code under test. The number is written into the text because
    // a trigger cannot hold bound values. The trigger stays until allowMembers() drops it.
    return run(QStringLiteral("CREATE TRIGGER TTestRefuseMember BEFORE INSERT ON TVirtualChannel "
                              "WHEN NEW.ChannelNo = %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                   .arg(channelNo));
}

// IF EXISTS lets this succeed when no such trigger was made, as in the case where the commit
// fails.
bool allowMembers()
{
    return run(QStringLiteral("DROP TRIGGER IF EXISTS TTestRefuseMember"));
}

// The numbers come in list order, so comparing them checks the order of the members as well.
QList<int> channelNumbers(const KVDevice& device)
{
    QList<int> numbers;
    for (const KVVirtualChannel* member : device.virtualChannels())
        numbers << member->ChannelNo;
    return numbers;
}

} // namespace

// Qt Test calls a slot ending in _data before the test of the same name and then runs that test
// once for each row it filled.
class tst_KVVirtualChannels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void addResultCodes_data();
    void addResultCodes();
    void addingStopsAtTheLimit();
    void singleChannelAddSetsItsBit();
    void positionsOutsideTheListAreIgnored();
    void assignmentCopiesRecordNotParent();
    void deviceCopyKeepsAlarmFlagsAndResetsProgress();
    void deviceCopyReplacesMemberList();
    void insertLoadAndRenumber();
    void rowsWithGapsLoadInOrderAndSaveRenumbers();
    void refusedMemberStoresNoneOfTheMembers_data();
    void refusedMemberStoresNoneOfTheMembers();
    void refusedEditLeavesDeviceAndCopyAsTheyWere_data();
    void refusedEditLeavesDeviceAndCopyAsTheyWere();
    void statementsOnUnstoredChannelRunAndChangeNothing();
    void removingMarkedChannelsDeletesTheirRows();
    void virtualDeviceWithoutRowsLoadsEmpty();
    void loadingLeavesRealDeviceForTheList();
    void textsOfTheStates();
    void rightsBeyondThirtyTwoChannelsNeverAlias();
};

void tst_KVVirtualChannels::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    QString databaseError;
    QVERIFY2(KvTest::freshDatabase(&databaseError), qPrintable(databaseError));
}

// A channel of -1 asks for all channels of the source. A positive result is the number of members
// added; -1 means no source, -2 a full list of 64, -3 that the source has no channel left to add,
// and -4 that the one channel asked for is already there.
void tst_KVVirtualChannels::addResultCodes_data()
{
    QTest::addColumn<bool>("withSource");
    QTest::addColumn<int>("members");     // members taken from another device beforehand
    QTest::addColumn<int>("fromSource");  // channels of the source already present
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("memberCount");
    QTest::newRow("no source") << false << 0 << 0 << -1 << -1 << 0;
    QTest::newRow("full") << true << 64 << 0 << -1 << -2 << 64;
    QTest::newRow("all present, list not full") << true << 0 << 8 << -1 << -3 << 8;
    // Channel 3 is present, but so are the other seven, and the answer for the whole source (-3)
    // wins over the one for the single channel (-4).
    QTest::newRow("all present, single asked") << true << 0 << 8 << 3 << -3 << 8;
    QTest::newRow("single present") << true << 0 << 4 << 2 << -4 << 4;
    QTest::newRow("single added") << true << 0 << 4 << 6 << 1 << 5;
    // Channels 0 to 4 are there already, so 5, 6 and 7 are added: result 3, eight members.
    QTest::newRow("rest added") << true << 0 << 5 << -1 << 3 << 8;
    // 60 members leave room for 64 - 60 = 4, so channels 0 to 3 of the sixteen go in and the call
    // reports 4 instead of failing.
    QTest::newRow("sixteen to sixty adds four") << true << 60 << 0 << -1 << 4 << 64;
}

void tst_KVVirtualChannels::addResultCodes()
{
    QFETCH(bool, withSource);
    QFETCH(int, members);
    QFETCH(int, fromSource);
    QFETCH(int, channel);
    QFETCH(int, result);
    QFETCH(int, memberCount);

    KVDevice virtualDevice;
    virtualDevice.IsVirtualDevice = true;
    virtualDevice.ID = 100;
    auto other = realDevice(1, 64);
    // The row with 60 members needs a source with more channels than there is room for; the other
    // rows use eight.
    auto source = realDevice(2, members == 60 ? 16 : 8);
    // These come from device 1, so they use up room without making any channel of the source,
    // device 2, count as present.
    for (int i = 0; i < members; ++i)
        QCOMPARE(virtualDevice.addVirtualChannels(other.get(), i, nullptr), 1);
    for (int i = 0; i < fromSource; ++i)
        QCOMPARE(virtualDevice.addVirtualChannels(source.get(), i, nullptr), 1);
    const int before = virtualDevice.virtualChannels().size();

    quint64 added = 0;
    QCOMPARE(virtualDevice.addVirtualChannels(withSource ? source.get() : nullptr, channel, &added), result);
    QCOMPARE(virtualDevice.virtualChannels().size(), memberCount);
    // ChannelNum of a virtual device follows the length of its member list, after refused calls
    // too.
    QCOMPARE(int(virtualDevice.ChannelNum), memberCount);
    // The mask has one bit for each channel added. A refused call must leave it at zero.
    QCOMPARE(std::popcount(added), std::max(0, memberCount - before));
    // New members are appended, so those after the old count are the ones this call made.
    for (KVVirtualChannel* member : virtualDevice.virtualChannels().mid(before)) {
        QCOMPARE(member->RealDeviceID, 2);
        QCOMPARE(member->realDevice, source.get());
        QCOMPARE(member->VirtualDeviceID, 100);
        // The one is widened to 64 bits before the shift, as channel numbers can go up to 63 and a
        // plain int would be too narrow.
        QVERIFY(added & (quint64(1) << member->ChannelNo));
    }
}

void tst_KVVirtualChannels::addingStopsAtTheLimit()
{
    KVDevice virtualDevice;
    auto big = realDevice(3, 64);
    auto small = realDevice(4, 16);
    for (int i = 0; i < 60; ++i)
        virtualDevice.addVirtualChannels(big.get(), i, nullptr);
    quint64 added = 0;
    // Room for four takes channels 0 to 3, which are the bits 0xF. The list then holds 64, so the
    // next call finds it full.
    QCOMPARE(virtualDevice.addVirtualChannels(small.get(), -1, &added), 4);
    QCOMPARE(added, quint64(0xF));
    QCOMPARE(virtualDevice.addVirtualChannels(small.get(), -1, &added), -2);
}

void tst_KVVirtualChannels::singleChannelAddSetsItsBit()
{
    KVDevice virtualDevice;
    auto source = realDevice(5, 64);
    quint64 added = 0;
    // 63 is the top bit of the mask; a shift done in 32 bits would lose it.
    QCOMPARE(virtualDevice.addVirtualChannels(source.get(), 63, &added), 1);
    QCOMPARE(added, quint64(1) << 63);
    QCOMPARE(virtualDevice.virtualChannelAt(0)->ChannelNo, 63);
}

void tst_KVVirtualChannels::positionsOutsideTheListAreIgnored()
{
    KVDevice virtualDevice;
    auto source = realDevice(6, 2);
    // Two members, so 0 and 1 are the valid positions. Marking 5 and removing 2 must do nothing,
    // and reading -1 or 2 gives null.
    virtualDevice.addVirtualChannels(source.get(), -1, nullptr);
    QVERIFY(!virtualDevice.virtualChannelAt(-1));
    QVERIFY(!virtualDevice.virtualChannelAt(2));
    QVERIFY(virtualDevice.virtualChannelAt(1));
    virtualDevice.setVirtualChannelMarked(5, true);
    virtualDevice.removeVirtualChannelAt(2);
    QCOMPARE(int(virtualDevice.ChannelNum), 2);
    // The pointer is taken before the removal, because afterwards the list no longer leads to the
    // object.
    KVVirtualChannel* first = virtualDevice.virtualChannelAt(0);
    virtualDevice.removeVirtualChannelAt(0);
    QCOMPARE(int(virtualDevice.ChannelNum), 1);
    delete first; // removal hands the object back
}

// QObject itself cannot be assigned, so the class copies its fields one by one, flags included,
// while parent and object name stay those of the target. A field added to the class needs a place
// in that assignment and a check here.
void tst_KVVirtualChannels::assignmentCopiesRecordNotParent()
{
    QObject parent;
    KVVirtualChannel target(&parent);
    target.setObjectName(QStringLiteral("kept"));
    KVDevice device;
    KVVirtualChannel source;
    source.ID = 11;
    source.VirtualDeviceID = 12;
    source.RealDeviceID = 13;
    source.realDevice = &device;
    source.ChannelNo = 14;
    source.RowNo = 15;
    source.markedForRemoval = true;
    source.handedOver = true;
    target = source;
    QCOMPARE(target.ID, 11);
    QCOMPARE(target.VirtualDeviceID, 12);
    QCOMPARE(target.RealDeviceID, 13);
    QCOMPARE(target.realDevice, &device);
    QCOMPARE(target.ChannelNo, 14);
    QCOMPARE(target.RowNo, 15);
    QVERIFY(target.markedForRemoval);
    QVERIFY(target.handedOver);
    QCOMPARE(target.parent(), &parent);
    QCOMPARE(target.objectName(), QStringLiteral("kept"));
}

// Assignment takes the record over but not the state of the running program. The target keeps its
// own alarm flag for channel 1 and does not get the source's for channel 3. The upgrade progress
// becomes -1, neither the source's 40 nor the old 70, and mustChangePassword is 0 although the
// source has 1.
void tst_KVVirtualChannels::deviceCopyKeepsAlarmFlagsAndResetsProgress()
{
    KVDevice source;
    source.ID = 9;
    source.Name = QStringLiteral("Yard");
    source.Port = 65535;
    source.lastUpgradeProgress = 40;
    source.mustChangePassword = 1;
    source.addAlarmSoundFlag(3, 4);
    KVDevice target;
    target.addAlarmSoundFlag(1, 2);
    target.lastUpgradeProgress = 70;
    target = source;
    QCOMPARE(target.ID, 9);
    QCOMPARE(target.Name, QStringLiteral("Yard"));
    QCOMPARE(target.Port, quint16(65535));
    QCOMPARE(target.lastUpgradeProgress, -1);
    QCOMPARE(target.mustChangePassword, 0);
    QCOMPARE(target.alarmSoundFlag(1), 2);
    QCOMPARE(target.alarmSoundFlag(3), 0);
}

void tst_KVVirtualChannels::deviceCopyReplacesMemberList()
{
    auto real = realDevice(20, 8);
    KVDevice source;
    source.IsVirtualDevice = true;
    source.addVirtualChannels(real.get(), -1, nullptr);
    KVDevice target;
    // This member must go: the target ends with the source's eight, not with nine.
    target.addVirtualChannels(real.get(), 0, nullptr);
    target = source;
    QCOMPARE(target.virtualChannels().size(), 8);
    for (int i = 0; i < 8; ++i) {
        // The members are copied as new objects, so that editing a copy leaves the original's
        // members alone.
        QVERIFY(target.virtualChannelAt(i) != source.virtualChannelAt(i));
        QCOMPARE(target.virtualChannelAt(i)->ChannelNo, i);
        // The copies have no parent, so no QObject tree deletes them.
        QVERIFY(!target.virtualChannelAt(i)->parent());
    }
}

void tst_KVVirtualChannels::insertLoadAndRenumber()
{
    const qint64 realId = insertDeviceRow(QStringLiteral("real A"), false);
    const qint64 virtualId = insertDeviceRow(QStringLiteral("virtual A"), true);
    QVERIFY(realId > 0 && virtualId > 0);
    auto real = realDevice(realId, 4);
    KVDevice stored;
    stored.IsVirtualDevice = true;
    stored.ID = virtualId;
    stored.addVirtualChannels(real.get(), -1, nullptr);
    // Sets RowNo to the position in the list. This comes before the insert, because RowNo is what
    // is stored and what brings the members back in the same order.
    stored.renumberVirtualChannels();
    QVERIFY(KVVirtualChannelTable().insertChannels(&stored));
    // The insert writes the new row's ID back into each member; later updates and deletes find the
    // row by it.
    for (KVVirtualChannel* member : stored.virtualChannels())
        QVERIFY(member->ID > 0);

    KVDevice loaded;
    loaded.IsVirtualDevice = true;
    loaded.ID = virtualId;
    loaded.loadVirtualChannels();
    QCOMPARE(int(loaded.ChannelNum), 4);
    for (int i = 0; i < 4; ++i) {
        KVVirtualChannel* member = loaded.virtualChannelAt(i);
        QCOMPARE(member->ID, stored.virtualChannelAt(i)->ID);
        QCOMPARE(member->RowNo, i);
        QCOMPARE(member->ChannelNo, i);
        QCOMPARE(member->RealDeviceID, realId);
        QCOMPARE(member->VirtualDeviceID, virtualId);
        // A loaded member knows its real device by RealDeviceID alone; the pointer stays null
        // until someone sets it.
        QVERIFY(!member->realDevice);
    }
}

void tst_KVVirtualChannels::rowsWithGapsLoadInOrderAndSaveRenumbers()
{
    const qint64 realId = insertDeviceRow(QStringLiteral("real B"), false);
    const qint64 virtualId = insertDeviceRow(QStringLiteral("virtual B"), true);
    KVVirtualChannelTable table;
    // Inserted out of order: by row ID the channels would come as 5, 1, 3, but RowNo 2, 9, 30 puts
    // them as 1, 5, 3. The gaps between the numbers do no harm.
    for (const auto& [channelNo, rowNo] : QList<QPair<int, int>>{{5, 9}, {1, 2}, {3, 30}}) {
        KVVirtualChannel member;
        member.VirtualDeviceID = virtualId;
        member.RealDeviceID = realId;
        member.ChannelNo = channelNo;
        member.RowNo = rowNo;
        QVERIFY(table.insert(&member));
    }
    KVDevice stored;
    stored.IsVirtualDevice = true;
    stored.ID = virtualId;
    stored.loadVirtualChannels();
    QCOMPARE(stored.virtualChannelAt(0)->ChannelNo, 1);
    QCOMPARE(stored.virtualChannelAt(1)->ChannelNo, 5);
    QCOMPARE(stored.virtualChannelAt(2)->ChannelNo, 3);

    // The dialog edits a copy: the last member moves to the front and a new channel follows it.
    auto real = realDevice(realId, 8);
    KVDevice edited;
    // The copy holds channels 1, 5, 3. Taking out 3 and adding 7 leaves 1, 5, 7, so position 2 is
    // first the moved member and then the new one.
    edited = stored;
    KVVirtualChannel* moved = edited.virtualChannelAt(2);
    edited.removeVirtualChannelAt(2);
    QCOMPARE(edited.addVirtualChannels(real.get(), 7, nullptr), 1);
    KVVirtualChannel* added = edited.virtualChannelAt(2);
    edited.removeVirtualChannelAt(2);
    // Build the edited order by copying: moved, added, then the first two.
    KVDevice order;
    order.appendVirtualChannel(moved);
    order.appendVirtualChannel(added);
    order.appendVirtualChannel(edited.virtualChannelAt(0));
    order.appendVirtualChannel(edited.virtualChannelAt(1));
    // These two are now in the other list, and a member belongs to one list at a time. Position 0
    // is removed twice because the second member moves up.
    edited.removeVirtualChannelAt(0);
    edited.removeVirtualChannelAt(0);

    // The three known members stay with the stored device and get new row numbers, while the new
    // one moves over to it. The order 3, 7, 1, 5 is thus numbered 0 to 3 without gaps, in the list
    // and in the table.
    stored.saveVirtualChannels(&order);
    QCOMPARE(order.virtualChannels().size(), 3); // the new member now belongs to the stored device
    QCOMPARE(int(stored.ChannelNum), 4);
    QList<int> channelNos;
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(stored.virtualChannelAt(i)->RowNo, i);
        channelNos << stored.virtualChannelAt(i)->ChannelNo;
    }
    QCOMPARE(channelNos, (QList<int>{3, 7, 1, 5}));
    const auto rows = storedRows(virtualId);
    QCOMPARE(rows.size(), 4);
    QList<int> storedNos;
    for (const auto& row : rows)
        storedNos << int(row[2]);
    QCOMPARE(storedNos, channelNos);
}

void tst_KVVirtualChannels::refusedMemberStoresNoneOfTheMembers_data()
{
    // A refusal at 0 comes before any row is written; at 2 and at 3, two and three rows are
    // already in and must be taken back.
    QTest::addColumn<int>("refused");
    QTest::newRow("first") << 0;
    QTest::newRow("in the middle") << 2;
    QTest::newRow("last") << 3;
}

// A virtual device is stored with all its members or none: a member row the database refuses
// takes the others back, and no member keeps an ID of a row that is not there.
void tst_KVVirtualChannels::refusedMemberStoresNoneOfTheMembers()
{
    QFETCH(int, refused);
    const qint64 realId = insertDeviceRow(QStringLiteral("real R%1").arg(refused), false);
    const qint64 virtualId = insertDeviceRow(QStringLiteral("virtual R%1").arg(refused), true);
    auto real = realDevice(realId, 4);
    KVDevice stored;
    stored.IsVirtualDevice = true;
    stored.ID = virtualId;
    stored.addVirtualChannels(real.get(), -1, nullptr);
    stored.renumberVirtualChannels();

    QVERIFY(refuseChannelNo(refused));
    const bool result = KVVirtualChannelTable().insertChannels(&stored);
    // Dropped before the result is checked: a failed QVERIFY leaves the function at once, and the
    // trigger would stay behind for the tests after it.
    QVERIFY(allowMembers());
    QVERIFY(!result);
    QVERIFY(storedRows(virtualId).isEmpty());
    for (const KVVirtualChannel* member : stored.virtualChannels())
        QCOMPARE(member->ID, qint64(-1));
    // A depth other than zero would mean that the failed insert left its transaction open, and
    // later writes would end up inside it.
    QCOMPARE(KVDatabase::transactionDepth(), 0);

    // Stored again once the database takes them.
    QVERIFY(KVVirtualChannelTable().insertChannels(&stored));
    QCOMPARE(storedRows(virtualId).size(), 4);
}

void tst_KVVirtualChannels::refusedEditLeavesDeviceAndCopyAsTheyWere_data()
{
    // The two cases fail at different moments: one while a member is written, the other after
    // every write has passed and the transaction is about to end.
    QTest::addColumn<bool>("commitFails");
    QTest::newRow("a new member refused") << false;
    QTest::newRow("the commit refused") << true;
}

// The edits of the virtual device dialog are stored all or none: when they cannot be, the
// device keeps its members, order and count, and the copy keeps the new members for another try.
void tst_KVVirtualChannels::refusedEditLeavesDeviceAndCopyAsTheyWere()
{
    QFETCH(bool, commitFails);
    const qint64 realId = insertDeviceRow(QStringLiteral("real E%1").arg(commitFails), false);
    const qint64 virtualId = insertDeviceRow(QStringLiteral("virtual E%1").arg(commitFails), true);
    auto real = realDevice(realId, 8);
    KVDevice stored;
    stored.IsVirtualDevice = true;
    stored.ID = virtualId;
    stored.addVirtualChannels(real.get(), 0, nullptr);
    stored.addVirtualChannels(real.get(), 1, nullptr);
    stored.renumberVirtualChannels();
    QVERIFY(KVVirtualChannelTable().insertChannels(&stored));
    // Kept for a full comparison later: IDs, channel numbers and row numbers must all come back
    // unchanged.
    const auto rowsBefore = storedRows(virtualId);

    // The copy: member 1 moves to the front, then new channels 5 and 6.
    KVDevice edited;
    edited = stored;
    // Both pointers are fetched first, and the removal goes from the back, since removing position
    // 0 first would move the other member down to 0.
    KVVirtualChannel* second = edited.virtualChannelAt(1);
    KVVirtualChannel* first = edited.virtualChannelAt(0);
    edited.removeVirtualChannelAt(1);
    edited.removeVirtualChannelAt(0);
    KVDevice order;
    order.appendVirtualChannel(second);
    order.appendVirtualChannel(first);
    QCOMPARE(order.addVirtualChannels(real.get(), 5, nullptr), 1);
    QCOMPARE(order.addVirtualChannels(real.get(), 6, nullptr), 1);

    if (commitFails) {
        // Every write passes; the dangling link it leaves is checked at the commit.
        QVERIFY(run("CREATE TABLE TTestCommitGuard (Ref INTEGER REFERENCES TDevice (ID) DEFERRABLE "
                    "INITIALLY DEFERRED)"));
        QVERIFY(run("CREATE TRIGGER TTestGuardMember AFTER INSERT ON TVirtualChannel BEGIN "
                    "INSERT INTO TTestCommitGuard VALUES (-1); END"));
    } else {
        // The second of the two new channels is refused, so channel 5 is accepted by itself and
        // still must not stay stored.
        QVERIFY(refuseChannelNo(6));
    }
    const bool result = stored.saveVirtualChannels(&order);
    QVERIFY(allowMembers());
    // The trigger goes before the table it writes to; otherwise an insert in between would fail
    // for want of the table. As above, this is done before the checks so that nothing is left for
    // later tests.
    QVERIFY(run("DROP TRIGGER IF EXISTS TTestGuardMember"));
    QVERIFY(run("DROP TABLE IF EXISTS TTestCommitGuard"));
    QVERIFY(!result);
    QCOMPARE(KVDatabase::transactionDepth(), 0);

    QCOMPARE(channelNumbers(stored), (QList<int> { 0, 1 }));
    QCOMPARE(int(stored.ChannelNum), 2);
    QCOMPARE(stored.virtualChannelAt(0)->RowNo, 0);
    QCOMPARE(stored.virtualChannelAt(1)->RowNo, 1);
    QCOMPARE(storedRows(virtualId), rowsBefore);
    // All four members are still in the edited list, and the new ones have the ID -1, so the next
    // save treats them as new again.
    QCOMPARE(channelNumbers(order), (QList<int> { 1, 0, 5, 6 }));
    QCOMPARE(order.virtualChannelAt(2)->ID, qint64(-1));
    QCOMPARE(order.virtualChannelAt(3)->ID, qint64(-1));

    // The same edit once the database takes it.
    QVERIFY(stored.saveVirtualChannels(&order));
    QCOMPARE(channelNumbers(stored), (QList<int> { 1, 0, 5, 6 }));
    QCOMPARE(int(stored.ChannelNum), 4);
    QCOMPARE(storedRows(virtualId).size(), 4);
}

// An unstored channel has the ID -1, which matches no row. An UPDATE or DELETE that finds nothing
// still succeeds in SQL, so true means that the statement ran and not that a row changed.
void tst_KVVirtualChannels::statementsOnUnstoredChannelRunAndChangeNothing()
{
    KVVirtualChannel unstored;
    KVVirtualChannelTable table;
    QVERIFY(table.updateRowNo(&unstored));
    QVERIFY(table.remove(&unstored));
    QCOMPARE(unstored.ID, -1);
}

void tst_KVVirtualChannels::removingMarkedChannelsDeletesTheirRows()
{
    // Made before the removal so that it notes the calls coming from it by name. One marked member
    // must give exactly one call.
    KVRecordingRouter router;
    const qint64 realId = insertDeviceRow(QStringLiteral("real C"), false);
    const qint64 virtualId = insertDeviceRow(QStringLiteral("virtual C"), true);
    auto real = realDevice(realId, 3);
    KVDevice stored;
    stored.IsVirtualDevice = true;
    stored.ID = virtualId;
    stored.addVirtualChannels(real.get(), -1, nullptr);
    stored.renumberVirtualChannels();
    KVVirtualChannelTable().insertChannels(&stored);
    stored.setVirtualChannelMarked(1, true);
    stored.removeMarkedVirtualChannels();
    QCOMPARE(int(stored.ChannelNum), 2);
    QCOMPARE(router.calls, QStringList{"virtualChannelRemoved"});
    QCOMPARE(storedRows(virtualId).size(), 2);

    // Deletes by the virtual device's ID, so the two rows still there go together.
    QVERIFY(KVVirtualChannelTable().removeByVirtualDevice(&stored));
    QVERIFY(storedRows(virtualId).isEmpty());
}

void tst_KVVirtualChannels::virtualDeviceWithoutRowsLoadsEmpty()
{
    KVDevice empty;
    empty.IsVirtualDevice = true;
    // No member row has this ID. Loading replaces the count of 5 by the number of members found,
    // which is 0.
    empty.ID = 987654;
    empty.ChannelNum = 5;
    empty.loadVirtualChannels();
    QVERIFY(empty.virtualChannels().isEmpty());
    QCOMPARE(int(empty.ChannelNum), 0);

    KVDevice real; // a real device keeps its count
    real.ChannelNum = 5;
    real.loadVirtualChannels();
    QCOMPARE(int(real.ChannelNum), 5);
}

// Looks at a newly made channel, before any load: no pointer to a real device, and -1 in the three
// numbers. Zero would not do as "unset", because channel and row numbers start there.
void tst_KVVirtualChannels::loadingLeavesRealDeviceForTheList()
{
    KVVirtualChannel member;
    QVERIFY(!member.realDevice);
    QCOMPARE(member.ID, -1);
    QCOMPARE(member.ChannelNo, -1);
    QCOMPARE(member.RowNo, -1);
}

void tst_KVVirtualChannels::textsOfTheStates()
{
    KVDevice device;
    QCOMPARE(device.status(), DEV_LOGOUT);
    QCOMPARE(KVDevice::statusText(device.status()), KVLanguage::text(433));
    // Numbers outside the known states, above or below, give an empty text.
    QVERIFY(KVDevice::statusText(3).isEmpty());
    QVERIFY(KVDevice::statusText(-1).isEmpty());
}

// Channel numbers beyond 31 do not fit a 32-bit mask. Shifting by 33 is undefined in C++ and on
// common processors acts like a shift by 1, so channel 33 would be given the right of channel 1.
// It must be refused instead.
void tst_KVVirtualChannels::rightsBeyondThirtyTwoChannelsNeverAlias()
{
    KVDevice device;
    quint8* rights = device.accountRights();
    rights[20] = 1; // live view valid
    rights[4] = 0x02; // live view on channel 1
    QVERIFY(device.accountChannelRight(0, 1));
    QVERIFY(!device.accountChannelRight(0, 33));
    QVERIFY(!device.accountChannelRight(1, 1)); // playback not valid
    QVERIFY(!device.accountChannelRight(7, 1));
    // The same limit on writing: the flag for 33 is dropped, neither stored under its own number
    // nor put on channel 1.
    device.addAlarmSoundFlag(33, 1);
    QCOMPARE(device.alarmSoundFlag(33), 0);
    QCOMPARE(device.alarmSoundFlag(1), 0);
}

QTEST_MAIN(tst_KVVirtualChannels)
#include "tst_kvvirtualchannels.moc"
