/*
 * Runs remote tests, such as e-mail, FTP and DDNS checks, through the frame and compares the texts
 * it shows. A click on a page's button starts a test in the library against a scripted device; the
 * outcome returns as an event to the page, which stores it in its RemoteTestState, and the frame
 * turns that state into a status text. The state's started and awaited flags tie the steps
 * together and decide what closing the dialog has to stop. Scripts must be registered before the
 * button is clicked, and cleanup() waits until no test is running, so that none reaches into the
 * next case.
 */
#include "pagefixture.h"
#include "remoteconfigfixture.h"

#include "platform/adapter/remotetestresultevent.h"
#include "remoteconfig/frame/remoteconfigdialogbase.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/frame/remotetest.h"
#include "widgets/dialog_titlebar.h"

#include <QPointer>
#include <QPushButton>

#include <map>

using namespace RemoteConfigTest;

namespace {

// A page that owns remote tests the way the network pages do: one button and one state per
// test type, the start going through the library.
class TestOwningPage : public ScriptedPage, public RemoteTestPage
{
public:
    // Creates one button and one fresh state per test type. The buttons are children of the page,
    // so Qt deletes them and the map holds plain pointers.
    TestOwningPage(QWidget* parent, const QString& title, QList<int> types)
        : ScriptedPage(parent, title)
    {
        for (int type : types) {
            buttons[type] = new QPushButton(QString::number(type), this);
            states[type] = RemoteTestState {};
        }
    }
    // Returns null for a type this page does not own, which customEvent() uses to tell its own
    // results from others. The pointer stays good while the page lives, because std::map does not
    // move its entries.
    RemoteTestState* remoteTestState(int testType) override
    {
        const auto it = states.find(testType);
        return it == states.end() ? nullptr : &it->second;
    }
    int startRemoteTest(int testType) override
    {
        // Counts the attempt before the library is asked, so refused starts are included. The type
        // must be one the page owns, as at() throws otherwise.
        ++starts;
        return RemoteTests::start(m_handle, this, states.at(testType), testType, body);
    }
    void stopRemoteTest(int testType) override { RemoteTests::stop(m_handle, states.at(testType), testType); }
    QAbstractButton* remoteTestButton(int testType) override
    {
        const auto it = buttons.find(testType);
        return it == buttons.end() ? nullptr : it->second;
    }

    std::map<int, QPushButton*> buttons;
    std::map<int, RemoteTestState> states;
    QByteArray body;
    int starts = 0;

protected:
    void customEvent(QEvent* event) override
    {
        if (event->type() == QEvent::Type(KVEventRemoteTestResult)) {
            const auto* result = static_cast<KVDeviceEvent*>(event);
            // The event's code is the test type. An event with code 0 names none, so lastType
            // stands in: with lastType set to RemoteTestFtp, such an event is taken as the FTP
            // test's result.
            const int type = result->code() == 0 ? lastType : result->code();
            if (RemoteTestState* state = remoteTestState(type)) {
                // This just files the outcome in the state. Showing it is left to the frame, which
                // allows an outcome to wait while its page is hidden.
                RemoteTests::takeResult(this, event, *state);
                return;
            }
        }
        ScriptedPage::customEvent(event);
    }

public:
    int lastType = 0;
};

// Email and Cloud both own the e-mail test, so the same type can be run from two pages. An empty
// list makes init() build a plain ScriptedPage.
QList<int> testsOf(int index)
{
    switch (index) {
    case Email:
        return { RemoteTestEmail };
    case DDNS:
        return { RemoteTestDdns, RemoteTestDdnsId };
    case Cloud:
        return { RemoteTestCloudStorage, RemoteTestEmail };
    case FTP:
        return { RemoteTestFtp };
    default:
        return {};
    }
}

// Describes one scripted run: what the start call returns, then the code and text delivered after
// delayMs. The tests here use 3 for a start that succeeds; with 0, 1 or 801 no outcome is awaited.
KVAdapterControl::RemoteTestScript script(
    int startResult, int code = 0, const QByteArray& text = QByteArray(), int delayMs = 10)
{
    KVAdapterControl::RemoteTestScript s;
    s.startResult = startResult;
    s.code = code;
    s.text = text;
    s.delayMs = delayMs;
    return s;
}

} // namespace

// Remote tests as the frame runs them: the start texts, the outcome texts, outcomes that wait
// for their page, and the stops when the dialog closes.
class tst_RemoteTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void outcomeShowsItsText_data();
    void outcomeShowsItsText();
    void startResultIsShownAtOnce_data();
    void startResultIsShownAtOnce();
    void emptyOutcomeLeavesThePageDisabled();
    void outcomeOfAHiddenPageWaitsForItsPage();
    void outcomeTextIsReadWithinItsPayload();
    void closingStopsStartedTestsButNotTheActivation();

