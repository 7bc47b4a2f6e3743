#pragma once

#include <QObject>

// Common base of everything shown in the group tree and of the device object: the item's kind
// and its two check marks.
class KVModel_Base : public QObject
{
    Q_OBJECT

public:
    enum Kind { GroupKind = 0, DeviceKind = 1, ChannelKind = 2 };

    explicit KVModel_Base(int kind, QObject* parent = nullptr);
    ~KVModel_Base() override;

    // 0 unchecked, 1 partly checked, 2 checked. Tree items override this to push the mark to
    // their children or parents; the base only stores it.
    virtual bool setCheckState(quint8 state);

    quint8 checkState = 0;
    quint8 strategyCheck = 0;
    int kind = 0;

signals:
    // Emitted by the owner just before the object is deleted, so that holders drop it.
    void destroyedRequest(QObject* object);
};
