/*
 * Runs the map's live window against a simulated recorder and checks what reaches the adapter, the
 * log and the user's notes. Before each test init installs the fleet, places the small recorder,
 * waits for its login, makes the super user current and empties the recorded notes and adapter
 * calls. A test then builds a KVPreviewVideoForEmap on a channel, works its KVVideoControlBar
 * directly and reads back callsOf, livePreviewCount or the taken notes. Those records outlive a
 * single step, so tests clear them just before the step they measure. cleanup drops the devices
 * and checks that no preview is still running.
 */
#include "kvtestsupport.h"
#include "kvtilefixture.h"

#include "alarm/kvalarmpopupvideo.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "emap/kvpreviewvideoforemap.h"
#include "emap/kvvideocontrolbar.h"
#include "liveview/previewrgbpanel.h"
#include "liveview/previewvideo.h"
#include "log/kvlog.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "users/kvchannelright.h"
#include "users/kvcuruserright.h"
#include "users/kvuser.h"
#include "users/kvusersservices.h"
#include "widgets/dialog_base.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace KVAdapterControl;

namespace {

// Two recorders with different profiles: the small one serves most tests, the one with 40 channels
// lets the colour tests reach index 33 and a profile with its own colour range. The tests repeat
// an entry's address and password when they place the device, so change both sides together.
const QByteArray kFleet = R"({"recorders": [
  {"id": "dvr", "name": "Yard DVR", "profile": "older", "channels": 4, "address": "10.8.0.1", "port": 9000,
   "streams": {"main": {"width": 352, "height": 288, "fps": 10}},
   "accounts": [{"user": "admin", "password": "Dvr-pass1", "rights": "all"}]},
  {"id": "depot", "name": "Depot NVR", "profile": "nvr", "channels": 40, "address": "10.8.0.2", "port": 9000,
   "accounts": [{"user": "admin", "password": "Depot-pass1", "rights": "all"}]}
]})";

enum class Rights { Super, ViewOnly };

// Makes a new user current. For the super user the function ends before channel is used, so
// callers pass nullptr there; ViewOnly reads channel->ID and needs a real channel. The view-only
// user gets one right entry, for that channel alone, with just LiveView switched on here.
void setUser(Rights rights, KVGroupChannel* channel)
{
    auto* user = new KVUser;
    user->ID = rights == Rights::Super ? 1 : 7100;
    user->Name = QStringLiteral("viewer");
    user->Type = quint8(rights == Rights::Super ? KVUserType_Super : KVUserType_Operator);
    Model_ServiceLocator::setCurUser(user);
    KVCurUserRight* current = Model_ServiceLocator::curUserRight();
    if (!current || rights == Rights::Super)
        return;
    auto* right = new KVChannelRight;
    right->UserID = user->ID;
    right->GroupChannelID = channel->ID;
    right->LiveView = true;
    current->channelRights().append(right);
}

} // namespace

// The map's live window and its control bar against a simulated recorder: the preview's life,
// the rights checks of the buttons, the PTZ records and the alarm popup that shows the window.
class tst_KVPreviewVideoForEmap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void windowPlaysWithThreeButtonsShown();
    void buttonsFollowTheRights_data();
    void buttonsFollowTheRights();
    void recordWithoutChannelOnlyRefreshesTheIcon();
    void ptzRefusalTellsTheUser_data();
    void ptzRefusalTellsTheUser();
    void presetOfFirstRowSendsOne();
    void stopThenDeleteStopsAndLogsOnce();
    void alarmPopupShowsTheWindow();
    void colourPanelTakesTheRecordersRange();
    void colourPanelRefusesAChannelPastTheMask();

private:
    // Valid only between init and cleanup, while m_dvr is set. n counts from 0, and the recorder
    // has four channels, so 0 to 3 are usable.
    KVGroupChannel* channel(int n) const { return m_dvr->channels().at(n); }

    std::unique_ptr<Model_ServiceLocator> m_locator;
    KvTest::TileFleet m_fleet;
    KVGroupDevice* m_dvr = nullptr;
};

