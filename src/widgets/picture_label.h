#pragma once

#include <QLabel>

// A label that reports every mouse press as a click.
class Picture_label : public QLabel
{
    Q_OBJECT

public:
    explicit Picture_label(QWidget* parent = nullptr);

Q_SIGNALS:
    void openFileReq();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
