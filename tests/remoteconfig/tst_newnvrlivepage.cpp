/*
 * Tests the placing of a time label and a name label over a live picture on two levels. The video
 * widget alone, with no preview, is used for label texts, clamping and dragging; the whole page on
 * a simulated recorder is used for what is loaded, copied and saved per channel. Widget positions
 * are pixels of a 375 by 300 picture, while records hold them in a 704 by 576 frame, so values are
 * converted on the way in and out. Page tests get the page from openPage(), often prepare one
 * channel with seed(), and then read the stored records back.
 */
#include "olderpagesfixture.h"
#include "pagefixture.h"
#include "userspagefixture.h"

#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/pagepreview.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/nvrpages/channelosdrecord.h"
#include "remoteconfig/nvrpages/newnvrlivepage.h"
#include "remoteconfig/nvrpages/newnvrlivevideowidget.h"
#include "widgets/kvcombobox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>

using namespace RemoteConfigTest;
using namespace OlderPagesTest;
using namespace ChannelOsdRecord;

constexpr int OsdId = ChannelOsdRecord::ParamId;

// The live display and on-screen text page of newer recorders (573) and its preview with the
// two labels the user drags.
class tst_NewNVRLivePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void timeText_data();
    void timeText();
    void formatChangeRewritesTheLabelAtOnce_data();
    void formatChangeRewritesTheLabelAtOnce();
    void labelsAreClampedIntoThePicture();
    void dragMovesAndKeepsTheLabel();
    void positionsTravelInTheRecordFrame();
    void hiddenChoiceKeepsItsMark();
    void unlistedFormatGoesBackAsItCame();
    void copyLeavesTheNames();
    void longNameIsCutAtTheField();
    void timeLabelFollowsTheRecorderClock();
    void anotherPreviewLeavesNothingToRead();

private:
    NewNVRLivePage* openPage();
    void seed(NewNVRLivePage* page, int channel, const std::function<void(QByteArray&)>& change);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    OpenDialog m_open;
    // The simulated recorder behind every page test; the tests read and write four channel records
    // on it.
    const QString m_id = QStringLiteral("newer");
};

void tst_NewNVRLivePage::initTestCase()
{
    m_locator = setUpClient();
    NewNVRLivePage::install();
}

void tst_NewNVRLivePage::cleanupTestCase()
{
    releasePageClient(Live, m_locator);
}

void tst_NewNVRLivePage::init()
{
    loadFleet();
}

void tst_NewNVRLivePage::cleanup()
{
    closeNotes();
    m_open.close();
    // The running flags are shared by all previews in the process. Checking after every test
    // proves that closing the dialog also ended the page's preview.
    QCOMPARE(previewRunningFlags().newNvrLive, quint8(0));
}

// Callers check the pointer before use, because opening may fail.
NewNVRLivePage* tst_NewNVRLivePage::openPage()
{
    return m_open.open<NewNVRLivePage>(m_id, Live);
}

// Reads the records of all four channels, lets change() edit one of them in place, and writes the
// whole set back, so the other channels keep their content. The channel indexes the list directly
// and must be 0 to 3. The write is a set request like that of a save, so a test that counts calls
// has to clear them after seeding.
void tst_NewNVRLivePage::seed(
    NewNVRLivePage* page, int channel, const std::function<void(QByteArray&)>& change)
{
    QList<QByteArray> items = storedItems(m_id, OsdId, 4);
    change(items[channel]);
    QCOMPARE(setItems(page->m_handle, OsdId, QByteArray(), items), 0);
    QCOMPARE(page->loadParams(), 0);
}

// Date format 0 puts the month first, 1 the year and 2 the day; time format 0 is the 24-hour clock
// and 1 the 12-hour clock with AM or PM. Any other number gives an empty text. Times are rounded
// to the nearest second, so 499999 microseconds still show 09:05:00 and 500000 show 09:05:01.
void tst_NewNVRLivePage::timeText_data()
{
    QTest::addColumn<qint64>("microseconds");
    QTest::addColumn<int>("dateFormat");
    QTest::addColumn<int>("timeFormat");
    QTest::addColumn<QString>("expected");
    // The cast comes before the multiplication, because the product, about 1.45e15, does not fit
    // in 32 bits.
    const qint64 morning = qint64(1451552700) * 1000000; // 2015-12-31 09:05:00
    const qint64 evening = qint64(1451595900) * 1000000; // 2015-12-31 21:05:00
    QTest::newRow("month first, 24 h") << morning << 0 << 0 << "12-31-2015 09:05:00";
    QTest::newRow("year first, 24 h") << evening << 1 << 0 << "2015-12-31 21:05:00";
    QTest::newRow("day first, 24 h") << morning << 2 << 0 << "31-12-2015 09:05:00";
    QTest::newRow("month first, 12 h") << evening << 0 << 1 << "12-31-2015 09:05:00 PM";
    QTest::newRow("day first, 12 h") << morning << 2 << 1 << "31-12-2015 09:05:00 AM";
    QTest::newRow("just under half a second") << morning + 499999 << 1 << 0 << "2015-12-31 09:05:00";
    QTest::newRow("half a second rounds up") << morning + 500000 << 1 << 0 << "2015-12-31 09:05:01";
    QTest::newRow("unknown date format") << morning << 3 << 0 << "";
    QTest::newRow("unknown time format") << morning << 0 << 2 << "";
}

