/*
 * Tests the recording-parameters page by comparing the bytes a recorder holds before and after a
 * save. Most tests go the same way: seed() writes a header and edited channel items, openPage()
 * loads them, the lists are worked, and saveParams() sends them back. Seeding has to come before
 * opening, because the page shows what it loaded. The locator lasts for the whole run, while the
 * open dialog is closed after each test.
 */
#include "olderpagesfixture.h"
#include "pagefixture.h"

#include "platform/records/recpararecords.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/pages/recparapage.h"
#include "widgets/kvcombobox.h"

#include <QCheckBox>
#include <QLabel>

using namespace RemoteConfigTest;
using namespace OlderPagesTest;

// Recording parameters (519): device settings in the header, channel settings in the items.
class tst_RecParaPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void settingFollowsKindAndLayout_data();
    void settingFollowsKindAndLayout();
    void hiddenDurationIsSentAsLoaded();
    void hiddenChannelBytesAreSentAsLoaded();
    void copyChangesOnlyChannelBytes();
    void itemCountOtherThanChannelsIsRefused();
    void servedValueGoesBackUntilPicked_data();
    void servedValueGoesBackUntilPicked();

private:
    void seed(
        const QString& id, const QByteArray& header, const std::function<void(QList<QByteArray>&)>& edit);
    RecParaPage* openPage(const QString& id = QStringLiteral("dvr"));

    std::unique_ptr<Model_ServiceLocator> m_locator;
    // Closed in cleanup(), which Qt Test also runs when a test returned early on a failed check.
    OpenDialog m_open;
};

void tst_RecParaPage::initTestCase()
{
    m_locator = setUpClient();
    // Has to be done before the first openPage(), which asks for the page by its RecPara index.
    RecParaPage::install();
}

void tst_RecParaPage::cleanupTestCase()
{
    releasePageClient(RecPara, m_locator);
}

void tst_RecParaPage::init()
{
    loadFleet();
}

void tst_RecParaPage::cleanup()
{
    m_open.close();
}

// Replaces the header whole, but passes the items through `edit` as they are stored, so a channel
// byte the test does not name keeps its value. The write uses a connection of its own, which is
// closed again before the page is opened.
void tst_RecParaPage::seed(
    const QString& id, const QByteArray& header, const std::function<void(QList<QByteArray>&)>& edit)
{
    auto device = connectDevice(id);
    QVERIFY(device);
    QList<QByteArray> items = storedItems(id, RecParaHeader::ParamId, 4);
    edit(items);
    QCOMPARE(setItems(device->handle(), RecParaHeader::ParamId, header, items), 0);
    device->closeConnection(true);
}

RecParaPage* tst_RecParaPage::openPage(const QString& id)
{
    return m_open.open<RecParaPage>(id, RecPara);
}

// Bytes 0 to 3 carry the record's own size; the four arguments fill bytes 4 to 7. `last` is for
// byte 7, which tests set to a marker such as 9 to see that a save returns it unchanged.
QByteArray header(quint8 pack, quint8 duration, quint8 setting, quint8 last = 0)
{
    QByteArray record(RecParaHeader::Size, '\0');
    putU32(record, 0, RecParaHeader::Size);
    record[4] = char(pack);
    record[5] = char(duration);
    record[6] = char(setting);
    record[7] = char(last);
    return record;
}

void tst_RecParaPage::settingFollowsKindAndLayout_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("layout");
    QTest::addColumn<bool>("perChannel");
    QTest::addColumn<bool>("streamRow");
    QTest::newRow("kind 0") << 0 << 0 << false << false;
    // A newer layout alone moves the setting into the channel items, but does not bring the stream
    // row; kind 3 does both.
    QTest::newRow("kind 0, newer layout") << 0 << 2 << true << false;
    QTest::newRow("kind 3") << 3 << 0 << true << true;
}

