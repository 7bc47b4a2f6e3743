/*
 * Drives a RubberWidget with hand-made mouse events and checks the selection bits it keeps in
 * m_mask. The mouse tests lay an 18 x 22 grid over a 220 x 180 widget, so that centre() can turn a
 * row and column into a point, and send() delivers press, move and release in that order. The
 * other tests call fillMask, clearMask and setMask directly and compare the 200 mask bytes. Cells
 * are numbered row by row, and cell n is bit n % 8 of byte n / 8.
 */
#include "remoteconfig/common/rubberwidget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <cstring>

class tst_RubberWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clickFlipsTheCellsBit_data();
    void clickFlipsTheCellsBit();
    void dragTogglesTheRectangleOnce();
    void shrinkingTheDragGivesCellsBack();
    void noGridSizesIgnoreTheMouseAndTheMask();
    void fillMaskSetsAll1600Bits();
    void setMaskCopiesTheGridsBytes();
    void setMaskIsCutAt200BytesAndTheCallersBuffer();

private:
    static void send(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons);
    // The centre of a cell of an 18 x 22 grid on a 220 x 180 widget (10 x 10 cells).
    static QPoint centre(int row, int column) { return QPoint(column * 10 + 5, row * 10 + 5); }
};

// A press or release names the left button as its cause, while a move has no causing button and
// shows a drag through the held buttons. For a release, buttons must be the state afterwards,
// hence NoButton in the callers. sendEvent delivers at once, so the mask can be read as soon as
// send returns.
void tst_RubberWidget::send(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at),
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void tst_RubberWidget::clickFlipsTheCellsBit_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("bit");
    QTest::newRow("top left") << 0 << 0 << 0 << 0;
    QTest::newRow("row 1 column 0") << 1 << 0 << 2 << 6;
    // Row 17, column 21 is cell 17 * 22 + 21 = 395; 395 / 8 gives byte 49 and 395 % 8 gives bit 3.
    QTest::newRow("last") << 17 << 21 << 49 << 3;
}

void tst_RubberWidget::clickFlipsTheCellsBit()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, byte);
    QFETCH(int, bit);
    RubberWidget widget(nullptr, 18, 22);
    widget.resize(220, 180);
    send(&widget, QEvent::MouseButtonPress, centre(row, column), Qt::LeftButton);
    send(&widget, QEvent::MouseButtonRelease, centre(row, column), Qt::NoButton);
    for (int i = 0; i < RubberWidget::MaskBytes; ++i)
        QCOMPARE(int(widget.m_mask[i]), i == byte ? (1 << bit) : 0);
    send(&widget, QEvent::MouseButtonPress, centre(row, column), Qt::LeftButton);
    send(&widget, QEvent::MouseButtonRelease, centre(row, column), Qt::NoButton);
    QCOMPARE(int(widget.m_mask[byte]), 0);
}

void tst_RubberWidget::dragTogglesTheRectangleOnce()
{
    RubberWidget widget(nullptr, 18, 22);
    widget.resize(220, 180);
    widget.m_mask[0] = 0x02; // cell 1 selected before the drag
    QSignalSpy steps(&widget, &RubberWidget::DragMouseMove);
    send(&widget, QEvent::MouseButtonPress, centre(0, 0), Qt::LeftButton);
    // Back and forth inside a rectangle of 3 columns by 2 rows.
    for (const QPoint& at : { centre(1, 2), centre(0, 1), centre(1, 2), centre(1, 2) })
        send(&widget, QEvent::MouseMove, at, Qt::LeftButton);
    send(&widget, QEvent::MouseButtonRelease, centre(1, 2), Qt::NoButton);
    // The fourth move repeats the third's position, so the count asked for is three and leaves
    // open whether a move without a change is signalled.
    QVERIFY(steps.count() >= 3);
    QList<int> selected;
    for (int cell = 0; cell < 1600; ++cell) {
        if (widget.isCellSet(cell))
            selected << cell;
    }
    // Cell 1 was selected and is toggled off; the other five come on.
    QCOMPARE(selected, (QList<int> { 0, 2, 22, 23, 24 }));
}

