#include "common/kvdatabase.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicetable.h"
#include "kvtestsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// The demo tool of the run command: it registers the simulated fleet in a new user's database
// exactly as the device library will simulate it, or refuses the file as the library does.
class tst_DemoFleet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void registersWhatTheLibrarySimulates();
    void wrongTypedFieldsAreRefused_data();
    void wrongTypedFieldsAreRefused();

private:
    // Runs the tool on the fleet text; its exit code, with what it said on stderr.
    int runTool(const QByteArray& fleet, QString* said);
    QList<KVDevice*> storedDevices();

    QTemporaryDir m_files;
};

void tst_DemoFleet::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    QVERIFY(m_files.isValid());
}

void tst_DemoFleet::init()
{
    // A new user: no database yet.
    KVDatabase().openDatabase(QStringLiteral("/nonexistent/released.db"));
    QFile::remove(KVDatabase::databasePath());
}

int tst_DemoFleet::runTool(const QByteArray& fleet, QString* said)
{
    const QString fleetPath = m_files.filePath(QStringLiteral("fleet.json"));
    QFile file(fleetPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(fleet) != fleet.size())
        return -1;
    file.close();
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QKV_ADAPTER_FLEET"), fleetPath);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(KV_DEMO_TOOL),
        { QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Orvik")) });
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        return -1;
    *said = QString::fromUtf8(tool.readAllStandardError());
    return tool.exitCode();
}

QList<KVDevice*> tst_DemoFleet::storedDevices()
{
    if (!QFile::exists(KVDatabase::databasePath()))
        return {};
    KVDatabase().openDatabase(KVDatabase::databasePath());
    return KVDeviceTable().getAllDevices();
}

void tst_DemoFleet::registersWhatTheLibrarySimulates()
{
    // A password written as a number, and fields left to the library's defaults.
    const QByteArray fleet = R"({"recorders": [
        {"id": "front", "name": "Front", "address": "10.9.0.1", "port": 9100, "channels": 8,
         "accounts": [{"user": "admin", "password": 1234, "rights": "all"}]},
        {"id": "back", "address": "10.9.0.2",
         "accounts": [{"user": "guard", "password": "g", "rights": {"live": [0]}},
                      {"user": "boss", "password": "b0ss"}]}]})";
    QString said;
    QCOMPARE(runTool(fleet, &said), 0);
    const QList<KVDevice*> devices = storedDevices();
    const auto release = qScopeGuard([&devices] { qDeleteAll(devices); });
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices.at(0)->Name, QStringLiteral("Front"));
    QCOMPARE(devices.at(0)->Port, quint16(9100));
    QCOMPARE(devices.at(0)->ChannelNum.load(), 8u);
    QCOMPARE(devices.at(0)->User, QStringLiteral("admin"));
    QCOMPARE(devices.at(0)->Password, QStringLiteral("1234"));
    QCOMPARE(devices.at(1)->Name, QStringLiteral("back"));
    QCOMPARE(devices.at(1)->Port, quint16(9000));
    QCOMPARE(devices.at(1)->ChannelNum.load(), 4u);
    // The account with every right (no rights named means every right).
    QCOMPARE(devices.at(1)->User, QStringLiteral("boss"));
    QCOMPARE(devices.at(1)->Password, QStringLiteral("b0ss"));
}

void tst_DemoFleet::wrongTypedFieldsAreRefused_data()
{
    QTest::addColumn<QByteArray>("recorder");
    QTest::addColumn<QString>("field");
    QTest::newRow("port as text") << QByteArray(R"("address": "10.9.0.1", "port": "9000")") << "port";
    QTest::newRow("channels as text")
        << QByteArray(R"("address": "10.9.0.1", "channels": "4")") << "channels";
    QTest::newRow("name as a number") << QByteArray(R"("address": "10.9.0.1", "name": 7)") << "name";
    QTest::newRow("address as a number") << QByteArray(R"("address": 10)") << "address";
    QTest::newRow("password as a flag")
        << QByteArray(R"("address": "10.9.0.1", "accounts": [{"user": "admin", "password": true}])")
        << "password";
    QTest::newRow("port out of range") << QByteArray(R"("address": "10.9.0.1", "port": 70000)") << "port";
}

void tst_DemoFleet::wrongTypedFieldsAreRefused()
{
    QFETCH(QByteArray, recorder);
    QFETCH(QString, field);
    QString said;
    QCOMPARE(runTool(R"({"recorders": [{"id": "r", )" + recorder + "}]}", &said), 1);
    // The reason names the recorder and the field, as the library's own reading does.
    QVERIFY2(said.contains(QStringLiteral("\"r\"")) && said.contains(field), qPrintable(said));
    const QList<KVDevice*> devices = storedDevices();
    QVERIFY(devices.isEmpty());
}

QTEST_MAIN(tst_DemoFleet)
#include "tst_demofleet.moc"
