#pragma once

#include <QFrame>

class QCheckBox;
class QHBoxLayout;

// The type filter under the alarm list: motion detection, video loss, alarm input.
class Widget_StatusBottom : public QFrame
{
    Q_OBJECT

public:
    explicit Widget_StatusBottom(QWidget* parent = nullptr);

    QCheckBox* m_pMotionBox = nullptr;
    QCheckBox* m_pVideoLossBox = nullptr;
    QCheckBox* m_pAlarmInputBox = nullptr;

private:
    QHBoxLayout* m_pLayout = nullptr;
};
