/*
 * Runs one remote test for a page. start() or reattach() marks an outcome as awaited and disables
 * the shown page, takeResult() files the outcome in the shared state, and stop() ends the test
 * through the same state.
 */
#include "remoteconfig/nvrpages/pageremotetest.h"

#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvosadapter.h"
#include "remoteconfig/frame/paramdlg.h"

#include <QWidget>

PageRemoteTest::PageRemoteTest(QWidget* receiver, int testType, QWidget* shownPage)
    : m_receiver(receiver)
    , m_shownPage(shownPage)
    , m_type(testType)
{
}

// Null once the receiver is destroyed or when it is not a ParamDlg.
KVAdapterHandle PageRemoteTest::handle() const
{
    const auto* page = qobject_cast<const ParamDlg*>(m_receiver.data());
    return page ? page->m_handle : nullptr;
}

// Also falls back to the receiver when the holder is destroyed; the result can be null, so callers
// test it.
QWidget* PageRemoteTest::shownPage() const
{
    return m_shownPage ? m_shownPage.data() : m_receiver.data();
}

int PageRemoteTest::start(const QByteArray& body)
{
    const RemoteTestRequest request = RemoteTests::makeRequest(m_type, body, m_receiver.data());
    // Set before the call, so an outcome arriving during it is not wiped afterwards.
    m_state.testAwaited = 1;
    m_state.outcomeArrived = 0;
    const int result = QKVAdapterRemoteTest(handle(), &request);
    if (result != 0 && result != KVRemoteTestRefused && result != KVRemoteTestRefusedBusy) {
        m_state.testStarted = 1;
        if (QWidget* page = shownPage())
            page->setEnabled(false);
    }
    return result;
}

bool PageRemoteTest::reattach()
{
    if (QKVAdapterGetRemoteTestNotify(handle(), m_receiver.data(), m_receiver.data(), m_type) != 1)
        return false;
    // testStarted stays as it was, because this call joins a running test rather than starting
    // one.
    m_state.testAwaited = 1;
    m_state.outcomeArrived = 0;
    if (QWidget* page = shownPage())
        page->setEnabled(false);
    return true;
}

void PageRemoteTest::stop()
{
    RemoteTests::stop(handle(), m_state, m_type);
}

int PageRemoteTest::resultType(const QEvent* event)
{
    if (!event || event->type() != QEvent::Type(KVEventRemoteTestResult))
        return 0;
    return static_cast<const KVDeviceEvent*>(event)->code();
}

bool PageRemoteTest::takeResult(QEvent* event, bool ownTypeOnly)
{
    if (!event || event->type() != QEvent::Type(KVEventRemoteTestResult))
        return false;
    if (ownTypeOnly && resultType(event) != m_type)
        return false;
    return RemoteTests::takeResult(m_receiver.data(), event, m_state);
}
