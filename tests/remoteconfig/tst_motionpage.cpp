/*
 * Exercises the motion page inside a real dialog, against simulated recorders that
 * KVAdapterControl steers and inspects. The dialog tests go through openPage, act on the page with
 * its own widgets or with the mouse events that drag sends, then compare the stored 516 record or
 * the calls the simulator logged. A few others work on MotionChannelRecord, PagePreview or
 * KVSimMotion directly, with no dialog. The fleet and m_open are shared: init reloads the fleet,
 * and cleanup closes the dialog and checks that no preview outlived it. Whatever a test changes in
 * a recorder's device info has to be changed before openPage.
 */
#include "olderpagesfixture.h"
#include "pagefixture.h"

#include "platform/adapter/kvsimmotion.h"
#include "remoteconfig/common/pagepreview.h"
#include "remoteconfig/common/recschedulebox.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/nvrpages/motionpage.h"
#include "remoteconfig/nvrpages/motionrecord.h"
#include "userspagefixture.h"
#include "widgets/kvcombobox.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include <atomic>
#include <thread>

using namespace RemoteConfigTest;
using namespace OlderPagesTest;

// Motion detection (516): the page's preview, its area editing over the picture, its records,
// and the simulated recorders' motion that follows the area.
class tst_MotionPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void streamChoice_data();
    void streamChoice();
    void previewStartsOnceAndStopsOnce();
    void refusedStartIsRetriedOnNextShow();
    void noDrawCallbackAfterStop();
    void geometryByDevice_data();
    void geometryByDevice();
    void cellBitOrder();
    void gridEditEnablesApplyAndIsStored();
    void rectangleDragIsClampedAndStoredInReferenceFrame();
    void shortDragDrawsNothing();
    void fifthRectangleIsRefused();
    void selectDeletesOnlyMarkedRectangles();
    void copyKeepsTargetsOwnFields_data();
    void copyKeepsTargetsOwnFields();
    void applyStoresShownChannelFirst();
    void manyAlarmOutputsLeaveTheAreaIntact();
    void sixtyFourChannelsLoadAndSave();
    void motionFollowsTheArea();
    void scriptedMotionObeysTheArea();
    void recorderBackWithFewerChannelsIsFollowed();
    void switchesSendWhatTheOperatorClicked_data();
    void switchesSendWhatTheOperatorClicked();
    void renderThreadPaintsWhileGuiEdits();

private:
    // Returns the opened page; callers check it for null before using it.
    MotionPage* openPage(const QString& id);
    // Puts the four channels of "nvr" on a 200 x 200 grid with an empty area and reloads the page.
    // An empty list means the recorder refused the records.
    QList<QByteArray> rectangleRecords(MotionPage* page);
    // Press, moves and release with the left button; equal points make it a plain click.
    static void drag(QWidget* widget, QPoint from, QPoint to);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    // Holds the dialog under test, its frame and its device connection; cleanup closes it, so a
    // test may return early without closing it itself.
    OpenDialog m_open;
};

void tst_MotionPage::initTestCase()
{
    m_locator = setUpClient();
    MotionPage::install();
}

void tst_MotionPage::cleanupTestCase()
{
    releasePageClient(Motion, m_locator);
}

void tst_MotionPage::init()
{
    loadFleet();
}

void tst_MotionPage::cleanup()
{
    closeNotes();
    m_open.close();
    // Runs after the dialog is closed, so a page that was still previewing when its test ended
    // must have given its flag back by now.
    QCOMPARE(previewRunningFlags().motion, quint8(0));
}

// Opens the dialog on the motion page of one recorder. "dvr" opens as it is; for other recorders
// the ready condition first puts cameras on the channels and then holds until the status table
// shows them.
MotionPage* tst_MotionPage::openPage(const QString& id)
{
    if (id != QLatin1String("dvr")) {
        // Cameras on every channel, with motion and its preview, once the status table came.
        const int channels = id == QLatin1String("big") ? 64 : 4;
        // The channel states are to be set once although the condition may run many times. The
        // flag lives on the heap because the lambda outlives this function, and copies of the
        // lambda must share it.
        auto stated = std::make_shared<bool>(false);
        m_open.ready = [stated, id, channels](KVDevice* device) {
            if (!*stated) {
                for (int channel = 0; channel < channels; ++channel)
                    KVAdapterControl::setChannelState(id, channel, 2, 0, 0x1C3u);
                *stated = true;
            }
            // The last channel stands for the whole table: entry 63 for "big", entry 3 otherwise.
            // A null entry counts as not ready yet.
            const KVChannelStatusEntry* last = device->statusEntry(channels - 1);
            return last && last->connectionState == 2;
        };
    }
    return m_open.open<MotionPage>(id, Motion);
}

