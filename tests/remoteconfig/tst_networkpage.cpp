/*
 * Checks what the network page offers, refuses and stores in a recorder's 511 record. Some tests
 * open the full dialog on a simulated recorder, type into the rows, call saveParams and compare
 * the stored record. Others build a bare NetworkPage around a hand-made RemoteDeviceContext, which
 * must be set before initPage because the mode list and the rows follow it. The edition flags and
 * the parameter tracking are shared by the whole program, so init and cleanup reset them between
 * tests.
 */
#include "dialoganswerer.h"
#include "pagefixture.h"
#include "schedulefixture.h"

#include "common/kvappsettings.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/nvrpages/networkpage.h"
#include "remoteconfig/nvrpages/networkrecord.h"

#include <QLabel>
#include <QLineEdit>

using namespace RemoteConfigTest;
using namespace OlderPagesTest;
using namespace ScheduleTest;

// The network page against the stand-in's 511 record, and what a set does to the recorder.
class tst_NetworkPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void addressesAndPortsAreChecked_data();
    void addressesAndPortsAreChecked();
    void modeListFollowsRecorderAndEdition_data();
    void modeListFollowsRecorderAndEdition();
    void unlistedModeIsSavedBackUnchanged();
    void labelsCarryNoColon();
    void rowValueAbove16BitsKeepsTheRecordersValue();
    void rowsFollowTheMode_data();
    void rowsFollowTheMode();
    void newPortIsAnsweredWhileConnectionStays();

private:
    static void resetEditions();
    std::unique_ptr<Model_ServiceLocator> m_locator;
    OpenDialog m_open;
};

void tst_NetworkPage::initTestCase()
{
    m_locator = setUpClient();
    NetworkPage::install();
}

void tst_NetworkPage::cleanupTestCase()
{
    releasePageClient(Network, m_locator);
}

void tst_NetworkPage::init()
{
    loadFleet();
    // Marks of unsaved edits are global and would otherwise pass from one test to the next.
    paramTrackingState().clear();
}

void tst_NetworkPage::cleanup()
{
    m_open.close();
    resetEditions();
}

// The flags sit in the application's shared settings. Left set by one test, they would change the
// mode list and the enabled rows in the tests after it.
void tst_NetworkPage::resetEditions()
{
    KVAppSettings* s = Model_ServiceLocator::appSettings();
    s->isKestrin = s->isObrant = s->isTamsel = s->isGalvo = s->isVelmont = false;
}

void tst_NetworkPage::addressesAndPortsAreChecked_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("mediaPort");
    QTest::addColumn<QString>("webPort");
    QTest::addColumn<bool>("sent");
    QTest::newRow("part above 255") << 2 << "192.168.1.300"
                                    << "9000"
                                    << "80" << false;
    QTest::newRow("three parts") << 2 << "1.2.3"
                                 << "9000"
                                 << "80" << false;
    // The same empty address is refused in mode 2, where it is typed by hand, and accepted in mode
    // 0, the next row.
    QTest::newRow("empty, fixed") << 2 << "0.0.0.0"
                                  << "9000"
                                  << "80" << false;
    QTest::newRow("empty, automatic") << 0 << "0.0.0.0"
                                      << "9000"
                                      << "80" << true;
    QTest::newRow("broadcast") << 2 << "255.255.255.255"
                               << "9000"
                               << "80" << false;
    QTest::newRow("port 0") << 2 << "10.5.0.2"
                            << "0"
                            << "80" << false;
    QTest::newRow("port 65536") << 2 << "10.5.0.2"
                                << "9000"
                                << "65536" << false;
    QTest::newRow("port with a letter") << 2 << "10.5.0.2"
                                        << "9000"
                                        << "80a" << false;
    // The upper limit itself is accepted; the row with 65536 is the first value past it.
    QTest::newRow("highest port") << 2 << "10.5.0.2"
                                  << "9000"
                                  << "65535" << true;
}

