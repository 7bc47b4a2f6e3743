/*
 * Sends made-up mouse, wheel, leave and enter events to a KvTableView and checks which row ends up
 * tinted. The hovered row is visible in two places, the view's hoveredRow() and the background the
 * model returns for its cells, and the tests compare both so that they cannot drift apart. Events
 * go through sendEvent, so their effect can be checked on the next line. The last three slots
 * cover how KvStackedWidget treats Escape and other keys in and out of full screen.
 */
#include "widgets/kvstackedwidget.h"
#include "widgets/kvtablemodel.h"
#include "widgets/kvtableview.h"

#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTest>

namespace {

// A table of rows × 3 cells that shows "r,c" and tints its hovered row.
class NumbersModel : public KvTableModel
{
public:
    explicit NumbersModel(int rows)
        : m_rows(rows)
    {
    }

    // Table cells have no children, so a valid parent must report zero rows.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The tint is asked for first. An invalid result means this role or row has none, and the
        // ordinary role handling goes on.
        if (QVariant tint = hoverBackground(index, role); tint.isValid())
            return tint;
        if (role == Qt::DisplayRole)
            return QStringLiteral("%1,%2").arg(index.row()).arg(index.column());
        return {};
    }

private:
    int m_rows;
};

// Compared exactly with the brush colour the model returns, so it has to change together with the
// hover colour.
const QColor kTint(251, 251, 194);

// Lists the rows whose cells all carry the solid tint; a row tinted in only some columns is left
// out. Row numbers are those of the model passed in, so a source model and a proxy on top of it
// can give different answers for the same hover.
QList<int> tintedRows(const QAbstractItemModel& model)
{
    QList<int> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        bool allColumns = true;
        for (int c = 0; c < model.columnCount(); ++c) {
            const QVariant v = model.index(r, c).data(Qt::BackgroundRole);
            const auto brush = v.value<QBrush>();
            allColumns
                = allColumns && v.isValid() && brush.color() == kTint && brush.style() == Qt::SolidPattern;
        }
        if (allColumns)
            rows << r;
    }
    return rows;
}

