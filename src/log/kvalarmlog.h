#pragma once

#include "log/kvlogstruct.h"

// A row of TAlarmLog: an alarm a device reported, for a group device or a group channel. The
// level decides which of the IDs are stored.
class KVAlarmLog : public KVLogStruct
{
    Q_OBJECT

public:
    // A new record of that alarm kind (KVAlarmLogKind), stored at that KVLogLevel; Content and
    // LogType take the kind.
    KVAlarmLog(int kind, int level);
    // An empty record for a search to fill.
    explicit KVAlarmLog(QObject* parent);

    KVLogWriteResult write() override;

    qint64 UserID = 0;
    qint64 GroupID = 0;
    qint64 GroupDeviceID = 0;
    qint64 GroupChannelID = 0;
    // The alarm kind; stored as an integer.
    quint32 Content = 0;
    quint8 LogType = 0;
    int m_level = 0;
    int m_kind = 0;
};