void tst_KVPreviewVideoForEmap::initTestCase()
{
    QString error;
    QVERIFY2(KvTest::startTileClient(&error), qPrintable(error));
    KVUsersServices::registerServices();
    m_locator = std::make_unique<Model_ServiceLocator>();
    m_locator->createLoginServices();
    m_locator->createServices();
    QVERIFY(KvTest::startTileAdapter(50));
    // Log entries are built only for a logged-in user.
    KVLog::setCurrentUserIdSource([]() -> std::optional<qint64> { return 1; });
}

void tst_KVPreviewVideoForEmap::cleanupTestCase()
{
    KVLog::setCurrentUserIdSource({});
    Model_ServiceLocator::setCurUser(nullptr);
    QKVAdapterRelease();
    m_locator.reset();
    KVLanguage::release();
}

void tst_KVPreviewVideoForEmap::init()
{
    QString error;
    QVERIFY2(KvTest::installFleet(kFleet, &error), qPrintable(error));
    KvTest::freshMediaFolders();
    m_dvr
        = m_fleet.placeDevice(QStringLiteral("dvr"), QStringLiteral("10.8.0.1"), QStringLiteral("Dvr-pass1"));
    // The login may finish later than placeDevice returns, so this polls the status while events
    // are handled. Notes and calls are emptied after it, which keeps the traces of the login out
    // of the tests.
    QTRY_COMPARE(m_dvr->deviceStatus(), int(DEV_LOGIN));
    setUser(Rights::Super, nullptr);
    KvTest::takeNoteTexts();
    clearCalls();
}

void tst_KVPreviewVideoForEmap::cleanup()
{
    KVAlarmPopupVideo::setBodyFactory({});
    m_fleet.clear();
    m_dvr = nullptr;
    // Windows that live on a test's stack are gone by now, so a count above 0 means a preview that
    // was never stopped.
    QCOMPARE(livePreviewCount(), 0);
    KvTest::takeNoteTexts();
}

void tst_KVPreviewVideoForEmap::windowPlaysWithThreeButtonsShown()
{
    KVPreviewVideoForEmap window(channel(1));
    KVVideoControlBar* bar = window.controlBar();
    QVERIFY(bar->isHidden());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(400, 300));
    QVERIFY(window.tile()->isPreviewing());
    QTRY_VERIFY(previewFrameCount(window.tile()->port()) >= 3);
    // The bar spans the full width at the bottom edge: 300 - 30 gives the top of 270.
    QCOMPARE(bar->geometry(), QRect(0, 270, 400, 30));
    // The events are sent by hand, so the check does not depend on where the real mouse pointer
    // is; sendEvent returns after the window has handled them.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), window.mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(&window, &enter);
    QVERIFY(bar->isVisible());
    for (QToolButton* shown : { bar->captureButton(), bar->recordButton(), bar->zoomButton() })
        QVERIFY(shown->isVisible());
    for (QToolButton* hidden : { bar->ptzButton(), bar->colorButton(), bar->soundButton() })
        QVERIFY(hidden->isHidden());
    if (const QString folder = qEnvironmentVariable("KV_SHOTS_DIR"); !folder.isEmpty())
        window.grab().save(QDir(folder).absoluteFilePath(QStringLiteral("h5-livewindow.png")));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&window, &leave);
    QVERIFY(bar->isHidden());
}

void tst_KVPreviewVideoForEmap::buttonsFollowTheRights_data()
{
    QTest::addColumn<bool>("capture");
    QTest::newRow("capture") << true;
    QTest::newRow("record") << false;
}

