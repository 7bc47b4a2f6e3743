#pragma once

#include <QFrame>

class QVBoxLayout;

// The alarm dock's frame: the bar on top, the lists below. Tells whether the mouse is over it
// so that auto-hide can show the lists meanwhile.
class KvDockWidget : public QFrame
{
    Q_OBJECT

public:
    explicit KvDockWidget(QWidget* parent = nullptr);

    void setBarWidget(QWidget* bar);
    QWidget* barWidget() const { return m_bar; }
    void setContentWidget(QWidget* content);
    QWidget* contentWidget() const { return m_content; }

Q_SIGNALS:
    void hide(bool hidden);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The bar first in the layout and the content after it (either may be missing).
    bool barAboveContent() const;

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_bar = nullptr;
};
