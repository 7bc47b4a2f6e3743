/*
 * Exercises the square-merging grid behind the video layouts, first on small grids built by hand
 * and then on the fixed set handed out by the manager. Two helpers carry most of the checks: one
 * turns a layout into rows of characters that can be compared with an expected picture, the other
 * proves that the squares cover the grid without gap or overlap. A square is known by its top left
 * cell, the anchor, which reports the span, while the cells it covers report 0. The manager tests
 * share the one instance and only read from it, so they can run in any order.
 */
#include "liveview/kvvideoscreenlayout.h"
#include "liveview/kvvideoscreenlayoutmanager.h"

#include <QTest>

#include <climits>

namespace {

// A layout drawn row by row, one character per cell: the cell's span, '0' for a covered cell.
QStringList pictureOf(const KVVideoScreenLayout& layout)
{
    // Both sizes come back through reference parameters, so these need real variables to be
    // written into.
    quint8 rows = 0;
    quint8 cols = 0;
    layout.gridSize(rows, cols);
    QStringList picture;
    for (int row = 0; row < rows; ++row) {
        QString line;
        for (int col = 0; col < cols; ++col) {
            // A span of 0 prints as '0', so a 2 x 2 square at the origin of a 3 x 3 grid reads
            // 201, 001, 111.
            const int span = layout.cellSpan(quint8(row), quint8(col));
            // Spans from 10 up continue with letters, 10 as 'a' and 11 as 'b', which keeps one
            // character per cell and the columns aligned.
            line += span < 10 ? QChar(u'0' + span) : QChar(u'a' + span - 10);
        }
        picture << line;
    }
    return picture;
}

// Which anchor covers each cell, or an explanation of why the layout does not tile its grid:
// every cell must lie in exactly one anchor's square, and every square inside the grid.
QString tilingProblem(const KVVideoScreenLayout& layout)
{
    quint8 rows = 0;
    quint8 cols = 0;
    layout.gridSize(rows, cols);
    // One slot per cell in row order. The mark -1 cannot clash with an owner, because owners are
    // stored as cell numbers from 0 up.
    QVector<int> owners(rows * cols, -1);
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            const int span = layout.cellSpan(quint8(row), quint8(col));
            // A covered cell claims nothing itself. If no anchor claims it either, its slot stays
            // -1 and is found after the loops.
            if (span == 0)
                continue;
            // This has to come before the marking loops, which would otherwise index past the end
            // of owners. The sums are int, so 250 + 10 gives 260 and is not cut to 8 bits.
            if (row + span > rows || col + span > cols)
                return QStringLiteral("square at (%1,%2) leaves the grid").arg(row).arg(col);
            for (int r = row; r < row + span; ++r) {
                for (int c = col; c < col + span; ++c) {
                    // A reference, so that the assignment below marks the slot in the list and not
                    // a copy.
                    int& owner = owners[r * cols + c];
                    if (owner != -1)
                        return QStringLiteral("cell (%1,%2) lies in two squares").arg(r).arg(c);
                    // The anchor's cell number: in a grid 4 wide, the anchor at (1,2) is stored as
                    // 6.
                    owner = row * cols + col;
                }
            }
        }
    }
    // The first unclaimed cell is turned back into a position by division: in a grid 3 wide, 7
    // gives row 2, column 1.
    const int uncovered = int(owners.indexOf(-1));
    if (uncovered != -1)
        return QStringLiteral("cell (%1,%2) lies in no square").arg(uncovered / cols).arg(uncovered % cols);
    // An empty string means the layout tiles its grid, and callers test for exactly that.
    return QString();
}

// The arguments of one mergeCells call, kept as int for the test tables and narrowed to quint8
// only when the call is made.
struct Merge
{
    // Row and column of the anchor, counted from 0; the square grows down and to the right from
    // there.
    int row;
    int col;
    int span;
};

} // namespace

// The macro has to stand outside any namespace, so it follows the closing of the unnamed one. It
// also has to precede the addColumn and QFETCH calls that use these types.
Q_DECLARE_METATYPE(Merge)
Q_DECLARE_METATYPE(QList<Merge>)