void tst_RecParaPage::settingFollowsKindAndLayout()
{
    QFETCH(int, kind);
    QFETCH(int, layout);
    QFETCH(bool, perChannel);
    QFETCH(bool, streamRow);
    setKind(QStringLiteral("dvr"), kind);
    // Set before the page is opened, since the page chooses by this byte where the setting lives.
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("dvr"), 234, quint8(layout));
    // The two sources disagree for the first channel: header byte 6 is 1 and item byte 10 is 0.
    // The index shown on opening therefore tells which one the page reads. Item 1 holds 1 in byte
    // 10, so picking entry 0 there later is a real change in both cases.
    seed(QStringLiteral("dvr"), header(1, 2, 1), [](QList<QByteArray>& items) {
        items[0][10] = 0;
        items[1][10] = 1;
        items[1][9] = 1;
    });
    RecParaPage* page = openPage();
    QVERIFY(page);
    QCOMPARE(page->settingPerChannel(), perChannel);
    QCOMPARE(!page->streamLabel()->isHidden(), streamRow);
    QCOMPARE(page->settingList()->currentIndex(), perChannel ? 0 : 1);
    // Per channel, the list now shows item 1's byte, which is 1; per device, it stays at the
    // header's 1.
    page->channelList()->setCurrentIndex(1);
    QCOMPARE(page->settingList()->currentIndex(), 1);
    pickEntry(page->settingList(), 0);
    QCOMPARE(page->saveParams(), 0);
    // Index -1 asks for the header; 0 and up ask for a channel's item.
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 519, -1);
    const QByteArray item1 = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 519, 1);
    // Per device, the setting goes to header byte 6 and the channel byte stays as loaded.
    QCOMPARE(int(stored.at(6)), perChannel ? 1 : 0);
    QCOMPARE(int(item1.at(10)), perChannel ? 0 : 1);
}

void tst_RecParaPage::hiddenDurationIsSentAsLoaded()
{
    // With 0x20 in this byte the page hides the duration row; servedValueGoesBackUntilPicked()
    // clears the byte to have the row shown.
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("dvr"), 228, 0x20);
    seed(QStringLiteral("dvr"), header(0, 3, 0, 9), [](QList<QByteArray>&) {});
    RecParaPage* page = openPage();
    QVERIFY(page);
    QVERIFY(page->durationLabel()->isHidden());
    QVERIFY(page->durationList()->isHidden());
    // Moves the hidden list away from the loaded value in code. Byte 5 must still be saved as 3.
    page->durationList()->setCurrentIndex(0);
    // A real edit of another header field: byte 4 goes from 0 to 1, which proves that the header
    // was rewritten while bytes 5 and 7 came through as loaded.
    pickEntry(page->packList(), 1);
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 519, -1);
    QCOMPARE(int(stored.at(4)), 1);
    QCOMPARE(int(stored.at(5)), 3);
    QCOMPARE(int(stored.at(7)), 9);
}

void tst_RecParaPage::hiddenChannelBytesAreSentAsLoaded()
{
    // Non-zero values in bytes 9 to 11 make it visible if a save cleared them or filled them from
    // a list.
    seed(QStringLiteral("dvr"), header(0, 0, 0), [](QList<QByteArray>& items) {
        for (QByteArray& item : items) {
            item[9] = 1;
            item[10] = 1;
            item[11] = 7;
        }
    });
    RecParaPage* page = openPage();
    QVERIFY(page);
    pickEntry(page->recordList(), 1);
    // Leaving the first channel stores its lists into its item, the step most likely to touch the
    // hidden bytes.
    page->channelList()->setCurrentIndex(2);
    QCOMPARE(page->saveParams(), 0);
    const QList<QByteArray> stored = storedItems(QStringLiteral("dvr"), 519, 4);
    QCOMPARE(int(stored[0].at(8)), 1);
    for (const QByteArray& item : stored) {
        QCOMPARE(int(item.at(9)), 1);
        QCOMPARE(int(item.at(10)), 1);
        QCOMPARE(int(item.at(11)), 7);
    }
}

