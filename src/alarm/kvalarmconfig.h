#pragma once

#include <QObject>
#include <QString>

// The reaction of one alarm linkage strategy to one alarm type (a TAlarmConfig row).
class KVAlarmConfig : public QObject
{
    Q_OBJECT

public:
    explicit KVAlarmConfig(QObject* parent = nullptr);
    // A record of a new strategy: the sound path is empty rather than null.
    KVAlarmConfig(qint64 strategyId, QObject* parent = nullptr);

    qint64 ID = -1;
    qint64 StrategyID = 0;
    int AlarmType = -1;
    bool TriggerCapture = false;
    int CapturePicCount = 0;
    bool TriggerRecord = false;
    int TriggerRecordTime = 1;
    bool TriggerPopup = false;
    int TriggerPopupTime = 1;
    bool TriggerSound = false;
    QString SoundFilePath;
};
