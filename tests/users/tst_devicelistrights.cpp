/*
 * Tests that the logged-in user's rights in memory change together with the device list and agree
 * with the stored rows. A test logs a user in, adds or removes devices through a KVDevicesModel,
 * or calls KVDeviceListRights directly, and then looks at the records in curUserRight(). The login
 * has to come before the device is added, since the grant goes to the user who is current at that
 * moment. The adapter is started once for all tests, while each test gets its own model.
 */
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicelistrights.h"
#include "devices/kvdevicesmodel.h"
#include "kvtestsupport.h"
#include "platform/adapter/qkvosadapter.h"
#include "users/kvcuruserright.h"
#include "users/kvdeviceright.h"
#include "users/kvuser.h"
#include "userstestenv.h"

#include <QDir>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using namespace UsersTestEnv;

// The device list keeps the logged-in user's rights in memory as the database triggers and
// cascades keep the stored rows: what the users area installed at start-up is what it calls.
class tst_DeviceListRights : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void addedDeviceIsUsableAtOnceByAdministratorsOnly_data();
    void addedDeviceIsUsableAtOnceByAdministratorsOnly();
    void reusedDeviceIdTakesTheNewGrant();
    void removedDeviceTakesItsRightAlong();
    void removedChannelTakesItsRightAlong();

private:
    qint64 logIn(int type);
    KVDevice* addDevice(const QString& name);

    std::unique_ptr<KVDevicesModel> m_model;
    int m_serial = 0;
};

void tst_DeviceListRights::initTestCase()
{
    QString error;
    QVERIFY2(setUp(&error), qPrintable(error));
    // No simulated recorder answers these addresses: the added devices stay offline.
    qputenv(
        "QKV_ADAPTER_FLEET", QDir(KvTest::homePath()).filePath(QStringLiteral("nofleet.json")).toLocal8Bit());
    // Started after the environment variable is set, so that the path is in place from the
    // beginning.
    QKVAdapterInit();
    KVDevice::setReconnectDelay(-1);
    // The tests call through this pointer without checking it, so a missing instance is reported
    // here first.
    QVERIFY(KVDeviceListRights::instance());
}

void tst_DeviceListRights::cleanupTestCase()
{
    QKVAdapterRelease();
}

void tst_DeviceListRights::init()
{
    reset();
    KVDatabase db;
    // Emptied after reset and before the model exists, so the right rows a test finds come from
    // its own steps.
    db.query().exec(QStringLiteral("DELETE FROM TDeviceRight"));
    db.query().exec(QStringLiteral("DELETE FROM TChannelRight"));
    m_model = std::make_unique<KVDevicesModel>();
}

void tst_DeviceListRights::cleanup()
{
    // Runs after a failed test as well, so the devices model is gone before the next reset and
    // before the adapter is released at the end.
    m_model.reset();
}

// Stores root in any case, as the creator of the other types, and returns the ID of the user that
// is now current. Rights rows written after this call need a new setCurUser to be picked up, as
// removedChannelTakesItsRightAlong does.
qint64 tst_DeviceListRights::logIn(int type)
{
    const qint64 root = addUserRow(QStringLiteral("root"), KVUserType_Super, -1);
    const qint64 id = type == KVUserType_Super ? root : addUserRow(QStringLiteral("user"), type, root);
    auto* user = new KVUser;
    user->ID = id;
    user->Type = quint8(type);
    Model_ServiceLocator::setCurUser(user);
    return id;
}

KVDevice* tst_DeviceListRights::addDevice(const QString& name)
{
    // Gives each device an address of its own. The count is not reset between tests: if one test
    // used 1 and 2, the next begins with 3.
    ++m_serial;
    auto* device = new KVDevice;
    device->Name = name;
    device->Address = QStringLiteral("10.255.0.%1").arg(m_serial);
    device->Port = 9000;
    device->User = QStringLiteral("admin");
    device->ChannelNum = 4;
    // A result other than 0 means that the model did not take the device, so it is deleted here
    // and the caller gets a null pointer to check.
    if (m_model->addDevice(device, true) != 0) {
        delete device;
        return nullptr;
    }
    return device;
}

void tst_DeviceListRights::addedDeviceIsUsableAtOnceByAdministratorsOnly_data()
{
    QTest::addColumn<int>("type");
    // Kept apart from mayConfigure because the super user may configure without having a record.
    QTest::addColumn<bool>("recordInMemory");
    QTest::addColumn<bool>("mayConfigure");

    QTest::newRow("administrator") << int(KVUserType_Administrator) << true << true;
    QTest::newRow("operator") << int(KVUserType_Operator) << false << false;
    // The super user passes every check without records.
    QTest::newRow("super user") << int(KVUserType_Super) << false << true;
}

