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

private:
    void seed(
        const QString& id, const QByteArray& header, const std::function<void(QList<QByteArray>&)>& edit);
    RecParaPage* openPage(const QString& id = QStringLiteral("dvr"));

    std::unique_ptr<Model_ServiceLocator> m_locator;
    OpenDialog m_open;
};

void tst_RecParaPage::initTestCase()
{
    m_locator = setUpClient();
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
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("dvr"), 234, quint8(layout));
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
    page->channelList()->setCurrentIndex(1);
    QCOMPARE(page->settingList()->currentIndex(), 1);
    page->settingList()->setCurrentIndex(0);
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 519, -1);
    const QByteArray item1 = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 519, 1);
    // Per device, the setting goes to header byte 6 and the channel byte stays as loaded.
    QCOMPARE(int(stored.at(6)), perChannel ? 1 : 0);
    QCOMPARE(int(item1.at(10)), perChannel ? 0 : 1);
}

void tst_RecParaPage::hiddenDurationIsSentAsLoaded()
{
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("dvr"), 228, 0x20);
    seed(QStringLiteral("dvr"), header(0, 3, 0, 9), [](QList<QByteArray>&) {});
    RecParaPage* page = openPage();
    QVERIFY(page);
    QVERIFY(page->durationLabel()->isHidden());
    QVERIFY(page->durationList()->isHidden());
    page->durationList()->setCurrentIndex(0);
    page->packList()->setCurrentIndex(1);
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 519, -1);
    QCOMPARE(int(stored.at(4)), 1);
    QCOMPARE(int(stored.at(5)), 3);
    QCOMPARE(int(stored.at(7)), 9);
}

void tst_RecParaPage::hiddenChannelBytesAreSentAsLoaded()
{
    seed(QStringLiteral("dvr"), header(0, 0, 0), [](QList<QByteArray>& items) {
        for (QByteArray& item : items) {
            item[9] = 1;
            item[10] = 1;
            item[11] = 7;
        }
    });
    RecParaPage* page = openPage();
    QVERIFY(page);
    page->recordList()->setCurrentIndex(1);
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
    setKind(QStringLiteral("dvr"), 3);
    seed(QStringLiteral("dvr"), header(1, 1, 0), [](QList<QByteArray>& items) {
        for (QByteArray& item : items)
            item[11] = 5;
    });
    RecParaPage* page = openPage();
    QVERIFY(page);
    page->recordList()->setCurrentIndex(1);
    page->streamList()->setCurrentIndex(1);
    page->settingList()->setCurrentIndex(1);
    const std::vector<QByteArray> before = page->items();
    page->copyButton()->click();
    CopyWidget* popup = page->copyPopup();
    QVERIFY(popup);
    popup->channelBoxes[1]->setChecked(true);
    popup->channelBoxes[3]->setChecked(true);
    popup->okButton->click();
    QCOMPARE(popup->copyMask, 0xA);
    for (int channel : { 1, 3 }) {
        QByteArray expected = before[channel];
        expected[8] = 1;
        expected[9] = 1;
        expected[10] = 1;
        QCOMPARE(page->items()[size_t(channel)], expected);
    }
    QCOMPARE(page->items()[2], before[2]);
    QCOMPARE(page->header(), header(1, 1, 0));
}

void tst_RecParaPage::itemCountOtherThanChannelsIsRefused()
{
    RecParaPage* page = openPage();
    QVERIFY(page);
    page->m_channelCount = 5;
    QCOMPARE(page->saveParams(), 1);
    page->copyWindows();
    QVERIFY(!page->copyPopup());
}

QTEST_MAIN(tst_RecParaPage)
#include "tst_recparapage.moc"
