/*
 * Checks the camera page and its add, edit and quick-add dialogs against the simulated recorder,
 * whose parameter 530 holds one record per channel. A recorder test connects first, adjusts the
 * recorder or its information block, builds and loads the page, works its slots, and then compares
 * the stored records with the table. Dialog tests need no recorder: they hand in records built in
 * memory and read the result from the doneRequest signal. Information changed on the recorder must
 * be fetched again, because the page sees the copy in the context.
 */
#include "dialoganswerer.h"
#include "remoteconfigfixture.h"
#include "userspagefixture.h"

#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/nvrpages/ipcadd.h"
#include "remoteconfig/nvrpages/ipcaddquick.h"
#include "remoteconfig/nvrpages/ipcamera.h"
#include "remoteconfig/nvrpages/ipcchannelrecord.h"
#include "remoteconfig/nvrpages/ipcedit.h"

#include <QFont>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>

// The IP-camera page: its rows, the POE rule, the address checks of its dialogs, quick add to
// free channels, the configuration right, and what the simulated recorder makes of the writes.

using namespace RemoteConfigTest;

// Device and context stay empty until a test calls connectTo(); the address test and several of
// the dialog tests run without them. makePage() and setChannel() use the context, so connectTo()
// has to come first.
class tst_IPCamera : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void addressesAreNormalised_data();
    void addressesAreNormalised();
    void editDialogChecksItsEntries_data();
    void editDialogChecksItsEntries();
    void addDialogTakesAnyPort_data();
    void addDialogTakesAnyPort();
    void dialogsTakeAnAddressAnotherChannelHas_data();
    void dialogsTakeAnAddressAnotherChannelHas();
    void editDialogKeepsUnlistedChoices();
    void editDialogSendsBackWhatWasLeft_data();
    void editDialogSendsBackWhatWasLeft();
    void editDialogKeepsTheServedTextBytes_data();
    void editDialogKeepsTheServedTextBytes();
    void unlistedProtocolGoesBackUntilPicked_data();
    void unlistedProtocolGoesBackUntilPicked();
    void hybridRecorderShowsAnalogueRows();
    void addressesAndNetmasksHaveRoom();
    void poePortsAreReserved();
    void poePortsFreedByTheRecorder();
    void quickAddFillsFreeChannelsInRowOrder();
    void quickAddReportsCamerasWithoutChannel();
    void quickAddSkipsPoeChannelsTheRecorderLacks();
    void withoutTheRightNothingIsWritten();
    void deleteCheckedAsksNothing();
    void boxesAndCheckedFlags();
    void quickAddRowFollowsItsBoxOnAnyCell();
    void failedWriteLeavesTheTable_data();
    void failedWriteLeavesTheTable();
    void recorderChannelsFollowTheWrites();

private:
    void connectTo(const QString& id);
    std::unique_ptr<IPCamera> makePage(int channels);
    QByteArray stored(int channel) const;
    int setChannel(int channel, bool configured, const QString& address = QString());

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<KVDevice> m_device;
    std::unique_ptr<RemoteDeviceContext> m_context;
    QString m_id;
};

void tst_IPCamera::initTestCase()
{
    m_locator = setUpClient();
}

void tst_IPCamera::init()
{
    loadFleet();
    // The tracking state lives outside this object, so entries left by an earlier test would carry
    // over into this one.
    paramTrackingState().clear();
    closeNotes();
}

void tst_IPCamera::cleanup()
{
    // Notes outlive the dialog or page that raised them. An old one left open could satisfy a
    // later check of shownNotes(), or break a check that there are none.
    closeNotes();
    m_context.reset();
    m_device.reset();
}

// Connects to the named recorder and copies its device information into a new context. The id is
// kept because stored() looks records up by it.
void tst_IPCamera::connectTo(const QString& id)
{
    m_id = id;
    m_device = connectDevice(id);
    QVERIFY(m_device);
    m_context = std::make_unique<RemoteDeviceContext>();
    m_context->handle = m_device->handle();
    QCOMPARE(QKVAdapterGetDevInfo(m_context->handle, &m_context->info, int(sizeof(KVDeviceInfo))), 0);
}

// Builds a page by hand in the order the tests rely on: handle, channel count and context first,
// then the status entries where the device has them, and initPage() last. Loading is left to the
// test, which can still change the page or its table before that.
std::unique_ptr<IPCamera> tst_IPCamera::makePage(int channels)
{
    auto page = std::make_unique<IPCamera>();
    page->m_handle = m_context->handle;
    page->m_channelCount = channels;
    page->setPageIndex(1);
    page->setDeviceContext(m_context.get());
    // The status entries arrive some time after the connection, so the page waits up to five
    // seconds for the first. It is then given a pointer to entry 0 and the count, memory that the
    // device keeps owning.
    if (page->m_deviceKind == 3 && m_device->hasStatusTable()) {
        (void)QTest::qWaitFor([&] { return m_device->statusEntryCount() > 0; }, 5000);
        page->m_pChannelStatus = m_device->statusEntry(0);
        page->m_channelStatusCount = m_device->statusEntryCount();
    }
    page->initPage();
    return page;
}

// Reads what the recorder holds and not the page's copy, so a write that never arrived shows up
// here.
QByteArray tst_IPCamera::stored(int channel) const
{
    return KVAdapterControl::storedParameter(m_id, 530, channel);
}

// Writes one channel record past the page, to set the scene on the recorder. The result is 0 when
// the recorder takes the record; recorderChannelsFollowTheWrites() shows 1 for records it refuses.
int tst_IPCamera::setChannel(int channel, bool configured, const QString& address)
{
    QByteArray record = IpcChannelRecord::blank();
    RecordFields::setText(record, IpcChannelRecord::OffsetAddress, IpcChannelRecord::AddressWidth, address);
    IpcChannelRecord::prepare(record, channel, configured);
    return ParamRequests::set(m_context->handle, 530, nullptr, record.constData(), 1);
}

void tst_IPCamera::addressesAreNormalised_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normal");
    QTest::newRow("leading zeros") << "192.168.001.010"
                                   << "192.168.1.10";
    QTest::newRow("plain") << "10.0.0.5"
                           << "10.0.0.5";
    // Leading zeros are dropped however many there are, so a part may be longer than three digits:
    // 0010 becomes 10 and 0255 becomes 255.
    QTest::newRow("many zeros") << "0010.000.0.0255"
                                << "10.0.0.255";
    QTest::newRow("host name") << "camera-7"
                               << "";
    QTest::newRow("three parts") << "255.255.255"
                                 << "";
    // 255 is the largest value of a part. An empty expected text in this table means that the
    // input is not an address.
    QTest::newRow("octet too big") << "10.0.0.256"
                                   << "";
    QTest::newRow("trailing dot") << "10.0.0.5."
                                  << "";
}

