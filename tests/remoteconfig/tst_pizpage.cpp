/*
 * Runs the PTZ serial page against a simulated recorder whose stored records and received calls
 * can be inspected. Each test gets a fresh connection and context from init(); most then build a
 * page with makePage(), call loadParams(), edit through the lists and call saveParams(). Results
 * are checked in two places: records() is what the page holds, stored() is what the recorder
 * holds. Recorder values a test needs must be written with storeAddress() before the page loads.
 */
#include "dialoganswerer.h"
#include "pagefixture.h"
#include "remoteconfigfixture.h"

#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/pages/pizpage.h"

#include <QCheckBox>
#include <QPushButton>

// The PTZ serial page: which channels it lists, what it keeps across channel switches and
// copies, and the address check before anything is sent.

using namespace RemoteConfigTest;

class tst_PizPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void ipChannelsAreLeftOut_data();
    void ipChannelsAreLeftOut();
    void loadShowsTheRecorderValues();
    void editsAreKeptAcrossChannelSwitches();
    void duplicateAddressesAreRefused_data();
    void duplicateAddressesAreRefused();
    void copyKeepsTheTargetAddress();
    void copyFromAChannelWithoutRecordCopiesNothing();
    void addressOutsideTheBusNeverIndexesTheTable();

private:
    std::unique_ptr<PIZPage> makePage();
    void select(PIZPage* page, int field, int index);
    QByteArray stored(int channel) const;
    void storeAddress(int channel, qint32 address, bool enabled);

    // Members are destroyed in reverse order, so the context goes before the device whose handle
    // it carries, and the locator goes last.
    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<KVDevice> m_device;
    std::unique_ptr<RemoteDeviceContext> m_context;
};

void tst_PizPage::initTestCase()
{
    m_locator = setUpClient();
}

void tst_PizPage::init()
{
    loadFleet();
    m_device = connectDevice(QStringLiteral("dvr"));
    QVERIFY(m_device);
    m_context = std::make_unique<RemoteDeviceContext>();
    // The device information is fetched through this handle, so the device must be connected and
    // the handle set first.
    m_context->handle = m_device->handle();
    QCOMPARE(QKVAdapterGetDevInfo(m_context->handle, &m_context->info, int(sizeof(KVDeviceInfo))), 0);
    paramTrackingState().clear();
}

void tst_PizPage::cleanup()
{
    m_context.reset();
    m_device.reset();
}

// Returns a page with its lists filled but no records yet; callers run loadParams() themselves.
// Handle, channel count and context are set before initPage(), which builds the channel list from
// them. Index 18 is the one the tests pass to isDirty().
std::unique_ptr<PIZPage> tst_PizPage::makePage()
{
    auto page = std::make_unique<PIZPage>();
    page->m_handle = m_context->handle;
    page->m_channelCount = 4;
    page->setPageIndex(18);
    page->setDeviceContext(m_context.get());
    page->initPage();
    return page;
}

void tst_PizPage::select(PIZPage* page, int field, int index)
{
    // For the address list the index is one less than the address: index 99 is stored as address
    // 100.
    page->fieldList(field)->setCurrentIndex(index);
}

QByteArray tst_PizPage::stored(int channel) const
{
    return KVAdapterControl::storedParameter(QStringLiteral("dvr"), PIZPage::ParamIdPtzSerial, channel);
}

// Changes the address and enable flag of one channel directly in the recorder, past the page. The
// request carries the records of four channels together, so the other three are read back and sent
// unchanged.
void tst_PizPage::storeAddress(int channel, qint32 address, bool enabled)
{
    QByteArray records;
    for (int c = 0; c < 4; ++c) {
        QByteArray record = stored(c);
        if (c == channel) {
            RecordFields::setI32(record, PtzSerialRecord::Address, address);
            RecordFields::setU8(record, PtzSerialRecord::Enable, enabled ? 1 : 0);
        }
        records += record;
    }
    ParamSetRequest set {};
    set.paramId = PIZPage::ParamIdPtzSerial;
    // The request merely points into records, which therefore has to live until the set call has
    // returned.
    set.items = records.constData();
    set.itemCount = 4;
    QCOMPARE(QKVAdapterSetParam(m_context->handle, &set), 0);
}

void tst_PizPage::ipChannelsAreLeftOut_data()
{
    QTest::addColumn<int>("ipSupport");
    QTest::addColumn<int>("listed");
    // Byte 245 says 8 in every row. It is subtracted from the 16 channels only if one of the low
    // four bits of byte 244 is set, so 0x01 leaves 8 and 0x10 leaves 16.
    QTest::newRow("8 analogue and 8 IP channels") << 0x01 << 8;
    QTest::newRow("IP bits above the low four") << 0x10 << 16;
    QTest::newRow("no IP channels") << 0 << 16;
}

