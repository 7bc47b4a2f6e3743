#pragma once

#include <QWidget>

// The wizard's closing page: the header above it says what was done, the page itself is empty.
class Widget_Wizard_Completed : public QWidget
{
    Q_OBJECT

public:
    explicit Widget_Wizard_Completed(QWidget* parent = nullptr);
    ~Widget_Wizard_Completed() override;
};
