#pragma once

#include <QStackedWidget>

// Stacked widget that leaves full-screen mode on Escape and takes the keyboard focus on any
// other key.
class KvStackedWidget : public QStackedWidget
{
public:
    explicit KvStackedWidget(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