void tst_PizPage::ipChannelsAreLeftOut()
{
    QFETCH(int, ipSupport);
    QFETCH(int, listed);
    auto* bytes = reinterpret_cast<quint8*>(&m_context->info);
    bytes[244] = quint8(ipSupport);
    bytes[245] = 8;
    PIZPage page;
    page.m_channelCount = 16;
    page.setDeviceContext(m_context.get());
    page.initPage();
    QCOMPARE(page.channelList()->count(), listed);
    for (int i = 0; i < listed; ++i) {
        QCOMPARE(page.channelList()->itemText(i), KVLanguage::text(1479) + QString::number(i + 1));
        // The label counts from 1 while the item data holds the channel index from 0; code that
        // needs a channel should use the data.
        QCOMPARE(page.channelList()->itemData(i).toInt(), i);
    }
    QCOMPARE(page.fieldList(PIZPage::AddressField)->count(), 255);
    QCOMPARE(page.fieldList(PIZPage::DataBitsField)->itemText(0), KVLanguage::text(391));
}

void tst_PizPage::loadShowsTheRecorderValues()
{
    storeAddress(0, 255, true);
    auto page = makePage();
    QCOMPARE(page->loadParams(), 0);
    QCOMPARE(int(page->records().size()), 4);
    // 255 is the highest address the list offers, so it selects the last of the 255 entries, index
    // 254.
    QCOMPARE(page->fieldList(PIZPage::AddressField)->currentIndex(), 254);
    QCOMPARE(page->fieldList(PIZPage::EnableField)->currentIndex(), 1);
    page->channelList()->setCurrentIndex(1);
    QCOMPARE(page->fieldList(PIZPage::AddressField)->currentText(), QStringLiteral("2"));
    // Neither filling the fields from a record nor switching channels may count as a user's edit.
    QVERIFY(!paramTrackingState().isDirty(18));
}

void tst_PizPage::editsAreKeptAcrossChannelSwitches()
{
    auto page = makePage();
    QCOMPARE(page->loadParams(), 0);
    page->channelList()->setCurrentIndex(2);
    select(page.get(), PIZPage::BaudRateField, 3);
    select(page.get(), PIZPage::AddressField, 99);
    page->channelList()->setCurrentIndex(0);
    page->channelList()->setCurrentIndex(2);
    QCOMPARE(page->fieldList(PIZPage::BaudRateField)->currentIndex(), 3);
    // Moves away from the edited channel before saving, so the values must come from the page's
    // records and not from the fields on screen.
    page->channelList()->setCurrentIndex(1);
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(int(RecordFields::u8(stored(2), PtzSerialRecord::BaudRate)), 3);
    QCOMPARE(RecordFields::i32(stored(2), PtzSerialRecord::Address), 100);
    QCOMPARE(stored(2).size(), 276);
}

void tst_PizPage::duplicateAddressesAreRefused_data()
{
    QTest::addColumn<bool>("secondEnabled");
    QTest::addColumn<int>("result");
    QTest::newRow("both on") << true << -1;
    QTest::newRow("one off") << false << 0;
}

void tst_PizPage::duplicateAddressesAreRefused()
{
    QFETCH(bool, secondEnabled);
    QFETCH(int, result);
    auto page = makePage();
    QCOMPARE(page->loadParams(), 0);
    // Serves as a marker: if the save is refused, this edit must be gone after the reload; if it
    // is accepted, it must reach the recorder.
    select(page.get(), PIZPage::ParityField, 2);
    // Index 0 is address 1, which channel 1 is given as well further down. Channel 0 keeps the
    // enable flag it was loaded with.
    select(page.get(), PIZPage::AddressField, 0);
    page->channelList()->setCurrentIndex(1);
    select(page.get(), PIZPage::EnableField, secondEnabled ? 1 : 0);
    select(page.get(), PIZPage::AddressField, 0);
    // Forgets the calls made while loading, so that what is found later comes from the save.
    KVAdapterControl::clearCalls();
    // Must exist before saveParams(), since the refusal shows a message that has to be answered
    // for the call to return.
    DialogAnswerer answerer(true);
    QCOMPARE(page->saveParams(), result);
    if (result == -1) {
        QCOMPARE(answerer.messages.size(), 1);
        QVERIFY(answerer.messages.first().contains(KVLanguage::text(397)));
        QVERIFY(KVAdapterControl::callsOf("QKVAdapterSetParam").isEmpty());
        // Reloaded from the recorder: the edits are gone.
        QCOMPARE(page->fieldList(PIZPage::AddressField)->currentText(), QStringLiteral("2"));
        QCOMPARE(RecordFields::u8(page->records().at(0), PtzSerialRecord::Parity), quint8(0));
    } else {
        QVERIFY(answerer.messages.isEmpty());
        QCOMPARE(KVAdapterControl::callsOf("QKVAdapterSetParam").size(), 1);
        // Both channels now hold address 1; that is accepted because channel 1 is switched off.
        QCOMPARE(RecordFields::i32(stored(1), PtzSerialRecord::Address), 1);
        QCOMPARE(int(RecordFields::u8(stored(0), PtzSerialRecord::Parity)), 2);
    }
}