void tst_RecParaPage::copyChangesOnlyChannelBytes()
{
    // On kind 3 the record, stream and setting values are all kept per channel, so the copy has
    // three bytes to carry.
    setKind(QStringLiteral("dvr"), 3);
    // Byte 11 is set to 5 as a marker: the copy must leave it alone in the target channels.
    seed(QStringLiteral("dvr"), header(1, 1, 0), [](QList<QByteArray>& items) {
        for (QByteArray& item : items)
            item[11] = 5;
    });
    RecParaPage* page = openPage();
    QVERIFY(page);
    pickEntry(page->recordList(), 1);
    pickEntry(page->streamList(), 1);
    pickEntry(page->settingList(), 1);
    // Taken after the picks and before the copy, so that a difference found later comes from the
    // copy alone.
    const std::vector<QByteArray> before = page->items();
    page->copyButton()->click();
    CopyWidget* popup = page->copyPopup();
    QVERIFY(popup);
    popup->channelBoxes[1]->setChecked(true);
    popup->channelBoxes[3]->setChecked(true);
    popup->okButton->click();
    // Bit n stands for channel n: channels 1 and 3 give 2 + 8 = 10, which is 0xA.
    QCOMPARE(popup->copyMask, 0xA);
    // The expected item is the target's own earlier item with just bytes 8, 9 and 10 replaced by
    // the picked entries, so every other byte is compared too.
    for (int channel : { 1, 3 }) {
        QByteArray expected = before[channel];
        expected[8] = 1;
        expected[9] = 1;
        expected[10] = 1;
        QCOMPARE(page->items()[size_t(channel)], expected);
    }
    // Channel 2 was not ticked and must not change; neither may the header, which holds
    // device-wide values.
    QCOMPARE(page->items()[2], before[2]);
    QCOMPARE(page->header(), header(1, 1, 0));
}

void tst_RecParaPage::itemCountOtherThanChannelsIsRefused()
{
    RecParaPage* page = openPage();
    QVERIFY(page);
    // Puts the channel count out of step with the loaded items. The save then returns 1 instead of
    // 0, and the copy opens no popup.
    page->m_channelCount = 5;
    QCOMPARE(page->saveParams(), 1);
    page->copyWindows();
    QVERIFY(!page->copyPopup());
}

void tst_RecParaPage::servedValueGoesBackUntilPicked_data()
{
    // The data rows cover a value with no list entry, shown as index -1. Left alone, it must be
    // sent back as served; once the operator picks an entry, that entry's value is sent.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("served");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("picked"); // -1: the operator leaves the list
    QTest::addColumn<int>("sent");
    QTest::newRow("record 4 untouched") << 0 << "record" << 4 << -1 << -1 << 4;
    QTest::newRow("record 4, entry 0 picked") << 0 << "record" << 4 << -1 << 0 << 0;
    QTest::newRow("record 4, entry 1 picked") << 0 << "record" << 4 << -1 << 1 << 1;
    // Picking the entry already shown changes nothing: 1 is served, shown, picked and sent.
    QTest::newRow("record 1, shown entry re-picked") << 0 << "record" << 1 << 1 << 1 << 1;
    QTest::newRow("stream 3 untouched") << 3 << "stream" << 3 << -1 << -1 << 3;
    QTest::newRow("stream 3, entry 0 picked") << 3 << "stream" << 3 << -1 << 0 << 0;
    // The field name "setting" serves two places: on kind 3 it means the channel item's byte, on
    // kind 0 the header's.
    QTest::newRow("channel setting 2, entry 0 picked") << 3 << "setting" << 2 << -1 << 0 << 0;
    QTest::newRow("pack 3 untouched") << 0 << "pack" << 3 << -1 << -1 << 3;
    QTest::newRow("pack 3, entry 0 picked") << 0 << "pack" << 3 << -1 << 0 << 0;
    QTest::newRow("duration 9, entry 0 picked") << 0 << "duration" << 9 << -1 << 0 << 0;
    QTest::newRow("device setting 2 untouched") << 0 << "setting" << 2 << -1 << -1 << 2;
    QTest::newRow("device setting 2, entry 0 picked") << 0 << "setting" << 2 << -1 << 0 << 0;
}