void tst_IPCamera::addressesAreNormalised()
{
    QFETCH(QString, text);
    QFETCH(QString, normal);
    QCOMPARE(normalizedAddress(text), normal);
    // The zeroed buffer supplies the terminator: the longest text of the table has 15 characters,
    // so memcpy() leaves zeros behind it.
    char buffer[24] = {};
    const QByteArray bytes = text.toLatin1();
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    // The buffer variant rewrites its text in place and reports whether it was an address. On a
    // refusal the text must stay exactly as it was.
    QCOMPARE(normalizeAddress(buffer, int(sizeof buffer)), !normal.isEmpty());
    QCOMPARE(QString::fromLatin1(buffer), normal.isEmpty() ? text : normal);
    // A text without its terminator inside the buffer is left alone.
    char full[4] = { '1', '.', '2', '.' };
    QVERIFY(!normalizeAddress(full, 4));
}

void tst_IPCamera::editDialogChecksItsEntries_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("netmask");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("written"); // empty: refused
    QTest::addColumn<QByteArray>("octets"); // the netmask written
    QTest::addColumn<int>("portWritten");
    // The length is given because the last byte of the mask is zero, where a plain string
    // constructor would stop.
    const QByteArray mask("\xFF\xFF\xFF\x00", 4);
    QTest::newRow("own address as it is") << "192.168.1.10"
                                          << "255.255.255.000"
                                          << "80"
                                          << "192.168.1.10" << mask << 80;
    // A held address written another way is refused, the channel's own included.
    QTest::newRow("own address, other spelling") << "192.168.001.010"
                                                 << "255.255.255.0"
                                                 << "80"
                                                 << "" << QByteArray() << 0;
    QTest::newRow("another channel's address") << "10.0.0.5"
                                               << "255.255.255.0"
                                               << "80"
                                               << "10.0.0.5" << mask << 80;
    QTest::newRow("same, other spelling") << "010.000.000.005"
                                          << "255.255.255.0"
                                          << "80"
                                          << "" << QByteArray() << 0;
    // A typed text that is no address is refused: written, it would drop the camera's address.
    QTest::newRow("host name") << "camera-7"
                               << "255.255.255.0"
                               << "80"
                               << "" << QByteArray() << 0;
    // Netmask parts are read as numbers, a missing or unreadable one as 0, each cut to a byte.
    QTest::newRow("short netmask") << "192.168.1.11"
                                   << "255.255.255"
                                   << "80"
                                   << "192.168.1.11" << mask << 80;
    // Parts past the fourth are ignored, so the 7 is dropped and the mask is the same as for
    // 255.255.255.0.
    QTest::newRow("long netmask") << "192.168.1.11"
                                  << "255.255.255.0.7"
                                  << "80"
                                  << "192.168.1.11" << mask << 80;
    // 300 is 0x12C; cut to a byte it leaves 0x2C, which is 44.
    QTest::newRow("netmask past a byte") << "192.168.1.11"
                                         << "255.255.255.300"
                                         << "80"
                                         << "192.168.1.11" << QByteArray("\xFF\xFF\xFF\x2C", 4) << 80;
    QTest::newRow("netmask not a number") << "192.168.1.11"
                                          << "255.x.255.0"
                                          << "80"
                                          << "192.168.1.11" << QByteArray("\xFF\x00\xFF\x00", 4) << 80;
    QTest::newRow("port 0") << "192.168.1.11"
                            << "255.255.255.0"
                            << "0"
                            << "192.168.1.11" << mask << 0;
    // An empty port field is read as 0 and accepted, just like a typed 0.
    QTest::newRow("port empty") << "192.168.1.11"
                                << "255.255.255.0"
                                << ""
                                << "192.168.1.11" << mask << 0;
    QTest::newRow("new address") << "192.168.1.11"
                                 << "255.255.255.0"
                                 << "65535"
                                 << "192.168.1.11" << mask << 65535;
}

void tst_IPCamera::editDialogChecksItsEntries()
{
    QFETCH(QString, address);
    QFETCH(QString, netmask);
    QFETCH(QString, port);
    QFETCH(QString, written);
    QFETCH(QByteArray, octets);
    QFETCH(int, portWritten);
    QList<QByteArray> records;
    // Channel 0 stays without an address, channel 1 is the one being edited, and channel 2 holds
    // the address that the cases about another channel type in.
    for (int channel = 0; channel < 3; ++channel) {
        QByteArray record = IpcChannelRecord::blank();
        IpcChannelRecord::prepare(record, channel, true);
        records << record;
    }
    RecordFields::setText(records[1], IpcChannelRecord::OffsetAddress, 64, QStringLiteral("192.168.1.10"));
    RecordFields::setI32(records[1], IpcChannelRecord::OffsetPort, 80);
    RecordFields::setText(records[2], IpcChannelRecord::OffsetAddress, 64, QStringLiteral("10.0.0.5"));
    IPCEdit dialog(records.at(1));
    dialog.setRecordList(records);
    QCOMPARE(dialog.m_pEditIP->text(), QStringLiteral("192.168.1.10"));
    dialog.m_pEditIP->setText(address);
    dialog.m_pEditNetmask->setText(netmask);
    dialog.m_pEditPort->setText(port);
    dialog.m_pComProtocol->setCurrentIndex(3);
    // The spy is attached before OK is pressed, since the dialog emits its result while
    // OnClickOk() runs.
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.OnClickOk();
    // A refusal shows in two ways: no result is emitted and a note comes up. The note may appear a
    // little later, hence the wait.
    if (written.isEmpty()) {
        QCOMPARE(done.count(), 0);
        QTRY_VERIFY(!shownNotes().isEmpty());
        return;
    }
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).value<ResultType>(), Accept);
    // The second signal argument is a bare object pointer, so the test takes ownership to free it.
    std::unique_ptr<QObject> result(done.at(0).at(1).value<QObject*>());
    auto* record = dynamic_cast<IpcRecordResult*>(result.get());
    QVERIFY(record);
    QCOMPARE(IpcChannelRecord::address(record->record), written);
    QCOMPARE(RecordFields::u8(record->record, IpcChannelRecord::OffsetProtocol), quint8(3));
    QCOMPARE(record->record.mid(IpcChannelRecord::OffsetNetmask, 4), octets);
    QCOMPARE(RecordFields::i32(record->record, IpcChannelRecord::OffsetPort), portWritten);
}

