/*
 * Checks that removing marked members keeps a virtual device's list and its rows in
 * TVirtualChannel in agreement when the database refuses one of the deletes. A trigger protects
 * one row, two members are marked, and the list, the table, the count and the calls noted by the
 * router are compared afterwards.
 */
#include "common/kvdatabase.h"
#include "devices/kvdevice.h"
#include "devices/kvvirtualchannel.h"
#include "devices/kvvirtualchanneltable.h"
#include "kvrecordingrouter.h"
#include "kvtestsupport.h"

#include <QSqlQuery>
#include <QTest>

namespace {

// Values are bound in the order of the question marks; a statement without any runs with the empty
// default list.
bool run(const QString& statement, const QVariantList& values = {})
{
    KVDatabase db;
    QSqlQuery query(db);
    query.prepare(statement);
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec();
}

qint64 insertDeviceRow(const QString& name, bool isVirtual)
{
    KVDatabase db;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO TDevice(Name, IsVirtualDevice) VALUES(?, ?)"));
    query.addBindValue(name);
    query.addBindValue(isVirtual ? 1 : 0);
    return query.exec() ? query.lastInsertId().toLongLong() : -1;
}

// Sorted by RowNo so that the result can be compared directly with memberNumbers(), which follows
// the list.
QList<int> storedChannelNumbers(qint64 virtualDeviceId)
{
    KVDatabase db;
    QSqlQuery query(db);
    query.prepare(
        QStringLiteral("SELECT ChannelNo FROM TVirtualChannel WHERE VirtualDeviceID = ? ORDER BY RowNo"));
    query.addBindValue(virtualDeviceId);
    query.exec();
    QList<int> numbers;
    while (query.next())
        numbers << query.value(0).toInt();
    return numbers;
}

QList<int> memberNumbers(const KVDevice& device)
{
    QList<int> numbers;
    for (const KVVirtualChannel* member : device.virtualChannels())
        numbers << member->ChannelNo;
    return numbers;
}

} // namespace

// Removing the members marked for removal keeps the list and the table in agreement.
class tst_VirtualChannelRemoval : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aMemberWhoseRowStaysStaysInTheList();
};

void tst_VirtualChannelRemoval::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    QString databaseError;
    QVERIFY2(KvTest::freshDatabase(&databaseError), qPrintable(databaseError));
}

// Of channels 0, 1 and 2 the first two are marked, and the row of 1 cannot be deleted. So 0 goes
// from both places, while 1 stays in both next to the unmarked 2.
void tst_VirtualChannelRemoval::aMemberWhoseRowStaysStaysInTheList()
{
    KVRecordingRouter router;
    const qint64 realId = insertDeviceRow(QStringLiteral("real"), false);
    const qint64 virtualId = insertDeviceRow(QStringLiteral("virtual"), true);
    KVDevice real;
    real.ID = realId;
    real.ChannelNum = 3;
    KVDevice stored;
    stored.IsVirtualDevice = true;
    stored.ID = virtualId;
    QCOMPARE(stored.addVirtualChannels(&real, -1, nullptr), 3);
    stored.renumberVirtualChannels();
    KVVirtualChannelTable().insertChannels(&stored);
    // Read after the insert, which is what gives the member its row ID; the trigger picks the row
    // by it.
    const qint64 lockedRow = stored.virtualChannelAt(1)->ID;

    // The database refuses to delete the second member's row.
    QVERIFY(run(QStringLiteral("CREATE TRIGGER TTestKeepRow BEFORE DELETE ON TVirtualChannel "
                               "WHEN OLD.ID = %1 BEGIN SELECT RAISE(ABORT, 'kept'); END")
                    .arg(lockedRow)));
    stored.setVirtualChannelMarked(0, true);
    stored.setVirtualChannelMarked(1, true);
    stored.removeMarkedVirtualChannels();
    // Dropped before the comparisons, which leave the function when they fail.
    QVERIFY(run(QStringLiteral("DROP TRIGGER TTestKeepRow")));

    QCOMPARE(memberNumbers(stored), (QList<int> { 1, 2 }));
    QCOMPARE(storedChannelNumbers(virtualId), (QList<int> { 1, 2 }));
    QCOMPARE(int(stored.ChannelNum), 2);
    // Position 0 is now channel 1, the member that was kept. Its mark is taken off, so a later
    // removal does not take it along unasked.
    QVERIFY(!stored.virtualChannelAt(0)->markedForRemoval);
    // One call for the member that really went, none for the one that stayed.
    QCOMPARE(router.calls, QStringList { QStringLiteral("virtualChannelRemoved") });
}

QTEST_MAIN(tst_VirtualChannelRemoval)
#include "tst_virtualchannelremoval.moc"
