/*
 * Presses the PTZ panel's buttons with simulated input and compares the numbers carried by its
 * three signals. For each case or data row init() builds and shows a new panel with one spy per
 * signal, and cleanup() drops them, so each case starts with empty records and a fresh slider. The
 * language table is loaded once for the whole run, because tool buttons are found by their
 * translated tips and dialog buttons by their translated captions. The auto scan toggle outlives
 * the panels, which ties its case to the first place in the run.
 */
#include "kvtestsupport.h"

#include "common/kvlanguage.h"
#include "liveview/widget_mainview_ptz.h"
#include "liveview/widget_mainview_ptz_preset_informatiom.h"
#include "widgets/dialog_base.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

// The PTZ panel's requests: what each button sends, when, and what sends nothing.

namespace {

using Request = QList<uint>;

// Turns the recorded emissions into plain numbers, oldest first, so one comparison checks count,
// order and arguments together. An argument that cannot be converted reads as 0.
QList<Request> requests(const QSignalSpy& spy)
{
    QList<Request> result;
    for (const QList<QVariant>& arguments : spy) {
        Request request;
        for (const QVariant& argument : arguments)
            request << argument.toUInt();
        result << request;
    }
    return result;
}

// Finds a button by the text its tip has in the loaded table, so the table must be the one the
// panel was built with. The first match wins, and nullptr means that no tip matched.
QToolButton* toolButtonWithTip(QWidget* panel, int tipText)
{
    for (QToolButton* button : panel->findChildren<QToolButton*>()) {
        if (button->toolTip() == KVLanguage::text(tipText))
            return button;
    }
    return nullptr;
}

// Answers the next modal dialog by clicking its button with the given text, and records the
// dialog's title bar text through the body's class.
std::unique_ptr<QTimer> answerNextDialog(const QString& buttonText, bool* asked)
{
    // The callers read the asked flag as soon as the click returns, so the answer has to come
    // while the dialog is still open; a timer does that from the dialog's own event loop. The
    // caller must hold on to the returned timer, as destroying it ends the polling, and the flag
    // must live at least as long.
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(5);
    QTimer* raw = timer.get();
    QObject::connect(raw, &QTimer::timeout, raw, [raw, buttonText, asked] {
        // While no modal dialog is up, or its body is of another class, the timer keeps running
        // and looks again 5 ms later.
        auto* shell = qobject_cast<Dialog_Base*>(QApplication::activeModalWidget());
        if (!shell)
            return;
        auto* body = qobject_cast<widget_mainview_ptz_preset_informatiom*>(shell->bodyWidget());
        if (!body)
            return;
        *asked = true;
        // Stopped before the click, so that a timeout during the closing of the dialog cannot
        // answer a second time.
        raw->stop();
        for (QPushButton* button : body->findChildren<QPushButton*>()) {
            if (button->text() == buttonText) {
                button->click();
                return;
            }
        }
        // With no button of that caption the dialog is cancelled, since leaving it open would
        // block the test. The asked flag is set in this case too.
        shell->closeDialog(Cancel);
    });
    timer->start();
    return timer;
}

} // namespace

class tst_Widget_MainView_PTZ : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // First: the scan toggle is shared by the whole process and starts where the first click
    // sends a start.
    void autoScanAlternatesAcrossPanels();
    void pressAndReleaseSendTheButtonsWord_data();
    void pressAndReleaseSendTheButtonsWord();
    void speedIsReadAtPressAndAtRelease();
    void doubleClickSendsStartStopStop();
    void speedButtonsStayWithinTheSlider_data();
    void speedButtonsStayWithinTheSlider();
    void opensOnTheCruisePage();
    void presetRowsShowTheirNumbers();
    void presetButtonsWithoutCurrentRowSendNothing();
    void presetCallAndSetSendTheRow_data();
    void presetCallAndSetSendTheRow();
    void presetClearAsksFirst_data();
    void presetClearAsksFirst();
    void cruiseButtonsAlwaysSend();

private:
    QPushButton* button(const char* name) const;

    // Declared before the spies, so it is destroyed after them even if cleanup() has not run.
    std::unique_ptr<Widget_MainView_PTZ> m_panel;
    std::unique_ptr<QSignalSpy> m_normal;
    std::unique_ptr<QSignalSpy> m_preset;
    std::unique_ptr<QSignalSpy> m_cruise;
};

void tst_Widget_MainView_PTZ::initTestCase()
{
    KvTest::setUpIdentity();
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    // An empty text would equal the tip of any button that has none, and toolButtonWithTip() would
    // then return the wrong button.
    QVERIFY(!KVLanguage::text(1040).isEmpty());
}

void tst_Widget_MainView_PTZ::cleanupTestCase()
{
    KVLanguage::release();
}

