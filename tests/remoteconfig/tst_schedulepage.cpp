/*
 * Checks the weekly recording schedule page by changing a simulated recorder's parameter 520
 * records, opening the page on them, working its widgets and reading the stored bytes back. A test
 * that needs special records calls seed() before openPage(), because the page works on what it
 * read at opening. Edits stay in the page's own records until saveParams() sends them, and a
 * change of weekday moves the shown rows into those records first. init() loads the recorders
 * again before a test and cleanup() closes the dialog after it.
 */
#include "olderpagesfixture.h"
#include "pagefixture.h"

#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/dragpushbutton.h"
#include "remoteconfig/common/recschedulebox.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/pages/schedulepage.h"
#include "widgets/kvcombobox.h"

#include <QCheckBox>
#include <QHash>
#include <QImage>

using namespace RemoteConfigTest;
using namespace OlderPagesTest;

namespace {

// The colour most of an area is painted in: a cell's fill, whatever its number and border.
QColor mainColour(const QImage& picture, const QRect& area)
{
    // Counts how often each exact pixel value occurs; smoothed text spreads over many values, so
    // the flat fill wins.
    QHash<QRgb, int> counts;
    // Clipping keeps pixel() inside the picture. If nothing is left the loops do not run and the
    // result is black, which none of the three colour checks below accepts.
    const QRect inside = area & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[picture.pixel(x, y)];
    }
    QRgb main = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            main = it.key();
        }
    }
    return QColor::fromRgb(main);
}

// Green has to lead both other channels by more than 50, so pure yellow (255, 255, 0) is not
// greenish: its green does not exceed its red.
bool greenish(const QColor& c)
{
    return c.green() > c.red() + 50 && c.green() > c.blue() + 50;
}
bool yellowish(const QColor& c)
{
    return c.red() > 180 && c.green() > 180 && c.blue() < 100;
}
bool reddish(const QColor& c)
{
    return c.red() > c.green() + 80 && c.red() > c.blue() + 80;
}

} // namespace

// The older recorders' weekly recording schedule against the stand-in's 520 records.
class tst_SchedulePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void modeChoiceShowsRows_data();
    void modeChoiceShowsRows();
    void thirdRowFollowsAlarmInputs_data();
    void thirdRowFollowsAlarmInputs();
    void checkedHoursAreSentAsBits();
    void switchingWeekdayKeepsEdits();
    void modeOneValuesStayWhenModeZeroIsShown();
    void modeOnlyChangeCanBeApplied();
    void unlistedModeGoesBackUntilPicked_data();
    void unlistedModeGoesBackUntilPicked();
    void modeOneListsSendServedUntilPicked_data();
    void modeOneListsSendServedUntilPicked();
    void channelCopyKeepsFirstEightBytes();
    void weekdayCopyCopiesShownDay();
    void storeAndSaveBeforeLoadAreRefused();
    void recorderWith64ChannelsIsLoadedWhole();
    void screenshot();

private:
    void seed(const std::function<void(QList<QByteArray>&)>& edit);
    SchedulePage* openPage(const QString& id = QStringLiteral("dvr"));

    std::unique_ptr<Model_ServiceLocator> m_locator;
    OpenDialog m_open;
};

void tst_SchedulePage::initTestCase()
{
    m_locator = setUpClient();
    SchedulePage::install();
}

void tst_SchedulePage::cleanupTestCase()
{
    releasePageClient(Schedule, m_locator);
}

// Qt Test calls this before each test function and each data row. Byte 168 holds the number of
// alarm inputs; four of them make the page show its third row, and a test wanting another number
// sets it again before opening the page.
void tst_SchedulePage::init()
{
    loadFleet();
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("dvr"), 168, 4);
}

void tst_SchedulePage::cleanup()
{
    m_open.close();
}

// Edits the dvr's four records before the page reads them.
void tst_SchedulePage::seed(const std::function<void(QList<QByteArray>&)>& edit)
{
    // Uses a connection of its own, closed again before the page is opened, and sends all four
    // records back even if edit changed one.
    auto device = connectDevice(QStringLiteral("dvr"));
    // A failing check returns from seed alone: the test is marked as failed, but its caller goes
    // on to open the page.
    QVERIFY(device);
    QList<QByteArray> records = storedItems(QStringLiteral("dvr"), SchedulePage::ParamIdSchedule, 4);
    edit(records);
    QCOMPARE(setItems(device->handle(), SchedulePage::ParamIdSchedule, QByteArray(), records), 0);
    device->closeConnection(true);
}