// The events go out with sendEvent, so the widget has handled them by the time this returns.
// Points are not limited to the widget, which lets a test drag past its edge.
void tst_MotionPage::drag(QWidget* widget, QPoint from, QPoint to)
{
    QMouseEvent press(
        QEvent::MouseButtonPress, from, widget->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(widget, &press);
    const int steps = 4;
    // Four even steps, the last exactly on the end point: (0, 0) to (500, 420) passes (125, 105),
    // (250, 210) and (375, 315). With equal points the loop is skipped and only press and release
    // remain.
    for (int i = 1; i <= steps && from != to; ++i) {
        const QPoint at = from + (to - from) * i / steps;
        // A move has no button that caused it, but the left one is still held, so it goes into the
        // buttons argument alone.
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(widget, &move);
    }
    QMouseEvent release(
        QEvent::MouseButtonRelease, to, widget->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(widget, &release);
}

void tst_MotionPage::streamChoice_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("table");
    QTest::addColumn<quint32>("capabilities");
    QTest::addColumn<int>("streamKind");
    QTest::addColumn<int>("subStream");
    QTest::newRow("older recorder") << 0 << false << 0u << 3 << 1;
    QTest::newRow("kind 4") << 4 << false << 0u << 3 << 1;
    // With no status table to ask, kind 3 still expects the sub stream; the last row shows that it
    // takes the main one only when the table leaves the sub stream out.
    QTest::newRow("kind 3 without a table") << 3 << false << 0u << 8 << 1;
    QTest::newRow("kind 3, sub stream offered") << 3 << true << 0x2u << 8 << 1;
    QTest::newRow("kind 3, no sub stream") << 3 << true << 0x1u << 7 << 0;
}

void tst_MotionPage::streamChoice()
{
    QFETCH(int, kind);
    QFETCH(bool, table);
    QFETCH(quint32, capabilities);
    QFETCH(int, streamKind);
    QFETCH(int, subStream);
    // Entry 0 stays zeroed and entry 1 carries the capabilities, so a choice that looked at the
    // wrong channel's entry would see zero.
    KVChannelStatusEntry entries[2] {};
    entries[1].capabilities = capabilities;
    const PreviewStreamChoice choice
        = PagePreview::streamChoice(kind, table ? entries : nullptr, table ? 2 : 0, 1);
    QCOMPARE(choice.streamKind, streamKind);
    QCOMPARE(choice.subStream, subStream);
}

void tst_MotionPage::previewStartsOnceAndStopsOnce()
{
    MotionPage* page = openPage(QStringLiteral("dvr"));
    QVERIFY(page);
    QVERIFY(page->previewRunning());
    QCOMPARE(previewRunningFlags().motion, quint8(1));
    // Opening the page has already started the preview; that start must not count in the check
    // below.
    KVAdapterControl::clearCalls();
    page->doPreview();
    // Resuming a running preview reports 0, success, without reaching the adapter.
    QCOMPARE(page->resumePreview(), 0);
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterStartPreview")).size(), 0);
    page->stopPreview();
    page->stopPreview();
    // Two stops in a row, one call: the second finds nothing running and leaves the adapter alone.
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterStopPreview")).size(), 1);
    QCOMPARE(page->lastStopResult(), 0);
    QVERIFY(!page->previewRunning());
    QCOMPARE(previewRunningFlags().motion, quint8(0));
    QCOMPARE(KVAdapterControl::livePreviewCount(), 0);
}

void tst_MotionPage::refusedStartIsRetriedOnNextShow()
{
    MotionPage* page = openPage(QStringLiteral("dvr"));
    QVERIFY(page);
    // The preview that came with opening has to be stopped first, or the resume below would find
    // it running and never make the call that is set to fail.
    page->stopPreview();
    KVAdapterControl::failNextCall(QStringLiteral("QKVAdapterStartPreview"));
    QCOMPARE(page->resumePreview(), 1);
    QVERIFY(!page->previewRunning());
    QCOMPARE(previewRunningFlags().motion, quint8(0));
    // A refused start must leave nothing behind: no running state, no flag and no handle, so that
    // the next show begins afresh.
    QVERIFY(!page->preview().handle());
    // Showing the page again starts it.
    m_open.frame()->showPage(Motion);
    QVERIFY(page->previewRunning());
    // Exactly one registration: the refused attempt has not left a second one for the same page.
    QCOMPARE(KVAdapterControl::drawCallbacksOf(page), 1);
}

void tst_MotionPage::noDrawCallbackAfterStop()
{
    MotionPage* page = openPage(QStringLiteral("dvr"));
    QVERIFY(page);
    // Waits until more than two frames have come, so that the stop happens while drawing is really
    // under way.
    QTRY_VERIFY(KVAdapterControl::previewFrameCount(page->preview().port()) > 2);
    page->stopPreview();
    QCOMPARE(KVAdapterControl::drawCallbacksOf(page), 0);
    QCOMPARE(KVAdapterControl::livePreviewCount(), 0);
}

void tst_MotionPage::geometryByDevice_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("standard");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::newRow("large grid, PAL") << 1 << 0 << 0 << 36 << 44;
    QTest::newRow("large grid, NTSC") << 1 << 3 << 1 << 30 << 44;
    QTest::newRow("small grid, newer") << 0 << 4 << 1 << 15 << 16;
    QTest::newRow("small grid, older PAL") << 0 << 0 << 0 << 12 << 15;
    QTest::newRow("small grid, older NTSC") << 0 << 0 << 1 << 10 << 15;
    // Layout 2 takes rows and columns from the record, but for kind 3 only. The next row has the
    // same layout with kind 4 and ends on 12 x 15, the small grid of an older PAL recorder.
    QTest::newRow("record's own grid") << 2 << 3 << 0 << 200 << 200;
    QTest::newRow("own grid, not kind 3") << 2 << 4 << 0 << 12 << 15;
}

