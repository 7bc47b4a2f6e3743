#pragma once

#include <QTabBar>

// The tab bar of every strip: movable, closable tabs, and a thin marker that shows where a tab
// dragged from elsewhere would land.
class TabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit TabBar(QWidget* parent = nullptr);

    // -2 hides the marker, -1 puts it at the left end, any other index at that tab's right edge.
    void showDropIndicator(int index);
    QWidget* dropIndicator() const { return m_pDropIndicator; }

    // The page a tab stands for.
    QWidget* pageAt(int index) const;
    int indexOfPage(const QWidget* page) const;
    // The widths of all tab rectangles together.
    int tabsWidth() const;

private:
    QWidget* m_pDropIndicator = nullptr;
};