SchedulePage* tst_SchedulePage::openPage(const QString& id)
{
    return m_open.open<SchedulePage>(id, Schedule);
}

void tst_SchedulePage::modeChoiceShowsRows_data()
{
    QTest::addColumn<int>("offered");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("modeList");
    QTest::addColumn<bool>("secondRow");
    QTest::addColumn<bool>("lists");
    // With no choice offered the stored mode 1 has no effect: the page shows the rows of mode 0
    // and no lists.
    QTest::newRow("no choice") << 0 << 1 << false << true << false;
    QTest::newRow("choice, mode 0") << 1 << 0 << true << true << false;
    QTest::newRow("choice, mode 1") << 1 << 1 << true << false << true;
}

void tst_SchedulePage::modeChoiceShowsRows()
{
    QFETCH(int, offered);
    QFETCH(int, mode);
    QFETCH(bool, modeList);
    QFETCH(bool, secondRow);
    QFETCH(bool, lists);
    seed([&](QList<QByteArray>& records) {
        records[0][SchedulePage::OffsetModeOffered] = char(offered);
        records[0][SchedulePage::OffsetMode] = char(mode);
    });
    SchedulePage* page = openPage();
    QVERIFY(page);
    // isHidden() reflects the page's own hiding of the widget, whereas isVisible() would also
    // depend on the dialog being on screen.
    QCOMPARE(!page->modeList()->isHidden(), modeList);
    QCOMPARE(!page->row(1)->isHidden(), secondRow);
    QCOMPARE(!page->legend(1)->isHidden(), secondRow);
    QVERIFY(!page->row(0)->isHidden());
    QVERIFY(!page->row(2)->isHidden());
    QCOMPARE(!page->firstList()->isHidden(), lists);
    QCOMPARE(!page->secondList()->isHidden(), lists);
}

void tst_SchedulePage::thirdRowFollowsAlarmInputs_data()
{
    QTest::addColumn<int>("inputs");
    QTest::addColumn<bool>("shown");
    QTest::newRow("no alarm inputs") << 0 << false;
    QTest::newRow("four alarm inputs") << 4 << true;
}

void tst_SchedulePage::thirdRowFollowsAlarmInputs()
{
    QFETCH(int, inputs);
    QFETCH(bool, shown);
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("dvr"), 168, quint8(inputs));
    SchedulePage* page = openPage();
    QVERIFY(page);
    QCOMPARE(!page->row(2)->isHidden(), shown);
    QCOMPARE(!page->legend(2)->isHidden(), shown);
}

void tst_SchedulePage::checkedHoursAreSentAsBits()
{
    SchedulePage* page = openPage();
    QVERIFY(page);
    int hours = 0;
    // Hour h is bit h, so 8 to 17 give 0x3FF00, the value expected at offset 8, where the first
    // weekday's mask of row 0 starts.
    for (int hour = 8; hour <= 17; ++hour)
        hours |= 1 << hour;
    page->row(0)->setCheckedMask(hours);
    page->row(1)->setCheckedMask(0);
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 520, 0);
    QCOMPARE(u32At(stored, 8), quint32(0x0003FF00));
    QCOMPARE(u32At(stored, 0), quint32(SchedulePage::RecordSize));
}

void tst_SchedulePage::switchingWeekdayKeepsEdits()
{
    SchedulePage* page = openPage();
    QVERIFY(page);
    page->row(0)->setCheckedMask(0x7);
    // The rows show one weekday at a time. Changing the index must put 0x7 into weekday 0 before
    // the rows are filled for weekday 3, or the edit would be lost.
    page->weekList()->setCurrentIndex(3);
    page->row(0)->setCheckedMask(0x70);
    page->weekList()->setCurrentIndex(0);
    QCOMPARE(page->row(0)->checkedMask(), 0x7);
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 520, 0);
    QCOMPARE(u32At(stored, 8), quint32(0x7));
    // Row 0 keeps seven 4-byte masks from offset 8, one a weekday, so weekday 3 is at 8 + 12 = 20.
    QCOMPARE(u32At(stored, 8 + 3 * 4), quint32(0x70));
}

