#pragma once

#include "remoteconfig/frame/paramtracking.h"

#include <QPushButton>

// One cell of a schedule row. It never toggles itself: a press only reports the edit to the
// page's change tracking, and every mouse event is left unaccepted so that it reaches the row,
// which decides what the press or the drag changes.
class DragPushButton : public QPushButton, public ParamTracking::Status
{
    Q_OBJECT

public:
    explicit DragPushButton(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};