private:
    std::unique_ptr<RemoteConfigDialogBase> openDialog(const QString& id);
    // The button is clicked first because the page is built when it is shown. The result is null
    // when the index has a plain page without tests.
    TestOwningPage* testPage(RemoteSetWidget* frame, int index)
    {
        frame->pageButton(index)->click();
        return dynamic_cast<TestOwningPage*>(frame->page(index));
    }

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<KVDevice> m_device;
    KVUser* m_user = nullptr;
};

void tst_RemoteTests::initTestCase()
{
    m_locator = setUpClient();
    m_user = signInSuperUser();
}

void tst_RemoteTests::cleanupTestCase()
{
    signOutAndRelease(m_user, m_locator);
}

void tst_RemoteTests::init()
{
    loadFleet();
    for (int index = 0; index < RemoteConfigPageCount; ++index) {
        // The return type is written out because the two branches return different pointer types,
        // from which a lambda cannot deduce one.
        RemoteSetWidget::setPageFactory(index, [index](RemoteSetWidget* frame) -> ParamDlg* {
            const QString title = QStringLiteral("Page%1").arg(index);
            const QList<int> types = testsOf(index);
            if (types.isEmpty())
                return new ScriptedPage(frame, title);
            return new TestOwningPage(frame, title, types);
        });
    }
    // Every page of the network category is offered.
    KVAdapterControl::setDeviceInfoByte(QStringLiteral("dvr"), 229, 0xC0);
}

void tst_RemoteTests::cleanup()
{
    for (int index = 0; index < RemoteConfigPageCount; ++index)
        RemoteSetWidget::setPageFactory(index, nullptr);
    if (m_device)
        m_device->closeConnection(true);
    m_device.reset();
    // A test can outlive its dialog, as the cloud activation does. Waiting for zero keeps its late
    // outcome out of the next test.
    QTRY_COMPARE(KVAdapterControl::runningRemoteTests(), 0);
}

std::unique_ptr<RemoteConfigDialogBase> tst_RemoteTests::openDialog(const QString& id)
{
    m_device = connectDevice(id);
    if (!m_device)
        return nullptr;
    auto dialog = std::make_unique<RemoteConfigDialogBase>(m_device.get());
    dialog->body()->setConfirmInterval(5);
    return dialog;
}

void tst_RemoteTests::outcomeShowsItsText_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("byte232");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("expected");

    const auto t = [](int number) { return KVLanguage::text(number); };
    const QByteArray said = "550 mailbox unavailable";
    QTest::newRow("e-mail code 3, coded texts") << int(Email) << 301 << 0 << 1 << 3 << said << t(1663);
    // The same code 3 as the row above, but with byte 232 at 0 the recorder's own message is shown
    // in place of a numbered text.
    QTest::newRow("e-mail code 3, recorder's text")
        << int(Email) << 301 << 0 << 0 << 3 << said << QString::fromLatin1(said);
    QTest::newRow("e-mail unknown code") << int(Email) << 301 << 0 << 1 << 9 << said << t(1678);
    QTest::newRow("cloud e-mail code 0") << int(Cloud) << 301 << 0 << 1 << 0 << said << t(1661);
    QTest::newRow("cloud activation -2") << int(Cloud) << 321 << 0 << 0 << -2 << QByteArray() << t(662);
    QTest::newRow("cloud activation 7") << int(Cloud) << 321 << 0 << 0 << 7 << QByteArray() << t(668);
    // The kind matters for FTP: code 4 gives entry 1750 on kind 0, while kind 3 in the next row
    // shows the message as received.
    QTest::newRow("ftp code 4 on kind 0") << int(FTP) << 323 << 0 << 0 << 4 << said << t(1750);
    QTest::newRow("ftp on kind 3") << int(FTP) << 323 << 3 << 0 << 4 << said << QString::fromLatin1(said);
    QTest::newRow("ddns code 5") << int(DDNS) << 302 << 0 << 0 << 5 << QByteArray() << t(1681);
    QTest::newRow("ddns code 27") << int(DDNS) << 302 << 0 << 0 << 27 << QByteArray() << t(1695);
    QTest::newRow("ddns id given") << int(DDNS) << 403 << 0 << 0 << 0 << QByteArray("abc123") << t(1766);
    QTest::newRow("ddns id none") << int(DDNS) << 403 << 0 << 0 << 2 << QByteArray() << t(1765);
}