// The handlers are called directly because a disabled button would swallow a click; they have to
// check the right themselves, tell the user with text 1474 and leave capture and recording undone.
void tst_KVPreviewVideoForEmap::buttonsFollowTheRights()
{
    QFETCH(bool, capture);
    setUser(Rights::ViewOnly, channel(0));
    KVPreviewVideoForEmap window(channel(0));
    KVVideoControlBar* bar = window.controlBar();
    QToolButton* button = capture ? bar->captureButton() : bar->recordButton();
    QVERIFY(!button->isEnabled());
    if (capture)
        bar->doStartCapture();
    else
        bar->doStartOrStopRecord();
    QVERIFY(KvTest::notesContain(KvTest::takeNoteTexts(), KVLanguage::text(1474)));
    QVERIFY(callsOf(QStringLiteral("QKVAdapterCapture")).isEmpty());
    QVERIFY(!window.tile()->isRecording());

    // The super user may do both.
    setUser(Rights::Super, nullptr);
    bar->updateButtonStatus();
    QVERIFY(button->isEnabled());
}

void tst_KVPreviewVideoForEmap::recordWithoutChannelOnlyRefreshesTheIcon()
{
    KVPreviewVideoForEmap window(nullptr);
    window.controlBar()->doStartOrStopRecord();
    QVERIFY(KvTest::takeNoteTexts().isEmpty());
    QVERIFY(!window.tile()->isRecording());
}

void tst_KVPreviewVideoForEmap::ptzRefusalTellsTheUser_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("told");
    QTest::newRow("refused") << 1 << true;
    QTest::newRow("other failure") << 2 << false;
}

// failNextCall has to be armed before the command is sent. Result 1 from the adapter must produce
// note 557, while result 2 must not, so the outcome is compared with the row's told flag.
void tst_KVPreviewVideoForEmap::ptzRefusalTellsTheUser()
{
    QFETCH(int, result);
    QFETCH(bool, told);
    KVPreviewVideoForEmap window(channel(0));
    failNextCall(QStringLiteral("QKVAdapterPTZControl"), result);
    window.controlBar()->ptzNormalCtrl(PtzUp, 0, 4);
    QCOMPARE(KvTest::notesContain(KvTest::takeNoteTexts(), KVLanguage::text(557)), told);
}

// Rows count from 0 but presets are sent counting from 1: row 0 goes out as 1. Cruise arguments
// pass unchanged, so 0 and 3 arrive as 0 and 3. The channel at index 2 is sent as number 2.
void tst_KVPreviewVideoForEmap::presetOfFirstRowSendsOne()
{
    KVPreviewVideoForEmap window(channel(2));
    window.controlBar()->ptzPresetCtrl(0, PtzPresetGoto);
    window.controlBar()->ptzCruiseCtrl(0, 3);
    const QList<Call> ptz = callsOf(QStringLiteral("QKVAdapterPTZControl"));
    QCOMPARE(ptz.size(), 2);
    // Command, channel number, first and second argument.
    QCOMPARE(ptz.at(0).arguments.mid(0, 3), (QList<qint64> { PtzPresetGoto, 2, 1 }));
    QCOMPARE(ptz.at(1).arguments, (QList<qint64> { PtzCruise, 2, 0, 3 }));
}

// stopPreview gives up tile and bar at once, and the destructor that follows must not stop or log
// a second time. The log spy and the call list are cleared after construction so that only the
// stop is counted.
void tst_KVPreviewVideoForEmap::stopThenDeleteStopsAndLogsOnce()
{
    QSignalSpy logs(KVLog::instance(), &KVLog::writeLog);
    auto* window = new KVPreviewVideoForEmap(channel(1));
    QVERIFY(window->tile()->isPreviewing());
    QCOMPARE(livePreviewCount(), 1);
    logs.clear();
    clearCalls();
    window->stopPreview();
    QVERIFY(window->isClosed());
    QVERIFY(!window->tile());
    QVERIFY(!window->controlBar());
    delete window;
    QCOMPARE(callsOf(QStringLiteral("QKVAdapterStopPreview")).size(), 1);
    QCOMPARE(livePreviewCount(), 0);
    QCOMPARE(logs.size(), 1);

    // Deleting the dialog that holds a window stops it just the same.
    auto* shell = new Dialog_Base(new KVPreviewVideoForEmap(channel(2)), QStringLiteral("live"), nullptr);
    QCOMPARE(livePreviewCount(), 1);
    logs.clear();
    delete shell;
    QCOMPARE(livePreviewCount(), 0);
    QCOMPARE(logs.size(), 1);
}