void tst_MotionPage::geometryByDevice()
{
    QFETCH(int, layout);
    QFETCH(int, kind);
    QFETCH(int, standard);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QByteArray record(MotionChannelRecord::Size, '\0');
    // 200 does not fit a signed char, so a reader that forgot to convert to unsigned would see -56
    // here instead of 200.
    record[MotionChannelRecord::OffsetRows] = char(200);
    record[MotionChannelRecord::OffsetColumns] = char(200);
    const MotionChannelRecord::Geometry g = MotionChannelRecord::geometryFor(layout, kind, standard, &record);
    QCOMPARE(g.rows, rows);
    QCOMPARE(g.columns, columns);
}

void tst_MotionPage::cellBitOrder()
{
    // 12 x 15 cells on the 375 x 300 surface are 25 x 25 pixels; cell (1, 2) is bit 17.
    RubberWidget grid(nullptr, 12, 15);
    grid.setFixedSize(MotionPage::SurfaceWidth, MotionPage::SurfaceHeight);
    const char none[RubberWidget::MaskBytes] {};
    // The mask starts empty, so that the press below sets a cell rather than clearing one.
    grid.setMask(none, 12, 15);
    // Cells are counted row by row: 1 * 15 + 2 = 17.
    const int bit = MotionChannelRecord::cellBit(1, 2, 15);
    QCOMPARE(bit, 17);
    QCOMPARE(grid.cellAt(2 * 25 + 10, 1 * 25 + 10), bit);
    QMouseEvent press(
        QEvent::MouseButtonPress, QPointF(60, 35), QPointF(60, 35), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&grid, &press);
    // Bit 17 is 2 * 8 + 1, that is byte 2, bit 1 counted from the lowest, which gives 0x02. The
    // press at (60, 35) lands there because 60 / 25 is column 2 and 35 / 25 is row 1.
    QCOMPARE(int(grid.m_mask[2]), 0x02);
    QVERIFY(MotionChannelRecord::cellSet(grid.m_mask, RubberWidget::MaskBytes, 17));
}

void tst_MotionPage::gridEditEnablesApplyAndIsStored()
{
    MotionPage* page = openPage(QStringLiteral("dvr"));
    QVERIFY(page);
    QVERIFY(!page->rectangleMode());
    QCOMPARE(page->geometry().rows, 36);
    // The baseline for the check below: loading the page must not count as an edit.
    QVERIFY(!m_open.frame()->applyButton()->isEnabled());
    // Every cell starts set: a click clears the top-left one.
    drag(page->surface(), QPoint(3, 3), QPoint(3, 3));
    QTRY_VERIFY(m_open.frame()->applyButton()->isEnabled());
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 516, 0);
    // The cell mask begins at byte 72. Bit 0 is the clicked cell and must be clear; bit 1 is its
    // right neighbour and must still be set, so the click touched one cell and not the whole byte.
    QCOMPARE(quint8(stored.at(72)) & 1, 0);
    QCOMPARE(quint8(stored.at(72)) & 2, 2);
}

