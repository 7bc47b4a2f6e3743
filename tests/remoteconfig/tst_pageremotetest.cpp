/*
 * Runs a page with a remote test inside the real configuration dialog, against an adapter whose
 * answers are scripted. The page factory puts a TestHolder in the e-mail slot; the holder passes
 * start, stop, state and button requests on to the PageRemoteTest of its inner page, and the
 * outcome comes back to that inner page as an event. The tests click the button, then look at the
 * status text, the enabled state and the adapter's recorded calls. A script must be set before the
 * click that uses it, and cleanup() waits until no test runs, so that nothing leaks into the next
 * case.
 */
#include "pagefixture.h"
#include "remoteconfigfixture.h"

#include "platform/adapter/remotetestresultevent.h"
#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/pageremotetest.h"
#include "widgets/dialog_titlebar.h"

#include <QPushButton>
#include <QVBoxLayout>

using namespace RemoteConfigTest;

namespace {

// A page whose test runs the way the pages of the network category run theirs. With a holder,
// the page sits inside it like the e-mail page inside page 10, and the holder is what the frame
// shows, disables and gives back.
class InnerTestPage : public ScriptedPage
{
public:
    // The holder may be null. It is handed to PageRemoteTest separately from the parent, because
    // the page can sit inside a holder widget without the test being told of it.
    InnerTestPage(QWidget* parent, QWidget* holder)
        : ScriptedPage(parent, QStringLiteral("Inner"))
        , test(this, RemoteTestEmail, holder)
    {
        if (holder)
            setObjectName(QString());
        button = new QPushButton(QStringLiteral("Test"), this);
    }
    int loadParams() override
    {
        // While an outcome is awaited the load fails before the base class is reached, so the
        // device is asked nothing and the load counter stands still.
        if (test.awaited())
            return 1;
        const int result = ScriptedPage::loadParams();
        // Only a successful load looks for a test that is already running. This is how a newly
        // opened dialog picks up one started by an earlier dialog.
        if (result == 0)
            test.reattach();
        return result;
    }

    PageRemoteTest test;
    QPushButton* button = nullptr;

protected:
    void customEvent(QEvent* event) override
    {
        // The test sees each custom event first. One it takes as its result goes no further; the
        // others keep their normal handling.
        if (test.takeResult(event, false))
            return;
        ScriptedPage::customEvent(event);
    }
};

class TestHolder : public ScriptedPage, public RemoteTestPage
{
public:
    TestHolder(QWidget* parent, bool inner)
        : ScriptedPage(parent, QStringLiteral("Holder"))
    {
        auto* layout = new QVBoxLayout(this);
        // The inner page is a child of this widget either way. The flag only decides whether its
        // test knows the holder, which gives the "alone" and "inside a holder" rows.
        page = new InnerTestPage(this, inner ? this : nullptr);
        layout->addWidget(page);
        page->show();
    }
    void initPage() override
    {
        // The inner page is created here and not by the page factory, so what the holder was given
        // has to be passed on by hand.
        page->m_handle = m_handle;
        page->m_channelCount = m_channelCount;
        page->setDeviceContext(m_pContext);
    }
    int loadParams() override
    {
        // Change tracking is switched on only after a good load. A load refused because a test is
        // awaited returns 1 and leaves the tracking state as it was.
        const int result = page->loadParams();
        if (result == 0)
            paramTrackingState().tracking = 1;
        return result;
    }
    RemoteTestState* remoteTestState(int testType) override
    {
        return testType == RemoteTestEmail ? &page->test.state() : nullptr;
    }
    int startRemoteTest(int testType) override
    {
        // Another test type gets 1, the same value the "refused" rows script as a start result.
        return testType == RemoteTestEmail ? page->test.start(body) : 1;
    }
    void stopRemoteTest(int testType) override
    {
        if (testType == RemoteTestEmail)
            page->test.stop();
    }
    QAbstractButton* remoteTestButton(int testType) override
    {
        return testType == RemoteTestEmail ? page->button : nullptr;
    }

    InnerTestPage* page = nullptr;
    QByteArray body = QByteArray(164, '\0');
};

// Describes one scripted test: startResult answers the start call, and code is the outcome that
// follows after delayMs. In these tests 3 is an accepted start, 1 a refusal, 801 busy and 0 a
// start that ran nothing.
KVAdapterControl::RemoteTestScript script(int startResult, int code = 0, int delayMs = 10)
{
    KVAdapterControl::RemoteTestScript s;
    s.startResult = startResult;
    s.code = code;
    s.text = "said";
    s.delayMs = delayMs;
    return s;
}

} // namespace

