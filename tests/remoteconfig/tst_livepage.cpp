/*
 * Runs the live display page against a simulated recorder and compares three places: the widgets,
 * the page's own records, and the parameter the recorder holds after a save. A test first sets the
 * device-information bytes it depends on, then calls open(), works the lists or the name field as
 * an operator would, and saves or copies. The dialog and device are members, so cleanup() can
 * close them even when a check ends the test early. One test needs no page and exercises the
 * record's name functions directly.
 */
#include "pagefixture.h"
#include "platform/adapter/qkvadapterstreamrecords.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/pages/livedisplayrecord.h"
#include "remoteconfig/pages/livepage.h"
#include "streampagefixture.h"
#include "widgets/kvcombobox.h"

#include <QCheckBox>
#include <QLineEdit>

using namespace RemoteConfigTest;

// The older recorders' live display page against the stand-in.
class tst_LivePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void ipChannelsAreMarked_data();
    void ipChannelsAreMarked();
    void sharedChoiceFollowsTheRecorder_data();
    void sharedChoiceFollowsTheRecorder();
    void longNameFillsItsFieldAndLeavesTheShortOne();
    void typedNameSurvivesAChannelSwitch();
    void nameIsCutAtACharacterBoundary_data();
    void nameIsCutAtACharacterBoundary();
    void copyTakesTheTwoChannelChoicesOnly();
    void screenshots();

private:
    LivePage* open();
    // Returns what the recorder holds, not what the page shows. The result can be empty, so
    // callers check its size or have a fallback before they index into it.
    static QByteArray heldRecord(int channel);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<KVDevice> m_device;
    std::unique_ptr<RemoteConfigDialogBase> m_dialog;
};

void tst_LivePage::initTestCase()
{
    m_locator = setUpClient();
    LivePage::install();
}

void tst_LivePage::cleanupTestCase()
{
    releasePageClient(Live, m_locator);
}

void tst_LivePage::init()
{
    // Qt Test calls this before each test function and again before each of its data rows, so
    // every row starts with a fresh load.
    loadStreamFleet();
}

void tst_LivePage::cleanup()
{
    closeStreamPage(m_dialog, m_device);
}

LivePage* tst_LivePage::open()
{
    // A failed open shows up as a null page, which is why each caller checks the result before
    // using it.
    return openStreamPage<LivePage>(Live, m_device, m_dialog);
}

QByteArray tst_LivePage::heldRecord(int channel)
{
    return KVAdapterControl::storedParameter(StreamRecorder, LivePage::ParamIdLiveDisplay, channel);
}

void tst_LivePage::ipChannelsAreMarked_data()
{
    QTest::addColumn<int>("ipBits");
    QTest::addColumn<bool>("restricted");
    // The two rows differ only in byte 244: with 1 the display and time lists are locked on an IP
    // channel, with 2 they stay usable.
    QTest::newRow("hybrid, restricted IP channels") << 1 << true;
    QTest::newRow("hybrid") << 2 << false;
}

void tst_LivePage::ipChannelsAreMarked()
{
    QFETCH(int, ipBits);
    QFETCH(bool, restricted);
    StreamRecorder = QStringLiteral("dvr8");
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 244, quint8(ipBits));
    // With 4 in this byte and eight channels in the list, indexes 4 to 7 are expected to carry the
    // IP mark and indexes 0 to 3 are not.
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 245, 4);
    LivePage* page = open();
    QVERIFY(page);
    QCOMPARE(page->channelList()->count(), 8);
    for (int channel = 0; channel < 8; ++channel) {
        const QString item = page->channelList()->itemText(channel);
        QCOMPARE(item.endsWith(QStringLiteral("-IP")), channel >= 4);
        // The number in the text counts from one: index 4 must read as channel 5 and end in -IP.
        QVERIFY(item.startsWith(KVLanguage::text(1479) + QString::number(channel + 1)));
    }
    // Index 5 is one of the marked channels. Its position list must stay usable even in the
    // restricted row, so the lock covers two of the three lists.
    page->channelList()->setCurrentIndex(5);
    QCOMPARE(page->displayList()->isEnabled(), !restricted);
    QCOMPARE(page->timeList()->isEnabled(), !restricted);
    QVERIFY(page->positionList()->isEnabled());
    // Going back to an unmarked channel must lift the lock again, since the same widgets serve all
    // channels.
    page->channelList()->setCurrentIndex(1);
    QVERIFY(page->displayList()->isEnabled());
    QVERIFY(page->timeList()->isEnabled());
}

