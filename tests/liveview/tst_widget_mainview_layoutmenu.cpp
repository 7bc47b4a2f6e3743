/*
 * Checks the layout popup from outside: its form, the index it emits, its captions and its icons.
 * A layout's index is its place in the grid counted row by row, and buttonsOf() turns the grid
 * into a list in that order, so position, emitted number and expected caption can be compared by
 * one index. The language table and the application style sheet are shared by the whole process.
 * The cases that need a table create it before they build the menu, and cleanup() releases it
 * after each case or data row; the style sheet is reset by the case that sets it.
 */
#include "common/kvlanguage.h"
#include "kvtestsupport.h"
#include "liveview/screenlayoutindex.h"
#include "liveview/widget_mainview_layoutmenu.h"

#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

using KvTest::drawnIn;

constexpr int kRows = 3;
constexpr int kColumns = 6;

// The buttons as the grid holds them, row by row.
QList<QToolButton*> buttonsOf(Widget_MainView_LayoutMenu& menu)
{
    // Without the grid the list stays empty, so a caller that needs a button has to check for null
    // or compare the size.
    QList<QToolButton*> buttons;
    auto* grid = menu.findChild<QGridLayout*>(QStringLiteral("gridLayout"));
    if (!grid)
        return buttons;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            // An empty cell or one without a tool button goes in as nullptr instead of being
            // skipped. That keeps the entry at row * 6 + column: row 1, column 2 is entry 8 even
            // if an earlier cell is empty.
            QLayoutItem* item = grid->itemAtPosition(row, column);
            buttons << (item ? qobject_cast<QToolButton*>(item->widget()) : nullptr);
        }
    }
    return buttons;
}

// Copies the window's rectangle from the screen itself (window id 0) instead of rendering the
// widget again, so the image holds what has really been displayed. A window without a screen gives
// a null image.
QImage onScreen(const QWidget& window)
{
    QScreen* screen = window.screen();
    if (!screen)
        return QImage();
    const QRect frame = window.frameGeometry();
    return screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
}

} // namespace

class tst_LayoutMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void formHoldsOneButtonPerLayoutInThreeRowsOfSix();
    void clickingAButtonEmitsItsIndexAndLeavesThePopupOpen_data();
    void clickingAButtonEmitsItsIndexAndLeavesThePopupOpen();
    void responseSlotsEmitTheirIndex_data();
    void responseSlotsEmitTheirIndex();
    void captionsFollowTheTextTable_data();
    void captionsFollowTheTextTable();
    void everyButtonShowsItsIcon();
};

void tst_LayoutMenu::cleanup()
{
    KVLanguage::release();
}

void tst_LayoutMenu::formHoldsOneButtonPerLayoutInThreeRowsOfSix()
{
    Widget_MainView_LayoutMenu menu;
    // Equal minimum and maximum sizes are what make the popup a fixed 255 by 140.
    QCOMPARE(menu.minimumSize(), QSize(255, 140));
    QCOMPARE(menu.maximumSize(), QSize(255, 140));
    // The mask strips the hint flags and leaves only the window type for the comparison.
    QCOMPARE(menu.windowFlags() & Qt::WindowType_Mask, Qt::Popup);
    QVERIFY(menu.isHidden());

    auto* grid = menu.findChild<QGridLayout*>(QStringLiteral("gridLayout"));
    QVERIFY(grid);
    QCOMPARE(grid->spacing(), 0);
    QCOMPARE(grid->contentsMargins(), QMargins());
    QCOMPARE(grid->rowCount(), kRows);
    QCOMPARE(grid->columnCount(), kColumns);

    const QList<QToolButton*> buttons = buttonsOf(menu);
    // This counts tool buttons at any depth below the menu, while the loop demands one in each of
    // the 18 cells. Together they rule out a button that lies outside the grid.
    QCOMPARE(menu.findChildren<QToolButton*>().size(), qsizetype(ScreenLayoutCount));
    for (QToolButton* button : buttons) {
        QVERIFY(button);
        // The application style sheet draws the buttons by this name.
        QCOMPARE(button->objectName(), QStringLiteral("toolbutton"));
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QCOMPARE(button->iconSize(), QSize(24, 24));
    }
}

void tst_LayoutMenu::clickingAButtonEmitsItsIndexAndLeavesThePopupOpen_data()
{
    QTest::addColumn<int>("index");
    for (int index = 0; index < ScreenLayoutCount; ++index)
        QTest::addRow("row %d, column %d", index / kColumns, index % kColumns) << index;
}

// Sends a real mouse click to the shown popup. The spy is attached only after the window is
// exposed, so it holds nothing that was emitted while the menu was being set up.
void tst_LayoutMenu::clickingAButtonEmitsItsIndexAndLeavesThePopupOpen()
{
    QFETCH(int, index);
    Widget_MainView_LayoutMenu menu;
    menu.move(100, 100);
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QSignalSpy picked(&menu, &Widget_MainView_LayoutMenu::currentIndexChanged);

    // value() yields nullptr for an index beyond the list, where at() would assert, so a missing
    // grid ends in the failed check below.
    QToolButton* button = buttonsOf(menu).value(index);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(picked.size(), 1);
    QCOMPARE(picked.first().first().toInt(), index);
    QVERIFY(menu.isVisible());
}

