/*
 * Checks how a video control bar shares its buttons between itself and a popup menu as its width
 * changes. Each test builds a bar with makeBar(), resizes it and checks the outcome; the overflow
 * tests tell where a button went by its parent widget. Expected places are positions in m_left and
 * m_right, so those lists must keep the order in which they were given to the bar. The last tests
 * cover where the popup opens and how closing it and hiding the bar affect each other.
 */
#include "widgets/widget_video_controlbar.h"
#include "widgets/widget_video_controlbar_menu.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// The buttons are created without a parent. Their names are the prefix plus a running number, so
// "r" with three buttons gives r0, r1 and r2.
QList<QToolButton*> makeButtons(int count, const QString& prefix)
{
    QList<QToolButton*> buttons;
    for (int i = 0; i < count; ++i) {
        auto* button = new QToolButton;
        button->setObjectName(prefix + QString::number(i));
        buttons << button;
    }
    return buttons;
}

// Positions (in the owner's order) of the buttons that show on the bar itself.
QList<int> shownOnBar(Widget_Video_Controlbar* bar, const QList<QToolButton*>& buttons)
{
    QList<int> shown;
    for (int i = 0; i < buttons.size(); ++i) {
        // Both conditions are needed: a button moved to the popup has another parent, and one the
        // bar hides may still be its child. isHidden() reports only the button's own state, so the
        // result does not depend on whether the windows around it are visible.
        if (buttons.at(i)->parentWidget() == bar && !buttons.at(i)->isHidden())
            shown << i;
    }
    return shown;
}

QList<int> positionsOf(const QList<QToolButton*>& some, const QList<QToolButton*>& all)
{
    // A button missing from the full list gives -1, which no expected list contains, so a stray
    // button makes the comparison fail instead of being dropped.
    QList<int> positions;
    for (QToolButton* button : some)
        positions << int(all.indexOf(button));
    return positions;
}

} // namespace

class tst_ControlBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void rightButtonsOverflowIntoPopup_data();
    void rightButtonsOverflowIntoPopup();
    void mixedBarShowsMenuAndPopupHoldsTheRest_data();
    void mixedBarShowsMenuAndPopupHoldsTheRest();
    void growingBackTakesButtonsOutOfThePopup();
    void barKeepsFixedHeightAndHint();
    void popupOpensRightAlignedUnderMenuButton();
    void closingPopupHidesBarAndSignalsOnce();
    void hidingBarClosesPopupWithoutSignal();

private:
    void makeBar(int leftCount, int rightCount);

    std::unique_ptr<QWidget> m_tile;
    Widget_Video_Controlbar* m_bar = nullptr;
    QList<QToolButton*> m_left;
    QList<QToolButton*> m_right;
};

void tst_ControlBar::init()
{
    m_tile = std::make_unique<QWidget>();
    m_tile->resize(600, 200);
}

void tst_ControlBar::cleanup()
{
    // The raw pointers are cleared along with the tile, so no later test can reach widgets of the
    // previous one.
    m_tile.reset();
    m_bar = nullptr;
    m_left.clear();
    m_right.clear();
}

void tst_ControlBar::makeBar(int leftCount, int rightCount)
{
    m_left = makeButtons(leftCount, QStringLiteral("l"));
    m_right = makeButtons(rightCount, QStringLiteral("r"));
    m_bar = new Widget_Video_Controlbar(m_tile.get(), m_left, m_right);
    // Qt delivers a resize event at once only to a visible widget and holds it back for a hidden
    // one. Showing the tile here lets a test resize the bar and read the new layout on the next
    // line.
    m_tile->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tile.get()));
}

