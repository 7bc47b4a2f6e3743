#pragma once

#include <QTableView>

// The alarm dock's table of alarms.
class KVAlarmTableView : public QTableView
{
    Q_OBJECT

public:
    explicit KVAlarmTableView(QWidget* parent = nullptr);
};