class tst_KVVideoScreenLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newLayoutHasSingleCells();
    void cellOutsideTheGridHasNoSpan_data();
    void cellOutsideTheGridHasNoSpan();
    void mergeIsAllOrNothing_data();
    void mergeIsAllOrNothing();
    void mergeNearTheLargestGridStaysInside();

    void layoutsHaveTheirTileCounts_data();
    void layoutsHaveTheirTileCounts();
    void everyLayoutTilesItsGrid();
    void layoutsHaveTheirShapes_data();
    void layoutsHaveTheirShapes();
    void spotCellsOfTheLargeLayouts_data();
    void spotCellsOfTheLargeLayouts();
    void managerIsOneSetOfChildrenInIndexOrder();
    void indexOutsideTheSetGivesNoLayout_data();
    void indexOutsideTheSetGivesNoLayout();
};

void tst_KVVideoScreenLayout::newLayoutHasSingleCells()
{
    KVVideoScreenLayout layout(2, 3);
    quint8 rows = 0;
    quint8 cols = 0;
    layout.gridSize(rows, cols);
    QCOMPARE(rows, quint8(2));
    QCOMPARE(cols, quint8(3));
    QCOMPARE(pictureOf(layout), QStringList({ QStringLiteral("111"), QStringLiteral("111") }));
    // Without merges each cell is its own tile, hence 2 * 3.
    QCOMPARE(layout.tileCount(), 6);
}

// For a 2 x 3 grid the valid rows are 0 and 1 and the valid columns 0 to 2, so the first two rows
// of the table sit exactly one step outside in a single direction.
void tst_KVVideoScreenLayout::cellOutsideTheGridHasNoSpan_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::newRow("row just below") << 2 << 0;
    QTest::newRow("column just right") << 0 << 3;
    QTest::newRow("both past") << 2 << 3;
    QTest::newRow("largest") << 255 << 255;
}

void tst_KVVideoScreenLayout::cellOutsideTheGridHasNoSpan()
{
    QFETCH(int, row);
    QFETCH(int, col);
    KVVideoScreenLayout layout(2, 3);
    QCOMPARE(layout.cellSpan(quint8(row), quint8(col)), quint8(0));
}

// Each table row gives a grid size, the merges made beforehand, the merge under test and the
// picture afterwards. Where the merge is refused, the expected picture is the one that stood
// before it.
void tst_KVVideoScreenLayout::mergeIsAllOrNothing_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<QList<Merge>>("before");
    QTest::addColumn<Merge>("merge");
    QTest::addColumn<QStringList>("expected");

    const QStringList fresh3 = { "111", "111", "111" };
    // The square ends exactly at the grid's last row and column: 2 + 2 = 4 still fits.
    QTest::newRow("grows a single cell")
        << 4 << 4 << QList<Merge>() << Merge { 2, 2, 2 } << QStringList { "1111", "1111", "1120", "1100" };
    // Cell (0,1) already belongs to the square at (0,0), so it cannot become an anchor of its own.
    QTest::newRow("anchor covered") << 3 << 3 << QList<Merge> { { 0, 0, 2 } } << Merge { 0, 1, 2 }
                                    << QStringList { "201", "001", "111" };
    QTest::newRow("anchor inside another square")
        << 3 << 3 << QList<Merge> { { 0, 0, 2 } } << Merge { 1, 1, 2 } << QStringList { "201", "001", "111" };
    QTest::newRow("larger than the grid")
        << 2 << 2 << QList<Merge>() << Merge { 0, 0, 3 } << QStringList { "11", "11" };
    QTest::newRow("past the right edge") << 3 << 3 << QList<Merge>() << Merge { 0, 2, 2 } << fresh3;
    QTest::newRow("past the bottom edge") << 3 << 3 << QList<Merge>() << Merge { 2, 0, 2 } << fresh3;
    QTest::newRow("anchor row outside") << 3 << 3 << QList<Merge>() << Merge { 3, 0, 1 } << fresh3;
    QTest::newRow("anchor column outside") << 3 << 3 << QList<Merge>() << Merge { 0, 3, 1 } << fresh3;
    // Taking span 0 would leave the cell in no square, so the single cell must stay as it is.
    QTest::newRow("span 0") << 3 << 3 << QList<Merge>() << Merge { 0, 0, 0 } << fresh3;
    QTest::newRow("span 1") << 3 << 3 << QList<Merge>() << Merge { 0, 0, 1 } << fresh3;
    QTest::newRow("same span again") << 3 << 3 << QList<Merge> { { 0, 0, 2 } } << Merge { 0, 0, 2 }
                                     << QStringList { "201", "001", "111" };
    // Squares do not shrink. Going from 3 to 2 would free five cells, 9 - 4, that still report 0
    // and have no anchor.
    QTest::newRow("smaller span than before")
        << 3 << 3 << QList<Merge> { { 0, 0, 3 } } << Merge { 0, 0, 2 } << QStringList { "300", "000", "000" };
    // The cells the anchor already covers must not block its own growth. Only the new ring counts,
    // here the five cells of row 2 and column 2.
    QTest::newRow("grows 2 to 3") << 3 << 3 << QList<Merge> { { 0, 0, 2 } } << Merge { 0, 0, 3 }
                                  << QStringList { "300", "000", "000" };
    QTest::newRow("grows 2 to 4") << 4 << 4 << QList<Merge> { { 0, 0, 2 } } << Merge { 0, 0, 4 }
                                  << QStringList { "4000", "0000", "0000", "0000" };
    // The first ring passes, the second meets the anchor at (1,2): nothing of either stays.
    QTest::newRow("second ring meets an anchor")
        << 4 << 4 << QList<Merge> { { 1, 2, 2 } } << Merge { 0, 0, 3 }
        << QStringList { "1111", "1120", "1100", "1111" };
    // The mirror of the case before: the obstacle at (2,1) lies in the new bottom row, not in the
    // new right column.
    QTest::newRow("second ring meets an anchor below")
        << 4 << 4 << QList<Merge> { { 2, 1, 2 } } << Merge { 0, 0, 3 }
        << QStringList { "1111", "1111", "1201", "1001" };
    // Only the far corner (2,2) of the wanted square is taken, so a check that stops short of the
    // corner would let the two squares overlap.
    QTest::newRow("corner is an anchor") << 4 << 4 << QList<Merge> { { 2, 2, 2 } } << Merge { 0, 0, 3 }
                                         << QStringList { "1111", "1111", "1120", "1100" };
    // Touching squares are allowed: the first ends at column 1 and the second starts at column 2.
    QTest::newRow("squares side by side") << 4 << 4 << QList<Merge> { { 0, 0, 2 } } << Merge { 0, 2, 2 }
                                          << QStringList { "2020", "0000", "1111", "1111" };
}

