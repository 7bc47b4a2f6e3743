/*
 * Drives the firmware page against the scripted adapter library and compares the calls that reach
 * the library with what the page shows. One small firmware file is written for the whole run,
 * while the device and its information block are fetched afresh for each test and handed to the
 * page by makePage(). Tests call the page's slots directly; progress comes from events the tests
 * send themselves or, with quick timing, from the transfer itself. A test that alters the
 * information block does so before makePage().
 */
#include "pagefixture.h"
#include "remoteconfigfixture.h"

#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/upgradeprogressevent.h"
#include "remoteconfig/pages/firmwareupdatepage.h"

#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

// The firmware update page: starting and stopping a transfer, the progress it shows, and that
// it can start again however the last transfer ended.

using namespace RemoteConfigTest;

class tst_FirmwareUpdatePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void upgradeTypeFollowsTheCapabilityBit_data();
    void upgradeTypeFollowsTheCapabilityBit();
    void startWithoutFileOrWhileRunningDoesNothing();
    void progressShowsTextAndPercent();
    void endingCodeClearsTheHandleAndStartWorksAgain_data();
    void endingCodeClearsTheHandleAndStartWorksAgain();
    void handleIsClearedWhenTheLibraryKeepsIt();
    void refusedStartIsTold();
    void startNeedsTheConfigurationRight();
    void stopEndsTheTransfer();
    void goingPageStopsItsTransfer();
    void transferRunsToItsEnd();

private:
    std::unique_ptr<FirmwareUpdatePage> makePage();

    std::unique_ptr<Model_ServiceLocator> m_locator;
    std::unique_ptr<KVDevice> m_device;
    std::unique_ptr<RemoteDeviceContext> m_context;
    QTemporaryDir m_files;
    QString m_firmware;
};

void tst_FirmwareUpdatePage::initTestCase()
{
    m_locator = setUpClient();
    QVERIFY(m_files.isValid());
    m_firmware = m_files.filePath(QStringLiteral("dvr.sw"));
    QFile file(m_firmware);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The bytes reach the disk when the local QFile is destroyed at the end of this function, so
    // the file is complete before the first test starts a transfer.
    file.write(QByteArray(1024, 'f'));
}

void tst_FirmwareUpdatePage::init()
{
    loadFleet();
    // Scripts are kept in the adapter control, outside this object, so one left by an earlier test
    // would otherwise steer the next transfer.
    KVAdapterControl::forgetFirmwareScripts();
    // Slow steps: the tests post the progress themselves while a transfer runs.
    KVAdapterControl::setTiming(1, 20, 80, 0, 5000);
    m_device = connectDevice(QStringLiteral("dvr"));
    QVERIFY(m_device);
    m_context = std::make_unique<RemoteDeviceContext>();
    m_context->handle = m_device->handle();
    // The context holds its own copy of the device information. Tests patch bytes of that copy
    // afterwards, which leaves the device itself untouched.
    QCOMPARE(QKVAdapterGetDevInfo(m_context->handle, &m_context->info, int(sizeof(KVDeviceInfo))), 0);
}

void tst_FirmwareUpdatePage::cleanup()
{
    // The context goes first because it carries the handle of the device that is dropped next.
    // Pages are locals of the tests and are already gone by now.
    m_context.reset();
    m_device.reset();
}

std::unique_ptr<FirmwareUpdatePage> tst_FirmwareUpdatePage::makePage()
{
    auto page = std::make_unique<FirmwareUpdatePage>();
    // Handle and context are in place before initPage() runs, so the page's setup already finds
    // the device. The page gets a plain pointer; m_context stays the owner.
    page->m_handle = m_context->handle;
    page->setDeviceContext(m_context.get());
    page->initPage();
    return page;
}

void tst_FirmwareUpdatePage::upgradeTypeFollowsTheCapabilityBit_data()
{
    QTest::addColumn<int>("byte230");
    QTest::addColumn<int>("type");
    // Bit 7 alone decides: 0xC1 is 1100 0001 and gives type 3, while 0x7F is 0111 1111, every
    // other bit set, and gives type 1.
    QTest::newRow("bit 7") << 0x80 << 3;
    QTest::newRow("bit 7 among others") << 0xC1 << 3;
    QTest::newRow("other bits") << 0x7F << 1;
    QTest::newRow("none") << 0 << 1;
}