void tst_RemoteTests::outcomeShowsItsText()
{
    QFETCH(int, index);
    QFETCH(int, type);
    QFETCH(int, kind);
    QFETCH(int, byte232);
    QFETCH(int, code);
    QFETCH(QByteArray, message);
    QFETCH(QString, expected);

    // Kind 3 runs on the other recorder of the fleet, so byte 229 is set again below; init() set
    // it for "dvr" alone.
    const QString id = kind == 3 ? QStringLiteral("nvr") : QStringLiteral("dvr");
    KVAdapterControl::setDeviceInfoByte(id, 229, 0xC0);
    KVAdapterControl::setDeviceInfoByte(id, 232, quint8(byte232));
    setKind(id, kind);
    QVERIFY(KVAdapterControl::scriptRemoteTests(id, type, { script(3, code, message) }));
    auto dialog = openDialog(id);
    QVERIFY(dialog);
    RemoteSetWidget* frame = dialog->body();
    TestOwningPage* page = testPage(frame, index);
    QVERIFY(page);
    page->buttons.at(type)->click();
    // The page is locked from a successful start until its outcome is shown, which keeps the user
    // from editing it or starting another test from it meanwhile.
    QVERIFY(!page->isEnabled());
    QVERIFY(page->states.at(type).testStarted);
    QTRY_COMPARE(frame->statusLabel()->text(), expected);
    QVERIFY(!page->states.at(type).testAwaited);
    // The DDNS id test is left out: whether the page is enabled after its outcome is not checked
    // here.
    if (type != RemoteTestDdnsId)
        QVERIFY(page->isEnabled());
}

void tst_RemoteTests::startResultIsShownAtOnce_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("startResult");
    QTest::addColumn<int>("expected");

    QTest::newRow("e-mail refused") << int(Email) << 301 << 1 << 654;
    QTest::newRow("e-mail busy") << int(Email) << 301 << 801 << 655;
    QTest::newRow("e-mail not started") << int(Email) << 301 << 0 << 653;
    QTest::newRow("cloud refused") << int(Cloud) << 321 << 1 << 660;
    QTest::newRow("ddns id refused") << int(DDNS) << 403 << 1 << 1765;
    // For 801 the e-mail and FTP tests show 655, but the DDNS id test shows 1764.
    QTest::newRow("ddns id busy keeps its text") << int(DDNS) << 403 << 801 << 1764;
    QTest::newRow("ftp busy") << int(FTP) << 323 << 801 << 655;
}

void tst_RemoteTests::startResultIsShownAtOnce()
{
    QFETCH(int, index);
    QFETCH(int, type);
    QFETCH(int, startResult);
    QFETCH(int, expected);

    QVERIFY(KVAdapterControl::scriptRemoteTests(QStringLiteral("dvr"), type, { script(startResult) }));
    auto dialog = openDialog(QStringLiteral("dvr"));
    QVERIFY(dialog);
    RemoteSetWidget* frame = dialog->body();
    TestOwningPage* page = testPage(frame, index);
    QVERIFY(page);
    page->buttons.at(type)->click();
    QCOMPARE(frame->statusLabel()->text(), KVLanguage::text(expected));
    // No outcome will come for these start results, so the page must be usable at once and not
    // wait for one.
    QVERIFY(page->isEnabled());
    QVERIFY(!page->states.at(type).testAwaited);
    // testStarted is true for 1 and 801 although nothing runs; of the results here just 0 leaves
    // it false. It is therefore no proof of a running test.
    QCOMPARE(bool(page->states.at(type).testStarted), startResult != 0);
    QCOMPARE(KVAdapterControl::runningRemoteTests(), 0);
}

void tst_RemoteTests::emptyOutcomeLeavesThePageDisabled()
{
    // The delay of 60000 ms keeps the scripted outcome away, so the event posted below is the one
    // the page receives.
    QVERIFY(KVAdapterControl::scriptRemoteTests(
        QStringLiteral("dvr"), RemoteTestFtp, { script(3, 0, QByteArray(), 60000) }));
    auto dialog = openDialog(QStringLiteral("dvr"));
    QVERIFY(dialog);
    RemoteSetWidget* frame = dialog->body();
    TestOwningPage* page = testPage(frame, FTP);
    page->buttons.at(RemoteTestFtp)->click();
    QVERIFY(!page->isEnabled());
    // An outcome that carries nothing at all.
    page->lastType = RemoteTestFtp;
    // The event is made with new because postEvent() takes ownership of it and deletes it after
    // delivery.
    QCoreApplication::postEvent(page, new RemoteTestResultEvent(0, page, QByteArray(), 0));
    QTRY_COMPARE(frame->statusLabel()->text(), KVLanguage::text(656));
    QVERIFY(!page->isEnabled());
    // Closing stops the FTP test that is still running. Otherwise cleanup() would wait for it in
    // vain, as its delay is far longer than a QTRY wait.
    dialog->titleBar()->closeRequest();
}