void tst_LivePage::sharedChoiceFollowsTheRecorder_data()
{
    QTest::addColumn<int>("variant");
    // Variant 2 keeps the choice in each channel's record, variant 0 keeps it once in the header.
    QTest::newRow("per channel") << 2;
    QTest::newRow("device-wide") << 0;
}

void tst_LivePage::sharedChoiceFollowsTheRecorder()
{
    QFETCH(int, variant);
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 234, quint8(variant));
    LivePage* page = open();
    QVERIFY(page);
    const quint8 headerBefore = quint8(page->header().at(LiveDisplayHeader::OffsetSharedChoice));
    // Picks a value the header does not already hold: 0 gives 1, anything else gives 0. Without
    // the difference, a write to the wrong place would go unnoticed.
    const int chosen = headerBefore == 0 ? 1 : 0;
    choose(page->sharedList(), chosen);
    QVERIFY(page->saveParams() == 0);
    const QByteArray header
        = KVAdapterControl::storedParameter(StreamRecorder, LivePage::ParamIdLiveDisplay, -1);
    const QByteArray record = heldRecord(0);
    QCOMPARE(record.size(), LiveDisplayRecord::Size);
    if (variant == 2) {
        // The choice went into the channel's record, so the header must still hold its old byte,
        // which differs from the chosen one.
        QCOMPARE(int(header.at(LiveDisplayHeader::OffsetSharedChoice)), int(headerBefore));
        QCOMPARE(int(record.at(LiveDisplayRecord::OffsetChannelChoice)), chosen);
        // Another channel shows its own value.
        page->channelList()->setCurrentIndex(1);
        QCOMPARE(page->sharedList()->currentIndex(),
            int(page->records().at(1).at(LiveDisplayRecord::OffsetChannelChoice)));
    } else {
        QCOMPARE(int(header.at(LiveDisplayHeader::OffsetSharedChoice)), chosen);
    }
}

void tst_LivePage::longNameFillsItsFieldAndLeavesTheShortOne()
{
    KVAdapterControl::setDeviceInfoByte(StreamRecorder, 240, 0x40);
    LivePage* page = open();
    QVERIFY(page);
    QCOMPARE(page->nameEdit()->maxBytes(), 32);
    // The recorder may hold no record for the channel before the first save. In that case the
    // short name is taken from the record the page loaded.
    const QByteArray shortBefore = heldRecord(0).isEmpty()
        ? page->records().at(0).mid(LiveDisplayRecord::OffsetName, LiveDisplayRecord::NameWidth)
        : heldRecord(0).mid(LiveDisplayRecord::OffsetName, LiveDisplayRecord::NameWidth);
    const QString name = QStringLiteral("Loading-bay-north-entrance-gate2"); // 32 bytes
    QCOMPARE(name.toUtf8().size(), 32);
    // All 32 characters take one byte each, so the name fills the long field to its last byte and
    // leaves no room for a closing zero.
    page->nameEdit()->setText(name);
    QCOMPARE(page->saveParams(), 0);
    const QByteArray record = heldRecord(0);
    QCOMPARE(record.mid(LiveDisplayRecord::OffsetLongName, 32), name.toUtf8());
    QCOMPARE(record.mid(LiveDisplayRecord::OffsetName, LiveDisplayRecord::NameWidth), shortBefore);
}