void tst_FirmwareUpdatePage::upgradeTypeFollowsTheCapabilityBit()
{
    QFETCH(int, byte230);
    QFETCH(int, type);
    reinterpret_cast<quint8*>(&m_context->info)[230] = quint8(byte230);
    auto page = makePage();
    QCOMPARE(page->upgradeType(), type);
    page->setChosenPath(m_firmware);
    KVAdapterControl::clearCalls();
    page->clickedButtonStart();
    const auto calls = KVAdapterControl::callsOf("QKVAdapterStartRemoteUpgrade");
    QCOMPARE(calls.size(), 1);
    // The type must also reach the library: it is the first recorded argument of the start call,
    // stored there as a 64-bit number.
    QCOMPARE(calls.first().arguments.first(), qint64(type));

    FirmwareUpdatePage alone;
    QCOMPARE(alone.upgradeType(), 1); // no device context
}

void tst_FirmwareUpdatePage::startWithoutFileOrWhileRunningDoesNothing()
{
    auto page = makePage();
    KVAdapterControl::clearCalls();
    page->clickedButtonStart();
    QVERIFY(KVAdapterControl::callsOf("QKVAdapterStartRemoteUpgrade").isEmpty());

    page->setChosenPath(m_firmware);
    page->clickedButtonStart();
    QVERIFY(page->upgradeRunning());
    // The second press arrives while a transfer runs, so both the number of start calls and the
    // number of transfers must stay at one.
    page->clickedButtonStart();
    QCOMPARE(KVAdapterControl::callsOf("QKVAdapterStartRemoteUpgrade").size(), 1);
    QCOMPARE(KVAdapterControl::firmwareTransferCount(), 1);
    QCOMPARE(KVAdapterControl::lastFirmwarePath(QStringLiteral("dvr")), m_firmware);
}

void tst_FirmwareUpdatePage::progressShowsTextAndPercent()
{
    auto page = makePage();
    // A child of a hidden window reports itself as not visible, so the isVisible() checks below
    // need the page shown.
    page->show();
    page->setChosenPath(m_firmware);
    page->clickedButtonStart();
    QVERIFY(page->upgradeRunning());
    UpgradeProgressEvent progress(KVUpgradeRunning, page.get(), 37);
    // sendEvent() delivers at once and does not take the event over, so the event may live on the
    // stack and the checks need no waiting.
    QCoreApplication::sendEvent(page.get(), &progress);
    QCOMPARE(page->statusEdit()->text(), KVLanguage::text(124));
    QVERIFY(page->statusEdit()->isVisible());
    QVERIFY(page->progressBar()->isVisible());
    QCOMPARE(page->progressBar()->value(), 37);
    QVERIFY(page->upgradeRunning());
    saveShot(page.get(), QStringLiteral("h6-firmware-page-37.png"));
}

void tst_FirmwareUpdatePage::endingCodeClearsTheHandleAndStartWorksAgain_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("textNumber");
    // The text number follows the code: 390 gives 120, 395 gives 125 and 396 gives 126. The
    // running code is left out because it does not end a transfer.
    for (int code = 390; code <= 396; ++code) {
        if (code != KVUpgradeRunning)
            QTest::addRow("%d", code) << code << 120 + code - 390;
    }
}

void tst_FirmwareUpdatePage::endingCodeClearsTheHandleAndStartWorksAgain()
{
    QFETCH(int, code);
    QFETCH(int, textNumber);
    auto page = makePage();
    page->show();
    page->setChosenPath(m_firmware);
    page->clickedButtonStart();
    // Progress comes first so that the bar and a running text are up, and the ending code has
    // something to take away.
    UpgradeProgressEvent running(KVUpgradeRunning, page.get(), 37);
    QCoreApplication::sendEvent(page.get(), &running);
    UpgradeProgressEvent ending(code, page.get(), 0);
    QCoreApplication::sendEvent(page.get(), &ending);
    QVERIFY(!page->progressBar()->isVisible());
    QCOMPARE(page->statusEdit()->text(), KVLanguage::text(textNumber));
    QVERIFY(!page->upgradeRunning());
    // The library's own count shows that the page stopped the transfer there and did not merely
    // forget its handle.
    QCOMPARE(KVAdapterControl::firmwareTransferCount(), 0);
    QVERIFY(page->startButton()->isEnabled());

    KVAdapterControl::clearCalls();
    page->clickedButtonStart();
    QCOMPARE(KVAdapterControl::callsOf("QKVAdapterStartRemoteUpgrade").size(), 1);
    QVERIFY(page->upgradeRunning());
}

