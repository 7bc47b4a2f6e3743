/*
 * Draws privacy masks with synthetic mouse events on the preview of a page opened in a dialog,
 * then checks the page's zones and the bytes the recorder stored for parameter 509. The page keeps
 * masks in preview coordinates, and saving converts them to the device frame. A stored item has a
 * head with the switch at byte 8 and, from byte 12, four slots of 24 bytes: size, used flag, x, y,
 * width and height. The later tests cover channel switches, restarting the preview, editing while
 * it draws, and deletion. After each test cleanup() closes the dialog and expects no preview to be
 * running.
 */
#include "olderpagesfixture.h"
#include "pagefixture.h"

#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/pages/privacyzonepage.h"
#include "userspagefixture.h"
#include "widgets/kvcombobox.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>

using namespace RemoteConfigTest;
using namespace OlderPagesTest;

namespace {

// The share of the pixels of a line that are the pure yellow of a selected mask's outline.
double yellowShare(const QImage& picture, const QLine& line)
{
    int yellow = 0;
    int all = 0;
    // The longer axis sets the number of samples, so no pixel along the line is skipped: a
    // vertical line from y 202 to 328 gives 126 steps and 127 samples.
    const int steps = qMax(qAbs(line.dx()), qAbs(line.dy()));
    for (int i = 0; i <= steps; ++i) {
        // qMax() keeps the division valid for a line that is a single point.
        const QPoint at = line.p1() + (line.p2() - line.p1()) * i / qMax(1, steps);
        // Points outside the picture count neither as yellow nor in the total; if none lies
        // inside, the share is 0.
        if (!picture.rect().contains(at))
            continue;
        const QColor pixel = picture.pixelColor(at);
        yellow += pixel.red() > 240 && pixel.green() > 240 && pixel.blue() < 20 ? 1 : 0;
        ++all;
    }
    return all ? double(yellow) / all : 0.0;
}

} // namespace

// Privacy masks (509) drawn on a channel's live preview, stored in the device frame.
class tst_PrivacyZonePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void maskIsStoredInDeviceFrame_data();
    void maskIsStoredInDeviceFrame();
    void drawingLimit_data();
    void drawingLimit();
    void switchOffSendsFourEmptySlots();
    void clickTogglesSelectionAndClearTakesSelected();
    void clickWithoutMovementDrawsNothing();
    void copySendsSwitchAndSlots();
    void channelOutsideEditableMaskGoesBack();
    void channelChangeRestartsPreview();
    void renderThreadDrawsWhileGuiEdits();
    void deletingPageMidPreviewIsClean();
    void screenshot();

private:
    PrivacyZonePage* openPage(const QString& id = QStringLiteral("dvr"));
    static void drag(QWidget* widget, QPoint from, QPoint to);
    static void click(QWidget* widget, QPoint at);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    // Declared after the locator and so destroyed before it.
    OpenDialog m_open;
};

void tst_PrivacyZonePage::initTestCase()
{
    m_locator = setUpClient();
    PrivacyZonePage::install();
}

void tst_PrivacyZonePage::cleanupTestCase()
{
    releasePageClient(PrivacyZone, m_locator);
}

void tst_PrivacyZonePage::init()
{
    loadFleet();
}

void tst_PrivacyZonePage::cleanup()
{
    closeNotes();
    m_open.close();
    // Checked after the dialog is closed, so a preview that outlives its page fails the test that
    // started it.
    QVERIFY(!PrivacyZonePage::privacyPreviewRunning());
}

PrivacyZonePage* tst_PrivacyZonePage::openPage(const QString& id)
{
    // The page belongs to the dialog held by m_open, so the pointer must not be used after
    // cleanup() has closed it.
    return m_open.open<PrivacyZonePage>(id, PrivacyZone);
}