void tst_RubberWidget::shrinkingTheDragGivesCellsBack()
{
    RubberWidget widget(nullptr, 18, 22);
    widget.resize(220, 180);
    send(&widget, QEvent::MouseButtonPress, centre(0, 0), Qt::LeftButton);
    // This covers nine cells, 0 to 2, 22 to 24 and 44 to 46; the next move leaves cells 0 and 1,
    // and the other seven must be as before the press.
    send(&widget, QEvent::MouseMove, centre(2, 2), Qt::LeftButton);
    send(&widget, QEvent::MouseMove, centre(0, 1), Qt::LeftButton);
    send(&widget, QEvent::MouseButtonRelease, centre(0, 1), Qt::NoButton);
    QList<int> selected;
    for (int cell = 0; cell < 1600; ++cell) {
        if (widget.isCellSet(cell))
            selected << cell;
    }
    QCOMPARE(selected, (QList<int> { 0, 1 }));
}

void tst_RubberWidget::noGridSizesIgnoreTheMouseAndTheMask()
{
    for (int size : { 200, 201 }) {
        RubberWidget widget(nullptr, 18, 22);
        widget.resize(220, 180);
        // The mark in byte 3 shows whether setMask wrote or cleared anything; a copy would put
        // 0x7F there and in byte 0.
        widget.m_mask[3] = 0x11;
        char source[RubberWidget::MaskBytes];
        std::memset(source, 0x7F, sizeof source);
        widget.setMask(source, size, size);
        QCOMPARE(int(widget.m_mask[3]), 0x11);
        QCOMPARE(int(widget.m_mask[0]), 0);
        send(&widget, QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton);
        send(&widget, QEvent::MouseButtonRelease, QPoint(1, 1), Qt::NoButton);
        QCOMPARE(int(widget.m_mask[0]), 0);
    }
}

void tst_RubberWidget::fillMaskSetsAll1600Bits()
{
    RubberWidget widget(nullptr, 12, 15);
    widget.fillMask();
    for (int cell = 0; cell < 1600; ++cell)
        QVERIFY(widget.isCellSet(cell));
    widget.clearMask();
    for (int i = 0; i < RubberWidget::MaskBytes; ++i)
        QCOMPARE(int(widget.m_mask[i]), 0);
}

void tst_RubberWidget::setMaskCopiesTheGridsBytes()
{
    RubberWidget widget(nullptr, 1, 1);
    // Starting from a full mask makes stale bits visible: bytes 50 to 199 must be cleared by
    // setMask, not just left alone.
    widget.fillMask();
    char source[RubberWidget::MaskBytes];
    std::memset(source, 0x55, sizeof source);
    widget.setMask(source, 18, 22);
    QCOMPARE(widget.m_rows, 18);
    QCOMPARE(widget.m_columns, 22);
    for (int i = 0; i < RubberWidget::MaskBytes; ++i)
        QCOMPARE(int(widget.m_mask[i]), i < 50 ? 0x55 : 0); // 396 / 8 + 1 bytes
}

void tst_RubberWidget::setMaskIsCutAt200BytesAndTheCallersBuffer()
{
    RubberWidget widget(nullptr, 1, 1);
    // A grid of 1600 cells would ask for 201 bytes; only the mask's 200 are taken.
    QByteArray source(201, char(0x33));
    source[200] = char(0xEE);
    widget.setMask(source.constData(), 40, 40, int(source.size()));
    for (int i = 0; i < RubberWidget::MaskBytes; ++i)
        QCOMPARE(int(widget.m_mask[i]), 0x33);
    // A caller whose buffer is shorter than the grid needs is read only as far as it goes.
    const QByteArray shortSource(10, char(0x0F));
    // The mask still holds 0x33 from the first call, so zeros from byte 10 on show that the rest
    // is cleared.
    widget.setMask(shortSource.constData(), 18, 22, int(shortSource.size()));
    for (int i = 0; i < RubberWidget::MaskBytes; ++i)
        QCOMPARE(int(widget.m_mask[i]), i < 10 ? 0x0F : 0);
}

QTEST_MAIN(tst_RubberWidget)
#include "tst_rubberwidget.moc"
