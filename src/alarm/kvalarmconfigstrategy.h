#pragma once

#include <QObject>
#include <QString>

// A named alarm linkage strategy (a TAlarmConfigStrategy row).
class KVAlarmConfigStrategy : public QObject
{
    Q_OBJECT

public:
    explicit KVAlarmConfigStrategy(QObject* parent = nullptr);

    qint64 ID = -1;
    QString Name;
};