void tst_IPCamera::addDialogTakesAnyPort_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("written"); // empty: refused
    QTest::addColumn<int>("portWritten");
    QTest::newRow("plain") << "10.0.0.9"
                           << "8000"
                           << "10.0.0.9" << 8000;
    // The add dialog takes an address with leading zeros and writes it in its plain form.
    QTest::newRow("leading zeros") << "010.000.000.009"
                                   << "80"
                                   << "10.0.0.9" << 80;
    QTest::newRow("port 0") << "10.0.0.9"
                            << "0"
                            << "10.0.0.9" << 0;
    // The record's port field is 32 bits wide, so 70000 is written whole and is not cut to 16
    // bits.
    QTest::newRow("port past 65535") << "10.0.0.9"
                                     << "70000"
                                     << "10.0.0.9" << 70000;
    QTest::newRow("port not a number") << "10.0.0.9"
                                       << "http"
                                       << "10.0.0.9" << 0;
    QTest::newRow("host name") << "camera-7"
                               << "80"
                               << "" << 0;
}

// The add dialog's port is a plain field read as a decimal number; only the address is checked.
void tst_IPCamera::addDialogTakesAnyPort()
{
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(QString, written);
    QFETCH(int, portWritten);
    IPCAdd dialog;
    dialog.m_pEditIP->setText(address);
    dialog.m_pEditPort->setText(port);
    // The field must keep the typed text as it is, even "http" or 70000; turning it into a number
    // is left to OK.
    QCOMPARE(dialog.m_pEditPort->text(), port);
    dialog.m_pComProtocol->setCurrentIndex(1);
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.OnClickOk();
    if (written.isEmpty()) {
        // A text that is no address must keep the dialog from finishing, and the operator is told
        // with text 9200.
        QCOMPARE(done.count(), 0);
        QTRY_VERIFY(shownNotes().contains(KVLanguage::text(9200)));
        return;
    }
    QCOMPARE(done.count(), 1);
    std::unique_ptr<QObject> result(done.at(0).at(1).value<QObject*>());
    auto* record = dynamic_cast<IpcRecordResult*>(result.get());
    QVERIFY(record);
    QCOMPARE(IpcChannelRecord::address(record->record), written);
    QCOMPARE(RecordFields::i32(record->record, IpcChannelRecord::OffsetPort), portWritten);
    QCOMPARE(RecordFields::u8(record->record, IpcChannelRecord::OffsetProtocol), quint8(1));
}

namespace {

// Fills the add or edit dialog the page opens with an address and port 80 and presses OK; a
// dialog still open at the next look was refused and is cancelled.
class RecordDialogFiller : public QObject
{
public:
    explicit RecordDialogFiller(const QString& address)
        : m_address(address)
    {
        // The page opens its dialog modally, so the test's call does not return while the dialog
        // is up. The timer fires inside the dialog's own event loop, which means the filler has to
        // be created before that call.
        connect(&m_timer, &QTimer::timeout, this, &RecordDialogFiller::look);
        m_timer.start(5);
    }
    int opened = 0;
    bool refused = false;

private:
    void look()
    {
        auto* shell = qobject_cast<Dialog_Base*>(QApplication::activeModalWidget());
        if (!shell)
            return;
        auto* add = shell->findChild<IPCAdd*>();
        auto* edit = shell->findChild<IPCEdit*>();
        if (!add && !edit)
            return;
        // Seeing the same shell again means that OK did not close it. Cancelling is then what lets
        // the page's call return, so that the test can go on.
        if (shell == m_filled) {
            refused = true;
            if (add)
                add->OnClickCancel();
            else
                edit->OnClickCancel();
            return;
        }
        ++opened;
        // Remembered before OK is clicked, so a look that comes while the click is still being
        // handled does not fill the same dialog again.
        m_filled = shell;
        if (add) {
            add->m_pEditIP->setText(m_address);
            add->m_pEditPort->setText(QStringLiteral("80"));
            add->m_pBtnOK->click();
        } else {
            edit->m_pEditIP->setText(m_address);
            edit->m_pEditPort->setText(QStringLiteral("80"));
            edit->m_pBtnOK->click();
        }
    }
    QTimer m_timer;
    QString m_address;
    // The guarded pointer turns null when the dialog is destroyed, so a later dialog at the same
    // address is not mistaken for the one already filled.
    QPointer<Dialog_Base> m_filled;
};

} // namespace

void tst_IPCamera::dialogsTakeAnAddressAnotherChannelHas_data()
{
    QTest::addColumn<bool>("adding"); // else the camera of another channel is edited
    QTest::addColumn<QString>("typed"); // %1: the octets of the address channel 2 holds
    QTest::addColumn<bool>("taken");
    QTest::newRow("add, as held") << true << "%1.%2.%3.%4" << true;
    // The two zeros change the spelling and not the address: with 5 as the last octet the typed
    // text ends in 005, which is normalised to 5.
    QTest::newRow("add, with zeros") << true << "%1.%2.%3.00%4" << true;
    QTest::newRow("edit, as held") << false << "%1.%2.%3.%4" << true;
    // The one refusal: the held address written another way.
    QTest::newRow("edit, with zeros") << false << "%1.%2.%3.00%4" << false;
}

// Two channels may name one address (a camera with several channels behind one address): the
// add and edit dialogs take it.
void tst_IPCamera::dialogsTakeAnAddressAnotherChannelHas()
{
    QFETCH(bool, adding);
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    connectTo(QStringLiteral("nvr"));
    // A recorder without POE ports, so that rows 2 and 3 take cameras.
    KVAdapterControl::setDeviceInfoByte(m_id, 233, 0);
    // Byte 233 was changed on the recorder after connectTo() made its copy, so the information is
    // fetched again before the page is built.
    QCOMPARE(QKVAdapterGetDevInfo(m_context->handle, &m_context->info, int(sizeof(KVDeviceInfo))), 0);
    // Adding needs a free row, so row 2 is cleared on the recorder below, while editing uses row 3
    // with the camera it already has.
    const int row = adding ? 2 : 3;
    if (adding)
        QCOMPARE(setChannel(row, false), 0);
    // Index 1 is the second channel, the one that the column comment of the data table counts as
    // channel 2.
    const QString held = IpcChannelRecord::address(stored(1));
    const QStringList octets = held.split(QLatin1Char('.'));
    QCOMPARE(octets.size(), 4);
    const QString address = typed.arg(octets.at(0), octets.at(1), octets.at(2), octets.at(3));
    const QByteArray before = stored(row);
    auto page = makePage(4);
    QCOMPARE(page->loadParams(), 0);
    RecordDialogFiller filler(address);
    // Returns once the filler has closed the dialog, so the result can be checked straight away.
    page->tableReponse(adding ? OPERATION_ADD : OPERATION_EDIT, row);
    QCOMPARE(filler.opened, 1);
    QCOMPARE(filler.refused, !taken);
    if (!taken) {
        QTRY_VERIFY(shownNotes().contains(KVLanguage::text(1758)));
        QCOMPARE(stored(row), before);
        return;
    }
    QCOMPARE(RecordFields::u8(stored(row), IpcChannelRecord::OffsetConfigured), quint8(1));
    // The stored text equals the held one even when it was typed with zeros, since the address is
    // written in its plain form.
    QCOMPARE(IpcChannelRecord::address(stored(row)), held);
    QCOMPARE(IpcChannelRecord::address(stored(1)), held);
    QCOMPARE(page->table()->item(row, 5)->text(), held);
}

