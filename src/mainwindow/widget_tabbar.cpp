/*
 * Lays out the tab strip and reacts to changes of its width. When it narrows, tabs from the right
 * end move into the overflow menu; when it widens, entries return from the front of that menu to
 * the end of the strip. The two moves mirror each other, so the menu reads as the continuation of
 * the tabs. Widget_TabWidget creates and drops the entries and keeps the pages themselves.
 */
#include "mainwindow/widget_tabbar.h"

#include "mainwindow/tabbar.h"
#include "mainwindow/widget_cpu.h"
#include "mainwindow/widget_tabwidget.h"

#include "common/model_servicelocator.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QResizeEvent>
#include <QToolButton>

Widget_TabBar::Widget_TabBar(Widget_TabWidget* tabWidget)
    : QFrame(tabWidget)
    , m_pTabWidget(tabWidget)
{
    setObjectName(QStringLiteral("widget_tabbar"));
    setAutoFillBackground(true);
    // As high as its tabs and meter; the pages below take the rest.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_pOverflowMenu = new QMenu(this);
    m_pOverflowButton = new QToolButton(this);
    m_pOverflowButton->setPopupMode(QToolButton::MenuButtonPopup);
    m_pOverflowButton->setMenu(m_pOverflowMenu);
    m_pOverflowButton->setStyleSheet(
        QStringLiteral("QToolButton{border:0px;padding:0px;margin:1px; min-height:40px;}"));
    // Without a picture of its own the button is a bare stub beside the tabs; the application
    // style sheet gives it the tabs' colours by this name.
    m_pOverflowButton->setObjectName(QStringLiteral("overflowButton"));
    m_pOverflowButton->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("tabbar-more"))));
    m_pOverflowButton->setIconSize(QSize(20, 20));
    m_pOverflowButton->hide();
    m_pCpu = new Widget_Cpu(this);
    m_pTabBar = new TabBar(this);

    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_pTabBar, 1);
    row->addStretch();
    row->addWidget(m_pOverflowButton);
    row->addWidget(m_pCpu);
}

void Widget_TabBar::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The first resize event has no old size, and m_lastWidth is still -1, so it counts as growth.
    const int oldWidth = event->oldSize() == QSize(-1, -1) ? m_lastWidth : event->oldSize().width();
    m_lastWidth = event->size().width();
    m_lastHeight = event->size().height();
    if (m_pTabWidget) {
        if (event->size().width() < oldWidth)
            shrinkTo(oldWidth, event->size().width());
        else if (event->size().width() > oldWidth)
            growTo(oldWidth, event->size().width());
        // Neither shrinkTo nor a change of height alone settles the button's visibility, so it is
        // matched to the menu here.
        m_pTabWidget->updateOverflowButton();
    }
}

void Widget_TabBar::shrinkTo(int, int)
{
    const int count = m_pTabBar->count();
    if (count == 0)
        return;
    // QRect::right() is the last pixel inside the tab, hence the + 1. A last tab at 300 with width
    // 100 needs 400; in a bar of 320 the excess is 80, and moving that tab out ends the loop at
    // -20.
    const int last = count - 1;
    const int required
        = last == m_pTabBar->currentIndex() ? m_pTabBar->tabsWidth() : m_pTabBar->tabRect(last).right() + 1;
    int excess = required - m_pTabBar->width();
    while (excess > 0) {
        const int tabs = m_pTabBar->count();
        // Picked anew each round, because removing a tab shifts the indices. The current tab is
        // skipped, and when it is the only one left victim becomes -1 and the loop ends.
        int victim = tabs - 1;
        if (victim == m_pTabBar->currentIndex())
            --victim;
        if (victim < 0)
            break;
        const int width = m_pTabBar->tabRect(victim).width();
        QAction* entry = m_pTabWidget->makeEntry(
            m_pTabBar->tabText(victim), m_pTabBar->tabIcon(victim), width, m_pTabBar->pageAt(victim), this);
        const QList<QAction*> entries = m_pOverflowMenu->actions();
        // Goes in front of the entries already there, because this tab stood to the left of those
        // moved out before it. With an empty menu the null position appends.
        m_pOverflowMenu->insertAction(entries.isEmpty() ? nullptr : entries.first(), entry);
        m_pTabBar->removeTab(victim);
        excess -= width;
    }
}

void Widget_TabBar::growTo(int, int)
{
    if (m_pOverflowMenu->actions().isEmpty()) {
        m_pOverflowButton->hide();
        return;
    }
    const int count = m_pTabBar->count();
    int freeWidth = m_pTabBar->width() - (count > 0 ? m_pTabBar->tabRect(count - 1).right() + 1 : 0);
    const QList<QAction*> entries = m_pOverflowMenu->actions();
    // Stops at the first entry that does not fit, even if a later one is narrower, to keep the
    // order. With 250 px free and widths 100, 120 and 80, the first two return and 30 px remain.
    for (QAction* entry : entries) {
        const HiddenTabData record = Widget_TabWidget::entryData(entry);
        if (record.width > freeWidth)
            break;
        if (record.page) {
            const int tab = m_pTabBar->addTab(entry->icon(), entry->text());
            m_pTabBar->setTabData(tab, QVariant::fromValue(static_cast<void*>(record.page.data())));
        }
        m_pTabWidget->dropEntry(entry);
        freeWidth -= record.width;
    }
}
