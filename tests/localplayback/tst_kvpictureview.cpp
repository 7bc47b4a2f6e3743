/*
 * Drives a KVPictureView with resizes and hand-made mouse and help events, then compares its
 * pages, selection, signals and painted pixels with values worked out from a fixed grid. Each test
 * builds its own view, shows it at a known size and then adds files, because rows and columns
 * follow the shown size and the page count follows both. Paging and selection need only paths, so
 * those tests use files that do not exist; the last test writes real pictures and records, since
 * it looks at what is painted.
 */
#include "kvtestsupport.h"

#include "common/filesearch.h"
#include "common/kvlanguage.h"
#include "kvvideofilewriter.h"
#include "localplayback/kvpictureview.h"
#include "qkvosadapter.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

// The paged thumbnail grid: geometry, pages, selection, tool tips and the thumbnails it paints.

namespace {

// The counter supplies the last six digits: file 3 is /nowhere/Yard_Cam_2_1_1_20310314100003.png.
// The names stay distinct and read as valid times up to a count of 60; the largest used here is
// 45.
QStringList fakeFiles(int count)
{
    QStringList files;
    for (int i = 0; i < count; ++i)
        files.append(QStringLiteral("/nowhere/Yard_Cam_2_1_1_20310314%1.png")
                         .arg(100000 + i, 6, 10, QLatin1Char('0')));
    return files;
}

// sendEvent() delivers before it returns, so a check may follow directly. A move names no button
// as its cause but has the left one held; a release names the left one and has none held.
void mouse(QWidget* widget, QEvent::Type type, const QPoint& point, Qt::KeyboardModifiers modifiers = {})
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(point), QPointF(widget->mapToGlobal(point)), button,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
    QApplication::sendEvent(widget, &event);
}

// A widget hears of its size only once shown.
void showAt(QWidget* widget, const QSize& size)
{
    widget->resize(size);
    widget->show();
    // Waits for the window system, so that a test starts from a settled grid rather than from a
    // resize still on its way.
    QVERIFY(QTest::qWaitForWindowExposed(widget));
}

// One move straight to the end stands for the whole path, so a band has to follow from its two
// corners alone.
void drag(QWidget* widget, const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers = {})
{
    mouse(widget, QEvent::MouseButtonPress, from, modifiers);
    mouse(widget, QEvent::MouseMove, to, modifiers);
    mouse(widget, QEvent::MouseButtonRelease, to, modifiers);
}

} // namespace

class tst_KVPictureView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds the private slots by name: initTestCase() runs once before the tests,
    // cleanupTestCase() once after them, and a slot ending in _data supplies the rows for the test
    // it is named after.
    void initTestCase();
    void cleanupTestCase();
    void geometry_data();
    void geometry();
    void pagesFollowTheFiles();
    void clearEmitsNoPageThenNoCount();
    void clickAndCtrlClickSelect();
    void bandSelects_data();
    void bandSelects();
    void resizeThatChangesColumns();
    void toolTipAndDoubleClick();
    void thumbnailsPaintedAndCached();

private:
    QTemporaryDir m_dir;
};

// A failed check here keeps the tests from running, so they can take the language texts and the
// adapter as given.
void tst_KVPictureView::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    QCOMPARE(QKVAdapterInit(), 0);
}

// Undoes the setup in reverse order: the adapter goes before the language.
void tst_KVPictureView::cleanupTestCase()
{
    QKVAdapterRelease();
    KVLanguage::release();
}

// Items are 186 x 137 with 9 pixels around and between them, a pitch of 195 x 146. Columns are
// (width - 9) / 195 rounded down: 204 gives 1, 203 gives 0 and 1000 gives 5. Likewise (600 - 9) /
// 146 gives 4 rows.
void tst_KVPictureView::geometry_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::newRow("minimum: one per page") << QSize(204, 155) << 1 << 1;
    QTest::newRow("one pixel short") << QSize(203, 155) << 1 << 0;
    QTest::newRow("1000 x 600: 20 per page") << QSize(1000, 600) << 4 << 5;
}

