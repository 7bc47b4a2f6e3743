/*
 * Starts and stops a page's remote tests on the device and turns the result event into an outcome.
 * The start builds a request naming the page as receiver and passes it to the adapter; the result
 * later comes as an event, which is decoded into the page's RemoteTestState and reported through
 * ParamTracking. That state links the steps: the start resets its arrival flag, the result sets
 * it, and the stop depends on its started flag.
 */
#include "remoteconfig/frame/remotetest.h"

#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvosadapter.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/paramtracking.h"

#include <QWidget>

namespace RemoteTests {

namespace {

constexpr int ResultTextOffset = 4;
constexpr int CloudCodeOffset = 1;
constexpr int DdnsIdWidth = 36;
constexpr int DdnsIdValueOffset = 36;

// A zero-terminated 8-bit text that may fill the rest of the payload but never runs past it.
QString payloadText(const QByteArray& payload, int offset, int width)
{
    return RecordFields::text(payload, offset, width);
}

} // namespace

int timeoutMs(int testType)
{
    switch (testType) {
    case RemoteTestEmail:
        return 60000;
    case RemoteTestDdns:
        return 120000;
    case RemoteTestCloudStorage:
        return 30000;
    case RemoteTestFtp:
        return 120000;
    case RemoteTestDdnsId:
        return 60000;
    default:
        return 0;
    }
}

// The request borrows the bytes of `body`, so `body` must stay alive and unchanged while the
// request is used. An empty body goes out as a null pointer with size 0.
RemoteTestRequest makeRequest(int testType, const QByteArray& body, QObject* page)
{
    RemoteTestRequest request {};
    request.testType = quint16(testType);
    request.body = body.isEmpty() ? nullptr : body.constData();
    request.bodySize = qint32(body.size());
    request.timeoutMs = timeoutMs(testType);
    request.receiver = page;
    request.context = page;
    return request;
}

int start(KVAdapterHandle handle, QWidget* page, RemoteTestState& state, int testType, const QByteArray& body)
{
    const RemoteTestRequest request = makeRequest(testType, body, page);
    // Clearing outcomeArrived before the call keeps an earlier test's outcome from passing for
    // this one, even when the start is refused.
    state.testAwaited = 1;
    state.outcomeArrived = 0;
    const int result = QKVAdapterRemoteTest(handle, &request);
    if (result != 0) {
        state.testStarted = 1;
        if (page)
            page->setEnabled(false);
    }
    return result;
}

void stop(KVAdapterHandle handle, const RemoteTestState& state, int testType)
{
    if (state.testStarted)
        QKVAdapterRemoteTestStop(handle, testType);
}

RemoteTestOutcome readOutcome(const KVDeviceEvent& event)
{
    RemoteTestOutcome outcome;
    outcome.type = quint16(event.code());
    outcome.value = event.value();
    const QByteArray& payload = event.payloadBytes();
    switch (event.code()) {
    case RemoteTestCloudStorage:
        // The code is one signed byte here, so 0xFF reads as -1.
        outcome.code = qint8(RecordFields::u8(payload, CloudCodeOffset));
        outcome.text = payloadText(payload, ResultTextOffset, int(payload.size()));
        break;
    case RemoteTestDdnsId:
        outcome.text = payloadText(payload, 0, DdnsIdWidth);
        // The number follows the 36-byte text, so a payload under 40 bytes gives -1.
        outcome.code = RecordFields::fits(payload, DdnsIdValueOffset, 4)
            ? RecordFields::i32(payload, DdnsIdValueOffset)
            : -1;
        break;
    default:
        outcome.code = RecordFields::i32(payload, 0);
        outcome.text = payloadText(payload, ResultTextOffset, int(payload.size()));
        break;
    }
    return outcome;
}

bool takeResult(QWidget* page, QEvent* event, RemoteTestState& state)
{
    // The type must match before the cast below; other events leave the state untouched.
    if (event->type() != QEvent::Type(KVEventRemoteTestResult))
        return false;
    state.outcome = readOutcome(*static_cast<KVDeviceEvent*>(event));
    state.outcomeArrived = 1;
    ParamTracking::reportPageDirty(page);
    return true;
}

} // namespace RemoteTests
