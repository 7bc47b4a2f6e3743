#pragma once

#include <QFrame>

class QLabel;

// The header under the wizard's step strip: picture, title and explanation of the current step.
class Widget_Wizard_Info : public QFrame
{
    Q_OBJECT

public:
    explicit Widget_Wizard_Info(QWidget* parent = nullptr);
    ~Widget_Wizard_Info() override;

    int currentIndex() const { return m_index; }
    QLabel* titleLabel() const { return m_pTitle; }
    QLabel* infoLabel() const { return m_pInfo; }

public Q_SLOTS:
    void setCurrentIndex(int index);

private:
    QLabel* m_pIcon = nullptr;
    QLabel* m_pTitle = nullptr;
    QLabel* m_pInfo = nullptr;
    int m_index = -1;
};
