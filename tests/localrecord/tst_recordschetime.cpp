/*
 * Sends mouse events straight to the board of a day bar and reads the outcome back as a 48-bit
 * array from schedule(). init() builds a new window and bar for each run, and cleanup() deletes
 * them. Event positions are computed from the board's current cell width, so the tests don't
 * depend on exact pixels. What is painted is checked through selectedRegion(), dragRect() and one
 * grabbed image.
 */
#include "kvtestsupport.h"

#include "localrecord/widget_recordsche_time.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

// The day bar: 48 half-hour cells painted with the mouse under a 24-hour ruler.

class tst_RecordScheTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void freshBarIsClear();
    void pressOnAClearCellSetsExactlyIt();
    void dragFromASetCellClearsTheRun();
    void dragPastAnEdge_data();
    void dragPastAnEdge();
    void otherButtonsChangeNothing();
    void disabledBarIgnoresTheMouseButShowsItsMask();
    void rulerLabels();
    void cellsFollowAResize();
    void screenshot();

private:
    // Looked up through m_bar at each call, because every run has a new bar and with it a new
    // board.
    RecScheduleBoard* board() const { return m_bar->ruler()->board(); }
    QPoint cellCentre(int column) const;
    static QBitArray mask(std::initializer_list<int> cells);
    void send(QEvent::Type type, const QPoint& at, Qt::MouseButton button);
    void drag(int fromColumn, const QPoint& to);

    // Owns m_bar as its child widget.
    QWidget* m_window = nullptr;
    Widget_RecordSche_time* m_bar = nullptr;
};

void tst_RecordScheTime::init()
{
    m_window = new QWidget;
    m_bar = new Widget_RecordSche_time(m_window);
    // 490 pixels over 48 cells leave at most about 10 pixels for a cell.
    m_bar->setGeometry(0, 0, 490, 60);
    m_window->resize(490, 60);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // cellCentre() depends on the cell width, so wait until the board has its size; on very narrow
    // cells, neighbours could not be told apart.
    QTRY_VERIFY(board()->cellWidth() > 5);
}

void tst_RecordScheTime::cleanup()
{
    // Deletes the bar as well. m_bar keeps its old value until the next init(), so it must not be
    // used in between.
    delete m_window;
    m_window = nullptr;
}

// Aims at the middle of a cell, so that cutting down to whole pixels can't slip into a neighbour:
// with cells 10 wide, column 7 gives x = 75.
QPoint tst_RecordScheTime::cellCentre(int column) const
{
    return QPoint(int((column + 0.5) * board()->cellWidth()), board()->height() / 2);
}

// Cells must lie between 0 and 47, since setBit() does not grow the array.
QBitArray tst_RecordScheTime::mask(std::initializer_list<int> cells)
{
    QBitArray bits(48);
    for (int cell : cells)
        bits.setBit(cell);
    return bits;
}

void tst_RecordScheTime::send(QEvent::Type type, const QPoint& at, Qt::MouseButton button)
{
    // Follows Qt's rules for mouse events: a release no longer lists its button as held, and a
    // move names no button of its own but lists the held one.
    const Qt::MouseButtons held
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), board()->mapToGlobal(QPointF(at)),
        type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    // sendEvent() returns after the board has handled the event, so callers can check the result
    // at once.
    QApplication::sendEvent(board(), &event);
}

// Sends a single move straight to the end point. The cells in between get no event of their own,
// so the board has to fill the whole run from the start and end positions.
void tst_RecordScheTime::drag(int fromColumn, const QPoint& to)
{
    send(QEvent::MouseButtonPress, cellCentre(fromColumn), Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton);
}

void tst_RecordScheTime::freshBarIsClear()
{
    QCOMPARE(m_bar->schedule(), QBitArray(48));
    QVERIFY(!m_bar->isEditDisabled());
    QVERIFY(board()->selectedRegion().isEmpty());
}

void tst_RecordScheTime::pressOnAClearCellSetsExactlyIt()
{
    send(QEvent::MouseButtonPress, cellCentre(7), Qt::LeftButton);
    // The drag rectangle covers the pressed cell at once.
    QCOMPARE(board()->dragRect().left(), int(7 * board()->cellWidth()));
    send(QEvent::MouseButtonRelease, cellCentre(7), Qt::LeftButton);
    QCOMPARE(m_bar->schedule(), mask({ 7 }));
    // The release ends the drag, so no rectangle may be left over.
    QVERIFY(board()->dragRect().isEmpty());
}

void tst_RecordScheTime::dragFromASetCellClearsTheRun()
{
    // The drag runs from 5 to 10. Cells 5, 6 and 9 are cleared, and 7, 8 and 10, already clear,
    // stay clear: the pressed cell decides for the whole run, and cells are not flipped one by
    // one. 3 and 20 lie outside it.
    m_bar->setSchedule(mask({ 3, 5, 6, 9, 20 }));
    drag(5, cellCentre(10));
    QCOMPARE(m_bar->schedule(), mask({ 3, 20 }));
}

void tst_RecordScheTime::dragPastAnEdge_data()
{
    QTest::addColumn<bool>("toTheLeft");
    QTest::addColumn<bool>("startSet");
    QTest::newRow("left, sets 0 to 10") << true << false;
    QTest::newRow("left, clears 0 to 10") << true << true;
    QTest::newRow("right, sets 10 to 47") << false << false;
    QTest::newRow("right, clears 10 to 47") << false << true;
}

