/*
 * Tests a schedule row, a header button followed by checkable cells, through its mask, mouse
 * handling, four-cell limit, change events and styling. Rows are children of a page that counts
 * change events, and most are made by makeRow(), which also settles the layout that mouse
 * positions depend on. Mouse input is sent as separate press, move and release events. The
 * tracking state is shared by the whole program, so it is cleared before and after each test.
 */
#include "remoteconfig/common/dragpushbutton.h"
#include "remoteconfig/common/recschedulebox.h"
#include "remoteconfig/frame/paramtracking.h"

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// A page that counts the change events its controls post.
class CountingPage : public QWidget
{
public:
    CountingPage() { setObjectName(QStringLiteral("pageWidget")); }
    int changes = 0;

protected:
    // Posted events arrive only when the event loop runs, so the tests process events before they
    // read `changes`.
    void customEvent(QEvent* event) override
    {
        if (event->type() == ParamTracking::ParamChangedEventType)
            ++changes;
    }
};

class tst_RecScheduleBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void maskRoundTripOn24CellsLeavesHeaderUnchecked();
    void rowOfMoreThan32CellsHasNoMask();
    void dragTogglesEachEnteredCellOnce();
    void pressOutsideTheCellsTogglesNothing();
    void fourCellLimitDisablesAndReenables();
    void programChangesPostNoEvent();
    void mouseChangePostsAnEventWhileTracking();
    void cellCountRenumbersAndAlignsLongRows_data();
    void cellCountRenumbersAndAlignsLongRows();
    void checkingTheLastCellChecksTheHeader();
    void oneStyleForEveryRow();

private:
    RecScheduleBox* makeRow(int cells, bool grid = false);
    QPoint cellCentre(RecScheduleBox* row, int index) const;
    void press(RecScheduleBox* row, int index);
    void moveTo(RecScheduleBox* row, int index);
    void release(RecScheduleBox* row, int index);

    // Parent of every row, so resetting it deletes the rows as well.
    std::unique_ptr<CountingPage> m_page;
};

void tst_RecScheduleBox::init()
{
    // A test that turned tracking on would otherwise make rows in the next one post events.
    paramTrackingState().clear();
    m_page = std::make_unique<CountingPage>();
    m_page->resize(900, 200);
}

void tst_RecScheduleBox::cleanup()
{
    m_page.reset();
    paramTrackingState().clear();
}

// Gives the header 40 pixels and each cell 20, with 10 to spare at the right: 8 cells make a row
// 210 wide.
RecScheduleBox* tst_RecScheduleBox::makeRow(int cells, bool grid)
{
    auto* row = new RecScheduleBox(m_page.get(), 1, grid);
    row->setCellCount(cells);
    row->setHeaderText(QStringLiteral("Row"));
    row->setHeaderWidth(40);
    row->move(0, 0);
    row->resize(40 + cells * 20 + 10, 20);
    // The cells have their final positions only once the page is shown and the layout has run;
    // cellCentre() would give wrong points before that.
    m_page->show();
    QCoreApplication::processEvents();
    row->layout()->activate();
    return row;
}

// Result is in the row's coordinates, ready for events sent to the row itself.
QPoint tst_RecScheduleBox::cellCentre(RecScheduleBox* row, int index) const
{
    return row->cell(index)->mapTo(row, row->cell(index)->rect().center());
}