// Hands the viewport a move with no button held, without touching the real pointer. The position
// is in viewport coordinates, the same system that visualRect and indexAt use.
void moveTo(QWidget* viewport, QPoint pos)
{
    QMouseEvent move(
        QEvent::MouseMove, pos, viewport->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
}

// An angle of -120 is one wheel notch towards the end of the table.
void wheelAt(QWidget* viewport, QPoint pos, int angle)
{
    QWheelEvent wheel(pos, viewport->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
}

// Shows the view on the model, at the size when one is given; false when it was not exposed.
bool showView(KvTableView* view, QAbstractItemModel* model, QSize size = {})
{
    // A default QSize is -1 x -1 and so not valid, which leaves the view at its own size.
    if (size.isValid())
        view->resize(size);
    view->setModel(model);
    view->show();
    return QTest::qWaitForWindowExposed(view);
}

// The row has to be scrolled into view; for a hidden index visualRect is empty and its centre is
// of no use.
QPoint centreOfRow(const QTableView& view, int row)
{
    return view.visualRect(view.model()->index(row, 1)).center();
}

} // namespace

class tst_KvTableView : public QObject
{
    Q_OBJECT

private slots:
    void movingTintsOnlyTheRowUnderThePointer();
    void sortedRowsTintTheRowUnderThePointer();
    void emptyAreaBelowRowsKeepsTheTint();
    void leavingOrEnteringTheHeaderClearsTheTint_data();
    void leavingOrEnteringTheHeaderClearsTheTint();
    void headerStillSeesItsEvents();
    void wheelOverEmptyAreaClearsTheTint();
    void wheelOverRowsTintsTheRowUnderThePointer();
    void viewWithoutModelIgnoresThePointer();
    void viewOfAnotherModelIsLeftAlone();
    void stackedWidgetSwallowsEscapeOutsideFullScreen();
    void stackedWidgetPassesOtherKeysOn();
    void stackedWidgetLeavesFullScreenOnEscape();
};

void tst_KvTableView::movingTintsOnlyTheRowUnderThePointer()
{
    NumbersModel model(8);
    KvTableView view;
    QVERIFY(showView(&view, &model, QSize(300, 400)));

    // -1 stands for no hovered row, in the model as well as in the view.
    QCOMPARE(model.m_hoveredRow, -1);
    QVERIFY(tintedRows(model).isEmpty());
    moveTo(view.viewport(), centreOfRow(view, 2));
    QCOMPARE(tintedRows(model), QList<int> { 2 });
    moveTo(view.viewport(), centreOfRow(view, 5));
    QCOMPARE(tintedRows(model), QList<int> { 5 });
    QCOMPARE(view.hoveredRow(), 5);
}

// Behind a sorting proxy the tint still follows the shown row, not the model row of that number.
void tst_KvTableView::sortedRowsTintTheRowUnderThePointer()
{
    NumbersModel model(8);
    QSortFilterProxyModel sorted;
    sorted.setSourceModel(&model);
    sorted.sort(0, Qt::DescendingOrder);
    KvTableView view;
    QVERIFY(showView(&view, &sorted, QSize(300, 400)));

    moveTo(view.viewport(), centreOfRow(view, 1));
    // Sorted downwards, shown row 0 is "7,0" and shown row 1 is "6,0". The source model therefore
    // tints its row 6 while proxy and view both speak of row 1.
    QCOMPARE(tintedRows(model), QList<int> { 6 });
    QCOMPARE(tintedRows(sorted), QList<int> { 1 });
    QCOMPARE(view.hoveredRow(), 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&view, &leave);
    QVERIFY(tintedRows(model).isEmpty());
}

void tst_KvTableView::emptyAreaBelowRowsKeepsTheTint()
{
    NumbersModel model(3);
    KvTableView view;
    QVERIFY(showView(&view, &model, QSize(300, 400)));

    moveTo(view.viewport(), centreOfRow(view, 2));
    // Three rows do not fill a view 400 pixels high, so a point 5 pixels above the bottom edge
    // lies under the last row.
    const QPoint below(20, view.viewport()->height() - 5);
    QCOMPARE(view.indexAt(below).row(), -1);
    moveTo(view.viewport(), below);
    // A plain move onto empty space keeps the last row, whereas a wheel turn at the same spot
    // clears it, as a later test checks.
    QCOMPARE(tintedRows(model), QList<int> { 2 });
}

void tst_KvTableView::leavingOrEnteringTheHeaderClearsTheTint_data()
{
    QTest::addColumn<bool>("viaHeader");
    QTest::newRow("leave view") << false;
    QTest::newRow("enter header") << true;
}

void tst_KvTableView::leavingOrEnteringTheHeaderClearsTheTint()
{
    QFETCH(bool, viaHeader);
    NumbersModel model(4);
    KvTableView view;
    QVERIFY(showView(&view, &model, QSize(300, 300)));

    moveTo(view.viewport(), centreOfRow(view, 1));
    QCOMPARE(tintedRows(model), QList<int> { 1 });
    if (viaHeader) {
        // The pointer goes from the rows straight onto the header without leaving the view, so the
        // view has to notice the header's own enter event.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), view.horizontalHeader()->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(view.horizontalHeader(), &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&view, &leave);
    }
    QVERIFY(tintedRows(model).isEmpty());
    // Both sides must forget the row. If either kept 1, the move back to row 1 could look like no
    // change and would not tint it again.
    QCOMPARE(model.m_hoveredRow, -1);
    QCOMPARE(view.hoveredRow(), -1);

    // The same row tints again on the next move.
    moveTo(view.viewport(), centreOfRow(view, 1));
    QCOMPARE(tintedRows(model), QList<int> { 1 });
}

void tst_KvTableView::headerStillSeesItsEvents()
{
    NumbersModel model(2);
    KvTableView view;
    QVERIFY(showView(&view, &model));
    QEvent enter(QEvent::Enter);
    // Returning true from an event filter would stop the event there, and the header would lose
    // its own hover handling.
    QVERIFY(!view.eventFilter(view.horizontalHeader(), &enter));
}

void tst_KvTableView::wheelOverEmptyAreaClearsTheTint()
{
    NumbersModel model(3);
    KvTableView view;
    QVERIFY(showView(&view, &model, QSize(300, 400)));

    moveTo(view.viewport(), centreOfRow(view, 2));
    wheelAt(view.viewport(), QPoint(20, view.viewport()->height() - 5), -120);
    QVERIFY(tintedRows(model).isEmpty());
    QCOMPARE(view.hoveredRow(), -1);
}

void tst_KvTableView::wheelOverRowsTintsTheRowUnderThePointer()
{
    NumbersModel model(200);
    KvTableView view;
    QVERIFY(showView(&view, &model, QSize(300, 200)));

    const QPoint pos = centreOfRow(view, 1);
    moveTo(view.viewport(), pos);
    QCOMPARE(tintedRows(model), QList<int> { 1 });
    wheelAt(view.viewport(), pos, -120);
    // Looked up after the wheel event, because the same point now lies over a later row. A hover
    // row worked out before the scroll would still be 1.
    const int rowAfterScroll = view.indexAt(pos).row();
    QVERIFY(rowAfterScroll > 1);
    QCOMPARE(tintedRows(model), QList<int> { rowAfterScroll });
}

void tst_KvTableView::viewWithoutModelIgnoresThePointer()
{
    KvTableView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // With no model there is no row to hover, so the request is refused and the value stays at -1.
    // The move and the leave that follow must cope with the same state.
    view.setHoveredRow(3);
    QCOMPARE(view.hoveredRow(), -1);
    moveTo(view.viewport(), QPoint(10, 10));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&view, &leave);
    QCOMPARE(view.hoveredRow(), -1);
}