void tst_PizPage::copyKeepsTheTargetAddress()
{
    auto page = makePage();
    page->show();
    QCOMPARE(page->loadParams(), 0);
    page->channelList()->setCurrentIndex(1);
    select(page.get(), PIZPage::ProtocolField, 1);
    select(page.get(), PIZPage::StopBitsField, 1);
    select(page.get(), PIZPage::AddressField, 40);
    saveShot(page.get(), QStringLiteral("h6-ptz-serial-page.png"));
    page->copyWindows();
    // The edits on channel 1 are still just in the fields at this point, and the copy has to
    // include them.
    CopyWidget* popup = page->copyPopup();
    QVERIFY(popup);
    QVERIFY(!popup->channelBoxes[1]->isEnabled());
    popup->channelBoxes[2]->setChecked(true);
    popup->channelBoxes[3]->setChecked(true);
    page->clickCopyButtonOk();
    // Bits 2 and 3 give 4 + 8 = 12. The source channel 1 has a disabled box and no bit in the
    // mask.
    QCOMPARE(popup->copyMask, 0b1100);
    for (const int channel : { 2, 3 }) {
        const QByteArray& record = page->records().at(size_t(channel));
        QCOMPARE(RecordFields::u8(record, PtzSerialRecord::Protocol), quint8(1));
        QCOMPARE(RecordFields::u8(record, PtzSerialRecord::StopBits), quint8(1));
        // Channels 2 and 3 keep addresses 3 and 4 instead of taking over 41, since a shared
        // address would be refused on saving.
        QCOMPARE(RecordFields::i32(record, PtzSerialRecord::Address), channel + 1);
    }
    // The change event is posted, so the dirty flag appears only once the event loop has run.
    QTRY_VERIFY(paramTrackingState().isDirty(18));
}

// The recorder serves four records for a page laid out for eight channels: a copy from a channel
// whose record never came reads nothing past the records and copies nothing, and nothing is sent.
void tst_PizPage::copyFromAChannelWithoutRecordCopiesNothing()
{
    auto page = makePage();
    page->m_channelCount = 8;
    // Runs a second time because makePage() filled the channel list for four channels.
    page->initPage();
    QCOMPARE(page->loadParams(), 0);
    QCOMPARE(page->records().size(), size_t(4));
    const std::vector<QByteArray> served = page->records();
    // Looks the channel up by its item data, which does not depend on its row in the list.
    const int item = page->channelList()->findData(6);
    QVERIFY(item >= 0);
    page->channelList()->setCurrentIndex(item);
    select(page.get(), PIZPage::ProtocolField, 1);
    page->copyWindows();
    CopyWidget* popup = page->copyPopup();
    QVERIFY(popup);
    popup->channelBoxes[0]->setChecked(true);
    popup->channelBoxes[1]->setChecked(true);
    page->clickCopyButtonOk();
    QCOMPARE(popup->copyMask, 0b11);
    QCOMPARE(page->records(), served);
    KVAdapterControl::clearCalls();
    // A third result next to 0 for saved and -1 for a refused duplicate: the page has eight
    // channels but four records, and no set call is made.
    QCOMPARE(page->saveParams(), 1);
    QVERIFY(KVAdapterControl::callsOf("QKVAdapterSetParam").isEmpty());
}

void tst_PizPage::addressOutsideTheBusNeverIndexesTheTable()
{
    storeAddress(0, 300, true);
    // Channels 0 and 1 share 300 and are both enabled, yet saving succeeds: addresses outside the
    // list take no part in the duplicate check.
    storeAddress(1, 300, true);
    storeAddress(2, -5, true);
    auto page = makePage();
    QCOMPARE(page->loadParams(), 0);
    // No entry matches 300, so nothing is selected; saving must not turn this -1 into an address.
    QCOMPARE(page->fieldList(PIZPage::AddressField)->currentIndex(), -1);
    KVAdapterControl::clearCalls();
    QCOMPARE(page->saveParams(), 0);
    // What the list could not show goes back as the recorder gave it.
    QCOMPARE(RecordFields::i32(stored(0), PtzSerialRecord::Address), 300);
    QCOMPARE(RecordFields::i32(stored(2), PtzSerialRecord::Address), -5);
}

QTEST_MAIN(tst_PizPage)
#include "tst_pizpage.moc"
