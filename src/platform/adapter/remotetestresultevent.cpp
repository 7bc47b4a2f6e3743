/*
 * Passes everything to the base event, cutting the test type to 16 bits: 0x10003 arrives as code
 * 3.
 */
#include "remotetestresultevent.h"

#include "qkvadapterconstants.h"

RemoteTestResultEvent::RemoteTestResultEvent(int testType, void* object, const QByteArray& result, int value)
    : KVDeviceEvent(KVEventRemoteTestResult, testType & 0xFFFF, object, result, value)
{
}

RemoteTestResultEvent::~RemoteTestResultEvent() = default;
