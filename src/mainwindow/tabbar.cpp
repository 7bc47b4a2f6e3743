#include "mainwindow/tabbar.h"

TabBar::TabBar(QWidget* parent)
    : QTabBar(parent)
{
    setObjectName(QStringLiteral("tabbar"));
    setExpanding(false);
    setMovable(true);
    setTabsClosable(true);
    setAcceptDrops(true);
    setDrawBase(false);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
    // Without scroll buttons or elided texts the bar would claim the width of all its tabs and
    // widen the window; it takes the strip's width instead, and what does not fit goes to the
    // strip's overflow menu.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());

    m_pDropIndicator = new QWidget(this);
    m_pDropIndicator->setFixedSize(3, 38);
    m_pDropIndicator->setStyleSheet(QStringLiteral(
        "background-color: qlineargradient(spread:pad, x1:1, y1:0, x2:1, y2:1,stop:0 rgba(72, 216, 0, "
        "255),stop:0.414773 rgba(254, 255, 0, 255),stop:0.636364 rgba(255, 247, 0, 255),stop:1 rgba(77, 232, "
        "0, 255));"));
    m_pDropIndicator->hide();
}

void TabBar::showDropIndicator(int index)
{
    if (index == -2) {
        m_pDropIndicator->hide();
        return;
    }
    const int x = index == -1 ? 0 : tabRect(index).right() + 1;
    m_pDropIndicator->move(x, 3);
    m_pDropIndicator->show();
    m_pDropIndicator->raise();
}

QWidget* TabBar::pageAt(int index) const
{
    return static_cast<QWidget*>(tabData(index).value<void*>());
}

int TabBar::indexOfPage(const QWidget* page) const
{
    for (int i = 0; i < count(); ++i) {
        if (pageAt(i) == page)
            return i;
    }
    return -1;
}

int TabBar::tabsWidth() const
{
    int sum = 0;
    for (int i = 0; i < count(); ++i)
        sum += tabRect(i).width();
    return sum;
}
