#pragma once

#include <QFrame>
#include <QPoint>

class QHBoxLayout;
class QLabel;
class QToolButton;

// The 30-pixel title bar of a dialog shell: a centred title, a close button, and a left-button
// drag that moves the window.
class Dialog_TitleBar : public QFrame
{
    Q_OBJECT

public:
    explicit Dialog_TitleBar(QWidget* parent = nullptr);

    void setTitle(const QString& text);
    void setCloseButtonVisible(bool visible);

    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void closeRequest();
    // The mouse travelled by point (global coordinates) during a left-button drag.
    void moveWindowRequest(QPoint point);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QHBoxLayout* m_pLayout = nullptr;
    // Not in the layout: placed by hand so it stays centred over the whole bar.
    QLabel* m_pTitleLabel = nullptr;
    QToolButton* m_pCloseButton = nullptr;
    bool m_bDragging = false;
    QPoint m_lastPos;
    QPoint m_curPos;
};