// Begins with the stored records so that their other fields keep served values, and overwrites
// just the grid size and the area.
QList<QByteArray> tst_MotionPage::rectangleRecords(MotionPage* page)
{
    QList<QByteArray> items = storedItems(QStringLiteral("nvr"), 516, 4);
    for (QByteArray& item : items) {
        item[MotionChannelRecord::OffsetRows] = char(200);
        item[MotionChannelRecord::OffsetColumns] = char(200);
        std::memset(item.data() + MotionChannelRecord::OffsetArea, 0, MotionChannelRecord::AreaBytes);
    }
    // The records go to the recorder over the page's own handle. The page does not see them by
    // itself, hence the loadParams after it; without that it would go on showing what it read when
    // it opened.
    if (setItems(page->m_handle, 516, QByteArray(), items) != 0)
        return {};
    page->loadParams();
    return items;
}

void tst_MotionPage::rectangleDragIsClampedAndStoredInReferenceFrame()
{
    // Comes before openPage here and in the other rectangle tests, so that the page already finds
    // the changed byte when it opens.
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("nvr"), 221, 2);
    MotionPage* page = openPage(QStringLiteral("nvr"));
    QVERIFY(page);
    QVERIFY(!rectangleRecords(page).isEmpty());
    QVERIFY(page->rectangleMode());
    QCOMPARE(page->selectButton()->text(), KVLanguage::text(1621));
    // The end point lies outside the 375 x 300 surface and is held at its last pixel, (374, 299).
    drag(page->surface(), QPoint(0, 0), QPoint(500, 420));
    QCOMPARE(page->occupiedSlots(), 1);
    const QByteArray record = page->shownRecordStored();
    // The numbers fit a 704 x 576 reference frame: 374 * 704 / 375 is 702.1 and 299 * 576 / 300 is
    // 574.1, rounded to 702 and 574.
    QCOMPARE(MotionChannelRecord::rectangle(record, 0), QRect(0, 0, 702, 574));
    QCOMPARE(int(record.at(MotionChannelRecord::OffsetPresent)), 1);
    // Clearing empties the block, sensitivities included.
    page->clearButton()->click();
    QCOMPARE(page->shownRecordStored().mid(MotionChannelRecord::OffsetArea),
        QByteArray(MotionChannelRecord::AreaBytes, '\0'));
    // Right to left, bottom to top: the smaller corner is kept.
    drag(page->surface(), QPoint(200, 150), QPoint(100, 100));
    // In the same frame x = 100 becomes 187.7, rounded to 188, and y = 100 becomes 192. The size
    // of 100 x 50 pixels becomes 188 x 96.
    QCOMPARE(MotionChannelRecord::rectangle(page->shownRecordStored(), 0), QRect(188, 192, 188, 96));
}

void tst_MotionPage::shortDragDrawsNothing()
{
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("nvr"), 221, 2);
    MotionPage* page = openPage(QStringLiteral("nvr"));
    QVERIFY(page);
    QVERIFY(!rectangleRecords(page).isEmpty());
    // Three pixels each way still count as a click that slipped.
    drag(page->surface(), QPoint(50, 50), QPoint(53, 53));
    QCOMPARE(page->occupiedSlots(), 0);
    // No width at all but ten pixels of height: one side that is long enough makes a rectangle.
    drag(page->surface(), QPoint(50, 50), QPoint(50, 60));
    QCOMPARE(page->occupiedSlots(), 1);
}

void tst_MotionPage::fifthRectangleIsRefused()
{
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("nvr"), 221, 2);
    MotionPage* page = openPage(QStringLiteral("nvr"));
    QVERIFY(page);
    QVERIFY(!rectangleRecords(page).isEmpty());
    for (int i = 0; i < 4; ++i)
        drag(page->surface(), QPoint(10 + 80 * i, 10), QPoint(60 + 80 * i, 60));
    // Occupied slots are a bit mask, not a count: four used slots give 0x0F. The four drags keep
    // 30 pixels apart, since a press inside an existing rectangle would mark it instead of
    // starting a new one.
    QCOMPARE(page->occupiedSlots(), 0x0F);
    const QByteArray before = page->shownRecordStored();
    // Starts well below the other four, so the full record is the only reason left to refuse it.
    drag(page->surface(), QPoint(20, 200), QPoint(120, 280));
    QCOMPARE(page->occupiedSlots(), 0x0F);
    QCOMPARE(page->shownRecordStored(), before);
}

