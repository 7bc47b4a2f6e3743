/*
 * Tests PageButtonBox by itself and wired to a KVPictureView. Controls sorts the box's child
 * widgets by role so that the tests can click them and read what is shown, and numbers() builds
 * the expected row. A page request leaves the box as a zero-based index, while currentPage() and
 * the button texts count from one. With a view attached, the request moves the view, and the
 * view's signals bring count and page back to the box. The language file must be loaded before
 * Controls is built, because one button is recognised by its translated text.
 */
#include "kvtestsupport.h"

#include "common/kvlanguage.h"
#include "localplayback/kvpictureview.h"
#include "localplayback/pagebuttonbox.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

// Page navigation: groups of ten numbers, first and last, previous and next group, the spin box.

namespace {

// Keeps bare pointers, so it must not be used after the box is gone. It can be built before a page
// count is set: the ten number buttons exist from the start and are relabelled and hidden later.
struct Controls
{
    explicit Controls(PageButtonBox* box)
    {
        // Checkable buttons are the page numbers; the others are told apart by their text. What
        // matches none of the tests becomes last, so an extra plain button in the box could take
        // that pointer over.
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            if (button->isCheckable())
                pages.append(button);
            else if (button->text() == QLatin1String("<"))
                previous = button;
            else if (button->text() == QLatin1String(">"))
                next = button;
            else if (button->text() == KVLanguage::text(398))
                first = button;
            else
                last = button;
        }
        spin = box->findChild<QSpinBox*>();
        label = box->findChild<QLabel*>();
    }
    QStringList shownNumbers() const
    {
        QStringList numbers;
        for (QPushButton* button : pages) {
            // isHidden() reads the button's own state. The box itself is not shown in these tests,
            // so isVisible() would be false for every button.
            if (!button->isHidden())
                numbers << button->text();
        }
        return numbers;
    }
    // Empty when none of the ten buttons is checked, as when the current page lies in another
    // group.
    QString checkedNumber() const
    {
        for (QPushButton* button : pages) {
            if (button->isChecked())
                return button->text();
        }
        return QString();
    }
    QList<QPushButton*> pages;
    QPushButton* first = nullptr;
    QPushButton* last = nullptr;
    QPushButton* previous = nullptr;
    QPushButton* next = nullptr;
    QSpinBox* spin = nullptr;
    QLabel* label = nullptr;
};

QStringList numbers(int from, int to)
{
    QStringList result;
    for (int n = from; n <= to; ++n)
        result << QString::number(n);
    return result;
}

} // namespace

class tst_PageButtonBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void noPagesHidesEverything();
    void groupsOfTen();
    void spinBoxEntryChecksItsNumber();
    void clickMovesTheViewOnce();
    void viewThatClearsHidesTheBox();

private:
    static void connectPair(KVPictureView* view, PageButtonBox* box);
};

void tst_PageButtonBox::initTestCase()
{
    QVERIFY(KvTest::setUpClient());
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
}

void tst_PageButtonBox::cleanupTestCase()
{
    KVLanguage::release();
}

void tst_PageButtonBox::connectPair(KVPictureView* view, PageButtonBox* box)
{
    // The connections form a loop, box to view and view back to box. It has to end after one
    // round, which clickMovesTheViewOnce checks by counting the view's signals.
    connect(box, &PageButtonBox::pageIndexChanged, view, &KVPictureView::setCurPage);
    connect(view, &KVPictureView::pageCountChanged, box, &PageButtonBox::setPageCount);
    connect(view, &KVPictureView::curPageChanged, box, &PageButtonBox::setCurrentPage);
}

void tst_PageButtonBox::noPagesHidesEverything()
{
    PageButtonBox box;
    Controls c(&box);
    QCOMPARE(c.pages.size(), 10);
    QVERIFY(c.first && c.last && c.previous && c.next && c.spin && c.label);
    QCOMPARE(c.shownNumbers(), QStringList());
    for (QWidget* w :
        { static_cast<QWidget*>(c.first), static_cast<QWidget*>(c.last), static_cast<QWidget*>(c.previous),
            static_cast<QWidget*>(c.next), static_cast<QWidget*>(c.spin), static_cast<QWidget*>(c.label) })
        QVERIFY(w->isHidden());
    box.setPageCount(3);
    QCOMPARE(c.shownNumbers(), numbers(1, 3));
    QCOMPARE(c.checkedNumber(), QStringLiteral("1"));
    QVERIFY(c.next->isHidden());
    QVERIFY(!c.label->isHidden());
    QCOMPARE(c.label->text(), KVLanguage::text(400).replace(QStringLiteral("%1"), QStringLiteral("3")));
    QCOMPARE(c.pages.at(0)->width(), 20);
}

