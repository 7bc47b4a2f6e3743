/*
 * Checks the table of devices found on the network: raw FoundDeviceInfo records go in through
 * addFoundDevice() and are read back as cells, as KVDevice objects and as model signals. One
 * model, fetched from the service locator in initTestCase(), serves the whole run, so the tests
 * that look at rows begin with clear(). The "added" column is judged against the one device stored
 * during setup. Qt Test runs the slots in declared order, which puts the test that swaps and
 * releases the language after the others.
 */
#include "devicelistfixture.h"

#include "devices/kvonlinedevicesmodel.h"
#include "platform/adapter/qkvadapterrecords.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <cstring>
#include <memory>

using namespace DeviceListTest;

namespace {

// Zeroing the whole record first gives the unset fields a known value. It also keeps the address
// terminated, because strncpy copies at most one byte less than the field and writes no zero of
// its own when the text is cut.
FoundDeviceInfo record(const char* address, quint16 port, qint32 channels)
{
    FoundDeviceInfo found;
    std::memset(&found, 0, sizeof found);
    std::strncpy(found.address, address, sizeof found.address - 1);
    found.mediaPort = port;
    found.channelCount = channels;
    return found;
}

} // namespace

class tst_KVOnlineDevicesModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void rowsShowFoundDevices();
    void addedColumnComparesAddressAndPort_data();
    void addedColumnComparesAddressAndPort();
    void addressIsReadWithinItsField();
    void clearDeletesRowsAndResets();
    void clearOnEmptyModelOnlyResets();
    void deviceAtAcceptsOnlyItsOwnRows();
    void locatorRetranslatesTitles();

private:
    std::unique_ptr<Model_ServiceLocator> m_locator;
    // Members are destroyed in reverse order, which would take this one down before the locator;
    // cleanupTestCase() resets both by hand so that the locator goes first.
    std::unique_ptr<Neighbours> m_neighbours;
    // Borrowed from the locator, so the test does not delete it.
    KVOnlineDevicesModel* m_model = nullptr;
};

// The device row is written before createServices(), so that it is in the database when the
// services come up; the "Yes" case of the added column depends on it.
void tst_KVOnlineDevicesModel::initTestCase()
{
    prepareProgram(m_locator);
    clearTables();
    // The device list holds one recorder at 10.3.0.1:9000 (never reached: the library is not
    // started, so the connection attempt fails at once).
    storeDevice("Stored", "10.3.0.1", 9000, "admin", "x", 4);
    m_neighbours = std::make_unique<Neighbours>();
    KVDevicesModel::registerService();
    m_locator->createServices();
    QVERIFY(Model_ServiceLocator::devicesModel());
    m_model = Model_ServiceLocator::onlineDevicesModel();
    QVERIFY(m_model);
    // The tester follows the model's signals through all later tests and reports a broken model
    // rule as a failure of the test then running. As a child of the model it is deleted together
    // with it.
    new QAbstractItemModelTester(m_model, QAbstractItemModelTester::FailureReportingMode::QtTest, m_model);
}

void tst_KVOnlineDevicesModel::cleanupTestCase()
{
    m_locator.reset();
    m_neighbours.reset();
}

void tst_KVOnlineDevicesModel::rowsShowFoundDevices()
{
    m_model->clear();
    const FoundDeviceInfo first = record("10.3.0.7", 9000, 8);
    // 65535 is the highest 16-bit port; taken as a signed 16-bit number it would show as -1.
    const FoundDeviceInfo second = record("10.3.0.8", 65535, 16);
    QSignalSpy inserted(m_model, &QAbstractItemModel::rowsInserted);
    m_model->addFoundDevice(&first);
    m_model->addFoundDevice(&second);
    QCOMPARE(inserted.size(), 2);
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(m_model->columnCount(), 5);
    // Column 0 counts from one, so model row 1 shows 2.
    QCOMPARE(m_model->index(1, 0).data().toInt(), 2);
    QCOMPARE(m_model->index(1, 2).data().toString(), QStringLiteral("10.3.0.8"));
    QCOMPARE(m_model->index(1, 3).data().toInt(), 65535);
    QCOMPARE(m_model->index(1, 4).data().toUInt(), 16u);
    KVDevice* row = m_model->deviceAt(m_model->index(0, 2));
    QVERIFY(row);
    // A found device is no stored one: it has no database ID and no name, and it is logged out.
    QCOMPARE(row->ID, -1);
    QCOMPARE(row->status(), DEV_LOGOUT);
    QVERIFY(row->Name.isEmpty());
    // Without a parent no QObject tree frees the row's device, so deleting it is left to the
    // model's clear().
    QVERIFY(!row->parent());
    // Setting the field directly sends no signal; the cell is simply asked again for its colour,
    // and row 1 shows that the highlight stays on the hovered row.
    m_model->m_hoveredRow = 0;
    QCOMPARE(m_model->index(0, 4).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(251, 251, 194));
    QVERIFY(!m_model->index(1, 4).data(Qt::BackgroundRole).isValid());
    QVERIFY(!m_model->index(1, 4).data(Qt::DecorationRole).isValid());
}

void tst_KVOnlineDevicesModel::addedColumnComparesAddressAndPort_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("added");
    QTest::newRow("same address and port") << "10.3.0.1" << 9000 << "Yes";
    QTest::newRow("same address, other port") << "10.3.0.1" << 9001 << "No";
    QTest::newRow("other address") << "10.3.0.2" << 9000 << "No";
}

