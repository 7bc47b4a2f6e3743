#pragma once

#include <QFrame>

class QMenu;
class QToolButton;
class TabBar;
class Widget_Cpu;
class Widget_TabWidget;

// The strip above a window's pages: the tabs, the overflow menu of tabs that do not fit, and
// the clock and load meter.
class Widget_TabBar : public QFrame
{
    Q_OBJECT

public:
    explicit Widget_TabBar(Widget_TabWidget* tabWidget);

    TabBar* tabBar() const { return m_pTabBar; }
    QMenu* overflowMenu() const { return m_pOverflowMenu; }
    QToolButton* overflowButton() const { return m_pOverflowButton; }
    Widget_Cpu* cpuMeter() const { return m_pCpu; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void shrinkTo(int oldWidth, int newWidth);
    void growTo(int oldWidth, int newWidth);

    Widget_TabWidget* m_pTabWidget = nullptr;
    QMenu* m_pOverflowMenu = nullptr;
    QToolButton* m_pOverflowButton = nullptr;
    Widget_Cpu* m_pCpu = nullptr;
    TabBar* m_pTabBar = nullptr;
    int m_lastWidth = -1;
    int m_lastHeight = -1;
};