// Sends press, four moves and release straight to the widget, independent of the real pointer. The
// last move lands exactly on the end point.
void tst_PrivacyZonePage::drag(QWidget* widget, QPoint from, QPoint to)
{
    QMouseEvent press(
        QEvent::MouseButtonPress, from, widget->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(widget, &press);
    const int steps = 4;
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = from + (to - from) * i / steps;
        // As in real move events, no button caused the event, but the left one is reported as
        // held.
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(widget, &move);
    }
    QMouseEvent release(
        QEvent::MouseButtonRelease, to, widget->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(widget, &release);
}

void tst_PrivacyZonePage::click(QWidget* widget, QPoint at)
{
    // The moves are still sent but cover no distance, which the page takes as a click and not as a
    // drawing.
    drag(widget, at, at);
}

void tst_PrivacyZonePage::maskIsStoredInDeviceFrame_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QRect>("stored");
    // The numbers fit a preview of 550 x 400: 55 * 704 / 550 = 70.4 and 40 * 576 / 400 = 57.6,
    // both cut to whole pixels. With 1280 x 720 the same drag gives exactly 128 and 72.
    QTest::newRow("704 x 576") << 0 << QRect(70, 57, 70, 57);
    QTest::newRow("kind 4, 1280 x 720") << 4 << QRect(128, 72, 128, 72);
}

void tst_PrivacyZonePage::maskIsStoredInDeviceFrame()
{
    QFETCH(int, kind);
    QFETCH(QRect, stored);
    const QString id = kind == 4 ? QStringLiteral("newer") : QStringLiteral("dvr");
    setKind(id, kind);
    PrivacyZonePage* page = openPage(id);
    QVERIFY(page);
    QCOMPARE(page->frameSize(), kind == 4 ? QSize(1280, 720) : QSize(704, 576));
    page->maskSwitch()->setChecked(true);
    drag(page->previewWidget(), QPoint(55, 40), QPoint(110, 80));
    QCOMPARE(page->zones().size(), 1);
    QCOMPARE(page->zones().first().rect, QRectF(55, 40, 55, 40));
    QVERIFY(!page->zones().first().selected);
    // The button follows a posted change event, hence the retry.
    QTRY_VERIFY(m_open.frame()->applyButton()->isEnabled());
    QCOMPARE(page->saveParams(), 0);
    const QByteArray item = KVAdapterControl::storedParameter(id, 509, 0);
    QCOMPARE(int(item.at(8)), 1);
    QCOMPARE(i32At(item, 12), 24);
    QCOMPARE(i32At(item, 16), 1);
    QCOMPARE(QRect(i32At(item, 20), i32At(item, 24), i32At(item, 28), i32At(item, 32)), stored);
    // The second slot starts at 12 + 24 = 36. It is unused, so its flag is 0, but it still carries
    // its size of 24.
    QCOMPARE(i32At(item, 12 + 24 + 4), 0);
    QCOMPARE(i32At(item, 12 + 24), 24);
}

void tst_PrivacyZonePage::drawingLimit_data()
{
    QTest::addColumn<int>("limitByte");
    QTest::addColumn<int>("drawn");
    // 0 means that the device names no limit, so the four slots of the record apply; a larger
    // value such as 9 is held to four as well.
    QTest::newRow("no limit given") << 0 << 4;
    QTest::newRow("two") << 2 << 2;
    QTest::newRow("more than the record holds") << 9 << 4;
}

void tst_PrivacyZonePage::drawingLimit()
{
    QFETCH(int, limitByte);
    QFETCH(int, drawn);
    // Has to be set before the page opens, because the limit is part of the device information
    // fetched on connecting.
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("dvr"), 177, quint8(limitByte));
    PrivacyZonePage* page = openPage();
    QVERIFY(page);
    page->maskSwitch()->setChecked(true);
    // Five separate masks, one more than the record can hold, so every row has at least one
    // drawing that must be ignored.
    for (int i = 0; i < 5; ++i)
        drag(page->previewWidget(), QPoint(10 + i * 100, 10), QPoint(60 + i * 100, 60));
    QCOMPARE(page->zones().size(), drawn);
    QCOMPARE(page->saveParams(), 0);
    const QByteArray item = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 509, 0);
    QCOMPARE(item.size(), PrivacyZonePage::ItemSize);
    for (int slot = 0; slot < 4; ++slot)
        QCOMPARE(i32At(item, 12 + slot * 24 + 4), slot < drawn ? 1 : 0);
}