// A refused value has to show in three ways at once: saveParams does not return 0, no set call
// reaches the recorder and one message appears. An accepted one gives the opposite in all three.
void tst_NetworkPage::addressesAndPortsAreChecked()
{
    QFETCH(int, mode);
    QFETCH(QString, address);
    QFETCH(QString, mediaPort);
    QFETCH(QString, webPort);
    QFETCH(bool, sent);
    auto* page = m_open.open<NetworkPage>(QStringLiteral("nvr"), Network);
    QVERIFY(page);
    // Looked up by mode value, because the list may leave modes out and an index is then not the
    // mode.
    page->modeList()->setCurrentIndex(page->modeList()->findData(mode));
    // The masked edit would not take every typed form: the text is set as a paste would.
    page->edit(NetworkPage::RowAddress)->setInputMask(QString());
    typeText(page->edit(NetworkPage::RowAddress), address);
    // Longer than any port, so that a text such as 65536 reaches the page's check uncut.
    page->edit(NetworkPage::RowMediaPort)->setMaxLength(10);
    page->edit(NetworkPage::RowWebPort)->setMaxLength(10);
    typeText(page->edit(NetworkPage::RowMediaPort), mediaPort);
    typeText(page->edit(NetworkPage::RowWebPort), webPort);
    KVAdapterControl::clearCalls();
    // Must exist before saveParams runs, since it answers and records the message that a refused
    // value brings up.
    DialogAnswerer answerer;
    const int result = page->saveParams();
    QCOMPARE(result == 0, sent);
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")).size(), sent ? 1 : 0);
    QCOMPARE(answerer.messages.size(), sent ? 0 : 1);
    if (!sent)
        QCOMPARE(answerer.titles.value(0), KVLanguage::text(1624));
    // The row in mode 0 carries an empty address, so the stored address is compared only where it
    // was typed as a real one.
    if (sent && mode == 2) {
        const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("nvr"), 511, -1);
        QCOMPARE(NetworkRecord::address(stored, NetworkRecord::OffsetAddress), address);
        quint32 port = 0;
        // Copied out byte by byte because the field's place in the array need not suit the
        // alignment of a quint32.
        std::memcpy(&port, stored.constData() + NetworkRecord::OffsetWebPort, 4);
        QCOMPARE(QString::number(port), webPort);
    }
}

void tst_NetworkPage::modeListFollowsRecorderAndEdition_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("byte240");
    QTest::addColumn<int>("byte229");
    QTest::addColumn<quint32>("low");
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QList<int>>("modes");
    QTest::newRow("all but the fourth") << 0 << 0 << 0 << 0x10300u << "" << QList<int> { 0, 1, 2 };
    // The only difference from the row above is 0x80 in byte 240, and that alone takes mode 1
    // away.
    QTest::newRow("no dial-up by byte 240") << 0 << 0x80 << 0 << 0x10300u << "" << QList<int> { 0, 2 };
    QTest::newRow("no dial-up, Kestrin") << 0 << 0 << 0 << 0x10300u << "kestrin" << QList<int> { 0, 2 };
    QTest::newRow("no dial-up, Obrant") << 0 << 0 << 0 << 0x10300u << "obrant" << QList<int> { 0, 2 };
    QTest::newRow("fourth by byte 229") << 0 << 0 << 0x0C << 0x10300u << "" << QList<int> { 0, 1, 2, 3 };
    // A byte 229 of 0x04 overrules the type code 0x90100. In the next row the byte is 0 and the
    // same type code brings mode 3 back, so the type code counts when the byte says nothing.
    QTest::newRow("byte 229 says no") << 0 << 0 << 0x04 << 0x90100u << "" << QList<int> { 0, 1, 2 };
    QTest::newRow("fourth by type code") << 0 << 0 << 0 << 0x90100u << "" << QList<int> { 0, 1, 2, 3 };
    QTest::newRow("type code, Velmont") << 0 << 0 << 0 << 0x90100u << "velmont" << QList<int> { 0, 1, 2 };
    QTest::newRow("kind 4 drops dial-up") << 4 << 0 << 0 << 0x10300u << "" << QList<int> { 0, 2 };
    // Mode 2 is absent here too, so index 1 stands for mode 3: a case where index and mode value
    // clearly part.
    QTest::newRow("kind 4 without dial-up") << 4 << 0x80 << 0x0C << 0x10300u << "" << QList<int> { 0, 3 };
    QTest::newRow("Tamsel") << 0 << 0 << 0 << 0x10300u << "tamsel" << QList<int> { 0, 2 };
}

