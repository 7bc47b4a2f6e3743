/*
 * Adds and edits devices in a KVDevicesModel and checks which rows turn up in TOperationLog. The
 * rows are stored on the log writer's thread, so the tests poll operationRows() until it matches.
 * initTestCase() prepares the database, the current user and the device list log before it starts
 * that thread. init() empties the log tables and makes a new model for each test, while the
 * database itself stays in use for the whole run.
 */
#include "common/kvlanguage.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicelistlog.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvgroupsmodel.h"
#include "kvtestsupport.h"
#include "log/kvlog.h"
#include "log/kvlogdevicelistlog.h"
#include "log/kvlogwriter.h"
#include "logtestdb.h"
#include "platform/adapter/qkvosadapter.h"

#include <QDir>
#include <QTest>

#include <memory>

namespace {

// LogType, Content, UserID, GroupID, GroupDeviceID, GroupChannelID of the stored operation rows.
QList<QList<qint64>> operationRows()
{
    QList<QList<qint64>> result;
    for (const QSqlRecord& row : LogTestDb::rows(QStringLiteral("TOperationLog"))) {
        QList<qint64> values;
        for (const char* column :
            { "LogType", "Content", "UserID", "GroupID", "GroupDeviceID", "GroupChannelID" })
            values << row.value(QLatin1String(column)).toLongLong();
        result << values;
    }
    return result;
}

} // namespace

// What the device list and the group tree log goes through the log writer's own thread into
// the operation log, for the logged-in user.
class tst_DeviceListLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void addedDeviceIsLoggedRefusedOneIsNot();
    void renamedDeviceLogsItselfAndItsPlacement();

private:
    LogTestDb::Tree m_tree;
    std::unique_ptr<KVDevicesModel> m_devices;
    std::unique_ptr<KVGroupsModel> m_groups;
};

void tst_DeviceListLog::initTestCase()
{
    QString error;
    QVERIFY2(LogTestDb::setUp(&error), qPrintable(error));
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    // No simulated recorder answers: the devices stay offline.
    qputenv(
        "QKV_ADAPTER_FLEET", QDir(KvTest::homePath()).filePath(QStringLiteral("nofleet.json")).toLocal8Bit());
    QKVAdapterInit();
    KVDevice::setReconnectDelay(-1);
    m_tree = LogTestDb::insertTree(QStringLiteral("log"));
    const qint64 user = m_tree.user;
    // Captures the ID by value, so the source does not depend on this test object.
    KVLog::setCurrentUserIdSource([user]() -> std::optional<qint64> { return user; });
    KVLogDeviceListLog::install();
    // Started last, when the database and the user source are ready for it.
    KVLogWriter::startThread();
}

void tst_DeviceListLog::cleanupTestCase()
{
    // The writer's thread is stopped before the user source and the adapter are taken away.
    KVLogWriter::stopThread();
    KVLog::setCurrentUserIdSource({});
    QKVAdapterRelease();
}

void tst_DeviceListLog::init()
{
    // Without an installed list log, the tests would only wait for rows until they time out.
    QVERIFY(KVDeviceListLog::instance());
    LogTestDb::clearLogs();
    m_devices = std::make_unique<KVDevicesModel>();
}

void tst_DeviceListLog::cleanup()
{
    // Released in the reverse of the order they are made in, so the groups model does not outlive
    // the devices model.
    m_groups.reset();
    m_devices.reset();
}

void tst_DeviceListLog::addedDeviceIsLoggedRefusedOneIsNot()
{
    // Not freed here once the model has accepted it. The refused duplicate below stays with its
    // unique_ptr.
    auto* device = new KVDevice;
    device->Name = QStringLiteral("gate");
    device->Address = QStringLiteral("10.255.1.1");
    device->Port = 9000;
    QCOMPARE(m_devices->addDevice(device, true), 0);
    // Same address and port: refused, and nothing logged for it.
    auto duplicate = std::make_unique<KVDevice>();
    duplicate->Name = QStringLiteral("gate again");
    duplicate->Address = device->Address;
    duplicate->Port = device->Port;
    QCOMPARE(m_devices->addDevice(duplicate.get(), true), -2);

    // Type 1 with content 0 is the pair that writeAddDeviceLog() stores.
    QTRY_COMPARE(operationRows(), (QList<QList<qint64>> { { 1, 0, m_tree.user, 0, 0, 0 } }));
    QVERIFY(KVLogWriter::isThreadRunning());
}

void tst_DeviceListLog::renamedDeviceLogsItselfAndItsPlacement()
{
    m_groups = std::make_unique<KVGroupsModel>();
    // value(0) gives a null pointer for an empty list, which the next check reports. The device is
    // the one from insertTree(), as the placement row expected below shows.
    KVDevice* device = m_devices->devices().value(0);
    QVERIFY(device);
    // A separate object with the same ID and the same values; only the name differs. It lives on
    // the stack, so the model must not take it over.
    KVDevice edited;
    edited.ID = device->ID;
    edited.Name = QStringLiteral("renamed");
    edited.Address = device->Address;
    edited.DeviceID = device->DeviceID;
    edited.IDType = device->IDType;
    edited.Port = device->Port;
    edited.User = device->User;
    edited.Password = device->Password;
    QCOMPARE(m_devices->modifyDevice(&edited), 0);

    // The first row is the device itself (modify device: 1, 2). The second is its place in the
    // group tree (modify group device: 12, 2) and carries the group and group device, but no
    // channel.
    QTRY_COMPARE(operationRows(),
        (QList<QList<qint64>> {
            { 1, 2, m_tree.user, 0, 0, 0 },
            { 12, 2, m_tree.user, m_tree.group, m_tree.groupDevice, 0 },
        }));
}

QTEST_MAIN(tst_DeviceListLog)
#include "tst_devicelistlog.moc"