void tst_KvTableView::viewOfAnotherModelIsLeftAlone()
{
    // Not a KvTableModel, so there is nowhere to keep a hovered row, and the view does not claim
    // one either.
    QStandardItemModel model(4, 2);
    KvTableView view;
    QVERIFY(showView(&view, &model));
    moveTo(view.viewport(), centreOfRow(view, 1));
    QCOMPARE(view.hoveredRow(), -1);
}

void tst_KvTableView::stackedWidgetSwallowsEscapeOutsideFullScreen()
{
    KvStackedWidget stack;
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&stack, &escape);
    // QWidget's default handler ignores a key it does not use, so an accepted event shows that the
    // stack took Escape itself.
    QVERIFY(escape.isAccepted());
}

void tst_KvTableView::stackedWidgetPassesOtherKeysOn()
{
    QWidget window;
    auto* stack = new KvStackedWidget(&window);
    stack->setFocusPolicy(Qt::StrongFocus);
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Focus is placed elsewhere first; otherwise the final check could not tell that the key press
    // moved it to the stack. It also needs an active window, hence the wait above.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());

    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(stack, &key);
    QVERIFY(!key.isAccepted()); // the base handler lets the parent have it
    QTRY_VERIFY(stack->hasFocus());
}

void tst_KvTableView::stackedWidgetLeavesFullScreenOnEscape()
{
    QWidget window;
    auto* stack = new KvStackedWidget(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // showFullScreen needs a top-level widget. Setting the window flag lifts the stack out of its
    // parent's layout on screen while the parent link stays, and also hides it until it is shown
    // again.
    stack->setWindowFlags(Qt::Window);
    stack->showFullScreen();
    QVERIFY(QTest::qWaitForWindowExposed(stack));
    QVERIFY(stack->isFullScreen());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(stack, &escape);
    QVERIFY(!stack->isFullScreen());
    // Leaving full screen is not enough: the stack must also drop its window flag and become an
    // ordinary child of the original window again.
    QVERIFY(!stack->isWindow());
    QCOMPARE(stack->window(), &window);
    QVERIFY(window.isVisible());
}

QTEST_MAIN(tst_KvTableView)
#include "tst_kvtableview.moc"