void tst_MotionPage::selectDeletesOnlyMarkedRectangles()
{
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("nvr"), 221, 2);
    MotionPage* page = openPage(QStringLiteral("nvr"));
    QVERIFY(page);
    QVERIFY(!rectangleRecords(page).isEmpty());
    drag(page->surface(), QPoint(10, 10), QPoint(100, 100));
    drag(page->surface(), QPoint(150, 150), QPoint(250, 250));
    // A press inside the first one marks it (and only it).
    drag(page->surface(), QPoint(50, 50), QPoint(50, 50));
    QCOMPARE(page->marks()[0], quint8(1));
    QCOMPARE(page->marks()[1], quint8(0));
    // In rectangle mode this button deletes what is marked. Slot 1 keeps its place and does not
    // move down, so the mask goes from 0x03 to 0x02.
    page->selectButton()->click();
    QCOMPARE(page->occupiedSlots(), 0x02);
    QCOMPARE(page->marks()[0], quint8(0));
    // The freed slot is the next one filled.
    drag(page->surface(), QPoint(300, 10), QPoint(360, 60));
    QCOMPARE(page->occupiedSlots(), 0x03);
    // x = 300 is about 563 in the reference frame, while the deleted rectangle began near 19, so a
    // left edge above 500 proves that slot 0 holds the new one.
    QVERIFY(MotionChannelRecord::rectangle(page->shownRecordStored(), 0).left() > 500);
}

void tst_MotionPage::copyKeepsTargetsOwnFields_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("targetRows");
    QTest::addColumn<int>("targetColumns");
    QTest::addColumn<bool>("areaCopied");
    QTest::newRow("older, same grid") << 0 << 36 << 44 << true;
    // Older kinds take the area over whatever the target's grid is. Kind 3 takes it only if rows
    // and columns both match the source's 36 x 44; a difference in the rows alone is enough to
    // keep the target's area.
    QTest::newRow("older, other grid") << 0 << 10 << 10 << true;
    QTest::newRow("kind 3, same grid") << 3 << 36 << 44 << true;
    QTest::newRow("kind 3, rows differ") << 3 << 30 << 44 << false;
    QTest::newRow("kind 3, both differ") << 3 << 10 << 10 << false;
}

void tst_MotionPage::copyKeepsTargetsOwnFields()
{
    QFETCH(int, kind);
    QFETCH(int, targetRows);
    QFETCH(int, targetColumns);
    QFETCH(bool, areaCopied);
    // The two fill values differ in every byte, so each range compared below shows which record it
    // came from.
    QByteArray from(MotionChannelRecord::Size, '\x11');
    QByteArray to(MotionChannelRecord::Size, '\x22');
    to[MotionChannelRecord::OffsetRows] = char(targetRows);
    to[MotionChannelRecord::OffsetColumns] = char(targetColumns);
    const QByteArray original = to;
    MotionChannelRecord::copySettings(from, to, kind, MotionChannelRecord::Geometry { 36, 44 });
    // Bytes 0 to 7, 12 to 15 and 52 to 53 belong to the target and must survive; 16 to 51 and 54
    // to 71 are settings and come from the source.
    QCOMPARE(to.left(8), original.left(8));
    QCOMPARE(to.mid(12, 4), original.mid(12, 4));
    QCOMPARE(to.mid(52, 2), original.mid(52, 2));
    QCOMPARE(to.mid(16, 36), from.mid(16, 36));
    QCOMPARE(to.mid(54, 18), from.mid(54, 18));
    QCOMPARE(to.mid(72) == from.mid(72), areaCopied);
    // Byte 8 goes with the area: it is copied or kept together with the bytes from 72 on.
    QCOMPARE(to.at(8) == from.at(8), areaCopied);
}

void tst_MotionPage::applyStoresShownChannelFirst()
{
    MotionPage* page = openPage(QStringLiteral("dvr"));
    QVERIFY(page);
    page->sensitivityCombo()->setCurrentIndex(5);
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 516, 0);
    // The list index is itself the stored value. Nothing but saveParams runs after the edit, so it
    // has to collect the shown channel's controls on its own.
    QCOMPARE(int(stored.at(MotionChannelRecord::OffsetSensitivity)), 5);
}