void tst_ControlBar::rightButtonsOverflowIntoPopup_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("rightCount");
    QTest::addColumn<bool>("hideSixth");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<bool>("menuShown");
    QTest::addColumn<QList<int>>("inPopup");
    QTest::addColumn<int>("popupWidth");

    // The rows agree with 10 pixels plus 27 per button: seven need 7 * 27 + 10 = 199 and fit in
    // 200, while 150 has room for (150 - 10) / 27 = 5. The menu button takes none of those places.
    // The popup is sized by the same sum, so two buttons give 64 and none gives 10.
    QTest::newRow("all seven fit") << 200 << 7 << false << QList<int> { 0, 1, 2, 3, 4, 5, 6 } << false
                                   << QList<int> {} << 10;
    QTest::newRow("five plus the menu")
        << 150 << 7 << false << QList<int> { 0, 1, 2, 3, 4 } << true << QList<int> { 5, 6 } << 64;
    QTest::newRow("sixth hidden although it fits")
        << 200 << 7 << true << QList<int> { 0, 1, 2, 3, 4, 6 } << false << QList<int> {} << 10;
    // Position 5 appears in neither list: the hidden button is skipped, not moved, and the popup
    // shrinks to one place, 27 + 10 = 37.
    QTest::newRow("sixth hidden and left out of the popup")
        << 150 << 7 << true << QList<int> { 0, 1, 2, 3, 4 } << true << QList<int> { 6 } << 37;
    QTest::newRow("under 10 px everything in the popup")
        << 9 << 3 << false << QList<int> {} << true << QList<int> { 0, 1, 2 } << 91;
    QTest::newRow("exactly one slot")
        << 37 << 3 << false << QList<int> { 0 } << true << QList<int> { 1, 2 } << 64;
}

void tst_ControlBar::rightButtonsOverflowIntoPopup()
{
    QFETCH(int, width);
    QFETCH(int, rightCount);
    QFETCH(bool, hideSixth);
    QFETCH(QList<int>, shown);
    QFETCH(bool, menuShown);
    QFETCH(QList<int>, inPopup);
    QFETCH(int, popupWidth);

    makeBar(0, rightCount);
    // Must be set before the resize, because the resize is what brings about the layout checked
    // below.
    m_bar->m_hideSixthRightButton = hideSixth;
    m_bar->resize(width, 30);

    QCOMPARE(shownOnBar(m_bar, m_right), shown);
    QCOMPARE(!m_bar->menuButton()->isHidden(), menuShown);
    QCOMPARE(positionsOf(m_bar->menu()->firstButtons(), m_right), inPopup);
    QVERIFY(m_bar->menu()->secondButtons().isEmpty());
    QCOMPARE(m_bar->menu()->width(), popupWidth);
    // An empty popup keeps a width of 10 but has no height.
    QCOMPARE(m_bar->menu()->height(), inPopup.isEmpty() ? 0 : 30);
    for (int position : inPopup)
        QCOMPARE(m_right.at(position)->parentWidget(), m_bar->menu());
}

void tst_ControlBar::mixedBarShowsMenuAndPopupHoldsTheRest_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("shownLeft");
    QTest::addColumn<QList<int>>("shownRight");
    QTest::addColumn<bool>("menuShown");
    QTest::addColumn<int>("popupCount");

    // Six left-hand and five right-hand buttons, as the remote playback tile builds its bar.
    QTest::newRow("300 wide") << 300 << QList<int> { 0, 1, 2, 3, 4, 5 } << QList<int> { 0, 1 } << true << 3;
    QTest::newRow("all fit") << 400 << QList<int> { 0, 1, 2, 3, 4, 5 } << QList<int> { 0, 1, 2, 3, 4 }
                             << false << 0;
    // With buttons on both sides the sum used for right-hand buttons alone does not hold: 150
    // pixels show four buttons here, not five. The popup then holds the two remaining left buttons
    // and all five right ones, 2 + 5 = 7.
    QTest::newRow("not even all left") << 150 << QList<int> { 0, 1, 2, 3 } << QList<int> {} << true << 7;
}

void tst_ControlBar::mixedBarShowsMenuAndPopupHoldsTheRest()
{
    QFETCH(int, width);
    QFETCH(QList<int>, shownLeft);
    QFETCH(QList<int>, shownRight);
    QFETCH(bool, menuShown);
    QFETCH(int, popupCount);

    makeBar(6, 5);
    m_bar->resize(width, 30);

    QCOMPARE(shownOnBar(m_bar, m_left), shownLeft);
    QCOMPARE(shownOnBar(m_bar, m_right), shownRight);
    QCOMPARE(!m_bar->menuButton()->isHidden(), menuShown);
    if (menuShown) {
        // Nothing is lost: every button is on the bar or in the popup.
        QCOMPARE(m_bar->menu()->firstButtons().size(), popupCount);
        QCOMPARE(shownLeft.size() + shownRight.size() + popupCount, 11);
    }
}

