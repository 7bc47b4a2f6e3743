#pragma once

#include "mainwindow/hiddentabdata.h"

#include <QIcon>
#include <QList>
#include <QWidget>

class QAction;
class QStackedWidget;
class QVBoxLayout;
class TabBar;
class Widget_TabBar;

// A window's pages: a strip of tabs above a stack with one page per tab. Tabs that do not fit
// wait in the strip's overflow menu and come back when there is room or when picked there.
// Removing a tab never deletes its page.
class Widget_TabWidget : public QWidget
{
    Q_OBJECT

public:
    explicit Widget_TabWidget(QWidget* parent = nullptr);

    // Shows the page as a tab at index (-1 or past the end appends) and selects it.
    void insertPage(int index, QWidget* page, const QIcon& icon, const QString& text);
    void addPage(QWidget* page, const QIcon& icon, const QString& text);
    // Puts the page behind an overflow entry, without a tab.
    void addHiddenPage(QWidget* page, const QIcon& icon, const QString& text);
    // Pushes tabs into the overflow menu until they are narrower than tabWidthBudget.
    void fitTabs();
    // Between these two, added pages keep their tabs however wide the strip gets, so that a
    // restored window gets back the tabs and menu entries in the order they were saved; the end
    // then fits the strip once, moving the rightmost tabs to the top of the menu.
    void beginRestore();
    void endRestore();

    // Every page in stack order, tabbed or not.
    QList<QWidget*> pages() const;
    // The tab index; for a page in the overflow menu the tab count plus its menu position; -1
    // for a page of neither.
    int pageOrder(QWidget* page) const;
    // The pages of the overflow menu, top first.
    QList<QWidget*> hiddenPages() const;

    Widget_TabBar* strip() const { return m_pStrip; }
    TabBar* tabBar() const { return m_pTabBar; }
    QStackedWidget* stack() const { return m_pStack; }

    // The width all tabs together must stay below once the window chose a fixed size.
    int tabWidthBudget = 0;

    // An overflow entry for the page, whose triggered() brings it back as a tab.
    QAction* makeEntry(const QString& text, const QIcon& icon, int width, QWidget* page, QObject* parent);
    static HiddenTabData entryData(const QAction* action);
    // Takes the entry out of the menu and lets it go.
    void dropEntry(QAction* action);
    // Shows the overflow button exactly while the menu has entries.
    void updateOverflowButton();

public Q_SLOTS:
    void removeTab(int index);
    void removeTab(int index, bool release);
    void setWidget(int index);
    void showHideTab();

Q_SIGNALS:
    // The page left this tab widget for good.
    void widgetRemoved(QWidget* page);

private:
    // Moves tabs, leftmost first, into the overflow menu until the rest is narrower than limit;
    // the control panel, the alarm dock and keep stay.
    void pushTabsOut(const QWidget* keep, int limit);
    void moveTabToOverflow(int index);
    // Moves the rightmost tabs (not the current one, nor those that stay) to the top of the
    // menu until the rest is narrower than limit.
    void pushRightmostTabsOut(int limit);
    bool askBeforeClosing(QWidget* page);

    Widget_TabBar* m_pStrip = nullptr;
    QStackedWidget* m_pStack = nullptr;
    QVBoxLayout* m_pLayout = nullptr;
    TabBar* m_pTabBar = nullptr;
    bool m_restoring = false;
};