void tst_IPCamera::editDialogKeepsUnlistedChoices()
{
    QByteArray served = IpcChannelRecord::blank();
    IpcChannelRecord::prepare(served, 0, true);
    RecordFields::setText(served, IpcChannelRecord::OffsetAddress, 64, QStringLiteral("192.168.1.10"));
    RecordFields::setI32(served, IpcChannelRecord::OffsetPort, 80);
    // A protocol and an alias position of a newer firmware.
    RecordFields::setU8(served, IpcChannelRecord::OffsetProtocol, 200);
    RecordFields::setU8(served, IpcChannelRecord::OffsetAliasPosition, 77);
    IPCEdit dialog(served);
    dialog.setRecordList({ served });
    // The operator changes the netmask alone. Protocol 200 and alias position 77 have no entry to
    // be shown by, and must survive this edit.
    dialog.m_pEditNetmask->setText(QStringLiteral("255.255.255.0"));
    // The first protocol stays selected, yet the recorder's protocol is what goes back.
    QCOMPARE(dialog.m_pComProtocol->currentIndex(), 0);
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.OnClickOk();
    QCOMPARE(done.count(), 1);
    std::unique_ptr<QObject> result(done.at(0).at(1).value<QObject*>());
    auto* record = dynamic_cast<IpcRecordResult*>(result.get());
    QVERIFY(record);
    QCOMPARE(RecordFields::u8(record->record, IpcChannelRecord::OffsetProtocol), quint8(200));
    QCOMPARE(RecordFields::u8(record->record, IpcChannelRecord::OffsetAliasPosition), quint8(77));
}

void tst_IPCamera::editDialogSendsBackWhatWasLeft_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("served");
    // Gives the bytes of a 32-bit value as they lie in memory, so that a number can be laid over
    // the record just like a text.
    const auto word
        = [](qint32 value) { return QByteArray(reinterpret_cast<const char*>(&value), sizeof value); };
    // The explicit length keeps the byte 0x41 behind the terminator: eight characters, two zeros
    // and that byte make eleven. It has to come back as well.
    QTest::newRow("host name") << int(IpcChannelRecord::OffsetAddress) << QByteArray("camera-7\0\0\x41", 11);
    QTest::newRow("address with zeros")
        << int(IpcChannelRecord::OffsetAddress) << QByteArray("192.168.001.010");
    QTest::newRow("port 0") << int(IpcChannelRecord::OffsetPort) << word(0);
    QTest::newRow("port 70000") << int(IpcChannelRecord::OffsetPort) << word(70000);
    QTest::newRow("netmask 0.0.0.0") << int(IpcChannelRecord::OffsetNetmask) << word(0);
    // 36 bytes fill the field to its end and leave no room for a terminator, so reading the field
    // and writing it again as text could lose a character.
    QTest::newRow("user of 36 characters") << int(IpcChannelRecord::OffsetUser) << QByteArray(36, 'u');
    QTest::newRow("alias of 36 characters") << int(IpcChannelRecord::OffsetAlias) << QByteArray(36, 'a');
}

// A channel whose camera the recorder serves with values the fields cannot show or would refuse
// can still be edited: the operator changes the password, and the rest goes back as served.
void tst_IPCamera::editDialogSendsBackWhatWasLeft()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, served);
    QByteArray record = IpcChannelRecord::blank();
    IpcChannelRecord::prepare(record, 2, true);
    RecordFields::setText(record, IpcChannelRecord::OffsetAddress, 64, QStringLiteral("10.0.0.9"));
    RecordFields::setI32(record, IpcChannelRecord::OffsetPort, 80);
    for (int i = 0; i < 4; ++i)
        RecordFields::setU8(record, IpcChannelRecord::OffsetNetmask + i, i < 3 ? 255 : 0);
    // The replaced stretch is as long as the new bytes, so the record keeps its size and the
    // fields behind it keep their places.
    record.replace(offset, served.size(), served);
    QByteArray other = IpcChannelRecord::blank();
    IpcChannelRecord::prepare(other, 1, true);
    RecordFields::setText(other, IpcChannelRecord::OffsetAddress, 64, QStringLiteral("192.168.1.10"));
    IPCEdit dialog(record);
    dialog.setRecordList({ other, record });
    dialog.m_pEditPwd->setText(QStringLiteral("new-secret"));
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.OnClickOk();
    // An entry left alone must not be checked as if it had been typed: even the host name, refused
    // when typed, passes without a note here.
    QCOMPARE(shownNotes(), QStringList());
    QCOMPARE(done.count(), 1);
    std::unique_ptr<QObject> result(done.at(0).at(1).value<QObject*>());
    auto* sent = dynamic_cast<IpcRecordResult*>(result.get());
    QVERIFY(sent);
    // The expected record is the served one with just the password changed. Comparing it whole
    // catches a change to any other byte, and the hex form makes a difference readable.
    QByteArray expected = record;
    RecordFields::setText(expected, IpcChannelRecord::OffsetPassword, IpcChannelRecord::CredentialWidth,
        QStringLiteral("new-secret"));
    QCOMPARE(sent->record.toHex(), expected.toHex());
}

void tst_IPCamera::editDialogKeepsTheServedTextBytes_data()
{
    // The user, password and alias as another client or firmware may have left them.
    QTest::addColumn<QList<int>>("offsets");
    QTest::addColumn<QByteArray>("served");
    const QList<int> user { IpcChannelRecord::OffsetUser };
    const QList<int> password { IpcChannelRecord::OffsetPassword };
    const QList<int> alias { IpcChannelRecord::OffsetAlias };
    const QList<int> all { IpcChannelRecord::OffsetUser, IpcChannelRecord::OffsetPassword,
        IpcChannelRecord::OffsetAlias };
    // Builds a full field of 36 bytes: "cam" with its terminator, then 32 bytes running from 0x34
    // to 0x53. A text field shows "cam" alone, but the rest must go back too.
    QByteArray afterEnd("cam\0", 4);
    for (int i = 4; i < 36; ++i)
        afterEnd.append(char(0x30 + i));
    // The bytes 0xff, 0xfe and 0x80 cannot begin a UTF-8 character and 0xc3 lacks its second byte,
    // so decoding this text and encoding it again would change it.
    QTest::newRow("user not UTF-8") << user << QByteArray("\xff\xfe\x80user\xc3\0", 10);
    QTest::newRow("password with bytes after its end") << password << afterEnd;
    QTest::newRow("password of 36 bytes, unterminated") << password << QByteArray(36, 'p');
    // The literal is split after the escape because the letter c is also a hexadecimal digit and
    // would otherwise be read as part of it.
    QTest::newRow("alias Latin-1, bytes after its end") << alias
                                                        << QByteArray("K\xfc"
                                                                      "che 2\0\x01\x02\xff",
                                                               12);
    QTest::newRow("all three 0xFF") << all << QByteArray(36, '\xff');
}