void tst_Widget_MainView_PTZ::init()
{
    m_panel = std::make_unique<Widget_MainView_PTZ>();
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    // Attached after the panel is shown, so the records hold only what the case itself sets off.
    m_normal = std::make_unique<QSignalSpy>(m_panel.get(), &Widget_MainView_PTZ::ptzNormalCtrlReq);
    m_preset = std::make_unique<QSignalSpy>(m_panel.get(), &Widget_MainView_PTZ::ptzPresetCtrlReq);
    m_cruise = std::make_unique<QSignalSpy>(m_panel.get(), &Widget_MainView_PTZ::ptzCruiseCtrlReq);
}

void tst_Widget_MainView_PTZ::cleanup()
{
    m_normal.reset();
    m_preset.reset();
    m_cruise.reset();
    m_panel.reset();
}

QPushButton* tst_Widget_MainView_PTZ::button(const char* name) const
{
    return m_panel->findChild<QPushButton*>(QLatin1String(name));
}

// Three clicks over two panels give 0, 1, 0 as the second number. With a toggle per panel the
// second panel would send 0 and the first would send 1 on its second click. The odd number of
// clicks leaves the toggle moved on by one, so the case could not pass twice in one process.
void tst_Widget_MainView_PTZ::autoScanAlternatesAcrossPanels()
{
    Widget_MainView_PTZ second;
    QSignalSpy secondSpy(&second, &Widget_MainView_PTZ::ptzNormalCtrlReq);
    QPushButton* scan = button("left_middle_middle");
    QVERIFY(scan);
    QTest::mouseClick(scan, Qt::LeftButton);
    // The second panel is never shown, so its button is triggered directly instead of by a mouse
    // event.
    second.findChild<QPushButton*>(QStringLiteral("left_middle_middle"))->click();
    QTest::mouseClick(scan, Qt::LeftButton);
    QCOMPARE(requests(*m_normal), QList<Request>({ { 21, 0, 50 }, { 21, 0, 50 } }));
    QCOMPARE(requests(secondSpy), QList<Request>({ { 21, 1, 50 } }));
}

// Each row gives the first number of the request. The second is 0 for the press and 1 for the
// release, and the third is the slider value, 50 in a new panel.
void tst_Widget_MainView_PTZ::pressAndReleaseSendTheButtonsWord_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Qt::MouseButton>("mouseButton");
    QTest::addColumn<uint>("command");

    const struct
    {
        const char* name;
        uint command;
    } buttons[] = {
        { "left_top_left", 5 },
        { "left_top_above", 1 },
        { "left_top_right", 6 },
        { "left_middle_left", 3 },
        { "left_middle_right", 4 },
        { "left_bottom_left", 7 },
        { "left_bottom_below", 2 },
        { "left_bottom_right", 8 },
        { "right_top_plus", 11 },
        { "right_top_minus", 12 },
        // The focus row runs the other way round.
        { "right_middle_plus", 14 },
        { "right_middle_minus", 13 },
        { "right_bottom_plus", 15 },
        { "right_bottom_minus", 16 },
    };
    for (const auto& entry : buttons)
        QTest::newRow(entry.name) << QString::fromLatin1(entry.name) << Qt::LeftButton << entry.command;
    // Requests follow the press and release of other mouse buttons too, although these do not make
    // a push button emit clicked().
    QTest::newRow("right mouse button") << QStringLiteral("left_top_above") << Qt::RightButton << 1u;
    QTest::newRow("middle mouse button") << QStringLiteral("right_middle_plus") << Qt::MiddleButton << 14u;
}

void tst_Widget_MainView_PTZ::pressAndReleaseSendTheButtonsWord()
{
    QFETCH(QString, name);
    QFETCH(Qt::MouseButton, mouseButton);
    QFETCH(uint, command);
    QPushButton* watched = m_panel->findChild<QPushButton*>(name);
    QVERIFY(watched);
    QSignalSpy clicked(watched, &QPushButton::clicked);
    QTest::mousePress(watched, mouseButton);
    // Compared before the release, which shows that the start goes out on the press and does not
    // wait for a complete click.
    QCOMPARE(requests(*m_normal), QList<Request>({ { command, 0, 50 } }));
    QTest::mouseRelease(watched, mouseButton);
    QCOMPARE(requests(*m_normal), QList<Request>({ { command, 0, 50 }, { command, 1, 50 } }));
    // The panel lets the button have the press: a left press and release still click it.
    QCOMPARE(clicked.count(), mouseButton == Qt::LeftButton ? 1 : 0);
    QCOMPARE(m_preset->count(), 0);
    QCOMPARE(m_cruise->count(), 0);
}

