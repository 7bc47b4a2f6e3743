#pragma once

#include "log/kvlogstruct.h"

// A row of TOperationLog: what the logged-in user did, and to which group, group device or
// group channel. The level decides which of the IDs are stored.
class KVOperationLog : public KVLogStruct
{
    Q_OBJECT

public:
    // A new record of that operation type (KVOperationLogType) and sub-type, stored at that
    // KVLogLevel.
    KVOperationLog(int type, int subType, int level);
    // An empty record for a search to fill.
    explicit KVOperationLog(QObject* parent);

    KVLogWriteResult write() override;

    qint64 UserID = 0;
    qint64 GroupID = 0;
    qint64 GroupDeviceID = 0;
    qint64 GroupChannelID = 0;
    // The sub-type; stored as decimal text.
    quint32 Content = 0;
    // The operation type.
    quint8 LogType = 0;
    int m_type = 0;
    int m_subType = 0;
    int m_level = 0;
};