void tst_RecParaPage::servedValueGoesBackUntilPicked()
{
    QFETCH(int, kind);
    QFETCH(QString, field);
    QFETCH(int, served);
    QFETCH(int, shown);
    QFETCH(int, picked);
    QFETCH(int, sent);
    setKind(QStringLiteral("dvr"), kind);
    // Layout 0 keeps the setting in the header on kind 0; with layout 2 it would move to the
    // channel items.
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("dvr"), 234, 0);
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("dvr"), 228, 0); // the duration row is shown
    // Per channel on kind 3, in the header on kind 0.
    const bool inHeader = field == QLatin1String("pack") || field == QLatin1String("duration")
        || (field == QLatin1String("setting") && kind == 0);
    int offset = RecParaItem::Record;
    if (field == QLatin1String("stream"))
        offset = RecParaItem::Stream;
    else if (field == QLatin1String("setting"))
        offset = inHeader ? RecParaHeader::DeviceSetting : RecParaItem::ChannelSetting;
    else if (field == QLatin1String("pack"))
        offset = RecParaHeader::Pack;
    else if (field == QLatin1String("duration"))
        offset = RecParaHeader::Duration;
    // Every field starts at a listed value, 1, so that only the one under test can be out of
    // range.
    QByteArray served0 = header(1, 1, 1, 0x5A);
    if (inHeader)
        served0[offset] = char(served);
    // Only the first channel gets the served value, as that is the channel the page opens on.
    seed(QStringLiteral("dvr"), served0, [&](QList<QByteArray>& items) {
        for (QByteArray& item : items) {
            item[RecParaItem::Record] = 1;
            item[RecParaItem::Stream] = 1;
            item[RecParaItem::ChannelSetting] = 1;
        }
        if (!inHeader)
            items[0][offset] = char(served);
    });
    // Both snapshots are read back from the recorder, so the comparison at the end covers complete
    // records and not only the fields set here.
    const QByteArray headerBefore = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 519, -1);
    const QList<QByteArray> itemsBefore = storedItems(QStringLiteral("dvr"), 519, 4);
    RecParaPage* page = openPage();
    QVERIFY(page);
    QComboBox* list = page->recordList();
    if (field == QLatin1String("stream"))
        list = page->streamList();
    else if (field == QLatin1String("setting"))
        list = page->settingList();
    else if (field == QLatin1String("pack"))
        list = page->packList();
    else if (field == QLatin1String("duration"))
        list = page->durationList();
    QCOMPARE(list->currentIndex(), shown);
    if (picked >= 0)
        pickEntry(list, picked);
    page->channelList()->setCurrentIndex(2); // stores channel 1's lists
    QCOMPARE(page->saveParams(), 0);
    // Exactly one byte may differ. For "stream 3, entry 0 picked" the first item's stream byte
    // goes from 3 to 0; for "stream 3 untouched" it stays 3, and the records must equal the
    // snapshots.
    QByteArray expectedHeader = headerBefore;
    QList<QByteArray> expectedItems = itemsBefore;
    (inHeader ? expectedHeader : expectedItems[0])[offset] = char(sent);
    QCOMPARE(KVAdapterControl::storedParameter(QStringLiteral("dvr"), 519, -1), expectedHeader);
    QCOMPARE(storedItems(QStringLiteral("dvr"), 519, 4), expectedItems);
}

QTEST_MAIN(tst_RecParaPage)
#include "tst_recparapage.moc"