void tst_SchedulePage::modeOneValuesStayWhenModeZeroIsShown()
{
    seed([](QList<QByteArray>& records) {
        records[0][SchedulePage::OffsetModeOffered] = 1;
        records[0][SchedulePage::OffsetMode] = 1;
        records[0][SchedulePage::OffsetFirstList] = 2;
        putU32(records[0], SchedulePage::OffsetMode1First, 0x0F);
    });
    SchedulePage* page = openPage();
    QVERIFY(page);
    QCOMPARE(page->currentMode(), 1);
    QCOMPARE(page->firstList()->currentIndex(), 1);
    QCOMPARE(page->row(0)->checkedMask(), 0x0F);
    page->modeList()->setCurrentIndex(0);
    QCOMPARE(page->currentMode(), 0);
    QVERIFY(!page->row(1)->isHidden());
    QVERIFY(!page->legend(1)->isHidden());
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 520, 0);
    QCOMPARE(int(stored.at(SchedulePage::OffsetMode)), 0);
    // Row 0 serves both modes from different offsets, so saving in mode 0 must not write over the
    // mode 1 mask or list value.
    QCOMPARE(u32At(stored, SchedulePage::OffsetMode1First), quint32(0x0F));
    QCOMPARE(int(stored.at(SchedulePage::OffsetFirstList)), 2);
}

void tst_SchedulePage::modeOnlyChangeCanBeApplied()
{
    seed([](QList<QByteArray>& records) { records[0][SchedulePage::OffsetModeOffered] = 1; });
    SchedulePage* page = openPage();
    QVERIFY(page);
    RemoteSetWidget* frame = m_open.frame();
    QVERIFY(!frame->applyButton()->isEnabled());
    // What a choice with the mouse does: the index changes, then the list says it was activated.
    page->modeList()->setCurrentIndex(1);
    // QComboBox emits activated() for a user's choice, not for setCurrentIndex(), so it is raised
    // by hand.
    Q_EMIT page->modeList()->activated(1);
    // Both QTRY checks run the event loop while they wait, since neither the enabling nor the
    // storing has to be finished when the call returns.
    QTRY_VERIFY(frame->applyButton()->isEnabled());
    frame->applyButton()->click();
    QTRY_COMPARE(
        int(KVAdapterControl::storedParameter(QStringLiteral("dvr"), 520, 0).at(SchedulePage::OffsetMode)),
        1);
}

void tst_SchedulePage::unlistedModeGoesBackUntilPicked_data()
{
    QTest::addColumn<int>("served");
    QTest::addColumn<int>("picked"); // -1: the operator leaves the list
    QTest::addColumn<int>("sent");
    QTest::newRow("mode 2 untouched") << 2 << -1 << 2;
    QTest::newRow("mode 2, entry 0 picked") << 2 << 0 << 0;
    QTest::newRow("mode 2, entry 1 picked") << 2 << 1 << 1;
    // 200 does not fit a signed char; it is stored as one byte and read back through quint8, so it
    // compares as 200 and not -56.
    QTest::newRow("mode 200 untouched") << 200 << -1 << 200;
}

void tst_SchedulePage::unlistedModeGoesBackUntilPicked()
{
    QFETCH(int, served);
    QFETCH(int, picked);
    QFETCH(int, sent);
    seed([&](QList<QByteArray>& records) {
        records[0][SchedulePage::OffsetModeOffered] = 1;
        records[0][SchedulePage::OffsetMode] = char(served);
    });
    SchedulePage* page = openPage();
    QVERIFY(page);
    QCOMPARE(page->modeList()->currentIndex(), -1);
    if (picked >= 0)
        pickEntry(page->modeList(), picked);
    // Another weekday stores the shown one before the save.
    page->weekList()->setCurrentIndex(3);
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 520, 0);
    QCOMPARE(int(quint8(stored.at(SchedulePage::OffsetMode))), sent);
}

