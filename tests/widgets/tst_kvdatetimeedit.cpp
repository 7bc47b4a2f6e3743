/*
 * Exercises the date and time editor together with the popup it opens from its arrow zone. A press
 * there copies the editor's value into the popup's calendar and time field; picking days and half
 * hours then changes only the popup, and its yes button writes the combined value back and emits
 * dateChangeEvent once. The tests drive this path with mouse events and button clicks and check
 * both ends of it. Two of them use a popup on its own, without an editor.
 */
#include "common/kvlanguage.h"
#include "kvtestsupport.h"
#include "widgets/kvcalendar.h"
#include "widgets/kvcalendarbutton.h"
#include "widgets/kvdatetimeedit.h"
#include "widgets/kvdatetimeeditpopup.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>

namespace {

// The format needs all six fields; anything else gives an invalid QDateTime without an error.
QDateTime at(const char* text)
{
    return QDateTime::fromString(QLatin1String(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

class tst_KvDateTimeEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void onlyArrowZoneOpensPopup_data();
    void onlyArrowZoneOpensPopup();
    void pressRightAfterHideDoesNotReopen();
    void openingShowsEditorValue();
    void halfHourKeepsTypedSeconds_data();
    void halfHourKeepsTypedSeconds();
    void yesCombinesPickedDayAndTime();
    void yesAfterPickingDayOfNextMonth();
    void closingWithoutYesChangesNothing();
    void timeListHoldsHalfHours();
    void slotSetsValueAndNotifies();

private:
    // Owns the editor as its Qt parent, so resetting the window deletes both.
    std::unique_ptr<QWidget> m_window;
    // Not owned here, and valid only from init() to cleanup().
    KvDateTimeEdit* m_edit = nullptr;
};

void tst_KvDateTimeEdit::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(KvTest::programFolder() + QStringLiteral("/Language/ENU.xml"));
}

// QtTest calls this before each test and each data row, so no popup state or changed value carries
// over. The editor's width of 180 and its value, 5 March 2024 10:20:30, are what the tests below
// count on.
void tst_KvDateTimeEdit::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(300, 100);
    m_edit = new KvDateTimeEdit(m_window.get());
    m_edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_edit->setGeometry(10, 10, 180, 25);
    m_edit->setDateTime(at("2024-03-05 10:20:30"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void tst_KvDateTimeEdit::cleanup()
{
    m_window.reset();
}

void tst_KvDateTimeEdit::onlyArrowZoneOpensPopup_data()
{
    QTest::addColumn<int>("fromRight");
    QTest::addColumn<bool>("opens");

    // x = width - fromRight
    QTest::newRow("rightmost column") << 1 << true;
    // The zone is 17 pixels wide. With a width of 180 it starts at x = 163, and x = 162 already
    // belongs to the text.
    QTest::newRow("first column of the zone") << 17 << true;
    QTest::newRow("just left of the zone") << 18 << false;
    QTest::newRow("middle of the field") << 90 << false;
}

void tst_KvDateTimeEdit::onlyArrowZoneOpensPopup()
{
    QFETCH(int, fromRight);
    QFETCH(bool, opens);

    const QDateTime before = m_edit->dateTime();
    QTest::mouseClick(m_edit, Qt::LeftButton, Qt::NoModifier, QPoint(m_edit->width() - fromRight, 12));
    QCOMPARE(m_edit->popup()->isVisible(), opens);
    // Opening the popup alone must not alter the value, nor may a click in the field.
    QCOMPARE(m_edit->dateTime(), before);
}

// Without this rule a press on the arrow could never close the popup: it would hide and open again
// at once.
void tst_KvDateTimeEdit::pressRightAfterHideDoesNotReopen()
{
    const QPoint arrow(m_edit->width() - 5, 12);
    QTest::mousePress(m_edit, Qt::LeftButton, Qt::NoModifier, arrow);
    QVERIFY(m_edit->popup()->isVisible());
    // The press outside the popup closes it; the same press then reaches the editor.
    m_edit->popup()->hide();
    // The time of hiding is recorded by the popup, also when it is hidden from code as here.
    QVERIFY(m_edit->popup()->hideTime().isValid());
    QTest::mousePress(m_edit, Qt::LeftButton, Qt::NoModifier, arrow);
    QVERIFY(!m_edit->popup()->isVisible());
}

void tst_KvDateTimeEdit::openingShowsEditorValue()
{
    KvDateTimeEditPopup* popup = m_edit->popup();
    // Puts an unrelated date into the popup first, so the checks below pass only if opening really
    // replaces it with the editor's value.
    popup->calendar()->setDate(QDate(2020, 1, 1));
    QTest::mousePress(m_edit, Qt::LeftButton, Qt::NoModifier, QPoint(m_edit->width() - 5, 12));
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->timeEdit()->time(), QTime(10, 20, 30));
    QCOMPARE(popup->calendar()->selectedDates(), QList<QDate> { QDate(2024, 3, 5) });
    QCOMPARE(popup->calendar()->currentDate(), QDate(2024, 3, 1));
    // The popup's top left corner sits on the editor's bottom left, in screen coordinates.
    QCOMPARE(popup->geometry().topLeft(), m_edit->mapToGlobal(QPoint(0, m_edit->height())));
    QCOMPARE(popup->size(), QSize(323, 238));
}

void tst_KvDateTimeEdit::halfHourKeepsTypedSeconds_data()
{
    QTest::addColumn<QTime>("typed");
    QTest::addColumn<int>("row");
    QTest::addColumn<QTime>("result");

    // Row n stands for n half hours after midnight: 26 is 13:00 and 47 is 23:30. Hour and minute
    // are replaced, the seconds stay, so 09:15:42 becomes 13:00:42.
    QTest::newRow("13:00 over 09:15:42") << QTime(9, 15, 42) << 26 << QTime(13, 0, 42);
    QTest::newRow("00:00 over 23:59:05") << QTime(23, 59, 5) << 0 << QTime(0, 0, 5);
    QTest::newRow("23:30 over 00:00:00") << QTime(0, 0, 0) << 47 << QTime(23, 30, 0);
}

void tst_KvDateTimeEdit::halfHourKeepsTypedSeconds()
{
    QFETCH(QTime, typed);
    QFETCH(int, row);
    QFETCH(QTime, result);

    KvDateTimeEditPopup popup;
    popup.timeEdit()->setTime(typed);
    popup.timeList()->setCurrentRow(row);
    QCOMPARE(popup.timeEdit()->time(), result);
}

void tst_KvDateTimeEdit::yesCombinesPickedDayAndTime()
{
    // The spy is connected before the popup opens, so the count of one below also shows that
    // opening and picking a day emit nothing.
    QSignalSpy changed(m_edit, &KvDateTimeEdit::dateChangeEvent);
    QTest::mousePress(m_edit, Qt::LeftButton, Qt::NoModifier, QPoint(m_edit->width() - 5, 12));
    KvDateTimeEditPopup* popup = m_edit->popup();
    QVERIFY(popup->isVisible());
    // March 2024 starts at index 5: the 12th is at index 16.
    KvCalendarButton* twelfth = popup->calendar()->dayButton(16);
    QCOMPARE(twelfth->date(), QDate(2024, 3, 12));
    twelfth->click();
    popup->yesButton()->click();
    QCOMPARE(changed.count(), 1);
    // The signal carries the new value as its first argument: the picked day with the time the
    // popup took over on opening, seconds included.
    QCOMPARE(changed.at(0).at(0).toDateTime(), at("2024-03-12 10:20:30"));
    QCOMPARE(m_edit->dateTime(), at("2024-03-12 10:20:30"));
    QVERIFY(!popup->isVisible());
}

void tst_KvDateTimeEdit::yesAfterPickingDayOfNextMonth()
{
    QSignalSpy changed(m_edit, &KvDateTimeEdit::dateChangeEvent);
    QTest::mousePress(m_edit, Qt::LeftButton, Qt::NoModifier, QPoint(m_edit->width() - 5, 12));
    KvDateTimeEditPopup* popup = m_edit->popup();
    // 1 April is at index 36, so 5 April is at 40. Clicking it redraws the calendar for April,
    // after which this button no longer stands for the same day.
    KvCalendarButton* grey = popup->calendar()->dayButton(40);
    QCOMPARE(grey->date(), QDate(2024, 4, 5));
    grey->click();
    QCOMPARE(popup->calendar()->currentDate(), QDate(2024, 4, 1));
    popup->timeList()->setCurrentRow(3); // 01:30, the seconds stay
    popup->yesButton()->click();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_edit->dateTime(), at("2024-04-05 01:30:30"));
}

// Picks another day (16 March) and time (05:00) first, so there is something to discard when the
// popup is hidden.
void tst_KvDateTimeEdit::closingWithoutYesChangesNothing()
{
    QSignalSpy changed(m_edit, &KvDateTimeEdit::dateChangeEvent);
    QTest::mousePress(m_edit, Qt::LeftButton, Qt::NoModifier, QPoint(m_edit->width() - 5, 12));
    KvDateTimeEditPopup* popup = m_edit->popup();
    popup->calendar()->dayButton(20)->click();
    popup->timeList()->setCurrentRow(10);
    popup->hide();
    // Runs the event loop for 50 ms and returns false if no signal arrives, which also catches a
    // notice sent late.
    QVERIFY(!changed.wait(50));
    QCOMPARE(m_edit->dateTime(), at("2024-03-05 10:20:30"));
}

void tst_KvDateTimeEdit::timeListHoldsHalfHours()
{
    KvDateTimeEditPopup popup;
    QCOMPARE(popup.objectName(), QStringLiteral("KvDateTimeEditPopup"));
    // Two entries for each of 24 hours; the last is 23:30, not 24:00.
    QCOMPARE(popup.timeList()->count(), 48);
    QCOMPARE(popup.timeList()->item(0)->text(), QStringLiteral("00:00"));
    QCOMPARE(popup.timeList()->item(1)->text(), QStringLiteral("00:30"));
    QCOMPARE(popup.timeList()->item(47)->text(), QStringLiteral("23:30"));
    // A Qt::Popup window is closed by a press outside it, which is what the reopening test above
    // imitates.
    QVERIFY(popup.windowFlags().testFlag(Qt::Popup));
    QCOMPARE(popup.yesButton()->text(), KVLanguage::text(1490));
}

// The slot is called directly with the popup closed: it has to set the value and notify exactly
// once by itself.
void tst_KvDateTimeEdit::slotSetsValueAndNotifies()
{
    QSignalSpy changed(m_edit, &KvDateTimeEdit::dateChangeEvent);
    m_edit->currentDateTimeChanged(at("2030-06-07 08:09:10"));
    QCOMPARE(m_edit->dateTime(), at("2030-06-07 08:09:10"));
    QCOMPARE(changed.count(), 1);
}

QTEST_MAIN(tst_KvDateTimeEdit)
#include "tst_kvdatetimeedit.moc"
