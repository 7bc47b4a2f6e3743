#pragma once

#include "log/kvlogstruct.h"

// A row of TSystemLog: a login, logout, screen lock or unlock of a user.
class KVSystemLog : public KVLogStruct
{
    Q_OBJECT

public:
    // A new record of that system log type (KVSystemLogType); Content and LogType take it.
    explicit KVSystemLog(int type);
    // An empty record for a search to fill.
    explicit KVSystemLog(QObject* parent);

    KVLogWriteResult write() override;

    qint64 UserID = 0;
    quint32 Content = 0;
    quint8 LogType = 0;
    int m_type = 0;
};