void tst_ControlBar::growingBackTakesButtonsOutOfThePopup()
{
    makeBar(0, 7);
    m_bar->resize(150, 30);
    QCOMPARE(m_right.at(6)->parentWidget(), m_bar->menu());

    m_bar->resize(200, 30);
    QCOMPARE(shownOnBar(m_bar, m_right), (QList<int> { 0, 1, 2, 3, 4, 5, 6 }));
    QVERIFY(m_bar->menuButton()->isHidden());
    // The buttons must really change parent again; ones that were merely hidden inside the popup
    // would still be found here.
    QVERIFY(m_bar->menu()->findChildren<QToolButton*>().isEmpty());
}

void tst_ControlBar::barKeepsFixedHeightAndHint()
{
    makeBar(0, 2);
    QCOMPARE(m_bar->sizeHint(), QSize(100, 30));
    m_bar->resize(300, 80);
    QCOMPARE(m_bar->height(), 30);
    // makeButtons() named this button r0, so the bar itself has given it the new name.
    QCOMPARE(m_right.first()->objectName(), QStringLiteral("right"));
    QCOMPARE(m_right.first()->width(), 23);
}

void tst_ControlBar::popupOpensRightAlignedUnderMenuButton()
{
    makeBar(0, 7);
    m_bar->move(40, 100);
    m_bar->resize(150, 30);
    QTRY_VERIFY(m_bar->menuButton()->isVisible());

    QTest::mouseClick(m_bar->menuButton(), Qt::LeftButton);
    QTRY_VERIFY(m_bar->menu()->isVisible());

    QToolButton* menuButton = m_bar->menuButton();
    // pos() is relative to the parent, so the bar has to do the mapping to screen coordinates.
    const QPoint buttonTopLeft = m_bar->mapToGlobal(menuButton->pos());
    // pos() is where the popup was placed (its frame, if the platform gives it one).
    Widget_Video_Controlbar_Menu* popup = m_bar->menu();
    QCOMPARE(popup->size(), QSize(64, 30));
    // Right edges are compared as x plus width on both sides, which avoids QRect::right() and its
    // offset of one pixel.
    QCOMPARE(popup->pos().x() + popup->width(), buttonTopLeft.x() + menuButton->width());
    QCOMPARE(popup->pos().y(), buttonTopLeft.y() + menuButton->height());
}

// Closing the popup takes the bar down with it, and the signal reports that exactly once. The
// checks follow close() directly, so all of this has to happen before it returns.
void tst_ControlBar::closingPopupHidesBarAndSignalsOnce()
{
    makeBar(0, 7);
    m_bar->resize(150, 30);
    QSignalSpy hidden(m_bar, &Widget_Video_Controlbar::controlBarWasHiden);
    m_bar->showMenu();
    QTRY_VERIFY(m_bar->menu()->isVisible());

    m_bar->menu()->close();

    QVERIFY(!m_bar->menu()->isVisible());
    QVERIFY(m_bar->isHidden());
    QCOMPARE(hidden.count(), 1);
}

// The opposite direction: when the bar is hidden by a call from outside, the popup closes too but
// the signal stays silent. A popup close caused by the bar must therefore be told apart from one
// that starts at the popup.
void tst_ControlBar::hidingBarClosesPopupWithoutSignal()
{
    makeBar(0, 7);
    m_bar->resize(150, 30);
    QSignalSpy hidden(m_bar, &Widget_Video_Controlbar::controlBarWasHiden);
    m_bar->showMenu();
    QTRY_VERIFY(m_bar->menu()->isVisible());

    m_bar->hide();

    QVERIFY(!m_bar->menu()->isVisible());
    QCOMPARE(hidden.count(), 0);
}

QTEST_MAIN(tst_ControlBar)
#include "tst_controlbar.moc"