// The operator edits the port only: the texts go back as the recorder served them, byte for
// byte, not as the fields show them.
void tst_IPCamera::editDialogKeepsTheServedTextBytes()
{
    QFETCH(QList<int>, offsets);
    QFETCH(QByteArray, served);
    QByteArray record = IpcChannelRecord::blank();
    IpcChannelRecord::prepare(record, 1, true);
    RecordFields::setText(record, IpcChannelRecord::OffsetAddress, 64, QStringLiteral("10.0.0.9"));
    RecordFields::setI32(record, IpcChannelRecord::OffsetPort, 80);
    for (int i = 0; i < 4; ++i)
        RecordFields::setU8(record, IpcChannelRecord::OffsetNetmask + i, i < 3 ? 255 : 0);
    // The last case lays the same bytes over the user, password and alias at once, so one text
    // that is kept cannot hide another that is not.
    for (int offset : std::as_const(offsets))
        record.replace(offset, served.size(), served);
    IPCEdit dialog(record);
    dialog.setRecordList({ record });
    dialog.m_pEditPort->setText(QStringLiteral("8080"));
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.OnClickOk();
    QCOMPARE(shownNotes(), QStringList());
    QCOMPARE(done.count(), 1);
    std::unique_ptr<QObject> result(done.at(0).at(1).value<QObject*>());
    auto* sent = dynamic_cast<IpcRecordResult*>(result.get());
    QVERIFY(sent);
    // The port is the one field that may differ from the served record.
    QByteArray expected = record;
    RecordFields::setI32(expected, IpcChannelRecord::OffsetPort, 8080);
    QCOMPARE(sent->record.toHex(), expected.toHex());
}

void tst_IPCamera::unlistedProtocolGoesBackUntilPicked_data()
{
    QTest::addColumn<QList<int>>("picks"); // entries the operator picks, in order
    QTest::addColumn<int>("written");
    QTest::newRow("untouched") << QList<int> {} << 40;
    QTest::newRow("another entry") << QList<int> { 2 } << 2;
    QTest::newRow("another entry, then the first") << QList<int> { 2, 0 } << 0;
    // Entry 0 is already on display for the unlisted code. Picking it is still a choice by the
    // operator and must replace 40 with 0.
    QTest::newRow("the first as shown") << QList<int> { 0 } << 0;
}

void tst_IPCamera::unlistedProtocolGoesBackUntilPicked()
{
    // A protocol code this edition's list lacks, set by another client or a newer firmware.
    QFETCH(QList<int>, picks);
    QFETCH(int, written);
    QByteArray record = IpcChannelRecord::blank();
    IpcChannelRecord::prepare(record, 0, true);
    RecordFields::setText(record, IpcChannelRecord::OffsetAddress, 64, QStringLiteral("192.168.1.10"));
    RecordFields::setU8(record, IpcChannelRecord::OffsetProtocol, 40);
    IPCEdit dialog(record);
    dialog.setRecordList({ record });
    QCOMPARE(dialog.m_pComProtocol->currentIndex(), 0);
    dialog.m_pEditNetmask->setText(QStringLiteral("255.255.255.0"));
    dialog.m_pEditPort->setText(QStringLiteral("80"));
    for (int entry : std::as_const(picks)) {
        dialog.m_pComProtocol->setCurrentIndex(entry);
        // Qt emits activated() for a user's choice and not for setCurrentIndex(), so the test
        // emits it itself. It is also what tells a pick of the entry already shown from no pick,
        // as the index does not change then.
        Q_EMIT dialog.m_pComProtocol->activated(entry);
    }
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    dialog.OnClickOk();
    QCOMPARE(done.count(), 1);
    std::unique_ptr<QObject> result(done.at(0).at(1).value<QObject*>());
    auto* sent = dynamic_cast<IpcRecordResult*>(result.get());
    QVERIFY(sent);
    QCOMPARE(int(RecordFields::u8(sent->record, IpcChannelRecord::OffsetProtocol)), written);
}

void tst_IPCamera::hybridRecorderShowsAnalogueRows()
{
    connectTo(QStringLiteral("dvr"));
    // Byte 245 gives the number of analogue channels, so with 2 the rows 0 and 1 are analogue and
    // rows 2 and 3 are IP rows.
    KVAdapterControl::setDeviceInfoByte(m_id, 245, 2);
    QCOMPARE(QKVAdapterGetDevInfo(m_context->handle, &m_context->info, int(sizeof(KVDeviceInfo))), 0);
    auto page = makePage(4);
    QCOMPARE(page->loadParams(), 0);
    for (int row = 0; row < 4; ++row) {
        const bool analog = row < 2;
        QCOMPARE(page->isAnalogRow(row), analog);
        // Analogue rows count as occupied although they have no camera record of their own; the
        // two IP rows are free at this point.
        QCOMPARE(page->rowOccupied[row], analog ? 1 : 0);
        const QString name = page->table()->item(row, 1)->text();
        QCOMPARE(name.endsWith(QStringLiteral("-IP")), !analog);
        if (analog)
            QCOMPARE(page->table()->item(row, 2)->text(), QStringLiteral("Analog Channel"));
    }
    // A click on an analogue row does nothing.
    QSignalSpy requests(page.get(), &IPCamera::tableRequest);
    page->OnCellClicked(0, 2);
    QCOMPARE(requests.count(), 0);
    DialogAnswerer answerer; // the add dialog the IP row opens is cancelled
    // Row 3 is a free IP row, so the click asks to add a camera and opens a dialog. The answerer
    // made above closes it, or the call would not return.
    page->OnCellClicked(3, 2);
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.at(0).at(0).value<OPERATION_FLAG>(), OPERATION_ADD);
    QCOMPARE(answerer.titles.size(), 1);
}