// The slider is moved while the button is held down: the start carries 0 and the stop carries 73,
// so the speed is read anew for each request and not remembered from the press.
void tst_Widget_MainView_PTZ::speedIsReadAtPressAndAtRelease()
{
    auto* slider = m_panel->findChild<QSlider*>(QStringLiteral("ptzhorizontalSlider"));
    QVERIFY(slider);
    slider->setValue(0);
    QPushButton* up = button("left_top_above");
    QTest::mousePress(up, Qt::LeftButton);
    slider->setValue(73);
    QTest::mouseRelease(up, Qt::LeftButton);
    QCOMPARE(requests(*m_normal), QList<Request>({ { 1, 0, 0 }, { 1, 1, 73 } }));
}

void tst_Widget_MainView_PTZ::doubleClickSendsStartStopStop()
{
    QPushButton* left = button("left_middle_left");
    // What the window system delivers for a double click: press, release, double click, release.
    QTest::mousePress(left, Qt::LeftButton);
    QTest::mouseRelease(left, Qt::LeftButton);
    const QPointF middle = QRectF(left->rect()).center();
    // In a double click this event takes the place of the second press. The panel sends nothing
    // for it, yet the release after it still sends a stop, hence one start and two stops.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, middle, left->mapToGlobal(middle), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(left, &doubleClick);
    QTest::mouseRelease(left, Qt::LeftButton);
    QCOMPARE(requests(*m_normal), QList<Request>({ { 3, 0, 50 }, { 3, 1, 50 }, { 3, 1, 50 } }));
    // Neither hovering nor keys send anything.
    QTest::mouseMove(left);
    // The space key clicks a focused push button without a mouse press, so a request here would
    // mean that the panel also listens to clicks or keys.
    QTest::keyClick(left, Qt::Key_Space);
    QCOMPARE(m_normal->count(), 3);
}

// One click moves the slider by one, and both ends of the range hold: 50 goes to 49, 99 goes to
// 100, while 0 and 100 stay where they are.
void tst_Widget_MainView_PTZ::speedButtonsStayWithinTheSlider_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("faster");
    QTest::addColumn<int>("expected");
    QTest::newRow("minus at 0") << 0 << false << 0;
    QTest::newRow("minus at 50") << 50 << false << 49;
    QTest::newRow("plus at 99") << 99 << true << 100;
    QTest::newRow("plus at 100") << 100 << true << 100;
}

void tst_Widget_MainView_PTZ::speedButtonsStayWithinTheSlider()
{
    QFETCH(int, start);
    QFETCH(bool, faster);
    QFETCH(int, expected);
    auto* slider = m_panel->findChild<QSlider*>(QStringLiteral("ptzhorizontalSlider"));
    slider->setValue(start);
    // The two speed buttons lie either side of the slider in its frame.
    const QList<QToolButton*> speedButtons
        = slider->parentWidget()->findChildren<QToolButton*>(QStringLiteral("toolbutton"));
    QCOMPARE(speedButtons.size(), 2);
    QToolButton* minus = speedButtons.at(0);
    QToolButton* plus = speedButtons.at(1);
    // Both buttons carry the same object name, and findChildren() does not sort by position on
    // screen. The one further left is taken as minus.
    if (minus->x() > plus->x())
        std::swap(minus, plus);
    QTest::mouseClick(faster ? plus : minus, Qt::LeftButton);
    QCOMPARE(slider->value(), expected);
    // Pressing a direction button shows that the new slider value really reaches the request as
    // its speed.
    QTest::mousePress(button("left_bottom_right"), Qt::LeftButton);
    QCOMPARE(requests(*m_normal), QList<Request>({ { 8, 0, uint(expected) } }));
    // Releases the button so that it is not left held down; the stop this sends is not compared.
    QTest::mouseRelease(button("left_bottom_right"), Qt::LeftButton);
}

void tst_Widget_MainView_PTZ::opensOnTheCruisePage()
{
    auto* pages = m_panel->findChild<QStackedWidget*>(QStringLiteral("ptzstackedWidget"));
    QVERIFY(pages);
    QCOMPARE(pages->currentIndex(), 1);
    // A stacked widget shows only its current page, so the visibility of a button on it confirms
    // the page as well as the index does.
    QVERIFY(toolButtonWithTip(m_panel.get(), 1041)->isVisible());
    QTest::mouseClick(button("presetButton"), Qt::LeftButton);
    QCOMPARE(pages->currentIndex(), 0);
    QVERIFY(toolButtonWithTip(m_panel.get(), 1040)->isVisible());
    QTest::mouseClick(button("patternButton"), Qt::LeftButton);
    QCOMPARE(pages->currentIndex(), 1);
}

