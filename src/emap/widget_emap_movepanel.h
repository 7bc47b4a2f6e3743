#pragma once

#include <QPointer>
#include <QWidget>

class QSlider;
class QTimer;
class QToolButton;

// Arrows, a fit button and the zoom slider with plus and minus in the canvas's corner. The
// arrows, plus and minus repeat while held.
class Widget_emap_movePanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int RepeatInterval = 150;

    explicit Widget_emap_movePanel(QWidget* parent = nullptr);

    QSlider* slider() const { return verticalSlider; }
    QToolButton* button(const char* objectName) const;
    QTimer* repeatTimer() const { return m_timer; }
    // Tests shorten the repeat.
    void setRepeatInterval(int msec) { m_interval = msec; }

signals:
    void forwordToLeft();
    void forwordToUp();
    void forwordToDown();
    void forwordToRight();
    void fullScreen();
    void larger();
    void smaller();
    void valueChangedReq(int value);

public slots:
    void moveContinue();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* makeButton(const char* objectName, const char* icon);

    QToolButton* m_pButtonTop = nullptr;
    QToolButton* m_pButtonLtft = nullptr;
    QToolButton* m_pButtonFull = nullptr;
    QToolButton* m_pButtonRight = nullptr;
    QToolButton* m_pButtonBottom = nullptr;
    QToolButton* m_pSliderBarAdd = nullptr;
    QToolButton* m_pSliderbaReduce = nullptr;
    QSlider* verticalSlider = nullptr;
    QTimer* m_timer = nullptr;
    QPointer<QToolButton> m_held;
    int m_interval = RepeatInterval;
};
