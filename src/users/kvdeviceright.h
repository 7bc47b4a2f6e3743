#pragma once

#include <QObject>

// One TDeviceRight row: what a user may do with one device.
class KVDeviceRight : public QObject
{
    Q_OBJECT
public:
    explicit KVDeviceRight(QObject* parent = nullptr);
    // Copies every field; the copy has no parent.
    KVDeviceRight(const KVDeviceRight& other);
    KVDeviceRight(const KVDeviceRight& other, QObject* parent);
    KVDeviceRight& operator=(const KVDeviceRight& other);

    void grantAll(qint64 userId, qint64 deviceId);
    void clearAll(qint64 userId, qint64 deviceId);

    qint64 UserID = -1;
    qint64 DeviceID = -1;
    bool DeviceConfig = false;
    bool Dualtalk = false;
};