void tst_RemoteTests::outcomeOfAHiddenPageWaitsForItsPage()
{
    QVERIFY(
        KVAdapterControl::scriptRemoteTests(QStringLiteral("dvr"), RemoteTestFtp, { script(3, 4, "x", 10) }));
    auto dialog = openDialog(QStringLiteral("dvr"));
    QVERIFY(dialog);
    RemoteSetWidget* frame = dialog->body();
    TestOwningPage* ftp = testPage(frame, FTP);
    ftp->buttons.at(RemoteTestFtp)->click();
    // Leaves the page right after the start, so that the outcome, due after 10 ms, finds it
    // hidden.
    frame->pageButton(Network)->click();
    QCOMPARE(frame->shownPageIndex(), int(Network));
    // The outcome is already stored in the page's state here. The extra round of events that
    // follows gives the frame a chance to show it too early, which the next checks rule out.
    QTRY_COMPARE(ftp->states.at(RemoteTestFtp).outcome.type, quint16(RemoteTestFtp));
    QCoreApplication::processEvents();
    QVERIFY(frame->statusLabel()->text() != KVLanguage::text(1750));
    QVERIFY(ftp->states.at(RemoteTestFtp).testAwaited);

    // Shown again, the outcome comes with the next change any page reports.
    frame->pageButton(FTP)->click();
    QVERIFY(frame->statusLabel()->text() != KVLanguage::text(1750));
    // Any reported change makes the frame look for waiting outcomes again. Now that the FTP page
    // is in front, code 4 gives entry 1750 and the page is unlocked.
    ParamTracking::reportPageDirty(ftp);
    QTRY_COMPARE(frame->statusLabel()->text(), KVLanguage::text(1750));
    QVERIFY(ftp->isEnabled());
}

void tst_RemoteTests::outcomeTextIsReadWithinItsPayload()
{
    // A text that fills its payload to the last byte, with no terminating zero.
    QByteArray payload(4, '\0');
    payload.append(QByteArray(12, 'k'));
    KVDeviceEvent event(KVEventRemoteTestResult, RemoteTestEmail, nullptr, payload, 5);
    const RemoteTestOutcome outcome = RemoteTests::readOutcome(event);
    QCOMPARE(outcome.text, QString(12, QLatin1Char('k')));
    QCOMPARE(outcome.value, 5);

    // Two bytes cannot hold the four-byte code. The outcome must then have code 0 and no text, and
    // not a number pieced together from the bytes that are there.
    KVDeviceEvent shortEvent(KVEventRemoteTestResult, RemoteTestEmail, nullptr, QByteArray(2, '\1'), 0);
    QCOMPARE(RemoteTests::readOutcome(shortEvent).text, QString());
    QCOMPARE(RemoteTests::readOutcome(shortEvent).code, 0);
}

void tst_RemoteTests::closingStopsStartedTestsButNotTheActivation()
{
    const QString id = QStringLiteral("dvr");
    // 400 ms is meant to keep all five tests running until they are counted; with the default
    // delay of 10 ms some could have ended by then.
    const auto longRun = script(3, 0, "late", 400);
    for (int type : { 301, 302, 403, 321, 323 })
        QVERIFY(KVAdapterControl::scriptRemoteTests(id, type, { longRun, longRun }));
    auto dialog = openDialog(id);
    QVERIFY(dialog);
    RemoteSetWidget* frame = dialog->body();
    // A QPointer shows by turning null that the page went with the dialog, while its activation
    // was still running.
    QPointer<TestOwningPage> cloud = testPage(frame, Cloud);
    cloud->buttons.at(RemoteTestCloudStorage)->click();
    testPage(frame, Email)->buttons.at(RemoteTestEmail)->click();
    TestOwningPage* ddns = testPage(frame, DDNS);
    ddns->buttons.at(RemoteTestDdns)->click();
    frame->DDNS_GetID(); // its button is disabled while the registration test runs
    testPage(frame, FTP)->buttons.at(RemoteTestFtp)->click();
    QCOMPARE(KVAdapterControl::runningRemoteTests(), 5);

    dialog->titleBar()->closeRequest();
    // Only the cloud activation runs on; its outcome finds no page.
    QCOMPARE(KVAdapterControl::runningRemoteTests(), 1);
    dialog.reset();
    QVERIFY(!cloud);
    QTRY_COMPARE(KVAdapterControl::runningRemoteTests(), 0);
}

QTEST_MAIN(tst_RemoteTests)
#include "tst_remotetests.moc"