void tst_KVPreviewVideoForEmap::alarmPopupShowsTheWindow()
{
    KVPreviewVideoForEmap::installAsAlarmPopupBody();
    QSignalSpy logs(KVLog::instance(), &KVLog::writeLog);
    auto* popup = new KVAlarmPopupVideo(channel(3));
    auto* window = qobject_cast<KVPreviewVideoForEmap*>(popup->body());
    QVERIFY(window);
    QVERIFY(popup->video() && popup->video()->isPreviewing());
    QCOMPARE(livePreviewCount(), 1);
    logs.clear();
    delete popup;
    QCOMPARE(livePreviewCount(), 0);
    QCOMPARE(logs.size(), 1);

    // Without a factory the popup falls back to a plain tile.
    KVAlarmPopupVideo::setBodyFactory({});
    KVAlarmPopupVideo plain(channel(3));
    QVERIFY(!qobject_cast<KVPreviewVideoForEmap*>(plain.body()));
    QVERIFY(plain.video() && plain.video()->isPreviewing());
}

// The panel is opened on the second recorder, whose sliders must reach 255. The first and the
// fourth slider show 20 and 50, the first and fourth values given to setVideoColor, so the order
// of the sliders is checked too.
void tst_KVPreviewVideoForEmap::colourPanelTakesTheRecordersRange()
{
    KVGroupDevice* depot = m_fleet.placeDevice(
        QStringLiteral("depot"), QStringLiteral("10.8.0.2"), QStringLiteral("Depot-pass1"), 9000, 40);
    QTRY_COMPARE(depot->deviceStatus(), int(DEV_LOGIN));
    KVPreviewVideoForEmap window(depot->channels().at(1));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Values within the narrow range: only the recorder's range can widen the sliders.
    QVERIFY(window.tile()->setVideoColor(20, 30, 40, 50, false));
    KVVideoControlBar* bar = window.controlBar();
    bar->showRgbPanel();
    PreviewRgbPanel* panel = bar->rgbPanel();
    QVERIFY(panel->isVisible());
    const QList<QSlider*> sliders = panel->findChildren<QSlider*>(QStringLiteral("rgbSlider"));
    QCOMPARE(sliders.size(), 4);
    for (QSlider* slider : sliders)
        QCOMPARE(slider->maximum(), 255);
    QCOMPARE(sliders.at(0)->value(), 20);
    QCOMPARE(sliders.at(3)->value(), 50);
    panel->hide();
}

// Index 33 must be refused where index 1 above is served. The refusal shows as note 1953, a panel
// that stays hidden and no QKVAdapterQueryParam call, so it has to come before the recorder is
// asked.
void tst_KVPreviewVideoForEmap::colourPanelRefusesAChannelPastTheMask()
{
    KVGroupDevice* depot = m_fleet.placeDevice(
        QStringLiteral("depot"), QStringLiteral("10.8.0.2"), QStringLiteral("Depot-pass1"), 9000, 40);
    QTRY_COMPARE(depot->deviceStatus(), int(DEV_LOGIN));
    KVPreviewVideoForEmap window(depot->channels().at(33));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    KvTest::takeNoteTexts();
    clearCalls();
    KVVideoControlBar* bar = window.controlBar();
    bar->showRgbPanel();
    QVERIFY(!bar->rgbPanel()->isVisible());
    QVERIFY(KvTest::notesContain(KvTest::takeNoteTexts(), KVLanguage::text(1953)));
    for (const Call& call : calls())
        QVERIFY2(call.function != QLatin1String("QKVAdapterQueryParam"), "the colour was asked for");
}

// The test class is defined in this source file, so its moc output is included here, after the
// class.
QTEST_MAIN(tst_KVPreviewVideoForEmap)
#include "tst_kvpreviewvideoforemap.moc"