void tst_NewNVRLivePage::timeText()
{
    QFETCH(qint64, microseconds);
    QFETCH(int, dateFormat);
    QFETCH(int, timeFormat);
    QFETCH(QString, expected);
    QCOMPARE(NewNVRLiveVideoWidget::timeText(microseconds, dateFormat, timeFormat), expected);
}

// A date change writes a 24-hour time at once even when the 12-hour clock is chosen, so 00:00:00
// becomes 12:00:00 AM only with the tick. A change to the 12-hour clock first writes a bare
// 0:00:00 without AM. The date order comes from dateBefore in those rows.
void tst_NewNVRLivePage::formatChangeRewritesTheLabelAtOnce_data()
{
    QTest::addColumn<int>("timeBefore");
    QTest::addColumn<int>("dateBefore");
    QTest::addColumn<bool>("dateChange"); // else a time format change
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("atOnce");
    QTest::addColumn<QString>("afterTick");
    // Without a preview the label reads time 0.
    QTest::newRow("date year first, 12 h chosen") << 1 << 0 << true << 1 << "1970-01-01 00:00:00"
                                                  << "1970-01-01 12:00:00 AM";
    QTest::newRow("date day first, 24 h") << 0 << 0 << true << 2 << "01-01-1970 00:00:00"
                                          << "01-01-1970 00:00:00";
    QTest::newRow("date month first, 12 h chosen") << 1 << 2 << true << 0 << "01-01-1970 00:00:00"
                                                   << "01-01-1970 12:00:00 AM";
    // timeText() returns an empty text for date format 3, yet the label must not go blank, neither
    // at once nor on the next tick.
    QTest::newRow("date format 3 leaves the label") << 0 << 1 << true << 3 << "1970-01-01 00:00:00"
                                                    << "1970-01-01 00:00:00";
    QTest::newRow("12 h, month first") << 0 << 0 << false << 1 << "01-01-1970 0:00:00"
                                       << "01-01-1970 12:00:00 AM";
    QTest::newRow("12 h, year first") << 0 << 1 << false << 1 << "1970-01-01 0:00:00"
                                      << "1970-01-01 12:00:00 AM";
    QTest::newRow("12 h, day first") << 0 << 2 << false << 1 << "01-01-1970 0:00:00"
                                     << "01-01-1970 12:00:00 AM";
    QTest::newRow("24 h, day first") << 1 << 2 << false << 0 << "01-01-1970 00:00:00"
                                     << "01-01-1970 00:00:00";
    QTest::newRow("time format 2 leaves the label") << 0 << 1 << false << 2 << "1970-01-01 00:00:00"
                                                    << "1970-01-01 00:00:00";
}

// A format change writes the label at once in its own short forms; the next tick writes the
// chosen format.
void tst_NewNVRLivePage::formatChangeRewritesTheLabelAtOnce()
{
    QFETCH(int, timeBefore);
    QFETCH(int, dateBefore);
    QFETCH(bool, dateChange);
    QFETCH(int, value);
    QFETCH(QString, atOnce);
    QFETCH(QString, afterTick);
    NewNVRLiveVideoWidget widget;
    widget.setFixedSize(375, 300);
    widget.setTimeFormat(timeBefore, dateBefore);
    widget.setDateFormat(dateBefore);
    // Writes a complete starting text, so the rows with an unknown format have something definite
    // to leave unchanged.
    widget.RefreshTime();
    if (dateChange)
        widget.setDateFormat(value);
    else
        widget.setTimeFormat(value, dateBefore);
    // The test does not run the event loop in between, so the widget's own timer cannot have
    // rewritten the label before this check.
    QCOMPARE(widget.timeLabel()->text(), atOnce);
    widget.RefreshTime(); // what its one-second timer does
    QCOMPARE(widget.timeLabel()->text(), afterTick);
}

