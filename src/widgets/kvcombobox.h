#pragma once

#include <QComboBox>

// The client's standard combo box: its drop-down list is a plain list view painted by the kit's
// item delegate, so that the application style sheet reaches its items; ten rows at a time.
class KvComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit KvComboBox(QWidget* parent = nullptr);
};