void tst_FirmwareUpdatePage::handleIsClearedWhenTheLibraryKeepsIt()
{
    // Quick steps: the transfer the failed stop leaves behind runs out before the next test.
    KVAdapterControl::setTiming(1, 20, 80, 0, 5);
    auto page = makePage();
    page->setChosenPath(m_firmware);
    page->clickedButtonStart();
    QVERIFY(page->upgradeRunning());
    // A library whose stop leaves the handle alone must not leave Start dead.
    KVAdapterControl::failNextCall(QStringLiteral("QKVAdapterStopRemoteUpgrade"), 1);
    UpgradeProgressEvent ending(KVUpgradeEnded396, page.get(), 0);
    QCoreApplication::sendEvent(page.get(), &ending);
    QVERIFY(!page->upgradeRunning());
    // Stop pressed with no transfer left on the page must not get in the way of the start that
    // follows.
    page->clickedButtonStop();
    KVAdapterControl::clearCalls();
    page->clickedButtonStart();
    QCOMPARE(KVAdapterControl::callsOf("QKVAdapterStartRemoteUpgrade").size(), 1);
    // Waits with the event loop running until both the transfer left behind and the new one have
    // run out, so that neither reaches into the next test.
    QTRY_COMPARE(KVAdapterControl::firmwareTransferCount(), 0);
}

void tst_FirmwareUpdatePage::refusedStartIsTold()
{
    auto page = makePage();
    page->show();
    // No file of this name is ever written to the directory, so the start is refused and the page
    // must return to its idle state.
    page->setChosenPath(m_files.filePath(QStringLiteral("gone.sw")));
    page->clickedButtonStart();
    QVERIFY(!page->upgradeRunning());
    QVERIFY(!page->progressBar()->isVisible());
    QCOMPARE(page->statusEdit()->text(), KVLanguage::text(9950));
    QVERIFY(page->startButton()->isEnabled());
}

void tst_FirmwareUpdatePage::startNeedsTheConfigurationRight()
{
    reinterpret_cast<quint8*>(&m_context->info)[120] = 0;
    auto page = makePage();
    page->setChosenPath(m_firmware);
    KVAdapterControl::clearCalls();
    page->clickedButtonStart();
    // The empty call list shows that the page refuses by itself, before it asks the library.
    QVERIFY(KVAdapterControl::callsOf("QKVAdapterStartRemoteUpgrade").isEmpty());
    QCOMPARE(page->statusEdit()->text(), KVLanguage::text(1474));
}

void tst_FirmwareUpdatePage::stopEndsTheTransfer()
{
    auto page = makePage();
    page->setChosenPath(m_firmware);
    page->clickedButtonStart();
    QVERIFY(page->stopButton()->isEnabled());
    page->clickedButtonStop();
    QVERIFY(!page->upgradeRunning());
    QCOMPARE(KVAdapterControl::firmwareTransferCount(), 0);
    QCOMPARE(page->progressBar()->value(), 0);
    QVERIFY(!page->stopButton()->isEnabled());
    page->clickedButtonStart();
    QVERIFY(page->upgradeRunning());
}

void tst_FirmwareUpdatePage::goingPageStopsItsTransfer()
{
    auto page = makePage();
    page->setChosenPath(m_firmware);
    page->clickedButtonStart();
    QCOMPARE(KVAdapterControl::firmwareTransferCount(), 1);
    // Destroying the page must stop the transfer within the destructor: the count is read right
    // afterwards, with no turn of the event loop in between.
    page.reset();
    QCOMPARE(KVAdapterControl::firmwareTransferCount(), 0);
}

void tst_FirmwareUpdatePage::transferRunsToItsEnd()
{
    // Replaces the slow steps set by init(), so the library's own progress carries the page to
    // text 125, which belongs to ending code 395.
    KVAdapterControl::setTiming(1, 20, 80, 0, 5);
    auto page = makePage();
    page->show();
    page->setChosenPath(m_firmware);
    page->clickedButtonStart();
    QTRY_COMPARE(page->statusEdit()->text(), KVLanguage::text(125));
    saveShot(page.get(), QStringLiteral("h6-firmware-page-done.png"));
    QVERIFY(!page->upgradeRunning());
    QVERIFY(page->startButton()->isEnabled());
}

QTEST_MAIN(tst_FirmwareUpdatePage)
#include "tst_firmwareupdatepage.moc"