// A page's own side of remote tests inside the real frame: what a start leaves behind, edits
// and reloads while an outcome is awaited, the re-attach after reopening and the stop at close.
class tst_PageRemoteTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startLeavesItsState_data();
    void startLeavesItsState();
    void editWhileAwaitingKeepsTheLaterOutcome();
    void refreshWhileAwaitingFailsAndAsksNothing();
    void closeStopsOnlyAcceptedTests_data();
    void closeStopsOnlyAcceptedTests();
    void reopenedDialogReattachesToARunningTest();

private:
    TestHolder* openHolder(const QString& id);

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<KVDevice> m_device;
    // Built on the raw pointer of m_device, so it has to go first. cleanup() resets it in that
    // order, and being declared later gives the same order on destruction.
    std::unique_ptr<RemoteConfigDialogBase> m_dialog;
    KVUser* m_user = nullptr;
    bool m_inner = true;
};

void tst_PageRemoteTest::initTestCase()
{
    m_locator = setUpClient();
    m_user = signInSuperUser();
}

void tst_PageRemoteTest::cleanupTestCase()
{
    signOutAndRelease(m_user, m_locator);
}

void tst_PageRemoteTest::init()
{
    loadFleet();
    m_inner = true;
    RemoteSetWidget::setPageFactory(
        Email, [this](RemoteSetWidget* frame) -> ParamDlg* { return new TestHolder(frame, m_inner); });
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("dvr"), 229, 0xC0);
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("dvr"), 232, 0x01);
    // Comes last so that the calls counted by a test do not include those of the setup.
    KVAdapterControl::clearCalls();
}

void tst_PageRemoteTest::cleanup()
{
    // The close request comes before the reset because destroying the dialog alone does not stop
    // an accepted test, and the wait at the end would then depend on the script's delay.
    if (m_dialog)
        m_dialog->titleBar()->closeRequest();
    m_dialog.reset();
    RemoteSetWidget::setPageFactory(Email, nullptr);
    if (m_device)
        m_device->closeConnection(true);
    m_device.reset();
    QTRY_COMPARE(KVAdapterControl::runningRemoteTests(), 0);
}

TestHolder* tst_PageRemoteTest::openHolder(const QString& id)
{
    // A second call within a test keeps the connection, so a reopened dialog meets the same device
    // with its test still running.
    if (!m_device)
        m_device = connectDevice(id);
    if (!m_device)
        return nullptr;
    m_dialog = std::make_unique<RemoteConfigDialogBase>(m_device.get());
    m_dialog->body()->setConfirmInterval(5);
    m_dialog->body()->pageButton(Email)->click();
    // Gives null if the slot holds no TestHolder, so callers verify the result before using it.
    return dynamic_cast<TestHolder*>(m_dialog->body()->page(Email));
}

void tst_PageRemoteTest::startLeavesItsState_data()
{
    QTest::addColumn<bool>("inner");
    QTest::addColumn<int>("startResult");
    QTest::addColumn<int>("statusText");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("awaited");
    QTest::addColumn<bool>("started");

    for (bool inner : { false, true }) {
        const QByteArray where = inner ? "inside a holder, " : "alone, ";
        QTest::newRow(where + "refused") << inner << 1 << 654 << true << false << false;
        QTest::newRow(where + "busy") << inner << 801 << 655 << true << false << false;
        // The status text is 653 here as for an accepted start. Only the enabled, awaited and
        // started columns tell the two apart.
        QTest::newRow(where + "nothing started") << inner << 0 << 653 << true << false << false;
        QTest::newRow(where + "accepted") << inner << 3 << 653 << false << true << true;
    }
}

void tst_PageRemoteTest::startLeavesItsState()
{
    QFETCH(bool, inner);
    QFETCH(int, startResult);
    QFETCH(int, statusText);
    QFETCH(bool, enabled);
    QFETCH(bool, awaited);
    QFETCH(bool, started);

    m_inner = inner;
    QVERIFY(KVAdapterControl::scriptRemoteTests(
        QStringLiteral("dvr"), RemoteTestEmail, { script(startResult, 3, 60000) }));
    TestHolder* holder = openHolder(QStringLiteral("dvr"));
    QVERIFY(holder);
    holder->page->button->click();
    QCOMPARE(m_dialog->body()->statusLabel()->text(), KVLanguage::text(statusText));
    // isEnabledTo() also looks at the parents below the dialog body, so this catches a disabled
    // inner page as well as a disabled holder.
    QCOMPARE(holder->page->isEnabledTo(m_dialog->body()) && holder->isEnabled(), enabled);
    QCOMPARE(holder->page->test.awaited(), awaited);
    QCOMPARE(holder->page->test.started(), started);
}

