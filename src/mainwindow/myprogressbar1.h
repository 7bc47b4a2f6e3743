#pragma once

#include <QFrame>

// The meter's load bar: green, red up to the value, a divider every tenth of its width.
class myProgressBar1 : public QFrame
{
    Q_OBJECT

public:
    explicit myProgressBar1(QWidget* parent = nullptr);

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    double value() const { return m_value; }
    void setValue(double value);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_minimum = 0.0;
    double m_maximum = 100.0;
    double m_value = 0.0;
};