// The longest addresses and netmasks are shown whole; the sized columns keep their sizes.
void tst_IPCamera::addressesAndNetmasksHaveRoom()
{
    connectTo(QStringLiteral("nvr"));
    for (int channel = 0; channel < 4; ++channel) {
        // Each record is read from the recorder, changed in two fields and written back, so its
        // channel and the rest of its settings stay valid.
        QByteArray record = stored(channel);
        RecordFields::setText(record, IpcChannelRecord::OffsetAddress, IpcChannelRecord::AddressWidth,
            QStringLiteral("192.168.100.%1").arg(250 + channel));
        for (int i = 0; i < 4; ++i)
            RecordFields::setU8(record, IpcChannelRecord::OffsetNetmask + i, i < 3 ? 255 : 128);
        QCOMPARE(ParamRequests::set(m_context->handle, 530, nullptr, record.constData(), 1), 0);
    }
    auto page = makePage(4);
    QTableWidget* table = page->table();
    // A desktop with a large font: the columns follow it.
    QFont large = table->font();
    large.setPixelSize(20);
    // The font is set before loadParams(), because the columns are fitted to the texts while the
    // page loads.
    table->setFont(large);
    QCOMPARE(page->loadParams(), 0);
    // The first five columns have fixed widths that must not grow with the font; columns 5 and 6,
    // address and netmask, are measured below.
    const int widths[] = { 32, 60, 80, 32, 50 };
    for (int column = 0; column < 5; ++column)
        QCOMPARE(table->columnWidth(column), widths[column]);
    // The room a cell's text takes in an item view: the text and a margin on either side.
    const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    for (int row = 0; row < 4; ++row) {
        for (int column : { 5, 6 }) {
            QTableWidgetItem* item = table->item(row, column);
            QVERIFY(item);
            const int needed = table->fontMetrics().horizontalAdvance(item->text()) + margins;
            QVERIFY2(table->columnWidth(column) >= needed,
                qPrintable(QStringLiteral("column %1 is %2 px, \"%3\" needs %4")
                               .arg(column)
                               .arg(table->columnWidth(column))
                               .arg(item->text())
                               .arg(needed)));
        }
    }
    QCOMPARE(table->item(0, 6)->text(), QStringLiteral("255.255.255.128"));
}

void tst_IPCamera::poePortsAreReserved()
{
    connectTo(QStringLiteral("nvr"));
    // Byte 233 is the number of POE ports: with 2, rows 0 and 1 belong to the ports and cannot be
    // deleted.
    KVAdapterControl::setDeviceInfoByte(m_id, 233, 2);
    QCOMPARE(QKVAdapterGetDevInfo(m_context->handle, &m_context->info, int(sizeof(KVDeviceInfo))), 0);
    auto page = makePage(4);
    QCOMPARE(page->loadParams(), 0);
    // One bit stands for each row, so 0xF means that all four are occupied. After row 3 is deleted
    // the mask is 0x7.
    QCOMPARE(page->occupiedMask(), quint64(0xF));
    DialogAnswerer answerer(true);
    page->tableReponse(OPERATION_DELETE, 0);
    // The refusal comes as a note and not as a question, so the answerer, which would say yes, has
    // nothing to answer.
    QTRY_VERIFY(shownNotes().contains(QStringLiteral("POE you cant delete IPC")));
    QCOMPARE(RecordFields::u8(stored(0), IpcChannelRecord::OffsetConfigured), quint8(1));
    // Rows 1 and 3 checked: only row 3, above the POE ports, is deleted.
    page->rowChecked[1] = 1;
    page->rowChecked[3] = 1;
    page->OnDeleteClicked();
    QCOMPARE(RecordFields::u8(stored(1), IpcChannelRecord::OffsetConfigured), quint8(1));
    QCOMPARE(RecordFields::u8(stored(3), IpcChannelRecord::OffsetConfigured), quint8(0));
    QCOMPARE(page->occupiedMask(), quint64(0x7));
    QVERIFY(answerer.messages.isEmpty()); // the checked rows go at once
}

void tst_IPCamera::poePortsFreedByTheRecorder()
{
    connectTo(QStringLiteral("nvr"));
    KVAdapterControl::setDeviceInfoByte(m_id, 233, 2);
    QCOMPARE(QKVAdapterGetDevInfo(m_context->handle, &m_context->info, int(sizeof(KVDeviceInfo))), 0);
    QByteArray first = KVAdapterControl::storedParameter(m_id, 530, 0);
    // The release flag in the record of channel 0 lifts the reservation: the same delete that
    // poePortsAreReserved() sees refused now asks once and goes through.
    RecordFields::setU8(first, IpcChannelRecord::OffsetPoeRelease, 1);
    QCOMPARE(ParamRequests::set(m_context->handle, 530, nullptr, first.constData(), 1), 0);
    auto page = makePage(4);
    QCOMPARE(page->loadParams(), 0);
    DialogAnswerer answerer(true);
    page->tableReponse(OPERATION_DELETE, 0);
    QCOMPARE(RecordFields::u8(stored(0), IpcChannelRecord::OffsetConfigured), quint8(0));
    QCOMPARE(answerer.messages.size(), 1);
}

void tst_IPCamera::quickAddFillsFreeChannelsInRowOrder()
{
    connectTo(QStringLiteral("big"));
    for (int channel : { 2, 3, 5, 6, 7 })
        QCOMPARE(setChannel(channel, false), 0);
    IPCAddQuick dialog(nullptr, m_context.get());
    int occupied[32] = {};
    for (int channel : { 0, 1, 4 })
        occupied[channel] = 1;
    // The arguments after the flags are the number of channels and of POE ports. The flags have to
    // match the channels freed on the recorder above, since the dialog picks its free channels
    // from them.
    dialog.setChannelState(occupied, 8, 0);
    QCOMPARE(dialog.search(), 0);
    QCOMPARE(dialog.entries().size(), 3);
    for (int row = 0; row < 3; ++row)
        dialog.table()->item(row, 0)->setCheckState(Qt::Checked);
    QCOMPARE(dialog.addChecked(), 0);
    // Channels 2, 3, 5, 6 and 7 are free. The three cameras take the first three in order,
    // stepping over the occupied channel 4.
    const int expected[3] = { 2, 3, 5 };
    for (int row = 0; row < 3; ++row) {
        const QByteArray record = stored(expected[row]);
        QCOMPARE(RecordFields::u8(record, IpcChannelRecord::OffsetConfigured), quint8(1));
        QCOMPARE(RecordFields::text(record, IpcChannelRecord::OffsetUser, 36), QStringLiteral("admin"));
        const QByteArray& entry = dialog.entries().at(row);
        // Bytes 4 to 7 of a found entry are the four address parts, one byte each. They are
        // compared with the text address the recorder now stores.
        QCOMPARE(IpcChannelRecord::address(record),
            QStringLiteral("%1.%2.%3.%4")
                .arg(quint8(entry.at(4)))
                .arg(quint8(entry.at(5)))
                .arg(quint8(entry.at(6)))
                .arg(quint8(entry.at(7))));
    }
    // What is on a channel is no longer found.
    QCOMPARE(dialog.search(), 0);
    QCOMPARE(dialog.entries().size(), 0);
}