void tst_PageRemoteTest::editWhileAwaitingKeepsTheLaterOutcome()
{
    QVERIFY(
        KVAdapterControl::scriptRemoteTests(QStringLiteral("dvr"), RemoteTestEmail, { script(3, 3, 300) }));
    TestHolder* holder = openHolder(QStringLiteral("dvr"));
    QVERIFY(holder);
    holder->page->button->click();
    // A change reported before the outcome came.
    QCoreApplication::postEvent(holder, new ParamTracking::ParamChangedEvent);
    QTRY_VERIFY(paramTrackingState().isDirty(Email));
    // Lets events still queued after the edit run, so that the next check would notice if one of
    // them replaced the status text. The 300 ms delay has to outlast these steps.
    QCoreApplication::processEvents();
    QCOMPARE(m_dialog->body()->statusLabel()->text(), KVLanguage::text(653));
    QVERIFY(holder->page->test.awaited());
    QVERIFY(!holder->isEnabled());

    QTRY_COMPARE(m_dialog->body()->statusLabel()->text(), KVLanguage::text(1663));
    QVERIFY(holder->isEnabled());
    QVERIFY(!holder->page->test.awaited());
}

void tst_PageRemoteTest::refreshWhileAwaitingFailsAndAsksNothing()
{
    QVERIFY(
        KVAdapterControl::scriptRemoteTests(QStringLiteral("dvr"), RemoteTestEmail, { script(3, 0, 60000) }));
    TestHolder* holder = openHolder(QStringLiteral("dvr"));
    QVERIFY(holder);
    holder->page->button->click();
    // Taken after the click, so the load made on opening is already counted and any difference
    // comes from brush().
    const int loads = holder->page->loads;
    m_dialog->body()->brush();
    QVERIFY(m_dialog->body()->statusLabel()->text().endsWith(KVLanguage::text(646)));
    QCOMPARE(holder->page->loads, loads);
    QVERIFY(!holder->isEnabled());
    QVERIFY(holder->page->test.awaited());
}

void tst_PageRemoteTest::closeStopsOnlyAcceptedTests_data()
{
    QTest::addColumn<int>("startResult");
    QTest::addColumn<int>("stops");

    QTest::newRow("accepted") << 3 << 1;
    QTest::newRow("refused") << 1 << 0;
    QTest::newRow("busy") << 801 << 0;
    QTest::newRow("nothing started") << 0 << 0;
}

void tst_PageRemoteTest::closeStopsOnlyAcceptedTests()
{
    QFETCH(int, startResult);
    QFETCH(int, stops);

    QVERIFY(KVAdapterControl::scriptRemoteTests(
        QStringLiteral("dvr"), RemoteTestEmail, { script(startResult, 0, 60000) }));
    TestHolder* holder = openHolder(QStringLiteral("dvr"));
    QVERIFY(holder);
    holder->page->button->click();
    m_dialog->titleBar()->closeRequest();
    QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterRemoteTestStop")).size(), stops);
    // Checked without waiting: the scripted outcome is 60 seconds away, so an accepted test can
    // only have ended through the stop.
    QCOMPARE(KVAdapterControl::runningRemoteTests(), 0);
}

void tst_PageRemoteTest::reopenedDialogReattachesToARunningTest()
{
    QVERIFY(
        KVAdapterControl::scriptRemoteTests(QStringLiteral("dvr"), RemoteTestEmail, { script(3, 4, 600) }));
    TestHolder* holder = openHolder(QStringLiteral("dvr"));
    QVERIFY(holder);
    holder->page->button->click();
    // Gone without the dialog's close, as when the window is torn down: the test runs on.
    m_dialog.reset();
    QCOMPARE(KVAdapterControl::runningRemoteTests(), 1);

    // The old holder went with its dialog, so the pointer must be fetched again. The new page
    // awaits the outcome but did not start the test, hence awaited() is true and started() false.
    // The 600 ms delay must outlast the reopening.
    holder = openHolder(QStringLiteral("dvr"));
    QVERIFY(holder);
    QVERIFY(holder->page->test.awaited());
    QVERIFY(!holder->page->test.started());
    QVERIFY(!holder->isEnabled());
    QTRY_COMPARE(m_dialog->body()->statusLabel()->text(), KVLanguage::text(1664));
    QVERIFY(holder->isEnabled());
    QCOMPARE(holder->page->test.outcome().code, 4);
}

QTEST_MAIN(tst_PageRemoteTest)
#include "tst_pageremotetest.moc"