void tst_KVPictureView::geometry()
{
    QFETCH(QSize, size);
    QFETCH(int, rows);
    QFETCH(int, columns);
    KVPictureView view;
    QCOMPARE(view.minimumSizeHint(), QSize(204, 155));
    QSignalSpy pages(&view, &KVPictureView::pageCountChanged);
    view.resize(size);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.rows(), rows);
    QCOMPARE(view.columns(), columns);
    view.addFiles(fakeFiles(3));
    const int perPage = rows * columns;
    // Division rounded up: 3 files at 1 per page make 3 pages, at 20 per page (3 + 19) / 20 = 1.
    // With no column there is nothing to divide by; the view then has no page and its current page
    // is -1.
    QCOMPARE(view.pageCount(), perPage > 0 ? (3 + perPage - 1) / perPage : 0);
    QCOMPARE(view.curPage(), perPage > 0 ? 0 : -1);
    // The last cell has a rectangle even when no file fills it: item 19 of the 4 x 5 grid lies at
    // 9 + 4 x 195 = 789, 9 + 3 x 146 = 447.
    if (perPage > 0)
        QCOMPARE(view.itemRect(perPage - 1), QRect(9 + (columns - 1) * 195, 9 + (rows - 1) * 146, 186, 137));
}

void tst_KVPictureView::pagesFollowTheFiles()
{
    KVPictureView view;
    showAt(&view, QSize(1000, 600));
    QSignalSpy pages(&view, &KVPictureView::pageCountChanged);
    QSignalSpy current(&view, &KVPictureView::curPageChanged);
    // One file more than the 20 a page holds, so that removing a single one later takes the second
    // page away.
    const QStringList files = fakeFiles(21);
    view.addFiles(files);
    QCOMPARE(view.pageCount(), 2);
    QCOMPARE(view.curPage(), 0);
    QCOMPARE(pages.size(), 1);
    view.setCurPage(7); // beyond the last page: the last one
    QCOMPARE(view.curPage(), 1);
    view.setCurPage(1);
    // One signal for page 0 when the files came and one for the jump to page 1; setting page 1
    // again adds none.
    QCOMPARE(current.size(), 2);
    // The unknown path is ignored. With 20 files left page 1 is gone, and the current page falls
    // back to 0.
    view.removePictures({ files.at(3), QStringLiteral("/not/shown.png") });
    QCOMPARE(view.pageCount(), 1);
    QCOMPARE(view.curPage(), 0);
    QCOMPARE(view.files().size(), 20);
    QVERIFY(!view.files().contains(files.at(3)));
}

void tst_KVPictureView::clearEmitsNoPageThenNoCount()
{
    KVPictureView view;
    showAt(&view, QSize(1000, 600));
    view.addFiles(fakeFiles(5));
    // Both signals write into one list, because two separate spies would not show which came
    // first.
    QStringList order;
    connect(&view, &KVPictureView::curPageChanged, this,
        [&order](int page) { order << QStringLiteral("page %1").arg(page); });
    connect(&view, &KVPictureView::pageCountChanged, this,
        [&order](int count) { order << QStringLiteral("count %1").arg(count); });
    view.clear();
    QCOMPARE(order, (QStringList { QStringLiteral("page -1"), QStringLiteral("count 0") }));
    QCOMPARE(view.curPage(), -1);
}

void tst_KVPictureView::clickAndCtrlClickSelect()
{
    KVPictureView view;
    showAt(&view, QSize(1000, 600));
    // Page 1 holds the files 20 to 24. Item numbers start at 0 on the current page, so item 2 is
    // file 22.
    const QStringList files = fakeFiles(25);
    view.addFiles(files);
    view.setCurPage(1);
    QSignalSpy clicked(&view, &KVPictureView::mouseClicked);
    const auto centre = [&view](int i) { return view.itemRect(i).center(); };
    mouse(&view, QEvent::MouseButtonPress, centre(2));
    mouse(&view, QEvent::MouseButtonRelease, centre(2));
    QCOMPARE(view.selectedFiles(), QStringList { files.at(22) });
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.first().first().toString(), files.at(22));

    mouse(&view, QEvent::MouseButtonPress, centre(0), Qt::ControlModifier);
    mouse(&view, QEvent::MouseButtonPress, centre(4), Qt::ControlModifier);
    // The selection keeps the order of the clicks, not that of the files.
    QCOMPARE(view.selectedFiles(), (QStringList { files.at(22), files.at(20), files.at(24) }));
    // Ctrl-click on a selected item unselects it.
    mouse(&view, QEvent::MouseButtonPress, centre(2), Qt::ControlModifier);
    QCOMPARE(view.selectedFiles(), (QStringList { files.at(20), files.at(24) }));
    // Empty space (a free cell of the page, the margin) keeps the selection and says nothing.
    mouse(&view, QEvent::MouseButtonPress, centre(7));
    mouse(&view, QEvent::MouseButtonPress, QPoint(3, 3));
    QCOMPARE(view.selectedFiles(), (QStringList { files.at(20), files.at(24) }));
    // The first click and the three Ctrl presses, the unselecting one included. They were sent
    // without a release, so the signal comes with the press.
    QCOMPARE(clicked.size(), 4);
    // A plain click selects one alone.
    mouse(&view, QEvent::MouseButtonPress, centre(1));
    QCOMPARE(view.selectedFiles(), QStringList { files.at(21) });
}

