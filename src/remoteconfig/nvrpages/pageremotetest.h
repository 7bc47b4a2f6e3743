#pragma once

#include "remoteconfig/frame/remotetest.h"

#include <QByteArray>
#include <QPointer>

class QEvent;
class QWidget;

// One remote test of a configuration page, as the page runs it: the start, the re-attach to a
// test still running on the recorder after a load, the stop when the dialog closes, and the
// filing of the outcome that wakes the frame. The frame reads the state through the page's
// RemoteTestPage answers and shows refusals and outcomes itself.
//
// The receiver is the page the library posts the outcome to; the shown page is the one the
// frame shows and gives back after an outcome: the holder for a page that sits inside one,
// else the receiver itself.
class PageRemoteTest
{
public:
    PageRemoteTest(QWidget* receiver, int testType, QWidget* shownPage = nullptr);

    int type() const { return m_type; }
    RemoteTestState& state() { return m_state; }
    const RemoteTestState& state() const { return m_state; }
    // An outcome is expected: the page's load is refused meanwhile.
    bool awaited() const { return m_state.testAwaited != 0; }
    bool started() const { return m_state.testStarted != 0; }
    const RemoteTestOutcome& outcome() const { return m_state.outcome; }

    // Starts the test with the body (which only has to live through the call). A test the
    // library accepts is marked started, so the dialog's close stops it, and the shown page
    // stays disabled until the frame shows the outcome. The refusals 1 and 801 start nothing
    // and 0 posts no outcome; the frame tells the operator. Returns the library's result.
    int start(const QByteArray& body = QByteArray());
    // After a successful load: when the recorder still runs a test of this type, its outcome
    // comes to this page; the shown page is disabled until it is shown. True then.
    bool reattach();
    // Stops the test when it was started in this dialog.
    void stop();
    // Files a result event and wakes the frame above the page. With ownTypeOnly, an outcome of
    // another test type is left alone. False when the event was not taken.
    bool takeResult(QEvent* event, bool ownTypeOnly = true);
    // The event's test type, 0 when the event is not a remote-test result.
    static int resultType(const QEvent* event);

private:
    KVAdapterHandle handle() const;
    QWidget* shownPage() const;

    QPointer<QWidget> m_receiver;
    QPointer<QWidget> m_shownPage;
    int m_type = 0;
    RemoteTestState m_state;
};