// Mouse events go to the cell under the pointer, which leaves them to the row, as Qt does.
void tst_RecScheduleBox::press(RecScheduleBox* row, int index)
{
    DragPushButton* cell = row->cell(index);
    const QPointF local = cell->rect().center();
    QMouseEvent event(QEvent::MouseButtonPress, local, cell->mapToGlobal(local), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers at once, so the row has handled the press when this returns.
    QApplication::sendEvent(cell, &event);
}

void tst_RecScheduleBox::moveTo(RecScheduleBox* row, int index)
{
    // The pressed cell receives every move; positions are in its coordinates.
    DragPushButton* pressed = row->cell(3);
    // The position is taken relative to cell 3, so a drag has to begin with press(row, 3). Moving
    // to cell 5 gives a point about 40 pixels right of cell 3's centre, outside that cell.
    const QPointF local = pressed->mapFrom(row, cellCentre(row, index));
    // A move is caused by no button, but the left one is still held: hence NoButton first and
    // LeftButton in the state.
    QMouseEvent event(
        QEvent::MouseMove, local, pressed->mapToGlobal(local), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pressed, &event);
}

void tst_RecScheduleBox::release(RecScheduleBox* row, int index)
{
    DragPushButton* cell = row->cell(index);
    const QPointF local = cell->rect().center();
    // The state after a release no longer contains the released button, so it is NoButton here.
    QMouseEvent event(QEvent::MouseButtonRelease, local, cell->mapToGlobal(local), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(cell, &event);
}

void tst_RecScheduleBox::maskRoundTripOn24CellsLeavesHeaderUnchecked()
{
    RecScheduleBox* row = makeRow(24);
    // Bit n stands for cell n, so this mask checks cells 16 to 23 and leaves 0 to 15 unchecked.
    // With cells left unchecked, the header must stay unchecked too.
    const int mask = 0x00FF0000;
    row->setCheckedMask(mask);
    QCOMPARE(row->checkedMask(), mask);
    for (int i = 0; i < 24; ++i)
        QCOMPARE(row->cell(i)->isChecked(), i >= 16);
    QVERIFY(!row->header()->isChecked());
}

void tst_RecScheduleBox::rowOfMoreThan32CellsHasNoMask()
{
    // One cell more than an int has bits. Reading gives 0 even though a cell is checked, and
    // writing is ignored.
    RecScheduleBox* row = makeRow(33);
    row->cell(0)->setChecked(true);
    QCOMPARE(row->checkedMask(), 0);
    // Asks for cells 1 and 2 and leaves out cell 0. As cell 0 stays checked below, the call
    // neither sets nor clears anything.
    row->setCheckedMask(0x6);
    QVERIFY(!row->cell(1)->isChecked());
    QVERIFY(!row->cell(2)->isChecked());
    QVERIFY(row->cell(0)->isChecked());
}

void tst_RecScheduleBox::dragTogglesEachEnteredCellOnce()
{
    RecScheduleBox* row = makeRow(8);
    row->setCheckedMask(0x20); // cell 5 checked before the drag
    press(row, 3);
    // From 0x20, toggling cells 3, 4, 5, 6 and 5 gives 0x28, 0x38, 0x18, 0x58 and 0x78. The
    // release over cell 5 adds no further toggle.
    for (int index : { 4, 5, 6, 5 })
        moveTo(row, index);
    release(row, 5);
    QVERIFY(row->cell(3)->isChecked());
    QVERIFY(row->cell(4)->isChecked());
    QVERIFY(row->cell(6)->isChecked());
    QVERIFY(row->cell(5)->isChecked()); // toggled twice: as it was
    QCOMPARE(row->checkedMask(), 0x78);
}

void tst_RecScheduleBox::pressOutsideTheCellsTogglesNothing()
{
    RecScheduleBox* row = makeRow(8);
    // The points lie in the spare strip at the right end, above the row and below it. The last two
    // have an x within the cells, so the row must check the height as well as the column.
    for (const QPoint& point : { QPoint(row->width() - 2, 10), QPoint(60, -5), QPoint(60, 30) }) {
        QMouseEvent event(QEvent::MouseButtonPress, point, row->mapToGlobal(point), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &event);
        QMouseEvent up(QEvent::MouseButtonRelease, point, row->mapToGlobal(point), Qt::LeftButton,
            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(row, &up);
    }
    QCOMPARE(row->checkedMask(), 0);
}

void tst_RecScheduleBox::fourCellLimitDisablesAndReenables()
{
    RecScheduleBox* row = makeRow(8);
    row->setFourCellLimit(true);
    // The header is disabled as soon as the limit is applied, before any cell is checked.
    row->applyHeaderLimit();
    QVERIFY(!row->header()->isEnabled());
    for (int index : { 0, 1, 2, 3 }) {
        press(row, index);
        release(row, index);
    }
    QCOMPARE(row->checkedCount(), 4);
    // With four cells checked the rest are locked; the checked ones must stay usable so that one
    // can be given up.
    for (int i = 4; i < 8; ++i)
        QVERIFY(!row->cell(i)->isEnabled());
    // A press on a disabled cell reaches the row through the container and does nothing.
    const QPoint point = cellCentre(row, 6);
    QMouseEvent event(QEvent::MouseButtonPress, point, row->mapToGlobal(point), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &event);
    QCOMPARE(row->checkedCount(), 4);
    QVERIFY(!row->cell(6)->isChecked());
    // Ends the press sent to the row above. It must not toggle cell 1: only the press and release
    // that follow do, taking the count from 4 to 3 and unlocking the other cells.
    release(row, 1);
    press(row, 1);
    release(row, 1);
    QCOMPARE(row->checkedCount(), 3);
    for (int i = 4; i < 8; ++i)
        QVERIFY(row->cell(i)->isEnabled());
}

void tst_RecScheduleBox::programChangesPostNoEvent()
{
    // Tracking is on before the row is even built, so the missing events are due to the changes
    // coming from code and not to tracking being off.
    paramTrackingState().tracking = 1;
    RecScheduleBox* row = makeRow(24);
    row->setCheckedMask(0x0F);
    row->setAllButtonChecked(true);
    // Delivers whatever was posted; without it the count would be 0 in any case.
    QCoreApplication::processEvents();
    QCOMPARE(m_page->changes, 0);
}

void tst_RecScheduleBox::mouseChangePostsAnEventWhileTracking()
{
    RecScheduleBox* row = makeRow(8);
    press(row, 2);
    release(row, 2);
    QCoreApplication::processEvents();
    QCOMPARE(m_page->changes, 0); // tracking off: the page is being filled
    paramTrackingState().tracking = 1;
    // This click unchecks the cell the first one checked. It counts as a change all the same, and
    // as one event for press and release together.
    press(row, 2);
    release(row, 2);
    QTRY_COMPARE(m_page->changes, 1);
}

void tst_RecScheduleBox::cellCountRenumbersAndAlignsLongRows_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("leftAligned");
    // 16 and 17 sit on either side of the limit: only rows of more than 16 cells get left-aligned
    // text.
    QTest::newRow("16") << 16 << false;
    QTest::newRow("17") << 17 << true;
    QTest::newRow("24") << 24 << true;
}

void tst_RecScheduleBox::cellCountRenumbersAndAlignsLongRows()
{
    QFETCH(int, count);
    QFETCH(bool, leftAligned);
    // Not built with makeRow(), because the style sheet and first number are set before the cells
    // are created and must reach them.
    auto* row = new RecScheduleBox(m_page.get(), 1, false);
    row->setCellStyleSheet(QStringLiteral(":checked {background-color: green;}"));
    row->setFirstNumber(1);
    row->setCellCount(count);
    QCOMPARE(row->cellCount(), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(row->cell(i)->text(), QString::number(i + 1));
    // The alignment is added after the caller's style sheet and must not replace it, so the start
    // of the text is checked as well.
    const QString sheet = row->cell(count - 1)->styleSheet();
    QVERIFY(sheet.startsWith(QLatin1String(":checked {background-color: green;}")));
    QCOMPARE(sheet.contains(QLatin1String("text-align:left")), leftAligned);
}

void tst_RecScheduleBox::checkingTheLastCellChecksTheHeader()
{
    RecScheduleBox* row = makeRow(4);
    QSignalSpy toggled(row->header(), &QPushButton::toggled);
    // Checks cells 0 to 2 of 4, so the press on cell 3 completes the row and the mask goes from
    // 0x7 to 0xF.
    row->setCheckedMask(0x7);
    press(row, 3);
    release(row, 3);
    QVERIFY(row->header()->isChecked());
    // The header follows its cells silently: its state changes without a toggled() signal.
    QCOMPARE(toggled.count(), 0);
    QCOMPARE(row->checkedMask(), 0xF);
}

void tst_RecScheduleBox::oneStyleForEveryRow()
{
    RecScheduleBox* first = makeRow(4);
    auto* second = new RecScheduleBox(m_page.get(), 1, true);
    second->setCellCount(12);
    // The pointers are compared, so this asks for one shared style object across both rows, with
    // and without grid, and for cells and header alike.
    QVERIFY(RecScheduleBox::cellStyle());
    QCOMPARE(first->cell(0)->style(), RecScheduleBox::cellStyle());
    QCOMPARE(second->cell(11)->style(), RecScheduleBox::cellStyle());
    QCOMPARE(second->header()->style(), RecScheduleBox::cellStyle());
}

QTEST_MAIN(tst_RecScheduleBox)
#include "tst_recschedulebox.moc"