void tst_PageButtonBox::groupsOfTen()
{
    PageButtonBox box;
    Controls c(&box);
    QSignalSpy asked(&box, &PageButtonBox::pageIndexChanged);
    box.setPageCount(25);
    // Drops anything the new page count made the box emit, so that the count below covers the
    // clicks alone.
    asked.clear();
    QVERIFY(c.first->isHidden() && c.previous->isHidden());
    QVERIFY(!c.next->isHidden() && !c.last->isHidden());
    // 25 pages make the groups 1-10, 11-20 and 21-25. An arrow moves the row by one group and
    // leaves the current page alone.
    c.next->click();
    QCOMPARE(c.shownNumbers(), numbers(11, 20));
    QVERIFY(!c.first->isHidden() && !c.previous->isHidden());
    QCOMPARE(c.checkedNumber(), QString()); // page 1 is not in this group
    QCOMPARE(c.pages.at(0)->width(), 25);
    c.next->click();
    QCOMPARE(c.shownNumbers(), numbers(21, 25));
    QVERIFY(c.next->isHidden() && c.last->isHidden());
    c.previous->click();
    c.previous->click();
    QCOMPARE(c.shownNumbers(), numbers(1, 10));
    QCOMPARE(c.checkedNumber(), QStringLiteral("1"));
    // Jumps to the outer group without choosing a page. The click on first below is then the
    // second return to 1-10, after the second previous click, which gives the two requests counted
    // at the end.
    c.last->click();
    QCOMPARE(c.shownNumbers(), numbers(21, 25));
    c.first->click();
    QCOMPARE(c.shownNumbers(), numbers(1, 10));
    // Moving the row of numbers never asks for another page; the row coming back to the current
    // page's group checks its number again, which asks for that same page.
    QCOMPARE(asked.size(), 2);
    for (const QList<QVariant>& ask : asked)
        QCOMPARE(ask.first().toInt(), 0);
    QCOMPARE(box.currentPage(), 1);
}

void tst_PageButtonBox::spinBoxEntryChecksItsNumber()
{
    PageButtonBox box;
    Controls c(&box);
    box.setPageCount(25);
    // Brings up 11-20 first, so 14 is found in the present row, while 3 later has to bring the row
    // back to 1-10.
    c.next->click();
    QSignalSpy asked(&box, &PageButtonBox::pageIndexChanged);
    c.spin->setValue(14);
    QCOMPARE(c.shownNumbers(), numbers(11, 20));
    QCOMPARE(c.checkedNumber(), QStringLiteral("14"));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().first().toInt(), 13);
    QCOMPARE(box.currentPage(), 14);
    QCOMPARE(c.spin->width(), 35);
    c.spin->setValue(3);
    QCOMPARE(c.shownNumbers(), numbers(1, 10));
    QCOMPARE(c.checkedNumber(), QStringLiteral("3"));
    QCOMPARE(asked.last().first().toInt(), 2);
}

void tst_PageButtonBox::clickMovesTheViewOnce()
{
    KVPictureView view;
    view.resize(204, 155);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    PageButtonBox box;
    connectPair(&view, &box);
    QStringList files;
    // The files do not exist; the page count follows the list of paths, here 25 pages for 25
    // paths.
    for (int i = 0; i < 25; ++i)
        files << QStringLiteral("/nowhere/f%1.png").arg(i);
    view.addFiles(files);
    QCOMPARE(box.pageCount(), 25);
    QCOMPARE(box.currentPage(), 1);
    Controls c(&box);
    QSignalSpy asked(&box, &PageButtonBox::pageIndexChanged);
    QSignalSpy moved(&view, &KVPictureView::curPageChanged);
    // The button at position 6 carries the number 7 and asks for index 6.
    c.pages.at(6)->click();
    QCOMPARE(view.curPage(), 6);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(c.checkedNumber(), QStringLiteral("7"));
    QCOMPARE(c.spin->value(), 7);
    QCOMPARE(box.currentPage(), 7);
    // The view moving by itself (files removed) moves the box.
    view.removePictures(files.mid(10));
    QCOMPARE(view.curPage(), 6);
    // Leaves f0 to f2. Index 6 is now past the end, so the view falls back to the last page, index
    // 2.
    view.removePictures(files.mid(3, 7));
    QCOMPARE(view.curPage(), 2);
    QCOMPARE(box.pageCount(), 3);
    QCOMPARE(c.checkedNumber(), QStringLiteral("3"));
    QCOMPARE(c.shownNumbers(), numbers(1, 3));
}

void tst_PageButtonBox::viewThatClearsHidesTheBox()
{
    KVPictureView view;
    view.resize(204, 155);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    PageButtonBox box;
    connectPair(&view, &box);
    view.addFiles({ QStringLiteral("/nowhere/a.png"), QStringLiteral("/nowhere/b.png") });
    Controls c(&box);
    QCOMPARE(c.shownNumbers(), numbers(1, 2));
    view.clear();
    QCOMPARE(box.pageCount(), 0);
    QCOMPARE(box.currentPage(), 0);
    QCOMPARE(c.shownNumbers(), QStringList());
    QVERIFY(c.spin->isHidden() && c.label->isHidden());
}

QTEST_MAIN(tst_PageButtonBox)
#include "tst_pagebuttonbox.moc"