void tst_KVVideoScreenLayout::mergeIsAllOrNothing()
{
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(QList<Merge>, before);
    QFETCH(Merge, merge);
    QFETCH(QStringList, expected);

    KVVideoScreenLayout layout { quint8(rows), quint8(cols) };
    // The earlier merges run in list order on the same layout and are expected to succeed; their
    // result is visible only through the final picture.
    for (const Merge& earlier : before)
        layout.mergeCells(quint8(earlier.row), quint8(earlier.col), quint8(earlier.span));
    layout.mergeCells(quint8(merge.row), quint8(merge.col), quint8(merge.span));
    QCOMPARE(pictureOf(layout), expected);
    // The picture already fixes the result; this also catches an expected picture in the table
    // that does not tile its grid.
    QCOMPARE(tilingProblem(layout), QString());
}

void tst_KVVideoScreenLayout::mergeNearTheLargestGridStaysInside()
{
    // Anchor plus span passes 255 here: the square must count as not fitting, not wrap around.
    KVVideoScreenLayout layout(255, 255);
    const QStringList before = pictureOf(layout);
    // In 8 bits the three ends would wrap to 4, 0 and 253 and seem to fit, while the true sums are
    // 260, 256 and 509.
    layout.mergeCells(250, 250, 10);
    layout.mergeCells(254, 0, 2);
    layout.mergeCells(0, 254, 255);
    QCOMPARE(pictureOf(layout), before);

    // The largest square that fits from here: 250 + 5 = 255, so its last row and column are 254.
    layout.mergeCells(250, 250, 5);
    QCOMPARE(layout.cellSpan(250, 250), quint8(5));
    QCOMPARE(layout.cellSpan(254, 254), quint8(0));
    // The 25 cells of the square now count as one tile, which takes 24 off the total.
    QCOMPARE(layout.tileCount(), 255 * 255 - 24);
}