void tst_SchedulePage::modeOneListsSendServedUntilPicked_data()
{
    QTest::addColumn<bool>("second"); // the second list, else the first (stored as entry + 1)
    QTest::addColumn<int>("served");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("picked"); // -1: the operator leaves the list
    QTest::addColumn<int>("sent");
    // The first list stores entry + 1 and the second the entry itself: picking entry 1 sends 2 in
    // the one and 1 in the other. A served value without an entry shows -1 and goes back as it
    // came.
    QTest::newRow("first 7 untouched") << false << 7 << -1 << -1 << 7;
    QTest::newRow("first 7, entry 0 picked") << false << 7 << -1 << 0 << 1;
    QTest::newRow("first 7, entry 1 picked") << false << 7 << -1 << 1 << 2;
    QTest::newRow("first 0, entry 0 picked") << false << 0 << -1 << 0 << 1;
    QTest::newRow("first 2, shown entry re-picked") << false << 2 << 1 << 1 << 2;
    QTest::newRow("second 5 untouched") << true << 5 << -1 << -1 << 5;
    QTest::newRow("second 5, entry 1 picked") << true << 5 << -1 << 1 << 1;
    QTest::newRow("second 5, entry 0 picked") << true << 5 << -1 << 0 << 0;
    QTest::newRow("second 0, shown entry re-picked") << true << 0 << 0 << 0 << 0;
}

void tst_SchedulePage::modeOneListsSendServedUntilPicked()
{
    QFETCH(bool, second);
    QFETCH(int, served);
    QFETCH(int, shown);
    QFETCH(int, picked);
    QFETCH(int, sent);
    const int offset = second ? SchedulePage::OffsetSecondList : SchedulePage::OffsetFirstList;
    seed([&](QList<QByteArray>& records) {
        records[0][SchedulePage::OffsetModeOffered] = 1;
        records[0][SchedulePage::OffsetMode] = 1;
        for (int day = 0; day < 7; ++day) {
            records[0][SchedulePage::OffsetFirstList + day] = 1;
            records[0][SchedulePage::OffsetSecondList + day] = 1;
            // This must follow the two lines above: it replaces the 1 in the list under test,
            // while the other list keeps an entry the page can show.
            records[0][offset + day] = char(served);
        }
    });
    const QByteArray before = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 520, 0);
    SchedulePage* page = openPage();
    QVERIFY(page);
    QCOMPARE(page->currentMode(), 1);
    QComboBox* list = second ? page->secondList() : page->firstList();
    QCOMPARE(list->currentIndex(), shown);
    if (picked >= 0)
        pickEntry(list, picked);
    // Another weekday stores the shown one; the weekday shown after it is left as it came.
    page->weekList()->setCurrentIndex(3);
    QCOMPARE(page->saveParams(), 0);
    QByteArray expected = before;
    // The pick was made on weekday 0, so one byte may differ; weekday 3, shown during the save,
    // still holds the served value.
    expected[offset + 0] = char(sent);
    QCOMPARE(KVAdapterControl::storedParameter(QStringLiteral("dvr"), 520, 0), expected);
}

void tst_SchedulePage::channelCopyKeepsFirstEightBytes()
{
    seed([](QList<QByteArray>& records) {
        records[0][SchedulePage::OffsetModeOffered] = 1;
        records[0][348] = 3; // first half-hour cell of the newer layout
        // Channel 2 gets a word that differs from the plain bit 1 << 2, so a copy that worked the
        // word out anew would be noticed.
        putU32(records[2], 4, 0xABCD0004);
    });
    SchedulePage* page = openPage();
    QVERIFY(page);
    page->row(0)->setCheckedMask(0x00F0F0F0);
    page->copyButton()->click();
    CopyWidget* popup = page->copyPopup();
    QVERIFY(popup);
    QVERIFY(!popup->channelBoxes[0]->isEnabled());
    popup->channelBoxes[1]->setChecked(true);
    popup->channelBoxes[2]->setChecked(true);
    popup->okButton->click();
    QCOMPARE(popup->copyMask, 0x6);
    // The popup goes away through the event loop, so the pointer must not be used from here on.
    QTRY_VERIFY(!page->copyPopup());
    QCOMPARE(page->saveParams(), 0);
    const QList<QByteArray> stored = storedItems(QStringLiteral("dvr"), 520, 4);
    for (int channel : { 1, 2 }) {
        // Bytes 0 to 7 hold the record size and the channel word and stay the target's own; all
        // from offset 8 comes from channel 0, even byte 348, which was seeded and not edited on
        // the page.
        QCOMPARE(stored[channel].mid(8), stored[0].mid(8));
        QCOMPARE(u32At(stored[channel], 8), quint32(0x00F0F0F0));
        QCOMPARE(int(stored[channel].at(348)), 3);
    }
    QCOMPARE(u32At(stored[1], 4), quint32(1u << 1));
    QCOMPARE(u32At(stored[2], 4), quint32(0xABCD0004));
    QVERIFY(stored[3].mid(8) != stored[0].mid(8));
}