// The label is the row plus one, padded to two digits: row 0 shows "01", row 9 shows "10" and row
// 254 shows "255".
void tst_Widget_MainView_PTZ::presetRowsShowTheirNumbers()
{
    auto* table = m_panel->findChild<QTableWidget*>(QStringLiteral("presettable"));
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 255);
    QCOMPARE(table->columnCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("01"));
    QCOMPARE(table->item(8, 0)->text(), QStringLiteral("09"));
    QCOMPARE(table->item(9, 0)->text(), QStringLiteral("10"));
    QCOMPARE(table->item(254, 0)->text(), QStringLiteral("255"));
    QCOMPARE(table->horizontalHeaderItem(0)->text(), KVLanguage::text(1048));
}

void tst_Widget_MainView_PTZ::presetButtonsWithoutCurrentRowSendNothing()
{
    QTest::mouseClick(button("presetButton"), Qt::LeftButton);
    auto* table = m_panel->findChild<QTableWidget*>(QStringLiteral("presettable"));
    // The first row shows selected but is not chosen.
    QVERIFY(table->item(0, 0)->isSelected());
    bool asked = false;
    // Kept running although no dialog is expected. If one did open, it would be answered and
    // recorded in the flag instead of blocking the case.
    const auto answer = answerNextDialog(KVLanguage::text(1490), &asked);
    for (int tip : { 1040, 1039, 1038 })
        toolButtonWithTip(m_panel.get(), tip)->click();
    QCOMPARE(m_preset->count(), 0);
    QVERIFY(!asked);
    QVERIFY(!QApplication::activeModalWidget());
}

// Rows 0 and 254 are the two ends of the 255-row table, where a request that is off by one would
// show up.
void tst_Widget_MainView_PTZ::presetCallAndSetSendTheRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("tip");
    QTest::addColumn<uint>("command");
    QTest::newRow("call first") << 0 << 1040 << 93u;
    QTest::newRow("set first") << 0 << 1039 << 91u;
    QTest::newRow("call last") << 254 << 1040 << 93u;
    QTest::newRow("set last") << 254 << 1039 << 91u;
}

void tst_Widget_MainView_PTZ::presetCallAndSetSendTheRow()
{
    QFETCH(int, row);
    QFETCH(int, tip);
    QFETCH(uint, command);
    QTest::mouseClick(button("presetButton"), Qt::LeftButton);
    auto* table = m_panel->findChild<QTableWidget*>(QStringLiteral("presettable"));
    // The buttons act on the table's current row, so it has to be set first; the selection that a
    // new table shows is not enough.
    table->setCurrentCell(row, 0);
    QTest::mouseClick(toolButtonWithTip(m_panel.get(), tip), Qt::LeftButton);
    // The request carries the row counted from 0 and not the label, so the row that reads "255"
    // sends 254.
    QCOMPARE(requests(*m_preset), QList<Request>({ { uint(row), command } }));
    QCOMPARE(m_normal->count(), 0);
}

// The answers are text numbers, looked up in the loaded table to find the caption of the button to
// click.
void tst_Widget_MainView_PTZ::presetClearAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("sent");
    QTest::newRow("yes") << 1490 << true;
    QTest::newRow("cancel") << 1488 << false;
}

void tst_Widget_MainView_PTZ::presetClearAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, sent);
    QTest::mouseClick(button("presetButton"), Qt::LeftButton);
    auto* table = m_panel->findChild<QTableWidget*>(QStringLiteral("presettable"));
    table->setCurrentCell(254, 0);
    bool asked = false;
    const auto answering = answerNextDialog(KVLanguage::text(answer), &asked);
    // This click returns only once the dialog has been answered, so the timer has to be started
    // before it.
    toolButtonWithTip(m_panel.get(), 1038)->click();
    QVERIFY(asked);
    // Only the confirmed row may send, and then exactly one request, with the row and 92; after
    // cancel the record stays empty.
    QCOMPARE(requests(*m_preset), sent ? QList<Request>({ { 254, 92 } }) : QList<Request>());
    QVERIFY(!QApplication::activeModalWidget());
}

// The panel opens on the cruise page, so both buttons can be clicked without switching. Stop sends
// 1 and start sends 0. A stop before any start and a second start in a row are both sent, so the
// panel does not filter by what it sent before.
void tst_Widget_MainView_PTZ::cruiseButtonsAlwaysSend()
{
    QToolButton* stop = toolButtonWithTip(m_panel.get(), 1042);
    QToolButton* start = toolButtonWithTip(m_panel.get(), 1041);
    QTest::mouseClick(stop, Qt::LeftButton);
    QTest::mouseClick(start, Qt::LeftButton);
    QTest::mouseClick(start, Qt::LeftButton);
    QTest::mouseClick(stop, Qt::LeftButton);
    QCOMPARE(requests(*m_cruise), QList<Request>({ { 1, 0 }, { 0, 0 }, { 0, 0 }, { 1, 0 } }));
    QCOMPARE(m_normal->count(), 0);
}

QTEST_MAIN(tst_Widget_MainView_PTZ)
#include "tst_widget_mainview_ptz.moc"