void tst_MotionPage::manyAlarmOutputsLeaveTheAreaIntact()
{
    // The recorder claims 20 outputs, but the record has one byte for each of 16, at 56 to 71, and
    // the area follows at 72. Without the limit outputs 17 to 20 would be written over the first
    // four bytes of the area.
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("dvr"), 169, 20);
    MotionPage* page = openPage(QStringLiteral("dvr"));
    QVERIFY(page);
    QCOMPARE(page->alarmOutputs(), 16);
    QCOMPARE(page->outputCells()->cellCount(), 16);
    const QByteArray before = page->shownRecordStored();
    page->outputCells()->setCheckedMask(0xFFFF);
    const QByteArray after = page->shownRecordStored();
    QCOMPARE(after.mid(MotionChannelRecord::OffsetArea), before.mid(MotionChannelRecord::OffsetArea));
    // Sixteen mask bits spread out to sixteen bytes, each holding 1.
    QCOMPARE(after.mid(56, 16), QByteArray(16, '\x01'));
}

void tst_MotionPage::sixtyFourChannelsLoadAndSave()
{
    MotionPage* page = openPage(QStringLiteral("big"));
    QVERIFY(page);
    QCOMPARE(page->records().size(), 64);
    KVAdapterControl::clearCalls();
    QCOMPARE(page->saveParams(), 0);
    const QList<KVAdapterControl::Call> sets
        = KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam"));
    // One call carries the records of the 64 channels; a call per channel would show up here as
    // 64.
    QCOMPARE(sets.size(), 1);
    QCOMPARE(
        KVAdapterControl::storedParameter(QStringLiteral("big"), 516, 63).size(), MotionChannelRecord::Size);
}

void tst_MotionPage::motionFollowsTheArea()
{
    const QByteArray info = KVAdapterControl::deviceInfo(QStringLiteral("dvr"));
    // Three records that differ in one thing each: motion on with no area, the same with a single
    // cell, and that cell with motion switched off.
    QByteArray empty(MotionChannelRecord::Size, '\0');
    empty[MotionChannelRecord::OffsetMotionOn] = 1;
    QByteArray oneCell = empty;
    oneCell[MotionChannelRecord::OffsetArea] = 1; // row 0, column 0 of 36 x 44
    QByteArray switchedOff = oneCell;
    switchedOff[MotionChannelRecord::OffsetMotionOn] = 0;
    int emptySeen = 0;
    int offSeen = 0;
    int begins = 0;
    int ends = 0;
    bool was = false;
    // Ten seconds of the channel's moving content, frame by frame.
    for (qint64 t = 0; t < 10'000'000; t += 40'000) {
        const QList<QRectF> content = KVSimMotion::movingContent(QStringLiteral("dvr"), 0, t);
        emptySeen += KVSimMotion::detects(empty, info, content);
        offSeen += KVSimMotion::detects(switchedOff, info, content);
        const bool now = KVSimMotion::detects(oneCell, info, content);
        // Counts changes, not frames: a begin is a detecting frame after a quiet one, an end the
        // reverse. Requiring both shows that the content enters the cell and leaves it again,
        // which a detector stuck on or off would not give.
        begins += now && !was;
        ends += !now && was;
        was = now;
    }
    QCOMPARE(emptySeen, 0);
    QCOMPARE(offSeen, 0);
    QVERIFY(begins > 0);
    QVERIFY(ends > 0);
}

void tst_MotionPage::scriptedMotionObeysTheArea()
{
    auto device = connectDevice(QStringLiteral("dvr"));
    QVERIFY(device);
    MotionPage* page = openPage(QStringLiteral("dvr"));
    QVERIFY(page);
    page->clearButton()->click();
    // The recorder learns of the cleared area only through this save, so it has to come before the
    // alarm is raised.
    QCOMPARE(page->saveParams(), 0);
    // The whole area cleared: the channel never raises motion.
    QCOMPARE(KVAdapterControl::raiseAlarm(QStringLiteral("dvr"), 191, 0, true), 0);
    QCOMPARE(KVAdapterControl::raiseAlarm(QStringLiteral("dvr"), 191, 0, false), 0);
}