void tst_SchedulePage::weekdayCopyCopiesShownDay()
{
    SchedulePage* page = openPage();
    QVERIFY(page);
    page->weekList()->setCurrentIndex(1);
    page->row(0)->setCheckedMask(0x3C);
    page->row(1)->setCheckedMask(0x1);
    page->weekCopyButton()->click();
    CopyWidget* popup = page->weekCopyPopup();
    QVERIFY(popup);
    popup->weekBoxes[2]->setChecked(true);
    popup->weekBoxes[6]->setChecked(true);
    popup->okButton->click();
    QCOMPARE(popup->copyMask, (1 << 2) | (1 << 6));
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 520, 0);
    for (int day : { 1, 2, 6 }) {
        // Row 0's masks start at 8 and row 1's at 40, so weekday 6 is read at 32 and 64.
        QCOMPARE(u32At(stored, 8 + day * 4), quint32(0x3C));
        QCOMPARE(u32At(stored, 40 + day * 4), quint32(0x1));
    }
    QCOMPARE(u32At(stored, 8 + 3 * 4), quint32(0x00FFFFFF));
}

void tst_SchedulePage::storeAndSaveBeforeLoadAreRefused()
{
    // A page without a device: the records are empty, so storing on a weekday change must not
    // index into them, and copying has no source to open a popup for.
    SchedulePage page;
    page.initPage();
    page.row(0)->setCheckedMask(0xFF);
    page.weekList()->setCurrentIndex(2);
    page.copyWindows();
    QVERIFY(!page.copyPopup());
    QVERIFY(page.records().empty());
    QCOMPARE(page.saveParams(), 1);
}

void tst_SchedulePage::recorderWith64ChannelsIsLoadedWhole()
{
    // The 64-channel recorder is newer (kind 3): make it an older one.
    setKind(QStringLiteral("big"), 0);
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("big"), 234, 0);
    SchedulePage* page = openPage(QStringLiteral("big"));
    QVERIFY(page);
    QVERIFY(page->loaded());
    QVERIFY(page->isEnabled());
    QCOMPARE(int(page->records().size()), 64);
    // Read before the save: a save without edits must leave all 64 records byte for byte the same.
    const QList<QByteArray> served = storedItems(QStringLiteral("big"), SchedulePage::ParamIdSchedule, 64);
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(storedItems(QStringLiteral("big"), SchedulePage::ParamIdSchedule, 64), served);
}

void tst_SchedulePage::screenshot()
{
    seed([](QList<QByteArray>& records) {
        records[0][SchedulePage::OffsetModeOffered] = 1;
        // Offsets 8, 40 and 72 are the first weekday's masks of the three rows. 0x00FFFF00 has
        // bits 8 to 23 set, 0xFF bits 0 to 7 and 0x00F00000 bits 20 to 23.
        putU32(records[0], 8, 0x00FFFF00);
        putU32(records[0], 40, 0x000000FF);
        putU32(records[0], 72, 0x00F00000);
    });
    SchedulePage* page = openPage();
    QVERIFY(page);
    m_open.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_open.dialog.get()));
    // Each row fills exactly its checked hours in its own colour: normal 8 to 23, motion 0 to 7,
    // alarm 20 to 23.
    const QImage picture = m_open.dialog->grab().toImage();
    const auto fill = [&](int row, int hour) {
        const QWidget* cell = page->row(row)->cell(hour);
        // The picture shows the whole dialog, so the cell's corner is mapped to dialog coordinates
        // before its area is cut out.
        return mainColour(picture, QRect(cell->mapTo(m_open.dialog.get(), QPoint()), cell->size()));
    };
    for (int hour = 0; hour < 24; ++hour) {
        const QByteArray at = "hour " + QByteArray::number(hour);
        // Comparing the two truth values catches an hour filled by mistake as well as one left
        // empty.
        QVERIFY2(greenish(fill(0, hour)) == (hour >= 8), at.constData());
        QVERIFY2(yellowish(fill(1, hour)) == (hour < 8), at.constData());
        QVERIFY2(reddish(fill(2, hour)) == (hour >= 20), at.constData());
    }
    QVERIFY(KvTest::saveShot(picture, QStringLiteral("h7-schedulepage.png")));
}

QTEST_MAIN(tst_SchedulePage)
#include "tst_schedulepage.moc"