void tst_IPCamera::quickAddReportsCamerasWithoutChannel()
{
    connectTo(QStringLiteral("big"));
    QCOMPARE(setChannel(1, false), 0);
    IPCAddQuick dialog(nullptr, m_context.get());
    // Channel 1 is the single free one of the four, so one of the three ticked cameras is placed
    // and two are left over.
    int occupied[32] = { 1, 0, 1, 1 };
    dialog.setChannelState(occupied, 4, 0);
    QCOMPARE(dialog.search(), 0);
    for (int row = 0; row < 3; ++row)
        dialog.table()->item(row, 0)->setCheckState(Qt::Checked);
    KVAdapterControl::clearCalls();
    // The result is still 0 because one camera was placed. When none can be placed it is 1, as
    // quickAddSkipsPoeChannelsTheRecorderLacks() shows.
    QCOMPARE(dialog.addChecked(), 0);
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")).size(), 1);
    QCOMPARE(RecordFields::u8(stored(1), IpcChannelRecord::OffsetConfigured), quint8(1));
    // The notes are joined first because the count message may be one part of a longer note.
    QTRY_VERIFY(shownNotes().join(QLatin1Char('\n')).contains(KVLanguage::text(9203).arg(2)));
}

void tst_IPCamera::quickAddSkipsPoeChannelsTheRecorderLacks()
{
    connectTo(QStringLiteral("big"));
    IPCAddQuick dialog(nullptr, m_context.get());
    int occupied[32] = {};
    dialog.setChannelState(occupied, 16, 4);
    QCOMPARE(dialog.search(), 0);
    // The found camera on a POE port names port channel 0; this one says 40.
    int poeRow = -1;
    for (int row = 0; row < dialog.entries().size(); ++row) {
        // Byte 188 of an entry marks a camera on a POE port, and byte 189 names the channel of
        // that port.
        if (dialog.entries().at(row).at(188) == 1)
            poeRow = row;
    }
    QVERIFY(poeRow >= 0);
    // The dialog offers its entries as read-only, so the test writes through the cast into the
    // dialog's own list. Channel 40 lies outside the 16 channels given above.
    const_cast<QByteArray&>(dialog.entries().at(poeRow))[189] = char(40);
    dialog.table()->item(poeRow, 0)->setCheckState(Qt::Checked);
    KVAdapterControl::clearCalls();
    QCOMPARE(dialog.addChecked(), 1);
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")).size(), 0);
    QTRY_VERIFY(shownNotes().join(QLatin1Char('\n')).contains(KVLanguage::text(9204).arg(1)));
}

void tst_IPCamera::withoutTheRightNothingIsWritten()
{
    connectTo(QStringLiteral("nvr"));
    // Bit 0 of byte 120 carries the right. It is cleared in the context's copy alone, so the
    // refusal has to come from the page and not from the recorder.
    reinterpret_cast<quint8*>(&m_context->info)[120] &= quint8(~0x01);
    auto page = makePage(4);
    QCOMPARE(page->loadParams(), 0);
    DialogAnswerer answerer(true);
    KVAdapterControl::clearCalls();
    page->tableReponse(OPERATION_DELETE, 1);
    page->tableReponse(OPERATION_EDIT, 1);
    page->tableReponse(OPERATION_ADD, 1);
    page->rowChecked[2] = 1;
    page->OnDeleteClicked();
    // Quick add is refused like the rest: the empty list of titles below shows that no dialog was
    // opened for any of these requests.
    page->OnQuickAddClicked();
    QCOMPARE(page->saveParams(), 1);
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")).size(), 0);
    QVERIFY(answerer.titles.isEmpty());
    QTRY_VERIFY(shownNotes().contains(KVLanguage::text(1474)));
}

namespace {

// Takes a snapshot of a table, row by row, for comparing before and after. A missing item becomes
// "-", which keeps it apart from an item with an empty text.
QStringList tableTexts(const QTableWidget* table)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem* item = table->item(row, column);
            texts << (item ? item->text() : QStringLiteral("-"));
        }
    }
    return texts;
}

} // namespace

// Delete takes the checked rows at once: the operator checked them, nothing more is asked.
void tst_IPCamera::deleteCheckedAsksNothing()
{
    connectTo(QStringLiteral("nvr"));
    // With no POE ports, row 1 is an ordinary row that may be deleted.
    KVAdapterControl::setDeviceInfoByte(m_id, 233, 0);
    QCOMPARE(QKVAdapterGetDevInfo(m_context->handle, &m_context->info, int(sizeof(KVDeviceInfo))), 0);
    auto page = makePage(4);
    QCOMPARE(page->loadParams(), 0);
    QVERIFY((page->occupiedMask() >> 1) & 1);
    // This answerer would say no, so a question would both stop the deletion and leave a title
    // behind.
    DialogAnswerer answerer(false);
    page->rowChecked[1] = 1;
    page->OnDeleteClicked();
    QCOMPARE(RecordFields::u8(stored(1), IpcChannelRecord::OffsetConfigured), quint8(0));
    QVERIFY(!((page->occupiedMask() >> 1) & 1));
    QVERIFY(answerer.titles.isEmpty());
}

