#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include "platform/adapter/qkvadapterrecords.h"

class KVGroupChannel;
class KVGroupDevice;

// Alarm types, the same numbers the linkage records store.
enum KVAlarmType { KVAlarmTypeMotion = 0, KVAlarmTypeInput = 1, KVAlarmTypeVideoLoss = 2 };

// One received alarm of a channel, as the alarm list and the maps show it.
class Model_Alarm : public QObject
{
    Q_OBJECT

public:
    Model_Alarm(
        KVGroupDevice* groupDevice, const KVDeviceAlarmRecord* record, int type, QObject* parent = nullptr);

    // The channel of the group device with the record's channel number (first in display
    // order), null when the group device has none.
    static KVGroupChannel* channelOf(KVGroupDevice* groupDevice, const KVDeviceAlarmRecord* record);

    QString typeName() const;

    QString groupName;
    QString deviceName;
    QString channelName;
    QDateTime time;
    int type = -1;
    QString stateText;
    bool valid = true;
    int state = -1;
    QString capturePath;
    QString recordPath;
};
