#pragma once

#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvadapterglobal.h"
#include "platform/adapter/qkvadapterrecords.h"

#include <QByteArray>
#include <QString>

class KVDeviceEvent;
class QAbstractButton;
class QObject;
class QWidget;

// The last outcome a remote test reported to its page. Kept until the next outcome arrives,
// so an outcome that came while another page was shown is still there when the page is.
struct RemoteTestOutcome
{
    QString text;
    qint32 code = 0; // the signed byte for the cloud activation
    qint32 value = 0; // the event's further value
    quint16 type = 0; // the test type the event carried

    // No result event has arrived since the page was built.
    bool isEmpty() const { return text.isEmpty() && value == 0 && type == 0; }
};

// One test of one page. testAwaited: the frame shows the next outcome (set before the start
// call, cleared when an outcome or refusal is shown). testStarted: a start was accepted in
// this dialog, so closing the dialog stops the test.
struct RemoteTestState
{
    quint8 testAwaited = 0;
    quint8 testStarted = 0;
    RemoteTestOutcome outcome;
    // An outcome came since the test was started or re-attached and the frame has not shown it
    // yet: a change reported meanwhile by the page does not take the place of the outcome.
    quint8 outcomeArrived = 0;
};

// What a page that owns remote tests offers the frame. A holder page with inner test pages
// answers for them.
class RemoteTestPage
{
public:
    virtual ~RemoteTestPage() = default;
    // The state of the page's test of that type; null when the page has no such test.
    virtual RemoteTestState* remoteTestState(int testType) = 0;
    // The page's start operation: 1 when its own checks refuse, 2 when the operator cancelled,
    // else the library's result.
    virtual int startRemoteTest(int testType) = 0;
    // Stops the test when it was started (the library is told only then).
    virtual void stopRemoteTest(int testType) = 0;
    // The button that starts the test; the frame connects it to its own slot of the test.
    virtual QAbstractButton* remoteTestButton(int testType) { return nullptr; }
};

namespace RemoteTests {

// The time-out the recorder is given for a test type (0 for the reboot and unknown types).
int timeoutMs(int testType);
// A request for the type with the page as receiver; the body must live through the call.
RemoteTestRequest makeRequest(int testType, const QByteArray& body, QObject* page);
// Sends the request: sets testAwaited first, and testStarted and disables the page when the
// library accepts or refuses with a non-zero value. Returns the library's result.
int start(KVAdapterHandle handle, QWidget* page, RemoteTestState& state, int testType,
    const QByteArray& body = QByteArray());
// Stops the test when it was started in this dialog.
void stop(KVAdapterHandle handle, const RemoteTestState& state, int testType);
// The outcome an event 1010 carries, read within its payload: code and text by the type's
// result form (the signed byte at 1 for the cloud activation, the id and its value for 403).
RemoteTestOutcome readOutcome(const KVDeviceEvent& event);
// A page's handling of event 1010: files the outcome and wakes the frame above the page.
// False when the event is not a remote-test result.
bool takeResult(QWidget* page, QEvent* event, RemoteTestState& state);

} // namespace RemoteTests
