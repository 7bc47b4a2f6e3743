#pragma once

#include <QScrollArea>

// The borderless area that holds a window's content. It never scrolls by wheel or keys: those
// go on to the window.
class KvScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit KvScrollArea(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