// The checked flags follow clicks on the rows; a box changed otherwise moves only the selection,
// and Delete then takes nothing while the box stays as it is until the next load.
void tst_IPCamera::boxesAndCheckedFlags()
{
    connectTo(QStringLiteral("nvr"));
    KVAdapterControl::setDeviceInfoByte(m_id, 233, 0);
    QCOMPARE(QKVAdapterGetDevInfo(m_context->handle, &m_context->info, int(sizeof(KVDeviceInfo))), 0);
    auto page = makePage(4);
    QCOMPARE(page->loadParams(), 0);
    QTableWidget* table = page->table();
    // Changing the box from code reaches the selection through the table's change signal, but not
    // rowChecked, which is what Delete goes by.
    table->item(1, 0)->setCheckState(Qt::Checked);
    QVERIFY(table->selectionModel()->isRowSelected(1, QModelIndex()));
    QCOMPARE(page->rowChecked[1], 0);
    KVAdapterControl::clearCalls();
    page->OnDeleteClicked();
    QVERIFY(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")).isEmpty());
    QCOMPARE(table->item(1, 0)->checkState(), Qt::Checked);
    // A click on the selected row mirrors it into box and flag.
    page->OnCellClicked(1, 1);
    // The row was already selected by its box, and the click copies that selection into the flag.
    QCOMPARE(page->rowChecked[1], 1);
    QCOMPARE(table->item(1, 0)->checkState(), Qt::Checked);
    table->item(1, 0)->setCheckState(Qt::Unchecked);
    QVERIFY(!table->selectionModel()->isRowSelected(1, QModelIndex()));
    // Clearing the box from code drops the selection but leaves the flag set, so flag and box now
    // disagree the other way round.
    QCOMPARE(page->rowChecked[1], 1);
}

// In the quick-add list a change of any cell of a row makes its selection follow its box.
void tst_IPCamera::quickAddRowFollowsItsBoxOnAnyCell()
{
    connectTo(QStringLiteral("nvr"));
    IPCAddQuick dialog(nullptr, m_context.get());
    int occupied[32] = {};
    dialog.setChannelState(occupied, 4, 0);
    QCOMPARE(dialog.search(), 0);
    QVERIFY(dialog.table()->rowCount() > 0);
    QTableWidgetItem* box = dialog.table()->item(0, 0);
    {
        // With the table's signals blocked the box changes without its row being selected. The
        // block ends with this scope, so the text change further down is noticed again.
        const QSignalBlocker blocker(dialog.table());
        box->setCheckState(Qt::Checked);
    }
    QVERIFY(!dialog.table()->selectionModel()->isRowSelected(0, QModelIndex()));
    QTableWidgetItem* cell = dialog.table()->item(0, 1);
    QVERIFY(cell);
    // The change is in column 1, yet the row's selection is taken from the box in column 0, which
    // is ticked.
    cell->setText(cell->text() + QLatin1Char(' '));
    QVERIFY(dialog.table()->selectionModel()->isRowSelected(0, QModelIndex()));
}

void tst_IPCamera::failedWriteLeavesTheTable_data()
{
    QTest::addColumn<int>("operation"); // OPERATION_FLAG, or -1 for Delete of the checked rows
    QTest::newRow("edit") << int(OPERATION_EDIT);
    QTest::newRow("delete one") << int(OPERATION_DELETE);
    QTest::newRow("delete checked") << -1;
}

// A refused write leaves the table and the records as they were and tells the operator; the
// page does not load again, so a recorder that no longer answers cannot empty the table.
void tst_IPCamera::failedWriteLeavesTheTable()
{
    QFETCH(int, operation);
    connectTo(QStringLiteral("nvr"));
    KVAdapterControl::setDeviceInfoByte(m_id, 233, 0);
    QCOMPARE(QKVAdapterGetDevInfo(m_context->handle, &m_context->info, int(sizeof(KVDeviceInfo))), 0);
    auto page = makePage(4);
    QCOMPARE(page->loadParams(), 0);
    // Everything that must survive the failure is copied beforehand: the records, the shown texts,
    // the occupied mask and flags, and the recorder's own record.
    const QList<QByteArray> records = page->records();
    const QStringList shown = tableTexts(page->table());
    const quint64 occupied = page->occupiedMask();
    int occupiedFlags[32];
    std::copy(std::begin(page->rowOccupied), std::end(page->rowOccupied), std::begin(occupiedFlags));
    const QByteArray held = stored(1);
    QVERIFY((occupied >> 1) & 1);
    KVAdapterControl::failNextCall(QStringLiteral("QKVAdapterSetParam"));
    std::unique_ptr<RecordDialogFiller> filler;
    // Loading has made calls of its own, which are forgotten here. The arranged failure has to
    // outlast this, as it is meant for the write below.
    KVAdapterControl::clearCalls();
    if (operation == OPERATION_EDIT) {
        filler = std::make_unique<RecordDialogFiller>(QStringLiteral("10.0.0.77"));
        page->tableReponse(OPERATION_EDIT, 1);
        QCOMPARE(filler->opened, 1);
    } else if (operation == OPERATION_DELETE) {
        DialogAnswerer answerer(true); // the single delete asks first
        page->tableReponse(OPERATION_DELETE, 1);
        QCOMPARE(answerer.messages.size(), 1);
    } else {
        page->rowChecked[1] = 1;
        page->OnDeleteClicked();
    }
    // One write was tried and not repeated, and the missing query further down shows that the page
    // did not load again.
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")).size(), 1);
    QTRY_VERIFY(shownNotes().contains(KVLanguage::text(9206)));
    QVERIFY(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterQueryParam")).isEmpty());
    QCOMPARE(page->records(), records);
    QCOMPARE(tableTexts(page->table()), shown);
    QCOMPARE(page->occupiedMask(), occupied);
    QVERIFY(std::equal(std::begin(occupiedFlags), std::end(occupiedFlags), std::begin(page->rowOccupied)));
    QCOMPARE(stored(1), held);
    // The page must be usable again after the failure, so that the operator can try once more.
    QVERIFY(page->isEnabled());
}

void tst_IPCamera::recorderChannelsFollowTheWrites()
{
    connectTo(QStringLiteral("nvr"));
    // The status entries arrive by themselves after the connection, so the test waits for all four
    // before reading one.
    QTRY_VERIFY(m_device->statusEntryCount() == 4);
    QCOMPARE(setChannel(2, false), 0);
    // The recorder reports a freed channel as state 0 in a later status message, hence the wait.
    QTRY_COMPARE(m_device->statusEntry(2)->connectionState, quint8(0));
    // Refused: a size word other than 416, a mask outside the channels, two records for one.
    QByteArray bad = IpcChannelRecord::blank();
    // The recorder has four channels, so a record prepared for channel 9 names one it lacks.
    IpcChannelRecord::prepare(bad, 9, true);
    QCOMPARE(ParamRequests::set(m_context->handle, 530, nullptr, bad.constData(), 1), 1);
    IpcChannelRecord::prepare(bad, 2, true);
    // The record was just made valid for channel 2, so the wrong size word is the one reason left
    // for a refusal.
    RecordFields::setU32(bad, 0, 412);
    QCOMPARE(ParamRequests::set(m_context->handle, 530, nullptr, bad.constData(), 1), 1);
    RecordFields::setU32(bad, 0, 416);
    // With the size put right, each half is acceptable alone; it is sending two records for one
    // channel that must be refused.
    const QByteArray twice = bad + bad;
    QCOMPARE(ParamRequests::set(m_context->handle, 530, nullptr, twice.constData(), 2), 1);
    // A found camera put on the channel: online again, and no longer found.
    IPCAddQuick dialog(nullptr, m_context.get());
    // Channel 2, freed above, is the single place open to quick add.
    int occupied[32] = { 1, 1, 0, 1 };
    dialog.setChannelState(occupied, 4, 0);
    QCOMPARE(dialog.search(), 0);
    const qsizetype found = dialog.entries().size();
    QVERIFY(found > 0);
    dialog.table()->item(0, 0)->setCheckState(Qt::Checked);
    QCOMPARE(dialog.addChecked(), 0);
    QTRY_COMPARE(m_device->statusEntry(2)->connectionState, quint8(2));
    QCOMPARE(dialog.search(), 0);
    // The added camera is on a channel now, so the next search finds one fewer.
    QCOMPARE(dialog.entries().size(), found - 1);
    auto page = makePage(4);
    QCOMPARE(page->loadParams(), 0);
    QCOMPARE(page->table()->item(2, 5)->text(), IpcChannelRecord::address(stored(2)));
}

QTEST_MAIN(tst_IPCamera)
#include "tst_ipcamera.moc"