void tst_LivePage::typedNameSurvivesAChannelSwitch()
{
    LivePage* page = open();
    QVERIFY(page);
    page->nameEdit()->setText(QStringLiteral("Gate"));
    // Leaving the channel has to put the typed text into its record, because the same edit field
    // is then refilled for the next channel.
    page->channelList()->setCurrentIndex(2);
    page->nameEdit()->setText(QStringLiteral("Yard"));
    page->channelList()->setCurrentIndex(0);
    QCOMPARE(page->nameEdit()->text(), QStringLiteral("Gate"));
    QCOMPARE(page->saveParams(), 0);
    // The second argument false reads the short name field; no long names were switched on for
    // this test.
    QCOMPARE(LiveDisplayRecord::name(heldRecord(0), false), QStringLiteral("Gate"));
    QCOMPARE(LiveDisplayRecord::name(heldRecord(2), false), QStringLiteral("Yard"));
    // Channels nobody renamed keep their names byte for byte.
    QCOMPARE(heldRecord(1), page->records().at(1));
}

void tst_LivePage::nameIsCutAtACharacterBoundary_data()
{
    QTest::addColumn<bool>("longNames");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    const QString twoByte(17, QChar(0x00C4)); // 34 bytes
    // Nine characters take 18 bytes. A tenth would not leave room for the closing zero, so the cut
    // falls before it.
    QTest::newRow("short field keeps its zero") << false << twoByte << QString(9, QChar(0x00C4));
    // The long field needs no closing zero: 16 characters of two bytes fill its 32 bytes exactly.
    QTest::newRow("long field filled") << true << twoByte << QString(16, QChar(0x00C4));
    // The leading a shifts every later character by one byte. After 15 of them 31 bytes are used,
    // and the next would need bytes 32 and 33, so it is dropped whole.
    QTest::newRow("long field, cut inside a character")
        << true << QStringLiteral("a") + twoByte << QStringLiteral("a") + QString(15, QChar(0x00C4));
}

void tst_LivePage::nameIsCutAtACharacterBoundary()
{
    QFETCH(bool, longNames);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // The filler is not zero, so a write past either end of the field changes a neighbouring byte
    // and is caught below.
    QByteArray record(LiveDisplayRecord::Size, '\x7f');
    LiveDisplayRecord::setName(record, longNames, typed);
    QCOMPARE(LiveDisplayRecord::name(record, longNames), stored);
    // The bytes around the field are left alone.
    const int offset = longNames ? LiveDisplayRecord::OffsetLongName : LiveDisplayRecord::OffsetName;
    const int width = longNames ? LiveDisplayRecord::LongNameWidth : LiveDisplayRecord::NameWidth;
    QCOMPARE(record.at(offset - 1), '\x7f');
    QCOMPARE(record.at(offset + width), '\x7f');
}

void tst_LivePage::copyTakesTheTwoChannelChoicesOnly()
{
    LivePage* page = open();
    QVERIFY(page);
    // Taken before any edit, as the reference for the bytes the copy must not touch.
    const QByteArray target = page->records().at(2);
    choose(page->positionList(), 3);
    choose(page->displayList(), 1);
    choose(page->timeList(), 1);
    page->copyWindows();
    CopyWidget* popup = page->copyPopup();
    QVERIFY(popup);
    // The source channel cannot be ticked as its own target.
    QVERIFY(!popup->channelBoxes[0]->isEnabled());
    popup->channelBoxes[2]->setChecked(true);
    popup->okButton->click();
    const QByteArray copied = page->records().at(2);
    QCOMPARE(int(copied.at(LiveDisplayRecord::OffsetPosition)), 3);
    QCOMPARE(int(copied.at(LiveDisplayRecord::OffsetDisplay)), 1);
    // The time list was changed on the source too, yet everything from this offset on must equal
    // the target's old bytes. The next check does the same for the bytes ahead of the position.
    QCOMPARE(copied.mid(LiveDisplayRecord::OffsetTimeCopy), target.mid(LiveDisplayRecord::OffsetTimeCopy));
    QCOMPARE(copied.left(LiveDisplayRecord::OffsetPosition), target.left(LiveDisplayRecord::OffsetPosition));
    // The page may be marked as changed only after the event loop has run, so the check is
    // repeated until it holds or times out.
    QTRY_VERIFY(paramTrackingState().isDirty(Live));
}

void tst_LivePage::screenshots()
{
    LivePage* page = open();
    QVERIFY(page);
    m_dialog->show();
    saveShot(m_dialog.get(), QStringLiteral("livepage.png"));
}

QTEST_MAIN(tst_LivePage)
#include "tst_livepage.moc"
