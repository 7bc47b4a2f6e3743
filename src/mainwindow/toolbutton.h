#pragma once

#include <QToolButton>

// An icon-only tool button that tells when the mouse enters it, so that a panel can describe
// the button under the mouse.
class ToolButton : public QToolButton
{
    Q_OBJECT

public:
    explicit ToolButton(QWidget* parent = nullptr);

Q_SIGNALS:
    void mouseEnter(ToolButton* const button);

protected:
    void enterEvent(QEnterEvent* event) override;
};