void tst_KVOnlineDevicesModel::addedColumnComparesAddressAndPort()
{
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(QString, added);
    m_model->clear();
    // The temporary byte array lives until the end of this statement, long enough for record() to
    // copy the text out of it.
    const FoundDeviceInfo found = record(address.toLatin1().constData(), quint16(port), 4);
    m_model->addFoundDevice(&found);
    QCOMPARE(m_model->index(0, 1).data().toString(), added);
}

void tst_KVOnlineDevicesModel::addressIsReadWithinItsField()
{
    m_model->clear();
    FoundDeviceInfo found = record("", 9000, 4);
    // An address that fills its whole field without a terminating zero: the text stops at the
    // field's end, not in the subnet mask after it.
    std::memset(found.address, '1', sizeof found.address);
    // A reader that ran past the address would go on into these characters, and the text would be
    // longer than the field.
    std::strncpy(found.netMask, "255.255.255.0", sizeof found.netMask);
    m_model->addFoundDevice(&found);
    QCOMPARE(m_model->index(0, 2).data().toString(), QString(int(sizeof found.address), QLatin1Char('1')));

    // A negative count is no count.
    const FoundDeviceInfo broken = record("10.3.0.9", 9000, -5);
    m_model->addFoundDevice(&broken);
    // Simply converted to unsigned, -5 would show as 4294967291.
    QCOMPARE(m_model->index(1, 4).data().toUInt(), 0u);
}

void tst_KVOnlineDevicesModel::clearDeletesRowsAndResets()
{
    m_model->clear();
    const FoundDeviceInfo found = record("10.3.0.7", 9000, 8);
    m_model->addFoundDevice(&found);
    // The same record twice gives two rows with a device each; the model does not merge
    // duplicates.
    m_model->addFoundDevice(&found);
    // A QPointer turns null when its object is destroyed, so the deletion can be checked without
    // touching freed memory.
    QPointer<KVDevice> first = m_model->deviceAt(m_model->index(0, 0));
    QPointer<KVDevice> second = m_model->deviceAt(m_model->index(1, 0));
    QVERIFY(first && second && first != second);
    QSignalSpy reset(m_model, &QAbstractItemModel::modelReset);
    m_model->clear();
    QCOMPARE(reset.size(), 1);
    QVERIFY(!first);
    QVERIFY(!second);
    QCOMPARE(m_model->rowCount(), 0);
}

// An empty model has no rows to announce as removed: a range from 0 to -1 would break the contract
// of beginRemoveRows(). The reset is still sent, once.
void tst_KVOnlineDevicesModel::clearOnEmptyModelOnlyResets()
{
    m_model->clear();
    QSignalSpy reset(m_model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(m_model, &QAbstractItemModel::rowsRemoved);
    m_model->clear();
    QCOMPARE(reset.size(), 1);
    QCOMPARE(removed.size(), 0);
}

// An index is accepted for its model, not just for being valid: an invalid one and one of the
// device list both give null. The column plays no part, as column 3 leads to the row's device too.
void tst_KVOnlineDevicesModel::deviceAtAcceptsOnlyItsOwnRows()
{
    m_model->clear();
    const FoundDeviceInfo found = record("10.3.0.7", 9000, 8);
    m_model->addFoundDevice(&found);
    QCOMPARE(m_model->deviceAt(QModelIndex()), nullptr);
    KVDevicesModel* list = Model_ServiceLocator::devicesModel();
    // An index of another table whose pointer is some other device.
    QCOMPARE(m_model->deviceAt(list->index(0, 0)), nullptr);
    QVERIFY(m_model->deviceAt(m_model->index(0, 3)));
}

void tst_KVOnlineDevicesModel::locatorRetranslatesTitles()
{
    // The titles are fetched from the loaded language when the locator is asked to retranslate,
    // and the model keeps them until the next such call.
    KVLanguage::create(QDir(KvTest::programFolder()).filePath(QStringLiteral("Language/ENU.xml")));
    Model_ServiceLocator::onlineDevicesModelRetranslated();
    const QString english = m_model->headerData(2, Qt::Horizontal).toString();
    QCOMPARE(english, KVLanguage::text(524));
    QVERIFY(!english.isEmpty());

    // Another language: every text number with other wording.
    const QString file = QDir(KvTest::homePath()).filePath(QStringLiteral("other.xml"));
    QFile xml(file);
    QVERIFY(xml.open(QIODevice::WriteOnly));
    xml.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Language name=\"Other\">");
    // Text number n reads "Tn", so a title shows which number it came from: column 0 uses 522 and
    // column 2 uses 524. 600 texts reach past both.
    for (int n = 0; n < 600; ++n)
        xml.write(QStringLiteral("<string>T%1</string>").arg(n).toUtf8());
    xml.write("</Language>");
    xml.close();
    KVLanguage::create(file);
    QCOMPARE(m_model->headerData(2, Qt::Horizontal).toString(), english); // not before fetching

    QSignalSpy titles(m_model, &QAbstractItemModel::headerDataChanged);
    QCOMPARE(Model_ServiceLocator::onlineDevicesModelRetranslated(), m_model);
    QCOMPARE(m_model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("T524"));
    QCOMPARE(m_model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("T522"));
    // One signal covers the change of titles, instead of one for each column.
    QCOMPARE(titles.size(), 1);
    KVLanguage::release();
}

QTEST_MAIN(tst_KVOnlineDevicesModel)
#include "tst_kvonlinedevicesmodel.moc"