void tst_DeviceListRights::addedDeviceIsUsableAtOnceByAdministratorsOnly()
{
    QFETCH(int, type);
    QFETCH(bool, recordInMemory);
    QFETCH(bool, mayConfigure);

    const qint64 userId = logIn(type);
    KVDevice* device = addDevice(QStringLiteral("front door"));
    QVERIFY(device);

    KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    QVERIFY(rights);
    const KVDeviceRight* right = rights->findDeviceRight(device);
    // Finding a record where none belongs is as much a failure as missing one, so the operator and
    // super user rows are checked here too.
    QCOMPARE(right != nullptr, recordInMemory);
    if (right) {
        QCOMPARE(right->UserID, userId);
        QCOMPARE(right->DeviceID, device->ID);
        QVERIFY(right->DeviceConfig);
        QVERIFY(right->Dualtalk);
        // The list must hold this record exactly once, not a second time from another path.
        QCOMPARE(rights->deviceRights().count(right), 1);
    }
    QCOMPARE(rights->canDeviceConfig(device), mayConfigure);
    QCOMPARE(rights->canDualtalk(device), mayConfigure);
    // Memory and the stored rows agree, so the next login finds the same.
    QCOMPARE(!deviceRightRow(userId, device->ID).isEmpty(), recordInMemory);
}

void tst_DeviceListRights::reusedDeviceIdTakesTheNewGrant()
{
    // An administrator without rights on a device that then vanishes from the table behind
    // the list's back; the next device added gets the same ID.
    const qint64 userId = logIn(KVUserType_Administrator);
    KVDevice* first = addDevice(QStringLiteral("first"));
    QVERIFY(first);
    const qint64 reusedId = first->ID;
    KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    // Taken away in memory only. If this old record survived, it would deny the second device,
    // which makes a leftover visible.
    rights->findDeviceRight(first)->DeviceConfig = false;
    rights->findDeviceRight(first)->Dualtalk = false;
    KVDatabase db;
    QSqlQuery query(db);
    // Deleted by a direct statement, so the model is not told and has no occasion to drop the
    // record in memory.
    query.prepare(QStringLiteral("DELETE FROM TDevice WHERE ID = ?"));
    query.addBindValue(reusedId);
    QVERIFY(query.exec());
    // A new model no longer has the first device. The user stays logged in, so the rights object
    // and its old record live on.
    m_model = std::make_unique<KVDevicesModel>();

    KVDevice* second = addDevice(QStringLiteral("second"));
    QVERIFY(second);
    // The case under test exists only if the ID really is reused; with a new ID the checks below
    // would pass without proving anything.
    QCOMPARE(second->ID, reusedId);
    QVERIFY(rights->canDeviceConfig(second));
    QVERIFY(rights->canDualtalk(second));
    QCOMPARE(rights->findDeviceRight(second)->UserID, userId);
    // Counts the records for the reused ID: an old one kept beside the new grant would give 2.
    int records = 0;
    for (const KVDeviceRight* right : rights->deviceRights())
        records += right->DeviceID == reusedId ? 1 : 0;
    QCOMPARE(records, 1);
}

void tst_DeviceListRights::removedDeviceTakesItsRightAlong()
{
    logIn(KVUserType_Administrator);
    KVDevice* kept = addDevice(QStringLiteral("kept"));
    KVDevice* removed = addDevice(QStringLiteral("removed"));
    QVERIFY(kept && removed);
    // Copied beforehand, so that the lookup after the removal does not need the device object.
    const qint64 removedId = removed->ID;
    KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    QVERIFY(rights->findDeviceRightById(removedId));

    QList<KVDevice*> devices { removed };
    m_model->removeDevices(&devices, true);
    // The model empties the list it was given, which shows that the device was removed.
    QVERIFY(devices.isEmpty());

    QVERIFY(!rights->findDeviceRightById(removedId));
    QVERIFY(rights->canDeviceConfig(kept));
}

void tst_DeviceListRights::removedChannelTakesItsRightAlong()
{
    qint64 channelId = -1;
    // Stored directly in the tables, without the model, because this test needs only a channel ID
    // that a right can refer to.
    const qint64 deviceId = addDeviceWithChannel(&channelId);
    QVERIFY(deviceId > 0 && channelId > 0);
    const qint64 userId = logIn(KVUserType_Operator);
    // An operator's rights come from its creator; written here directly.
    KVDatabase db;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO TChannelRight(UserID, GroupChannelID, LiveView, PTZControl, "
                                 "Capture, Record, Playback, DownloadRecord, RemoteRecord, LocalPlayBack) "
                                 "VALUES(?, ?, 1, 1, 1, 1, 1, 1, 1, 1)"));
    query.addBindValue(userId);
    query.addBindValue(channelId);
    QVERIFY(query.exec());
    // logIn made this user current before the row above existed. Setting a new object with the
    // same ID has the rights read again, now with the channel record.
    auto* user = new KVUser;
    user->ID = userId;
    user->Type = KVUserType_Operator;
    Model_ServiceLocator::setCurUser(user);
    KVCurUserRight* rights = Model_ServiceLocator::curUserRight();
    QVERIFY(rights->findChannelRightById(channelId));

    KVDeviceListRights::instance()->removeChannelRight(channelId);
    QVERIFY(!rights->findChannelRightById(channelId));
    // Nobody logged in: nothing to keep in step, and nothing breaks.
    Model_ServiceLocator::setCurUser(nullptr);
    KVDeviceListRights::instance()->removeChannelRight(channelId);
    KVDeviceListRights::instance()->grantAddedDevice(deviceId);
}

QTEST_MAIN(tst_DeviceListRights)
#include "tst_devicelistrights.moc"