void tst_LayoutMenu::responseSlotsEmitTheirIndex_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<int>("index");
    // The place in this array is the index the slot must emit, so the order matters:
    // "layout101Response" stands at 6 and must emit 6. A name too many does not compile, but one
    // too few would leave a null pointer at the end.
    const char* const names[ScreenLayoutCount] = { "layout1Response", "layout4Response", "layout6Response",
        "layout8Response", "layout9Response", "layout10Response", "layout101Response", "layout13Response",
        "layout131Response", "layout14Response", "layout16Response", "layout17Response", "layout19Response",
        "layout22Response", "layout25Response", "layout32Response", "layout64Response", "layout128Response" };
    for (int index = 0; index < ScreenLayoutCount; ++index)
        QTest::newRow(names[index]) << QByteArray(names[index]) << index;
}

void tst_LayoutMenu::responseSlotsEmitTheirIndex()
{
    QFETCH(QByteArray, slot);
    QFETCH(int, index);
    Widget_MainView_LayoutMenu menu;
    QSignalSpy picked(&menu, &Widget_MainView_LayoutMenu::currentIndexChanged);
    // The slot is looked up by name at run time, and the call returns false if there is no such
    // slot without parameters. Menu and test share a thread, so the slot has run by the time the
    // spy is read.
    QVERIFY(QMetaObject::invokeMethod(&menu, slot.constData()));
    QCOMPARE(picked.size(), 1);
    QCOMPARE(picked.first().first().toInt(), index);
}

// Two tables tell captions that come from the text table from fixed ones. In the numbered table
// entries 6 and 8 still read "10" and "13", so they take no text, and the numbering closes up
// around them: entry 5 is T1599, entry 7 is T1600, entry 9 is T1601. The 18 buttons thus use the
// 16 texts 1594 to 1609.
void tst_LayoutMenu::captionsFollowTheTextTable_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("captions");

    QTest::newRow("English") << QStringLiteral("Language/ENU.xml")
                             << QStringList { "1", "4", "6", "8", "9", "10", "10", "13", "13", "14", "16",
                                    "17", "19", "22", "25", "32", "64", "128" };
    // A table whose text N reads "T<N>": every caption shows which number it took.
    QTest::newRow("numbered texts") << QString()
                                    << QStringList { "T1594", "T1595", "T1596", "T1597", "T1598", "T1599",
                                           "10", "T1600", "13", "T1601", "T1602", "T1603", "T1604", "T1605",
                                           "T1606", "T1607", "T1608", "T1609" };
}

void tst_LayoutMenu::captionsFollowTheTextTable()
{
    QFETCH(QString, language);
    QFETCH(QStringList, captions);

    QTemporaryDir dir;
    QString path;
    // An empty language name selects the generated table; otherwise the name is a path below the
    // program folder.
    if (language.isEmpty()) {
        QVERIFY(dir.isValid());
        path = dir.filePath(QStringLiteral("numbered.xml"));
        // The file object closes at the end of this block, which flushes the XML to disk before
        // KVLanguage::create() is given the path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Language name=\"Numbered\">\n";
        for (int number = 0; number < 2000; ++number)
            xml += "  <string>T" + QByteArray::number(number) + "</string>\n";
        xml += "</Language>\n";
        QVERIFY(file.write(xml) == xml.size());
    } else {
        path = QDir(KvTest::programFolder()).absoluteFilePath(language);
    }
    KVLanguage::create(path);
    QCOMPARE(KVLanguage::problem(), KVLanguage::Problem::None);

    Widget_MainView_LayoutMenu menu;
    QStringList shown;
    // A missing button puts a marker in its place, so the lists keep their length and the
    // comparison points at the gap.
    for (QToolButton* button : buttonsOf(menu))
        shown << (button ? button->text() : QStringLiteral("<no button>"));
    QCOMPARE(shown, captions);
}

void tst_LayoutMenu::everyButtonShowsItsIcon()
{
    KVLanguage::create(QDir(KvTest::programFolder()).absoluteFilePath(QStringLiteral("Language/ENU.xml")));
    // Dressed as in the client, whose style sheet draws the buttons without border.
    QFile styleSheet(QStringLiteral(":/qss/res/gray1/Kelvomar_gray1.qss"));
    QVERIFY(styleSheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
    // The guard also runs when a failed check returns early, so the style sheet does not reach
    // later cases. It is declared before the menu and therefore runs after the menu is destroyed.
    const auto plainAgain = qScopeGuard([] { qApp->setStyleSheet(QString()); });

    Widget_MainView_LayoutMenu menu;
    menu.move(100, 100);
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));

    // What the screen shows where the popup stands, kept in the test's HOME for whoever wants
    // to look at it.
    QImage shot;
    // An exposed window need not have its pixels on the screen yet. The macro evaluates the whole
    // expression again on each try, so the comma takes a fresh grab every time before testing it.
    QTRY_VERIFY((shot = onScreen(menu), drawnIn(shot, shot.rect())));
    QVERIFY(shot.save(QDir(KvTest::homePath()).absoluteFilePath(QStringLiteral("layoutmenu.png"))));

    const QList<QToolButton*> buttons = buttonsOf(menu);
    QCOMPARE(buttons.size(), qsizetype(ScreenLayoutCount));
    for (int index = 0; index < buttons.size(); ++index) {
        QToolButton* button = buttons.at(index);
        QVERIFY(button);
        // The grab judges the popup as a whole, so each icon is also rendered alone at the size
        // its button uses. A button without an icon gives a null image here.
        const QImage icon = button->icon().pixmap(button->iconSize()).toImage();
        QVERIFY2(!icon.isNull() && drawnIn(icon, icon.rect()),
            qPrintable(QStringLiteral("layout %1 has no icon").arg(index)));
    }
}

QTEST_MAIN(tst_LayoutMenu)
#include "tst_widget_mainview_layoutmenu.moc"