void tst_PrivacyZonePage::switchOffSendsFourEmptySlots()
{
    PrivacyZonePage* page = openPage();
    QVERIFY(page);
    page->maskSwitch()->setChecked(true);
    drag(page->previewWidget(), QPoint(10, 10), QPoint(100, 100));
    drag(page->previewWidget(), QPoint(200, 200), QPoint(300, 300));
    QCOMPARE(page->saveParams(), 0);
    // The masks were saved while the switch was on, so the recorder holds two used slots that this
    // second save has to empty.
    page->maskSwitch()->setChecked(false);
    QCOMPARE(page->saveParams(), 0);
    const QByteArray item = KVAdapterControl::storedParameter(QStringLiteral("dvr"), 509, 0);
    QCOMPARE(int(item.at(8)), 0);
    for (int slot = 0; slot < 4; ++slot) {
        // An emptied slot keeps its size field; just the used flag goes to 0.
        QCOMPARE(i32At(item, 12 + slot * 24), 24);
        QCOMPARE(i32At(item, 12 + slot * 24 + 4), 0);
    }
    // Their coordinates stay.
    QCOMPARE(i32At(item, 12 + 8), int(704 * 10 / 550));
    // Coordinates left in unused slots must not come back as masks.
    QCOMPARE(page->loadParams(), 0);
    QVERIFY(page->zones().isEmpty());
}

void tst_PrivacyZonePage::clickTogglesSelectionAndClearTakesSelected()
{
    PrivacyZonePage* page = openPage();
    QVERIFY(page);
    page->maskSwitch()->setChecked(true);
    drag(page->previewWidget(), QPoint(10, 10), QPoint(100, 100));
    drag(page->previewWidget(), QPoint(200, 10), QPoint(300, 100));
    drag(page->previewWidget(), QPoint(10, 200), QPoint(100, 300));
    QCOMPARE(page->zones().size(), 3);
    click(page->previewWidget(), QPoint(250, 50));
    QVERIFY(page->zones().at(1).selected);
    // This is the bottom right corner of the third mask, which spans (10, 200) to (100, 300).
    click(page->previewWidget(), QPoint(100, 300)); // an edge counts
    QVERIFY(page->zones().at(2).selected);
    click(page->previewWidget(), QPoint(100, 300));
    QVERIFY(!page->zones().at(2).selected);
    // Only the second mask is selected now, since the third was toggled on and off again. The
    // third therefore moves up to index 1.
    page->clearButton()->click();
    QCOMPARE(page->zones().size(), 2);
    QCOMPARE(page->zones().at(0).rect, QRectF(10, 10, 90, 90));
    QCOMPARE(page->zones().at(1).rect, QRectF(10, 200, 90, 100));
    // Masks shown from the recorder come selected: a clear right after a load takes them all.
    QCOMPARE(page->saveParams(), 0);
    // Neither mask was selected before saving, yet the next clear removes both: saving shows the
    // masks afresh from the recorder, and that selects them.
    QCOMPARE(page->zones().size(), 2);
    page->clearButton()->click();
    QVERIFY(page->zones().isEmpty());
}

void tst_PrivacyZonePage::clickWithoutMovementDrawsNothing()
{
    PrivacyZonePage* page = openPage();
    QVERIFY(page);
    click(page->previewWidget(), QPoint(300, 300));
    // Two pixels in both directions still count as a click that missed, not as a mask.
    drag(page->previewWidget(), QPoint(300, 300), QPoint(302, 302));
    QVERIFY(page->zones().isEmpty());
    // Movement along one axis is enough, so a mask of zero width can result.
    drag(page->previewWidget(), QPoint(300, 300), QPoint(300, 310));
    QCOMPARE(page->zones().size(), 1);
    QCOMPARE(page->zones().first().rect, QRectF(300, 300, 0, 10));
}