void tst_NetworkPage::modeListFollowsRecorderAndEdition()
{
    QFETCH(int, kind);
    QFETCH(int, byte240);
    QFETCH(int, byte229);
    QFETCH(quint32, low);
    QFETCH(QString, edition);
    QFETCH(QList<int>, modes);
    KVAppSettings* s = Model_ServiceLocator::appSettings();
    s->isKestrin = edition == QLatin1String("kestrin");
    s->isObrant = edition == QLatin1String("obrant");
    s->isVelmont = edition == QLatin1String("velmont");
    s->isTamsel = edition == QLatin1String("tamsel");
    // Declared before the page, so it is destroyed after it and the pointer that the page was
    // given stays valid.
    RemoteDeviceContext context;
    // The kind sits in the second lowest byte: kind 4 gives 0x4B560400.
    context.info.modelHigh = 0x4B560000u | quint32(kind << 8);
    context.info.modelLow = low;
    context.info.capabilities240 = quint8(byte240);
    context.info.capabilities229 = quint8(byte229);
    NetworkPage page;
    page.setDeviceContext(&context);
    page.initPage();
    QList<int> listed;
    // Reads the mode stored with the item, not its text, so the check does not depend on the
    // language.
    for (int i = 0; i < page.modeList()->count(); ++i)
        listed << page.modeList()->itemData(i).toInt();
    QCOMPARE(listed, modes);
    // Every item stands for the mode it names.
    for (int i = 0; i < page.modeList()->count(); ++i) {
        page.modeList()->setCurrentIndex(i);
        QCOMPARE(page.modeOfCombo(), modes.at(i));
    }
    QCOMPARE(page.edit(NetworkPage::RowMediaPort)->isEnabled(), edition != QLatin1String("tamsel"));
}

void tst_NetworkPage::labelsCarryNoColon()
{
    // The port, mask and gateway texts end in a colon where the modify dialog shows them.
    auto* page = m_open.open<NetworkPage>(QStringLiteral("newer"), Network);
    QVERIFY(page);
    const QList<QLabel*> labels = page->findChildren<QLabel*>();
    int formLabels = 0;
    for (QLabel* label : labels) {
        // The info label holds free text and empty labels have nothing to check.
        if (label == page->infoLabel() || label->text().isEmpty())
            continue;
        ++formLabels;
        QVERIFY2(!label->text().endsWith(QLatin1Char(':')), qPrintable(label->text()));
    }
    // Guards against a pass for want of labels: with none found the loop above would check
    // nothing.
    QVERIFY(formLabels >= 16);
}

void tst_NetworkPage::unlistedModeIsSavedBackUnchanged()
{
    auto device = connectDevice(QStringLiteral("newer")); // kind 4: no dial-up item
    QVERIFY(device);
    // Takes the stored record and changes only its mode, so the rest stays acceptable to the
    // recorder.
    QByteArray record = KVAdapterControl::storedParameter(QStringLiteral("newer"), 511, -1);
    record[NetworkRecord::OffsetMode] = 1;
    ParamSetRequest request {};
    request.paramId = 511;
    // Points into the array and does not copy it, so record must stay unchanged and alive until
    // the call has returned.
    request.header = record.constData();
    QCOMPARE(QKVAdapterSetParam(device->handle(), &request), 0);
    device->closeConnection(true);

    auto* page = m_open.open<NetworkPage>(QStringLiteral("newer"), Network);
    QVERIFY(page);
    // No item stands for mode 1, so the list cannot tell what to save. The page has to remember
    // the served mode, or a save with no edit would switch the recorder to another one.
    QCOMPARE(page->modeList()->findData(1), -1);
    QCOMPARE(page->modeToSave(), 1);
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(quint8(KVAdapterControl::storedParameter(QStringLiteral("newer"), 511, -1).at(24)), quint8(1));
}

void tst_NetworkPage::rowValueAbove16BitsKeepsTheRecordersValue()
{
    auto* page = m_open.open<NetworkPage>(QStringLiteral("nvr"), Network);
    QVERIFY(page);
    const quint16 served = RecordFields::u16(
        KVAdapterControl::storedParameter(QStringLiteral("nvr"), 511, -1), NetworkRecord::OffsetRowValue);
    // Cut down to 16 bits, 65537 would become 1. The page must keep the served value instead, and
    // show it again in the row.
    page->edit(NetworkPage::RowValue)->setText(QStringLiteral("65537"));
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("nvr"), 511, -1);
    QCOMPARE(RecordFields::u16(stored, NetworkRecord::OffsetRowValue), served);
    QCOMPARE(page->edit(NetworkPage::RowValue)->text(), QString::number(served));
    // The largest value that fits is still taken as typed.
    page->edit(NetworkPage::RowValue)->setText(QStringLiteral("65535"));
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(RecordFields::u16(KVAdapterControl::storedParameter(QStringLiteral("nvr"), 511, -1),
                 NetworkRecord::OffsetRowValue),
        quint16(65535));
}