void tst_KVPictureView::bandSelects_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QList<int>>("selected");
    // (394, 296) lies in the gaps between the items 0, 1, 5 and 6.
    QTest::newRow("top left to bottom right")
        << QPoint(5, 5) << QPoint(394, 296) << QList<int> { 0, 1, 5, 6 };
    QTest::newRow("bottom right to top left")
        << QPoint(394, 296) << QPoint(5, 5) << QList<int> { 0, 1, 5, 6 };
    // The corners are only 2 and 1 pixels apart, and the press itself hits the margin, which
    // selects nothing.
    QTest::newRow("shorter than the drag distance") << QPoint(5, 5) << QPoint(7, 6) << QList<int> {};
    // Long enough for a band, but x stays at 2 while the first column starts at 9.
    QTest::newRow("over no item") << QPoint(2, 2) << QPoint(2, 300) << QList<int> {};
}

void tst_KVPictureView::bandSelects()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QList<int>, selected);
    KVPictureView view;
    showAt(&view, QSize(1000, 600));
    const QStringList files = fakeFiles(20);
    view.addFiles(files);
    drag(&view, from, to);
    QStringList expected;
    for (const int i : selected)
        expected << files.at(i);
    // Item order, whichever corner the drag began at.
    QCOMPARE(view.selectedFiles(), expected);

    // With Ctrl a band adds to what was selected; without, it starts afresh.
    mouse(&view, QEvent::MouseButtonPress, view.itemRect(19).center());
    // The plain press left item 19 alone selected; it sits in the last row and column, outside the
    // bands. It stays first in the list, and where the band meets no item it stays the only one.
    drag(&view, from, to, Qt::ControlModifier);
    QCOMPARE(view.selectedFiles(), QStringList { files.at(19) } + expected);
}

void tst_KVPictureView::resizeThatChangesColumns()
{
    KVPictureView view;
    showAt(&view, QSize(1000, 600));
    view.addFiles(fakeFiles(45));
    view.setCurPage(1);
    mouse(&view, QEvent::MouseButtonPress, view.itemRect(0).center());
    QCOMPARE(view.selectedFiles().size(), 1);
    view.resize(1010, 610); // same rows and columns
    QCOMPARE(view.selectedFiles().size(), 1);
    // A new column count drops the selection but keeps the page number, since 45 files at 16 per
    // page still reach page 1.
    view.resize(800, 600); // 4 columns: 16 per page, 3 pages
    QCOMPARE(view.columns(), 4);
    QCOMPARE(view.selectedFiles(), QStringList());
    QCOMPARE(view.pageCount(), 3);
    QCOMPARE(view.curPage(), 1);
    view.setCurPage(2);
    view.resize(1000, 600); // 20 per page again, still 3 pages: page 2 stays
    QCOMPARE(view.pageCount(), 3);
    QCOMPARE(view.curPage(), 2);
    // 45 files at 30 per page end at page 1, so the current page 2 moves back to it.
    view.resize(1000, 900); // 6 rows: 30 per page, 2 pages
    QCOMPARE(view.curPage(), 1);
}

void tst_KVPictureView::toolTipAndDoubleClick()
{
    KVPictureView view;
    showAt(&view, QSize(1000, 600));
    const QStringList files = fakeFiles(3);
    view.addFiles(files);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QPoint point = view.itemRect(1).center();
    QHelpEvent help(QEvent::ToolTip, point, view.mapToGlobal(point));
    QVERIFY(QApplication::sendEvent(&view, &help));
    // Polls, as the tip need not be up when the event returns.
    QTRY_COMPARE(QToolTip::text(), FileSearch::fileToolTip(files.at(1)));
    // The file does not exist, so the date can only come from its name.
    QVERIFY(QToolTip::text().contains(QStringLiteral("2031/03/14")));

    QSignalSpy doubleClicked(&view, &KVPictureView::mouseDoubleClicked);
    mouse(&view, QEvent::MouseButtonDblClick, view.itemRect(2).center());
    // With three files cell 7 is free, and a double click there sends no signal.
    mouse(&view, QEvent::MouseButtonDblClick, view.itemRect(7).center());
    QCOMPARE(doubleClicked.size(), 1);
    QCOMPARE(doubleClicked.first().first().toString(), files.at(2));
}