// Lets a second thread draw the overlay without pause while this one adds, marks, deletes and
// clears rectangles, the way a preview's drawing thread meets an operator's edits.
void tst_MotionPage::renderThreadPaintsWhileGuiEdits()
{
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("nvr"), 221, 2);
    MotionPage* page = openPage(QStringLiteral("nvr"));
    QVERIFY(page);
    QVERIFY(!rectangleRecords(page).isEmpty());
    // With the preview stopped, the overlay is drawn by the thread below and not by the simulator
    // as well.
    page->stopPreview();
    std::atomic<bool> done { false };
    std::atomic<int> frames { 0 };
    std::thread painter([&] {
        QImage image(MotionPage::SurfaceWidth, MotionPage::SurfaceHeight, QImage::Format_RGB32);
        while (!done.load()) {
            QPainter p(&image);
            page->drawOverlay(&p, image.width(), image.height(), 0, 0);
            ++frames;
        }
    });
    for (int round = 0; round < 20; ++round) {
        // The left edge moves from 10 to 29 over the rounds, so the press at (20, 20) falls inside
        // the rectangle in the early rounds and beside it in the late ones. Clearing at the end
        // gives the next round free slots.
        drag(page->surface(), QPoint(10 + round, 10), QPoint(100, 100 + round));
        drag(page->surface(), QPoint(20, 20), QPoint(20, 20));
        page->selectButton()->click();
        page->clearButton()->click();
    }
    // The edits may be over before the painter has done much, so this waits for enough frames to
    // have overlapped or followed them.
    QTRY_VERIFY(frames.load() > 10);
    done = true;
    // The thread uses page, done and frames by reference, so it must have ended before they go out
    // of scope; done has to be set first or the join would never return.
    painter.join();
}

void tst_MotionPage::switchesSendWhatTheOperatorClicked_data()
{
    QTest::addColumn<int>("offset");
    // Columns are filled in the order they are added: offset is first, so the callback below
    // streams it into a row before the helper adds its own values.
    addSwitchColumns();
    struct Switch
    {
        const char* name;
        int offset;
    };
    const Switch switches[] = {
        { "motion group", MotionChannelRecord::OffsetMotionOn },
        { "record group", MotionChannelRecord::OffsetRecordOn },
        { "buzzer", MotionChannelRecord::OffsetBuzzer },
        { "mail", MotionChannelRecord::OffsetMailSwitch },
        { "screen", MotionChannelRecord::OffsetScreenSwitch },
    };
    for (const Switch& s : switches) {
        const int offset = s.offset;
        addSwitchRows(s.name, [offset](QTestData& row) -> QTestData& { return row << offset; });
    }
}

// The motion switches of a newer recorder send the byte it served until the operator clicks them.
void tst_MotionPage::switchesSendWhatTheOperatorClicked()
{
    QFETCH(int, offset);
    QFETCH(int, served);
    QFETCH(bool, reshown);
    QFETCH(int, clicks);
    QFETCH(int, sent);
    const QString id = QStringLiteral("nvr");
    const int paramId = MotionChannelRecord::ParamId;
    // Begins with the stored record, so that the switch under test, and motion detection where
    // needed, are what the test changes.
    QByteArray record = KVAdapterControl::storedParameter(id, paramId, 0);
    // The switches inside the motion group take clicks only while motion detection is on.
    if (offset != MotionChannelRecord::OffsetMotionOn)
        record[MotionChannelRecord::OffsetMotionOn] = 1;
    record[offset] = char(served);
    // Served before the page is opened, so that the page's first load already reads this byte.
    QVERIFY(KVAdapterControl::serveParameter(id, paramId, 0, record));

    MotionPage* page = openPage(id);
    QVERIFY(page);
    QWidget* control = nullptr;
    switch (offset) {
    case MotionChannelRecord::OffsetMotionOn:
        control = page->motionBox();
        break;
    case MotionChannelRecord::OffsetRecordOn:
        control = page->recordBox();
        break;
    case MotionChannelRecord::OffsetBuzzer:
        control = page->buzzerSwitch();
        break;
    case MotionChannelRecord::OffsetMailSwitch:
        control = page->mailSwitch();
        break;
    // The screen switch is the one offset of the data table that has no case of its own.
    default:
        control = page->screenSwitch();
        break;
    }
    QVERIFY(control);
    QVERIFY(control->isEnabled());
    // Any byte other than 0 shows as on, not just 1.
    QCOMPARE(switchShowsOn(control), served != 0);
    if (reshown) {
        QVERIFY(page->channelList()->count() > 1);
        // Leaving the channel and coming back stores and refills the controls. Neither may count
        // as a click or turn the served byte into a plain 0 or 1.
        page->channelList()->setCurrentIndex(1);
        page->channelList()->setCurrentIndex(0);
        QCOMPARE(switchShowsOn(control), served != 0);
    }
    for (int click = 0; click < clicks; ++click)
        clickSwitch(control);
    QCOMPARE(page->saveParams(), 0);
    // Compared as unsigned bytes, since a served value above 127 would be negative in a signed
    // char.
    QCOMPARE(quint8(KVAdapterControl::storedParameter(id, paramId, 0).at(offset)), quint8(sent));
}