void tst_PrivacyZonePage::copySendsSwitchAndSlots()
{
    PrivacyZonePage* page = openPage();
    QVERIFY(page);
    page->maskSwitch()->setChecked(true);
    drag(page->previewWidget(), QPoint(55, 40), QPoint(110, 80));
    page->copyButton()->click();
    CopyWidget* popup = page->copyPopup();
    QVERIFY(popup);
    QVERIFY(popup->channelBoxes[0]->isChecked());
    QVERIFY(!popup->channelBoxes[0]->isEnabled());
    popup->channelBoxes[2]->setChecked(true);
    popup->okButton->click();
    // Bit 0 for the source and bit 2 for the target: 1 + 4 = 5. The source box is checked and
    // locked, so its bit is part of the mask.
    QCOMPARE(popup->copyMask, 0x5);
    QCOMPARE(page->saveParams(), 0);
    const QList<QByteArray> stored = storedItems(QStringLiteral("dvr"), 509, 4);
    // Everything from byte 12 on is copied, that is, all four slots; the head before it differs
    // because it names the channel.
    QCOMPARE(stored[2].mid(12), stored[0].mid(12));
    QCOMPARE(stored[2].at(8), char(1));
    QCOMPARE(u32At(stored[2], 4), quint32(1u << 2)); // its own head stays
    QCOMPARE(int(stored[1].at(8)), 0);
}

void tst_PrivacyZonePage::channelOutsideEditableMaskGoesBack()
{
    const QString id = QStringLiteral("nvr");
    // Cameras on every channel once the device follows its status table; the third cannot mask.
    bool stated = false;
    // Tells the dialog helper when the device is ready. The states are set on the first call and
    // must not be set again on later ones.
    m_open.ready = [&stated, id](KVDevice* device) {
        if (!stated) {
            for (int channel = 0; channel < 4; ++channel)
                KVAdapterControl::setChannelState(id, channel, 2, 0, channel == 2 ? 0x03u : 0x43u);
            stated = true;
        }
        // Channel 3 is set last, so once its state has arrived the page can be opened with all
        // four in place.
        const KVChannelStatusEntry* last = device->statusEntry(3);
        return last && last->connectionState == 2;
    };
    PrivacyZonePage* page = openPage(id);
    QVERIFY(page);
    QCOMPARE(page->channelList()->count(), 4);
    // 0xB is binary 1011: channels 0, 1 and 3 can be edited, channel 2 cannot.
    QCOMPARE(page->editableMask(), qint64(0xB));
    page->channelList()->setCurrentIndex(2);
    // The list returns to the channel shown before. The note names the refused one counting from
    // 1, hence the 3.
    QCOMPARE(page->channelList()->currentIndex(), 0);
    QTRY_VERIFY(shownNotes()
                    .join(QLatin1Char('\n'))
                    .contains(KVLanguage::text(1479) + QStringLiteral("3 ") + KVLanguage::text(1744)));
    page->channelList()->setCurrentIndex(3);
    QCOMPARE(page->channelList()->currentIndex(), 3);
}

void tst_PrivacyZonePage::channelChangeRestartsPreview()
{
    PrivacyZonePage* page = openPage();
    QVERIFY(page);
    QVERIFY(page->previewRunning());
    QVERIFY(PrivacyZonePage::privacyPreviewRunning());
    QCOMPARE(page->previewChannel(), 0);
    page->maskSwitch()->setChecked(true);
    drag(page->previewWidget(), QPoint(10, 10), QPoint(100, 100));
    page->channelList()->setCurrentIndex(1);
    QVERIFY(page->previewRunning());
    QCOMPARE(page->previewChannel(), 1);
    QVERIFY(page->zones().isEmpty());
    page->channelList()->setCurrentIndex(0);
    // The mask was never saved, so it comes from what the page kept for channel 0 and not from the
    // recorder.
    QCOMPARE(page->zones().size(), 1);
    page->stopPreview();
    QVERIFY(!page->previewRunning());
    QVERIFY(!PrivacyZonePage::privacyPreviewRunning());
    // 0 means that the preview has started again, on a page that was not reloaded.
    QCOMPARE(page->resumePreview(), 0);
    QVERIFY(page->previewRunning());
}