void tst_KVPictureView::thumbnailsPaintedAndCached()
{
    const QString day = m_dir.filePath(QStringLiteral("20310314"));
    QVERIFY(QDir().mkpath(day));
    const QString picture = QDir(day).filePath(QStringLiteral("Yard_Cam_2_1_1_20310314080000.png"));
    QImage red(320, 240, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 20));
    QVERIFY(red.save(picture));
    const QString record = QDir(day).filePath(QStringLiteral("Yard_Cam_5_1_1_20310314080001.264"));
    {
        // The inner block ends the writer before the view opens the record.
        KVVideoFileWriter writer;
        QVERIFY(writer.open(record, 96, 64, 10));
        QImage frame(96, 64, QImage::Format_RGB32);
        frame.fill(QColor(20, 200, 20));
        for (int i = 0; i < 3; ++i)
            QVERIFY(writer.writeFrame(frame, 1773475200LL * 1000000 + i * 100000));
        writer.close();
    }
    const QString unreadable = QDir(day).filePath(QStringLiteral("Yard_Cam_5_1_1_20310314080002.264"));
    {
        // Leaving the block closes the file, so its bytes are on the disk before the view tries to
        // read them.
        QFile file(unreadable);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("no video");
    }
    KVPictureView view;
    showAt(&view, QSize(1000, 600));
    QPalette palette = view.palette();
    // A background unlike the pictures makes an item with nothing painted recognisable.
    palette.setColor(QPalette::Window, QColor(230, 230, 230));
    view.setPalette(palette);
    view.addFiles({ picture, record, unreadable, QDir(day).filePath(QStringLiteral("gone.png")) });
    // Adding files loads no thumbnail; painting does, and grab() paints at once.
    QCOMPARE(view.cachedThumbnails(), 0);
    const QImage shot = view.grab().toImage();
    // The two that failed to load count as well.
    QCOMPARE(view.cachedThumbnails(), 4);
    const auto colourAt = [&shot, &view](int item) { return shot.pixelColor(view.itemRect(item).center()); };
    QCOMPARE(colourAt(0), QColor(220, 20, 20));
    const QColor green = colourAt(1);
    // Bounds instead of an exact colour, because video coding shifts it a little.
    QVERIFY2(green.green() > 150 && green.red() < 100, qPrintable(green.name()));
    // Painting a record also leaves its snapshot picture on the disk.
    QVERIFY(QFile::exists(FileSearch::snapshotPathForRecord(record)));
    // The record the library cannot read shows the default icon; the missing picture nothing.
    QVERIFY(!QFile::exists(FileSearch::snapshotPathForRecord(unreadable)));
    const QImage icon = QImage(QStringLiteral(":/icons/res/gray1/record-default-snap.png"));
    QVERIFY(!icon.isNull());
    // The icon is stretched over the whole item, so it is scaled to 186 x 137 before the pixels
    // are compared.
    QCOMPARE(
        shot.pixelColor(view.itemRect(2).topLeft() + QPoint(2, 2)), icon.scaled(186, 137).pixelColor(2, 2));
    QCOMPARE(colourAt(3), QColor(230, 230, 230));

    // A repaint takes the cache: a picture changed on the disk meanwhile is not read again.
    QImage blue(320, 240, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QVERIFY(blue.save(picture));
    QCOMPARE(view.grab().toImage().pixelColor(view.itemRect(0).center()), QColor(220, 20, 20));
    // Removing one file empties the whole cache, so the next paint reads the changed picture and
    // shows blue.
    view.removePictures({ unreadable });
    QCOMPARE(view.cachedThumbnails(), 0);
    QCOMPARE(view.grab().toImage().pixelColor(view.itemRect(0).center()), QColor(0, 0, 255));
}

// Supplies a main() with the QApplication that widgets need.
QTEST_MAIN(tst_KVPictureView)
#include "tst_kvpictureview.moc"