QTEST_MAIN(tst_MotionPage)
// The recorder goes away while its dialog is open and logs in again with four of its sixteen
// channels: the dialog is built again for four, nothing previews a channel that went, and an
// Apply that could not reach the recorder says why.
void tst_MotionPage::recorderBackWithFewerChannelsIsFollowed()
{
    const QByteArray four = R"("id": "dvr", "profile": "older", "channels": 4,)";
    QByteArray sixteen = RemoteConfigTest::Fleet;
    sixteen.replace(four, R"("id": "dvr", "profile": "older", "channels": 16,)");
    // Makes sure that the text was found and replaced; otherwise the test would run with four
    // channels from the start and prove nothing.
    QVERIFY(sixteen != RemoteConfigTest::Fleet);
    QVERIFY(KVAdapterControl::loadFleetJson(sixteen));
    // A QPointer becomes null when the page is destroyed, which is how the rebuild is noticed
    // further down.
    QPointer<MotionPage> page = openPage(QStringLiteral("dvr"));
    QVERIFY(page);
    RemoteSetWidget* frame = m_open.frame();
    QCOMPARE(page->channelList()->count(), 16);
    // The last of sixteen channels, one that will be gone when the recorder returns with four.
    page->channelList()->setCurrentIndex(15);
    QTRY_COMPARE(page->preview().channel(), 15);
    QVERIFY(page->previewRunning());

    QVERIFY(KVAdapterControl::setRecorderOnline(QStringLiteral("dvr"), false));
    // The client needs some time to notice the loss. The edit and the Apply below have to happen
    // while it is logged out.
    QTRY_VERIFY_WITH_TIMEOUT(m_open.device->status() != DEV_LOGIN, 30000);
    page->sensitivityCombo()->setCurrentIndex(3);
    frame->paramSetSlot();
    // The status line joins three texts with spaces, the last of them giving the reason.
    QCOMPARE(frame->statusLabel()->text(),
        KVLanguage::text(610) + QLatin1Char(' ') + KVLanguage::text(646) + QLatin1Char(' ')
            + KVLanguage::text(9791));

    // Loading the plain fleet brings the recorder back, now with its four channels.
    QVERIFY(KVAdapterControl::loadFleetJson(RemoteConfigTest::Fleet));
    QTRY_COMPARE_WITH_TIMEOUT(frame->channelCount(), 4, 30000);
    QVERIFY(!page); // the page built for sixteen channels is gone with its preview
    // The page has to be fetched again from the frame, as the old pointer is null by now.
    auto* now = qobject_cast<MotionPage*>(frame->page(Motion));
    QVERIFY(now);
    QCOMPARE(frame->shownPageIndex(), int(Motion));
    QCOMPARE(now->channelList()->count(), 4);
    // Channel 15 no longer exists, so the new page begins with the first channel.
    QCOMPARE(now->shownChannel(), 0);
    QTRY_VERIFY(now->previewRunning());
    QCOMPARE(now->preview().channel(), 0);
    // One live preview, the new page's: the one on channel 15 was stopped and not left running.
    QCOMPARE(KVAdapterControl::livePreviewCount(), 1);
    QCOMPARE(frame->statusLabel()->text(), KVLanguage::text(9790).arg(4));
    // The sensitivity edit that never reached the recorder is dropped with the old page, so there
    // is nothing to apply.
    QVERIFY(!paramTrackingState().isDirty(Motion));
    QVERIFY(!frame->applyButton()->isEnabled());

    // What the page now sends reaches the recorder's four channels.
    now->sensitivityCombo()->setCurrentIndex(5);
    QCOMPARE(now->saveParams(), 0);
    QCOMPARE(int(KVAdapterControl::storedParameter(QStringLiteral("dvr"), 516, 0)
                     .at(MotionChannelRecord::OffsetSensitivity)),
        5);
}

#include "tst_motionpage.moc"