// A position is limited so that the whole label stays inside the picture. The time label measures
// 120 by 20 here, which gives 375 - 120 = 255 and 300 - 20 = 280 as the furthest point. For a
// label 400 wide the right edge decides: 375 - 400 = -25, even though that is left of 0.
void tst_NewNVRLivePage::labelsAreClampedIntoThePicture()
{
    NewNVRLiveVideoWidget widget;
    widget.setFixedSize(375, 300);
    widget.moveTimeLabel(QPoint(1000, 1000));
    QCOMPARE(widget.timePosition(), QPoint(255, 280));
    QCOMPARE(widget.timeLabel()->pos(), QPoint(255, 280));
    widget.moveTimeLabel(QPoint(-5, -7));
    QCOMPARE(widget.timePosition(), QPoint(0, 0));
    // A label wider than the widget ends at a negative coordinate.
    QCOMPARE(widget.clampLabelPosition(QPoint(10, 10), QSize(400, 20)), QPoint(-25, 10));
}

void tst_NewNVRLivePage::dragMovesAndKeepsTheLabel()
{
    NewNVRLiveVideoWidget widget;
    widget.setFixedSize(375, 300);
    widget.moveNameLabel(QPoint(10, 10));
    QLabel* label = widget.nameLabel();
    // Sends mouse events straight to the label, with positions in the label's own coordinates. The
    // global position is worked out at each call, since the label moves during the drag.
    const auto send
        = [label](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
              QMouseEvent event(type, at, label->mapToGlobal(at), button, buttons, {});
              QApplication::sendEvent(label, &event);
          };
    // Counts finished drags: a plain click must give no signal, and a drag with several moves must
    // give just one, on release.
    QSignalSpy moved(&widget, &NewNVRLiveVideoWidget::labelMoved);
    // Press and release without a move keep the label where it stands.
    send(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(widget.namePosition(), QPoint(10, 10));
    QCOMPARE(moved.count(), 0);
    send(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(45, 25), Qt::NoButton, Qt::LeftButton);
    // The label follows the distance from the point where it was pressed: (45, 25) - (5, 5) = (40,
    // 20), added to its place at (10, 10).
    QCOMPARE(label->pos(), QPoint(50, 30));
    QCOMPARE(widget.namePosition(), QPoint(10, 10)); // kept only on release
    send(QEvent::MouseMove, QPoint(2000, 2000), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(2000, 2000), Qt::LeftButton, Qt::NoButton);
    // The drag far outside ends at the clamped corner. The label's width is asked for rather than
    // written as a number, as it need not be that of the time label.
    QCOMPARE(widget.namePosition(), QPoint(375 - label->width(), 280));
    QCOMPARE(moved.count(), 1);
}

void tst_NewNVRLivePage::positionsTravelInTheRecordFrame()
{
    NewNVRLivePage* page = openPage();
    QVERIFY(page);
    QVERIFY(page->previewRunning());
    seed(page, 0, [](QByteArray& r) {
        RecordFields::setU16(r, OffsetNameX, 704);
        RecordFields::setU16(r, OffsetNameY, 576);
    });
    // The far corner of the record frame, (704, 576), maps to (375, 300) in the widget. The label
    // would lie outside the picture there, so it is pulled back by its own size.
    NewNVRLiveVideoWidget* video = page->videoWidget();
    QCOMPARE(video->namePosition(), QPoint(375 - video->nameLabel()->width(), 280));
    // seed() has made a set call of its own, which must not count below.
    KVAdapterControl::clearCalls();
    video->moveNameLabel(QPoint(100, 50));
    video->moveTimeLabel(QPoint(1000, 1000));
    // Moving labels changes only the page; nothing reaches the recorder before the save.
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterSetParam")).size(), 0);
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVAdapterControl::storedParameter(m_id, OsdId, 0);
    // Positions are scaled to the record frame and cut to whole numbers: 100 * 704 / 375 = 187.7
    // is stored as 187, and 50 * 576 / 300 gives 96. The time label was clamped to (255, 280)
    // first, so it is stored as 478 and 537.
    QCOMPARE(RecordFields::u16(stored, OffsetNameX), quint16(187));
    QCOMPARE(RecordFields::u16(stored, OffsetNameY), quint16(96));
    QCOMPARE(RecordFields::u16(stored, OffsetTimeX), quint16(255 * 704 / 375));
    QCOMPARE(RecordFields::u16(stored, OffsetTimeY), quint16(280 * 576 / 300));
}

void tst_NewNVRLivePage::hiddenChoiceKeepsItsMark()
{
    NewNVRLivePage* page = openPage();
    QVERIFY(page);
    seed(page, 2, [](QByteArray& r) { RecordFields::setU8(r, OffsetChoice, ChoiceNotOffered); });
    // Chosen while channel 0 is shown. The change of channel below has to keep this 1 for channel
    // 0 without carrying it over to channel 2, whose combo box is hidden.
    page->choiceCombo()->setCurrentIndex(1);
    page->channelList()->setCurrentIndex(2);
    QVERIFY(page->choiceCombo()->isHidden());
    QVERIFY(page->choiceLabel()->isHidden());
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(
        RecordFields::u8(KVAdapterControl::storedParameter(m_id, OsdId, 2), OffsetChoice), ChoiceNotOffered);
    QCOMPARE(RecordFields::u8(KVAdapterControl::storedParameter(m_id, OsdId, 0), OffsetChoice), quint8(1));
    // A channel that offers it shows the row again with its own choice.
    page->channelList()->setCurrentIndex(0);
    QVERIFY(!page->choiceCombo()->isHidden());
    QCOMPARE(page->choiceCombo()->currentIndex(), 1);
}

void tst_NewNVRLivePage::unlistedFormatGoesBackAsItCame()
{
    NewNVRLivePage* page = openPage();
    QVERIFY(page);
    seed(page, 1, [](QByteArray& r) { RecordFields::setU8(r, OffsetFormats, 0x30); });
    // Going to the channel and away again makes the page take its widgets back into the record.
    // The combo box then has no selection, and that -1 must not replace the format the recorder
    // sent.
    page->channelList()->setCurrentIndex(1);
    QCOMPARE(page->dateCombo()->currentIndex(), -1);
    page->channelList()->setCurrentIndex(0);
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(
        RecordFields::u8(KVAdapterControl::storedParameter(m_id, OsdId, 1), OffsetFormats), quint8(0x30));
}

void tst_NewNVRLivePage::copyLeavesTheNames()
{
    NewNVRLivePage* page = openPage();
    QVERIFY(page);
    const QList<QByteArray> before = storedItems(m_id, OsdId, 4);
    // click() is used because setChecked() would not emit clicked(). The condition makes sure that
    // the switch ends up off whatever the recorder had stored.
    if (page->timeSwitch()->isChecked())
        page->timeSwitch()->click();
    QVERIFY(!page->timeSwitch()->isChecked());
    page->dateCombo()->setCurrentIndex(2);
    page->videoWidget()->moveNameLabel(QPoint(40, 60));
    page->copyWindows();
    CopyWidget* popup = page->copyPopup();
    QVERIFY(popup);
    // The channel being copied from is ticked and locked in the popup, so the test ticks only the
    // other three.
    QVERIFY(popup->channelBoxes[0]->isChecked());
    QVERIFY(!popup->channelBoxes[0]->isEnabled());
    for (int channel = 1; channel < 4; ++channel)
        popup->channelBoxes[size_t(channel)]->setChecked(true);
    // OK copies the settings within the page; the recorder gets them with the save that follows.
    popup->okButton->click();
    QCOMPARE(page->saveParams(), 0);
    const QList<QByteArray> after = storedItems(m_id, OsdId, 4);
    for (int channel = 1; channel < 4; ++channel) {
        QCOMPARE(RecordFields::text(after[channel], OffsetName, NameWidth),
            RecordFields::text(before[channel], OffsetName, NameWidth));
        QCOMPARE(after[channel].mid(OffsetNameX, 8), after[0].mid(OffsetNameX, 8));
        QCOMPARE(after[channel].mid(OffsetShowName, 4), after[0].mid(OffsetShowName, 4));
    }
    // Comparing with channel 0 alone would also pass if the edits had been lost everywhere. These
    // two checks pin the values set above: time switched off and date format 2.
    QCOMPARE(RecordFields::u8(after[3], OffsetShowTime), quint8(0));
    QCOMPARE(dateFormatOf(RecordFields::u8(after[3], OffsetFormats)), 2);
}

void tst_NewNVRLivePage::longNameIsCutAtTheField()
{
    NewNVRLivePage* page = openPage();
    QVERIFY(page);
    // Typed text stops at eleven characters, which always fit the field.
    page->nameEdit()->clear();
    // Commits fifteen characters in one step, as an input method does, and relies on the edit to
    // cut them. Each takes three bytes in UTF-8, so the limit is tried with wide characters.
    QInputMethodEvent typed;
    typed.setCommitString(QString(15, QChar(0x4E2D)));
    QApplication::sendEvent(page->nameEdit(), &typed);
    QCOMPARE(page->nameEdit()->text(), QString(NewNVRLivePage::NameCharacters, QChar(0x4E2D)));
    QCOMPARE(page->saveParams(), 0);
    const QByteArray stored = KVAdapterControl::storedParameter(m_id, OsdId, 0);
    QCOMPARE(RecordFields::text(stored, OffsetName, NameWidth), page->nameEdit()->text());

    // A recorder's name longer than the line edit holds goes back whole while untouched.
    const QString longName = QStringLiteral("Loading bay north gate");
    seed(page, 1, [&](QByteArray& r) { RecordFields::setText(r, OffsetName, NameWidth, longName); });
    page->channelList()->setCurrentIndex(1);
    QCOMPARE(page->nameEdit()->text().size(), NewNVRLivePage::NameCharacters);
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(RecordFields::text(KVAdapterControl::storedParameter(m_id, OsdId, 1), OffsetName, NameWidth),
        longName);
    // Typed again as the edit shows it, the name is the operator's: what the edit shows goes out.
    const QString shown = page->nameEdit()->text();
    // The text is the same before and after, so only the typing itself can tell the page that the
    // name now belongs to the operator.
    page->nameEdit()->selectAll();
    QTest::keyClicks(page->nameEdit(), shown);
    QCOMPARE(page->nameEdit()->text(), shown);
    QCOMPARE(page->saveParams(), 0);
    QCOMPARE(
        RecordFields::text(KVAdapterControl::storedParameter(m_id, OsdId, 1), OffsetName, NameWidth), shown);
}

void tst_NewNVRLivePage::timeLabelFollowsTheRecorderClock()
{
    NewNVRLivePage* page = openPage();
    QVERIFY(page);
    const QDateTime clock(QDate(2015, 12, 31), QTime(21, 5, 0), Qt::UTC);
    // The recorder clock is set in microseconds, hence the factor of 1000 on the milliseconds from
    // Qt.
    QVERIFY(KVAdapterControl::setRecorderClock(m_id, clock.toMSecsSinceEpoch() * 1000));
    page->dateCombo()->setCurrentIndex(2);
    page->timeCombo()->setCurrentIndex(1);
    // The label changes only with the one-second tick, so the check waits. The recorder's clock
    // may run on meanwhile; the prefix leaves the last minute digit open and accepts 09:00 to
    // 09:09. It would fit the morning as well, which is why PM is checked separately.
    QTRY_VERIFY_WITH_TIMEOUT(
        page->videoWidget()->timeLabel()->text().startsWith(QStringLiteral("31-12-2015 09:0")), 5000);
    QVERIFY(page->videoWidget()->timeLabel()->text().endsWith(QStringLiteral("PM")));
}

// Another page's preview, started while this page's runs, stops this one: the text widget must
// let go of the stopped preview instead of reading it every second and on every drag.
void tst_NewNVRLivePage::anotherPreviewLeavesNothingToRead()
{
    NewNVRLivePage* page = openPage();
    QVERIFY(page);
    QTRY_VERIFY(page->previewRunning());
    // Declared before the preview that draws on it, so it is destroyed after it.
    QWidget surface;
    surface.resize(200, 150);
    // Uses the motion flag, not this page's own, so the check below sees newNvrLive cleared by the
    // stop and not by a shared flag.
    PagePreview other(&PreviewRunningFlags::motion);
    QVERIFY(other.start(page->m_handle, 1, PreviewStreamChoice {}, &surface, &surface, nullptr, nullptr));
    QVERIFY(!page->previewRunning());
    QCOMPARE(previewRunningFlags().newNvrLive, quint8(0));

    NewNVRLiveVideoWidget* video = page->videoWidget();
    // Neither the tick nor the drag below is followed by a comparison. Both would go to the
    // stopped preview if the widget still held it, so the point is that they run through without
    // it.
    video->RefreshTime(); // what its one-second timer does
    QLabel* label = video->nameLabel();
    const auto send
        = [label](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
              QMouseEvent event(type, at, label->mapToGlobal(at), button, buttons, {});
              QApplication::sendEvent(label, &event);
          };
    send(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(25, 15), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(25, 15), Qt::LeftButton, Qt::NoButton);
    // Stopped before the page starts its own preview again, so the two do not compete for the
    // restart.
    other.stop();

    // Shown again, the page's own preview comes back.
    page->startPreview();
    QVERIFY(page->previewRunning());
}

QTEST_MAIN(tst_NewNVRLivePage)
#include "tst_newnvrlivepage.moc"
