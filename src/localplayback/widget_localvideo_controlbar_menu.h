#pragma once

#include <QFrame>
#include <QList>

class QHBoxLayout;
class QVBoxLayout;

// The popup of a local playback tile's control bar: the buttons the bar has no room for, in one
// row. A Qt::Popup window, so a click anywhere outside closes it.
class Widget_LocalVideo_Controlbar_Menu : public QFrame
{
    Q_OBJECT

public:
    Widget_LocalVideo_Controlbar_Menu(
        QWidget* parent, const QList<QWidget*>& left, const QList<QWidget*>& right);

    // Takes the buttons over and lays the popup out again: one row of the left list, then the
    // right one; 30 high when it holds any, as wide as the wider of the two lists.
    void setButtons(const QList<QWidget*>& left, const QList<QWidget*>& right);

    QList<QWidget*> leftButtons() const { return m_leftButtons; }
    QList<QWidget*> rightButtons() const { return m_rightButtons; }

protected:
    // Leaving the popup counts as leaving the tile that holds the bar.
    void leaveEvent(QEvent* event) override;

private:
    QList<QWidget*> m_leftButtons;
    QList<QWidget*> m_rightButtons;
    QVBoxLayout* m_pLayout = nullptr;
    QHBoxLayout* m_pFirstRow = nullptr;
    QHBoxLayout* m_pSecondRow = nullptr;
};