// Rows, columns and tiles by layout index. Each square of span n takes n * n - 1 off the cell
// count: the 7 x 7 layout has three squares of 2 and one of 3, so 49 - 9 - 8 = 32.
void tst_KVVideoScreenLayout::layoutsHaveTheirTileCounts_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("tiles");
    const int expected[ScreenLayoutCount][3] = { { 1, 1, 1 }, { 2, 2, 4 }, { 3, 3, 6 }, { 4, 4, 8 },
        { 3, 3, 9 }, { 4, 4, 10 }, { 5, 5, 10 }, { 4, 4, 13 }, { 5, 5, 13 }, { 5, 5, 14 }, { 4, 4, 16 },
        { 5, 5, 17 }, { 5, 5, 19 }, { 5, 5, 22 }, { 5, 5, 25 }, { 7, 7, 32 }, { 8, 8, 64 }, { 12, 12, 128 } };
    // The position in the table is the layout index, so its order must follow the order of the
    // layouts in the manager.
    for (int index = 0; index < ScreenLayoutCount; ++index) {
        QTest::addRow("layout %d", index)
            << index << expected[index][0] << expected[index][1] << expected[index][2];
    }
}

void tst_KVVideoScreenLayout::layoutsHaveTheirTileCounts()
{
    QFETCH(int, index);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(int, tiles);
    const KVVideoScreenLayout* layout = KVVideoScreenLayoutManager::instance()->layoutAt(index);
    QVERIFY(layout);
    quint8 gridRows = 0;
    quint8 gridCols = 0;
    layout->gridSize(gridRows, gridCols);
    QCOMPARE(int(gridRows), rows);
    QCOMPARE(int(gridCols), cols);
    QCOMPARE(layout->tileCount(), tiles);
}

void tst_KVVideoScreenLayout::everyLayoutTilesItsGrid()
{
    for (int index = 0; index < ScreenLayoutCount; ++index) {
        const KVVideoScreenLayout* layout = KVVideoScreenLayoutManager::instance()->layoutAt(index);
        QVERIFY(layout);
        // This loop has no table rows to name the failing case, so the message carries the index
        // along with the problem.
        QVERIFY2(tilingProblem(*layout).isEmpty(),
            qPrintable(QStringLiteral("layout %1: %2").arg(index).arg(tilingProblem(*layout))));
    }
}

// Sizes and counts alone do not say where the squares lie, so the layouts with larger squares are
// drawn in full. Those left out, such as 8 x 8 with 64 tiles, have as many tiles as cells and so
// consist of single cells.
void tst_KVVideoScreenLayout::layoutsHaveTheirShapes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("expected");
    // The cast is needed because the value's type must match the int declared for the column.
    QTest::newRow("6 tiles") << int(ScreenLayout6) << QStringList { "201", "001", "111" };
    QTest::newRow("8 tiles") << int(ScreenLayout8) << QStringList { "3001", "0001", "0001", "1111" };
    QTest::newRow("10 tiles, two squares")
        << int(ScreenLayout10) << QStringList { "2020", "0000", "1111", "1111" };
    QTest::newRow("10 tiles, one square")
        << int(ScreenLayout101) << QStringList { "40001", "00001", "00001", "00001", "11111" };
    QTest::newRow("13 tiles, square in the middle")
        << int(ScreenLayout13) << QStringList { "1111", "1201", "1001", "1111" };
    QTest::newRow("13 tiles, four squares")
        << int(ScreenLayout131) << QStringList { "20201", "00001", "20201", "00001", "11111" };
    QTest::newRow("14 tiles") << int(ScreenLayout14)
                              << QStringList { "30020", "00000", "00011", "11111", "11111" };
    QTest::newRow("17 tiles") << int(ScreenLayout17)
                              << QStringList { "30011", "00011", "00011", "11111", "11111" };
    QTest::newRow("19 tiles") << int(ScreenLayout19)
                              << QStringList { "20201", "00001", "11111", "11111", "11111" };
    QTest::newRow("22 tiles") << int(ScreenLayout22)
                              << QStringList { "20111", "00111", "11111", "11111", "11111" };
    QTest::newRow("32 tiles") << int(ScreenLayout32)
                              << QStringList { "2020111", "0000111", "2030011", "0000011", "1100011",
                                     "1111111", "1111111" };
    QTest::newRow("128 tiles") << int(ScreenLayout128)
                               << QStringList { "300300111111", "000000111111", "000000111111",
                                      "111111111111", "111111111111", "111111111111", "111111111111",
                                      "111111111111", "111111111111", "111111111111", "111111111111",
                                      "111111111111" };
}