void tst_RecordScheTime::dragPastAnEdge()
{
    QFETCH(bool, toTheLeft);
    QFETCH(bool, startSet);
    // Every cell starts in the same state, so after the drag the changed run stands out from the
    // rest.
    QBitArray start(48, startSet);
    m_bar->setSchedule(start);
    // Both points lie 40 pixels outside the board, so the run has to stop at cell 0 or 47.
    const QPoint outside = toTheLeft ? QPoint(-40, board()->height() / 2) : QPoint(board()->width() + 40, 3);
    drag(10, outside);
    QBitArray expected = start;
    const int first = toTheLeft ? 0 : 10;
    const int last = toTheLeft ? 10 : 47;
    // Both ends count: a drag to the left on a clear bar sets 0 to 10 and leaves 11 to 47 clear.
    for (int c = first; c <= last; ++c)
        expected.setBit(c, !startSet);
    QCOMPARE(m_bar->schedule(), expected);
}

void tst_RecordScheTime::otherButtonsChangeNothing()
{
    // A left drag that cleared cell 5 is the last thing the board remembers ...
    m_bar->setSchedule(mask({ 5 }));
    drag(5, cellCentre(5));
    QCOMPARE(m_bar->schedule(), QBitArray(48));
    m_bar->setSchedule(mask({ 5 }));
    // ... and a right click over it must not repeat it.
    send(QEvent::MouseButtonPress, cellCentre(5), Qt::RightButton);
    send(QEvent::MouseButtonRelease, cellCentre(5), Qt::RightButton);
    QCOMPARE(m_bar->schedule(), mask({ 5 }));
}

void tst_RecordScheTime::disabledBarIgnoresTheMouseButShowsItsMask()
{
    m_bar->setSchedule(mask({ 0, 47 }));
    m_bar->setEditDisabled(true);
    QVERIFY(m_bar->isEditDisabled());
    // Cell 0 is set and cell 30 is clear, so neither clearing nor setting may work while editing
    // is disabled.
    QTest::mouseClick(board(), Qt::LeftButton, {}, cellCentre(0));
    QTest::mouseClick(board(), Qt::LeftButton, {}, cellCentre(30));
    QCOMPARE(m_bar->schedule(), mask({ 0, 47 }));
    QVERIFY(board()->selectedRegion().contains(cellCentre(0)));
    QVERIFY(board()->selectedRegion().contains(cellCentre(47)));
    m_bar->setEditDisabled(false);
    QVERIFY(!m_bar->isEditDisabled());
    // The same click that was ignored above now sets cell 30, which shows that the position was a
    // good one.
    QTest::mouseClick(board(), Qt::LeftButton, {}, cellCentre(30));
    QCOMPARE(m_bar->schedule(), mask({ 0, 30, 47 }));
}

void tst_RecordScheTime::rulerLabels()
{
    const QStringList labels = RecScheduleWidget::labels();
    // One label for every two hours from 0 to 24, both ends included: index 11 is hour 22 and
    // index 12 is the closing midnight.
    QCOMPARE(labels.size(), 13);
    QCOMPARE(labels.first(), QStringLiteral("0"));
    QCOMPARE(labels.at(1), QStringLiteral("2"));
    QCOMPARE(labels.at(11), QStringLiteral("22"));
    // Midnight again, not 24.
    QCOMPARE(labels.last(), QStringLiteral("0"));
}

void tst_RecordScheTime::cellsFollowAResize()
{
    m_bar->setSchedule(mask({ 47 }));
    const double before = board()->cellWidth();
    m_bar->setGeometry(0, 0, 970, 60);
    // The bar goes from 490 to 970 pixels, nearly twice as wide, so a factor of 1.5 is reached
    // only once the board has followed.
    QTRY_VERIFY(board()->cellWidth() > before * 1.5);
    // A board 961 pixels wide, for example, has cells of exactly 20 pixels.
    QCOMPARE(board()->cellWidth(), (board()->width() - 1) / 48.0);
    QCOMPARE(board()->selectedRegion().boundingRect().left(), int(47 * board()->cellWidth()));
    QVERIFY(board()->selectedRegion().contains(cellCentre(47)));
    QVERIFY(!board()->selectedRegion().contains(cellCentre(46)));
}

void tst_RecordScheTime::screenshot()
{
    // 08:00 to 09:30 and 18:00 to 21:00.
    m_bar->setSchedule(mask({ 16, 17, 18, 36, 37, 38, 39, 40, 41 }));
    // Lets events that are already waiting run before the window is grabbed.
    QTest::qWait(0);
    const QImage image = m_window->grab().toImage();
    QVERIFY(!image.isNull());
    // A set cell shows the fill colour.
    const QPoint inside = board()->mapTo(m_window, cellCentre(17));
    // `inside` is in widget coordinates, which match the pixels of the image at a device pixel
    // ratio of 1.
    QCOMPARE(image.pixelColor(inside), QColor(0, 150, 30));
    const QString path = QDir(KvTest::homePath()).absoluteFilePath(QStringLiteral("daybar.png"));
    QVERIFY(image.save(path));
}

QTEST_MAIN(tst_RecordScheTime)
#include "tst_recordschetime.moc"
