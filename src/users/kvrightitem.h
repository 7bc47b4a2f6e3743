#pragma once

class QObject;
class KVUserBaseRight;

// Kinds of the privilege rows of the account dialog.
enum KVRightRowKind {
    ChannelRightRow = 0,
    DeviceRightRow = 1,
    OperationRightRow = 2,
};

// What one channel item of the rights tree or one item of the device list stands for: the
// channel (KVGroupChannel) or device (KVDevice), the right that will be saved for the user
// (KVChannelRight or KVDeviceRight) and the limit, what may be granted on it: the rights of the
// user's creator. The item carries a plain pointer to its record as Qt::UserRole data.
struct KVRightItem
{
    QObject* object = nullptr;
    QObject* right = nullptr;
    QObject* limit = nullptr;
};

// The six operation rights to save for the user, and what may be granted of them.
struct KVBaseRightPair
{
    KVUserBaseRight* right = nullptr;
    KVUserBaseRight* limit = nullptr;
};