void tst_PrivacyZonePage::renderThreadDrawsWhileGuiEdits()
{
    PrivacyZonePage* page = openPage();
    QVERIFY(page);
    m_open.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_open.dialog.get()));
    QVERIFY(page->previewRunning());
    for (int round = 0; round < 40; ++round) {
        // The offset cycles through 0, 60, 120 and 180. Each round draws a mask, selects it with a
        // click inside it and clears it, so the list of zones keeps changing while the preview
        // draws.
        drag(page->previewWidget(), QPoint(10 + round % 4 * 60, 10), QPoint(60 + round % 4 * 60, 90));
        click(page->previewWidget(), QPoint(20 + round % 4 * 60, 20));
        page->clearButton()->click();
        // Restarts the preview in rounds 0, 10, 20 and 30, which mixes stopping and starting into
        // the edits.
        if (round % 10 == 0) {
            page->stopPreview();
            QCOMPARE(page->resumePreview(), 0);
        }
        QCoreApplication::processEvents();
    }
    QVERIFY(page->zones().size() <= 4);
}

void tst_PrivacyZonePage::deletingPageMidPreviewIsClean()
{
    QVERIFY(openPage());
    // A page of its own on the dialog's connection, deleted while its preview draws.
    auto* page = new PrivacyZonePage(m_open.frame());
    page->setDeviceContext(m_open.frame()->context());
    page->initPage();
    page->resize(600, 500);
    page->show();
    // The preview is running once this has returned, so context, initPage() and size must be in
    // place before it.
    QCOMPARE(page->loadParams(), 0);
    QVERIFY(page->previewRunning());
    drag(page->previewWidget(), QPoint(10, 10), QPoint(100, 100));
    // Gives the preview time to draw the mask, so that the deletion falls in the middle of its
    // work.
    QTest::qWait(100);
    delete page;
    // Checked directly after the delete, with no event loop in between: the destructor itself has
    // to end the preview.
    QVERIFY(!PrivacyZonePage::privacyPreviewRunning());
}

void tst_PrivacyZonePage::screenshot()
{
    PrivacyZonePage* page = openPage();
    QVERIFY(page);
    m_open.dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_open.dialog.get()));
    page->maskSwitch()->setChecked(true);
    drag(page->previewWidget(), QPoint(55, 40), QPoint(210, 160));
    drag(page->previewWidget(), QPoint(300, 200), QPoint(450, 330));
    // Falls inside the second mask, (300, 200) to (450, 330), and selects it.
    click(page->previewWidget(), QPoint(400, 300));
    QTest::qWait(300);
    // Two masks, the second selected: over the live picture it alone has its yellow outline.
    const QList<ZoneRect> zones = page->zones();
    QCOMPARE(zones.size(), 2);
    QVERIFY(!zones.at(0).selected);
    QVERIFY(zones.at(1).selected);
    // Gives the right edge of a mask in dialog coordinates, because the picture is grabbed from
    // the whole dialog. QRect::right() would be one pixel short of x + width, and the two pixels
    // left off at each end keep the corners out.
    const auto rightEdge = [&](const ZoneRect& zone) {
        const QRect r = zone.rect.toRect();
        const QPoint origin = page->previewWidget()->mapTo(m_open.dialog.get(), QPoint());
        return QLine(origin + QPoint(r.x() + r.width(), r.y() + 2),
            origin + QPoint(r.x() + r.width(), r.y() + r.height() - 2));
    };
    QImage picture;
    const auto outlined = [&] {
        // Kept outside the lambda so that the check after the retry looks at the same picture in
        // which the outline was found.
        picture = m_open.dialog->grab().toImage();
        return yellowShare(picture, rightEdge(zones.at(1))) > 0.9;
    };
    QTRY_VERIFY(outlined());
    // The unselected mask serves as the counter-check: without it, a yellow outline on every mask
    // would pass too.
    QVERIFY(yellowShare(picture, rightEdge(zones.at(0))) < 0.5);
    QVERIFY(KvTest::saveShot(picture, QStringLiteral("h7-privacyzonepage.png")));
}

QTEST_MAIN(tst_PrivacyZonePage)
#include "tst_privacyzonepage.moc"