void tst_NetworkPage::rowsFollowTheMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<bool>("addressEnabled");
    QTest::addColumn<bool>("firstDnsEnabled");
    QTest::newRow("automatic") << 0 << QList<int> { 0, 1, 9, 10, 11, 12, 13, 14 } << false << false;
    QTest::newRow("dial-up") << 1 << QList<int> { 0, 1, 3, 4, 12, 13, 14 } << false << true;
    QTest::newRow("fixed") << 2 << QList<int> { 0, 1, 9, 10, 11, 12, 13, 14 } << true << true;
    // The one mode that hides rows 0 and 1; it shows rows 5 to 8 instead, which the others do not.
    QTest::newRow("fourth") << 3 << QList<int> { 5, 6, 7, 8, 9, 12, 13, 14 } << false << false;
}

void tst_NetworkPage::rowsFollowTheMode()
{
    QFETCH(int, mode);
    QFETCH(QList<int>, shown);
    QFETCH(bool, addressEnabled);
    QFETCH(bool, firstDnsEnabled);
    RemoteDeviceContext context;
    context.info.modelHigh = 0x4B560000u;
    // This byte makes mode 3 part of the list; without it findData would return -1 for the last
    // data row.
    context.info.capabilities229 = 0x0C;
    context.info.recorderVariant = 2;
    NetworkPage page;
    page.setDeviceContext(&context);
    page.initPage();
    page.modeList()->setCurrentIndex(page.modeList()->findData(mode));
    for (int row = 0; row < NetworkPage::RowCount; ++row)
        QCOMPARE(!page.rowField(row)->isHidden(), shown.contains(row));
    QCOMPARE(page.rowField(NetworkPage::RowAddress)->isEnabled(), addressEnabled);
    QCOMPARE(page.rowField(NetworkPage::RowFirstDns)->isEnabled(), firstDnsEnabled);
    // Holds in each of the four modes, even where the first DNS row is disabled.
    QVERIFY(page.rowField(NetworkPage::RowSecondDns)->isEnabled());
    QCOMPARE(page.edit(NetworkPage::RowDialUpPassword)->echoMode(), QLineEdit::Password);
}

void tst_NetworkPage::newPortIsAnsweredWhileConnectionStays()
{
    auto* page = m_open.open<NetworkPage>(QStringLiteral("nvr"), Network);
    QVERIFY(page);
    QCOMPARE(page->edit(NetworkPage::RowAddress)->text(), QStringLiteral("10.5.0.2"));
    typeText(page->edit(NetworkPage::RowMediaPort), QStringLiteral("9100"));
    typeText(page->edit(NetworkPage::RowWebPort), QStringLiteral("8080"));
    QCOMPARE(page->saveParams(), 0);
    const QByteArray found = KVAdapterControl::foundDeviceRecord(QStringLiteral("nvr"));
    FoundDeviceInfo info {};
    // Copies a whole structure, so the record must be at least that long.
    std::memcpy(&info, found.constData(), sizeof info);
    QCOMPARE(int(info.mediaPort), 9100);
    QCOMPARE(int(info.webPort), 8080);
    // The connection that made the change stays up and reads the new ports back.
    QTest::qWait(100);
    QCOMPARE(m_open.device->status(), DEV_LOGIN);
    // Reads over the connection that was open before the change, so the rows are filled from the
    // recorder and not left over from typing.
    QCOMPARE(page->loadParams(), 0);
    QCOMPARE(page->edit(NetworkPage::RowMediaPort)->text(), QStringLiteral("9100"));
    QCOMPARE(page->edit(NetworkPage::RowWebPort)->text(), QStringLiteral("8080"));
    // A new connection must use the new port.
    auto again = std::make_unique<KVDevice>();
    again->ID = 2;
    again->Address = QStringLiteral("10.5.0.2");
    again->Port = 9100;
    again->User = QStringLiteral("admin");
    again->Password = password(QStringLiteral("nvr"));
    again->openConnection();
    // Logging in goes on in the background; the event loop has to run while waiting for it.
    QVERIFY(QTest::qWaitFor([&] { return again->status() == DEV_LOGIN; }, 5000));
    again->closeConnection(true);
}

QTEST_MAIN(tst_NetworkPage)
#include "tst_networkpage.moc"
