#pragma once

#include <QFrame>
#include <QPoint>

class QHBoxLayout;
class QLabel;
class QToolButton;

// The 30 px bar on top of every window: icon, name centred over the whole bar, lock,
// minimise, maximise and close. Dragging it moves the window; a double click asks for the
// next size.
class Widget_TitleBar : public QFrame
{
    Q_OBJECT

public:
    explicit Widget_TitleBar(QWidget* parent = nullptr);

    QToolButton* minButton() const { return m_pMinButton; }
    QToolButton* maxButton() const { return m_pMaxButton; }
    QToolButton* closeButton() const { return m_pCloseButton; }
    QToolButton* lockButton() const { return m_pLockButton; }
    QLabel* titleLabel() const { return m_pTitle; }
    QHBoxLayout* rowLayout() const { return m_pRow; }

Q_SIGNALS:
    // The mouse moved by this much since the last report while the left button held the bar.
    void moveWindowRequest(QPoint displacement);
    void maxWindowRequest();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QLabel* m_pIcon = nullptr;
    QLabel* m_pTitle = nullptr;
    QToolButton* m_pMinButton = nullptr;
    QToolButton* m_pMaxButton = nullptr;
    QToolButton* m_pCloseButton = nullptr;
    QToolButton* m_pLockButton = nullptr;
    QHBoxLayout* m_pRow = nullptr;
    bool m_dragging = false;
    QPoint m_lastPos;
    QPoint m_curPos;
};
