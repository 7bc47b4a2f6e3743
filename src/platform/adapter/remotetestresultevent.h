#pragma once

#include "kvdeviceevent.h"

// Event 1010: the outcome of a remote test. code() is the test type that finished, payload()
// its result record, value() the further value.
class QKVOSADAPTER_EXPORT RemoteTestResultEvent : public KVDeviceEvent
{
public:
    RemoteTestResultEvent(int testType, void* object, const QByteArray& result, int value);
    ~RemoteTestResultEvent() override;
};
