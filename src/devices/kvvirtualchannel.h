#pragma once

#include <QObject>

class KVDevice;

// One member channel of a virtual device: a channel of a real device, stored as one row of
// TVirtualChannel. Created without a parent; the virtual device whose list holds it deletes it.
class KVVirtualChannel : public QObject
{
    Q_OBJECT

public:
    explicit KVVirtualChannel(QObject* parent = nullptr);
    ~KVVirtualChannel() override;

    // Copies the record, not the QObject part (parent and object name stay).
    KVVirtualChannel& operator=(const KVVirtualChannel& other);

    qint64 ID = -1;
    qint64 VirtualDeviceID = -1;
    qint64 RealDeviceID = -1;
    KVDevice* realDevice = nullptr; // not owned
    int ChannelNo = -1;             // on the real device, from 0
    int RowNo = -1;                 // position in the virtual device, from 0
    bool markedForRemoval = false;
    bool handedOver = false;
};
