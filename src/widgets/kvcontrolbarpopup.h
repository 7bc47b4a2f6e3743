#pragma once

#include <QFrame>
#include <QList>

class QHBoxLayout;
class QVBoxLayout;

// What the popups of the tiles' control bars share: a Qt::Popup window (a click anywhere outside
// closes it) that shows the buttons the bar has no room for in one row, and that passes leaving
// it on to the tile holding the bar.
class KvControlbarPopup : public QFrame
{
    Q_OBJECT

public:
    explicit KvControlbarPopup(QWidget* parent);

protected:
    // One row of the first list, then the second; 30 high when it holds any, as wide as the
    // wider of the two lists (each measured apart).
    void layOutButtons(const QList<QWidget*>& first, const QList<QWidget*>& second);
    // Leaving the popup counts as leaving the tile that holds the bar.
    void leaveEvent(QEvent* event) override;

private:
    QVBoxLayout* m_pLayout = nullptr;
    QHBoxLayout* m_pFirstRow = nullptr;
    QHBoxLayout* m_pSecondRow = nullptr;
};