void tst_KVVideoScreenLayout::layoutsHaveTheirShapes()
{
    QFETCH(int, index);
    QFETCH(QStringList, expected);
    const KVVideoScreenLayout* layout = KVVideoScreenLayoutManager::instance()->layoutAt(index);
    QVERIFY(layout);
    QCOMPARE(pictureOf(*layout), expected);
}

// Chosen cells on the borders of the squares in the two largest layouts that have any. The squares
// at (0,0) and (0,3) in the 12 x 12 grid fill rows 0 to 2 and columns 0 to 5, so (2,5) is the last
// covered cell and (0,6) and (3,0) are the first free ones.
void tst_KVVideoScreenLayout::spotCellsOfTheLargeLayouts_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("span");
    QTest::newRow("128: first square") << int(ScreenLayout128) << 0 << 0 << 3;
    QTest::newRow("128: second square") << int(ScreenLayout128) << 0 << 3 << 3;
    QTest::newRow("128: covered by the second") << int(ScreenLayout128) << 2 << 5 << 0;
    QTest::newRow("128: right of the squares") << int(ScreenLayout128) << 0 << 6 << 1;
    QTest::newRow("128: below the squares") << int(ScreenLayout128) << 3 << 0 << 1;
    QTest::newRow("128: row past the grid") << int(ScreenLayout128) << 12 << 0 << 0;
    QTest::newRow("128: column past the grid") << int(ScreenLayout128) << 0 << 12 << 0;
    QTest::newRow("32: large square") << int(ScreenLayout32) << 2 << 2 << 3;
    // The square starts at (2,2) with span 3, which makes (4,4) its far corner and (4,5) the first
    // cell to its right.
    QTest::newRow("32: covered by the large square") << int(ScreenLayout32) << 4 << 4 << 0;
    QTest::newRow("32: right of the top squares") << int(ScreenLayout32) << 0 << 4 << 1;
    QTest::newRow("32: right of the large square") << int(ScreenLayout32) << 4 << 5 << 1;
    QTest::newRow("32: row past the grid") << int(ScreenLayout32) << 7 << 0 << 0;
}

void tst_KVVideoScreenLayout::spotCellsOfTheLargeLayouts()
{
    QFETCH(int, index);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(int, span);
    const KVVideoScreenLayout* layout = KVVideoScreenLayoutManager::instance()->layoutAt(index);
    QVERIFY(layout);
    QCOMPARE(int(layout->cellSpan(quint8(row), quint8(col))), span);
}

void tst_KVVideoScreenLayout::managerIsOneSetOfChildrenInIndexOrder()
{
    KVVideoScreenLayoutManager* manager = KVVideoScreenLayoutManager::instance();
    QVERIFY(manager);
    QCOMPARE(KVVideoScreenLayoutManager::instance(), manager);
    // The manager has no QObject parent, so no other object deletes it through the parent tree.
    QVERIFY(!manager->parent());
    const QObjectList children = manager->children();
    // The children are exactly the layouts; giving the manager any other child object would break
    // this count and the order below.
    QCOMPARE(children.size(), qsizetype(ScreenLayoutCount));
    // QObject lists children in the order they were added, so creating the layouts in another
    // order fails here. The cast gives both sides of the comparison the same pointer type.
    for (int index = 0; index < ScreenLayoutCount; ++index)
        QCOMPARE(children.at(index), static_cast<QObject*>(manager->layoutAt(index)));
}

void tst_KVVideoScreenLayout::indexOutsideTheSetGivesNoLayout_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("-1") << -1;
    // The first index past the end, as the set runs from 0 to 17. The literal also makes this row
    // fail once the set grows.
    QTest::newRow("18") << 18;
    QTest::newRow("255") << 255;
    QTest::newRow("smallest int") << INT_MIN;
    QTest::newRow("largest int") << INT_MAX;
}

void tst_KVVideoScreenLayout::indexOutsideTheSetGivesNoLayout()
{
    QFETCH(int, index);
    // The free check and the manager must agree on what is out of range.
    QVERIFY(!isValidScreenLayoutIndex(index));
    QCOMPARE(KVVideoScreenLayoutManager::instance()->layoutAt(index), nullptr);
}

// No widgets are created here, so the test runs with a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(tst_KVVideoScreenLayout)
#include "tst_kvvideoscreenlayout.moc"
