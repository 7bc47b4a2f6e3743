/*
 * Checks what the alarm model does when an alarm reaches a channel that is linked to a strategy.
 * link() gives a channel a strategy with chosen triggers, raise() hands an alarm directly to the
 * model, and stateOf() looks up the ALARM_PROCESS_S that the model keeps for the channel while
 * actions run. The adapter's control side records calls and counts previews, which shows whether
 * the work was really started and stopped. One logged-in recorder serves all tests, so init()
 * unlinks its channels and clears the recorded calls, and cleanup() stops all actions and waits
 * until no popup or preview is left.
 */
#include "alarm/alarm_process_s.h"
#include "alarm/kvalarmconfig.h"
#include "alarm/kvalarmconfigmodelmng.h"
#include "alarm/kvalarmconfigstrategy.h"
#include "alarm/kvalarmpopupvideo.h"
#include "alarm/model_alarm.h"
#include "alarm/model_alarms.h"
#include "alarmfleetsupport.h"
#include "alarmtestsupport.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "kvtestsupport.h"
#include "liveview/previewvideo.h"
#include "platform/adapter/qkvadaptercontrol.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/model_msghelper.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>

// The linkage actions of the alarm model on a simulated recorder that is stored, placed and
// logged in: pictures, hidden-preview recordings, popups, sounds and their release.

namespace {

using KvTest::distinctColours;

// Each value is one bit, so triggers can be combined and link() can pick them apart again: Capture
// | Record is 3, and 3 & Popup is 0.
enum Trigger { Capture = 1, Record = 2, Popup = 4, Sound = 8 };

// Previews started without a window of their own: the alarm recordings' (popups show theirs).
int hiddenPreviewStarts()
{
    int count = 0;
    // The list reaches back to the last clearCalls(), which init() makes, so the count covers the
    // current test only. value(2) gives a default for a call with fewer arguments, and such a call
    // is not counted.
    for (const KVAdapterControl::Call& call :
        KVAdapterControl::callsOf(QStringLiteral("QKVAdapterStartPreview")))
        count += call.arguments.value(2) == 1 ? 1 : 0;
    return count;
}

// Opens the file with libavformat and counts the packets of its best video stream without decoding
// them. If the file cannot be opened, the result is false and *frames is left as it was, so
// callers should set it beforehand.
bool opensAsVideo(const QString& path, int* frames)
{
    AVFormatContext* format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&format, name.constData(), nullptr, nullptr) < 0)
        return false;
    bool video = false;
    *frames = 0;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        video = stream >= 0;
        AVPacket* packet = av_packet_alloc();
        while (video && av_read_frame(format, packet) >= 0) {
            // Packets of other streams are read past without being counted. Each packet is
            // unreferenced before the next read, as av_read_frame() hands out a new reference
            // every time.
            if (packet->stream_index == stream)
                ++*frames;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return video;
}

} // namespace

class tst_AlarmLinkage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Model_ServiceLocator> locator;
    // Both pointers are borrowed from the models behind the locator and are valid from
    // initTestCase() until the locator is reset.
    KVDevice* hall = nullptr;
    KVGroupDevice* placement = nullptr;
    std::unique_ptr<QWidget> mainWindow;

    Model_Alarms* alarms() const { return Model_ServiceLocator::alarmsModel(); }
    KVGroupChannel* channel(int no) const { return placement->channels().at(no); }

    // A strategy whose records of every type carry the triggers; the channel is linked to it.
    KVAlarmConfigStrategy* link(KVGroupChannel* c, int triggers, int minutes = 1)
    {
        // The counter gives each strategy of the run a name of its own: s1, s2 and so on. A null
        // result makes the caller's QVERIFY fail.
        static int serial = 0;
        KVAlarmConfigStrategy* strategy
            = KVAlarmConfigModelMng::instance()->createStrategy(QStringLiteral("s%1").arg(++serial));
        if (!strategy)
            return nullptr;
        // configs holds the records of all strategies, so those of earlier tests are skipped by
        // their StrategyID. The minutes apply to recording and popup alike, and 0 makes both end
        // almost at once.
        for (KVAlarmConfig* config : KVAlarmConfigModelMng::instance()->configs) {
            if (config->StrategyID != strategy->ID)
                continue;
            config->TriggerCapture = triggers & Capture;
            config->TriggerRecord = triggers & Record;
            config->TriggerPopup = triggers & Popup;
            config->TriggerSound = triggers & Sound;
            config->TriggerRecordTime = minutes;
            config->TriggerPopupTime = minutes;
        }
        c->alarmStrategyId = strategy->ID;
        // Marks the link as new. The channel's next alarm sets the flag back to 0, whether that
        // alarm begins or ends.
        c->alarmStrategyFlag = 1;
        return strategy;
    }

    // Feeds the model without going through the recorder, so the actions have been started by the
    // time it returns. The new alarm is the last in the list. It always uses the recorder's
    // placement; a channel of another placement needs its own addAlarm() call.
    Model_Alarm* raise(KVGroupChannel* c, int state, int type = KVAlarmTypeMotion)
    {
        const KVDeviceAlarmRecord r = AlarmTest::record(c->NO, state);
        alarms()->addAlarm(placement, &r, type);
        return alarms()->alarms.isEmpty() ? nullptr : alarms()->alarms.last();
    }

    // Null means that the model keeps no state for the channel. value() is used so that asking
    // does not add an entry.
    ALARM_PROCESS_S* stateOf(KVGroupChannel* c) const { return alarms()->channelStates.value(c, nullptr); }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(AlarmFleet::startClient(&error), qPrintable(error));
        // The recorder is stored before the services start, so that the models find it there. The
        // tests need it logged in, hence the wait of up to 15 seconds at the end.
        const qint64 device = AlarmFleet::storeHall(true);
        QVERIFY(device > 0);
        locator = AlarmFleet::startServices();
        QVERIFY(alarms());
        hall = Model_ServiceLocator::devicesModel()->deviceById(device);
        QVERIFY(hall);
        placement = Model_ServiceLocator::groupsModel()->groups().first()->groupDevices().first();
        QCOMPARE(placement->channels().size(), 4);
        QTRY_COMPARE_WITH_TIMEOUT(hall->status(), DEV_LOGIN, 15000);
    }

    void init()
    {
        mainWindow = std::make_unique<QWidget>();
        mainWindow->resize(300, 200);
        alarms()->setMainWindow(mainWindow.get());
        // A fixed screen makes popup positions independent of the machine. The two resets after it
        // make the cascade start afresh, so that a test's first popup is centred and not placed
        // after one from an earlier test.
        alarms()->desktop = [](QWidget*) { return QRect(0, 0, 1920, 1080); };
        alarms()->popupScreen = QRect();
        alarms()->nextPopupPos = QPoint();
        for (KVGroupChannel* c : placement->channels()) {
            c->alarmStrategyId = -1;
            c->alarmStrategyFlag = 0;
        }
        KVAdapterControl::clearCalls();
    }

    void cleanup()
    {
        // Actions are stopped before the alarms they belong to are cleared, and the model lets go
        // of the main window before it is destroyed. The waits give the event loop time to finish
        // what is left, so nothing running passes into the next test.
        alarms()->stopAllAlarmActions();
        alarms()->clearAlarms();
        alarms()->setMainWindow(nullptr);
        mainWindow.reset();
        QTRY_COMPARE(KVAlarmPopupVideo::liveCount(), 0);
        QTRY_COMPARE(KVAdapterControl::livePreviewCount(), 0);
    }

    void cleanupTestCase()
    {
        // The services hold a device that is logged in through the adapter, so they go before the
        // adapter is released.
        locator.reset();
        QKVAdapterRelease();
    }

    void actionsFollowTheRecord_data()
    {
        QTest::addColumn<int>("triggers");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("channelState");
        QTest::addColumn<int>("sounds");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<int>("popups");

        // State 1 begins an alarm and 0 ends it. A sound alone leaves no channel state, because
        // nothing has to be stopped later; a picture, recording or popup does create one. An
        // ending alarm starts nothing, even with all four triggers set.
        QTest::newRow("sound only, begins") << int(Sound) << 1 << false << 1 << false << false << 0;
        QTest::newRow("sound only, ends") << int(Sound) << 0 << false << 0 << false << false << 0;
        QTest::newRow("nothing, begins") << 0 << 1 << false << 0 << false << false << 0;
        QTest::newRow("picture") << int(Capture) << 1 << true << 0 << true << false << 0;
        QTest::newRow("recording") << int(Record) << 1 << true << 0 << false << true << 0;
        QTest::newRow("popup") << int(Popup) << 1 << true << 0 << false << false << 1;
        QTest::newRow("everything, ends")
            << int(Capture | Record | Popup | Sound) << 0 << false << 0 << false << false << 0;
        QTest::newRow("everything, begins")
            << int(Capture | Record | Popup | Sound) << 1 << true << 1 << true << true << 1;
    }

    void actionsFollowTheRecord()
    {
        QFETCH(int, triggers);
        QFETCH(int, state);
        QFETCH(bool, channelState);
        QFETCH(int, sounds);
        QFETCH(bool, picture);
        QFETCH(bool, recording);
        QFETCH(int, popups);

        KVGroupChannel* c = channel(0);
        QVERIFY(link(c, triggers));
        // The spy has to exist before the alarm is raised, since the sound signal is expected by
        // the time raise() returns.
        QSignalSpy soundSpy(alarms(), &Model_Alarms::linkageSoundPlayed);
        Model_Alarm* alarm = raise(c, state);
        QVERIFY(alarm);
        QCOMPARE(stateOf(c) != nullptr, channelState);
        QCOMPARE(soundSpy.size(), sounds);
        QCOMPARE(c->alarmStrategyFlag, 0);
        QCOMPARE(!alarm->capturePath.isEmpty(), picture);
        if (picture) {
            QVERIFY(alarm->capturePath.endsWith(QLatin1String(".jpg")));
            QImageReader reader(alarm->capturePath);
            // The format is taken from the file's content, so a file that merely carries the .jpg
            // suffix would not pass. Reading it as well proves that the picture can be decoded.
            reader.setDecideFormatFromContent(true);
            QCOMPARE(reader.format(), QByteArray("jpeg"));
            QVERIFY(!reader.read().isNull());
        }
        QCOMPARE(!alarm->recordPath.isEmpty(), recording);
        if (recording) {
            const int port = kvAdapterHandleId(stateOf(c)->previewHandle);
            QVERIFY(KVAdapterControl::isRecording(port));
            // With all triggers set, the popup starts a preview too, but in its own window, so the
            // count of hidden ones stays at one.
            QCOMPARE(hiddenPreviewStarts(), 1);
        }
        // popupCount is the model's own figure and liveCount() the number of popup objects that
        // exist; they have to agree.
        QCOMPARE(alarms()->popupCount, popups);
        QCOMPARE(KVAlarmPopupVideo::liveCount(), popups);
        // A second beginning sounds again.
        if (state == 1) {
            raise(c, 1);
            QCOMPARE(soundSpy.size(), sounds * 2);
        }
    }

    void aSecondBeginningSharesTheRecording()
    {
        KVGroupChannel* c = channel(1);
        QVERIFY(link(c, Record, 2));
        Model_Alarm* first = raise(c, 1);
        QVERIFY(!first->recordPath.isEmpty());
        ALARM_PROCESS_S* s = stateOf(c);
        QVERIFY(s && s->recordTimer && s->recordTimer->isActive());
        // Two minutes give 2 * 60000 + 5 = 120005 ms. After the second alarm the same timer must
        // still have more than one minute left, and neither a second hidden preview nor a second
        // recording call may appear.
        QCOMPARE(s->recordTimer->interval(), 2 * 60000 + 5);
        Model_Alarm* second = raise(c, 1);
        QCOMPARE(second->recordPath, first->recordPath);
        QVERIFY(s->recordTimer->isActive());
        QVERIFY(s->recordTimer->remainingTime() > 60000);
        QCOMPARE(hiddenPreviewStarts(), 1);
        QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterStartlocalrecordEx")).size(), 1);
    }

    void theRecordingIsAVideoFile()
    {
        KVGroupChannel* c = channel(2);
        QVERIFY(link(c, Record));
        Model_Alarm* alarm = raise(c, 1);
        // Port and path are taken while the channel state exists, because stopping removes it.
        // Waiting for five frames makes sure that the recording has something to hold, and the
        // file is opened only after the recording has been stopped.
        const int port = kvAdapterHandleId(stateOf(c)->previewHandle);
        QTRY_VERIFY(KVAdapterControl::previewFrameCount(port) >= 5);
        const QString path = alarm->recordPath;
        alarms()->stopChannelAlarmActions(c);
        QVERIFY(!stateOf(c));
        QVERIFY(!KVAdapterControl::isRecording(port));
        int frames = 0;
        QVERIFY(opensAsVideo(path, &frames));
        QVERIFY(frames > 0);
    }

    void timeZeroEndsAtOnce()
    {
        KVGroupChannel* c = channel(0);
        QVERIFY(link(c, Record | Popup, 0));
        Model_Alarm* alarm = raise(c, 1);
        // Zero minutes still start both actions, with an interval of 0 * 60000 + 5 = 5 ms. Timers
        // fire only from the event loop, so the checks up to the first QTRY see the recording and
        // the popup still running.
        QVERIFY(!alarm->recordPath.isEmpty());
        ALARM_PROCESS_S* s = stateOf(c);
        QCOMPARE(s->recordTimer->interval(), 5);
        QCOMPARE(alarms()->popupCount, 1);
        const int port = kvAdapterHandleId(s->previewHandle);
        QVERIFY(KVAdapterControl::isRecording(port));
        QTRY_VERIFY(s->recordPath.isEmpty());
        QVERIFY(!s->previewHandle);
        QVERIFY(!KVAdapterControl::isRecording(port));
        QTRY_COMPARE(alarms()->popupCount, 0);
        QVERIFY(!s->popupWindow);
        // The state stays for the next alarm; nothing of either runs.
        QCOMPARE(stateOf(c), s);
        QTRY_COMPARE(KVAdapterControl::livePreviewCount(), 0);
    }

    void failuresLeaveTheirStates_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<int>("triggers");
        QTest::addColumn<int>("note");
        // The note number is the text expected on screen and also tells the test body which of the
        // three failures it is checking.
        QTest::newRow("capture") << QStringLiteral("QKVAdapterCapture") << int(Capture) << 341;
        QTest::newRow("start recording")
            << QStringLiteral("QKVAdapterStartlocalrecordEx") << int(Record) << 342;
        QTest::newRow("stop recording") << QStringLiteral("QKVAdapterStoplocalrecord") << int(Record) << 343;
    }

    void failuresLeaveTheirStates()
    {
        QFETCH(QString, function);
        QFETCH(int, triggers);
        QFETCH(int, note);

        KVGroupChannel* c = channel(3);
        QVERIFY(link(c, triggers, 0));
        // Armed before the alarm is raised. A failing capture or start is met inside raise(), but
        // a failing stop only when the timer runs out, which is why the strategy has zero minutes.
        KVAdapterControl::failNextCall(function);
        Model_Alarm* alarm = raise(c, 1);
        ALARM_PROCESS_S* s = stateOf(c);
        QVERIFY(s);
        if (note == 341) {
            // A picture that was not taken is not linked from the row.
            QVERIFY(alarm->capturePath.isEmpty());
            QVERIFY(s->capturePath.isEmpty());
            QCOMPARE(s->busy, 0);
        } else if (note == 342) {
            QVERIFY(alarm->recordPath.isEmpty());
            // The preview was already started when the recording failed, so it stays until the
            // timer ends it.
            QVERIFY(s->previewHandle);
            QVERIFY(s->recordTimer->isActive());
        }
        QTRY_VERIFY(AlarmTest::noteTexts().contains(KVLanguage::text(note)));
        if (note != 341) {
            // At the timer's end the preview is stopped and the state cleared either way.
            QTRY_VERIFY(!s->recordTimer);
            QVERIFY(!s->previewHandle);
            QVERIFY(s->recordPath.isEmpty());
            // Exactly one stop call: the preview must neither be left running nor be stopped
            // twice.
            QCOMPARE(KVAdapterControl::callsOf(QStringLiteral("QKVAdapterStopPreview")).size(), 1);
        }
    }

    void aRelinkedChannelActsOnItsNewStrategy()
    {
        KVGroupChannel* c = channel(1);
        QVERIFY(link(c, Capture));
        QVERIFY(!raise(c, 1)->capturePath.isEmpty());
        QVERIFY(stateOf(c));
        // Linked to another strategy in the tree; an ending alarm clears the link mark first.
        QVERIFY(link(c, Record));
        QVERIFY(raise(c, 0));
        QCOMPARE(c->alarmStrategyFlag, 0);
        Model_Alarm* next = raise(c, 1);
        // The state from the first alarm was made under the capture strategy. If the ending alarm
        // cleared the mark without the new strategy being taken over, this alarm would take a
        // picture again instead of recording.
        QVERIFY(next->capturePath.isEmpty());
        QVERIFY(!next->recordPath.isEmpty());
    }

    void hiddenPreviewRequest_data()
    {
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("subStream");
        QTest::newRow("other kinds") << 0 << 3 << 0;
        QTest::newRow("kind 3 without status records") << 3 << 7 << 0;
    }

    void hiddenPreviewRequest()
    {
        QFETCH(int, deviceType);
        QFETCH(int, kind);
        QFETCH(int, subStream);
        KVDevice device;
        device.deviceType = deviceType;
        KVGroupChannel c;
        c.NO = 2;
        c.device = &device;
        // Only builds the request and starts no preview, so a bare device and channel on the stack
        // are enough. Device type 3 gives stream kind 7 here and type 0 gives kind 3, both with
        // sub-stream 0.
        const PreviewRequest request = Model_Alarms::hiddenPreviewRequest(&c, alarms());
        QCOMPARE(request.channel, 2);
        QCOMPARE(int(request.option6), 1);
        QCOMPARE(request.option12, 1);
        QCOMPARE(request.streamKind, kind);
        QCOMPARE(int(request.subStream), subStream);
        QCOMPARE(request.receiver, alarms());
    }

    void popupsCascadeFromTheCentre()
    {
        // The screen starts at x = 1920, so a position worked out from the desktop's origin would
        // be wrong here. The expected centre is (2559, 511).
        alarms()->desktop = [](QWidget*) { return QRect(1920, 0, 1280, 1024); };
        QVERIFY(link(channel(0), Popup));
        QVERIFY(link(channel(1), Popup));
        raise(channel(0), 1);
        QWidget* first = stateOf(channel(0))->popupWindow;
        QVERIFY(first && first->isVisible());
        QCOMPARE(alarms()->lastPopupRect.center(), QRect(1920, 0, 1280, 1024).center());
        QCOMPARE(first->geometry(), alarms()->lastPopupRect);
        raise(channel(1), 1);
        QWidget* second = stateOf(channel(1))->popupWindow;
        QVERIFY(second && second->isVisible());
        QCOMPARE(second->pos(), first->pos() + QPoint(30, 30));
        QCOMPARE(alarms()->popupCount, 2);
        // The popup shows the channel live.
        auto* body = first->findChild<KVAlarmPopupVideo*>();
        QVERIFY(body && body->video()->isPreviewing());
        QTRY_VERIFY(KVAdapterControl::previewFrameCount(body->video()->port()) >= 3);
        const QRect tile(body->video()->mapTo(first, QPoint()), body->video()->size());
        QImage picture;
        // Takes a new picture on each try, because the first frames may not be painted yet. More
        // than 500 colours tell a live image from a plain background, and the last picture taken
        // is the one saved.
        const auto showsLive = [&] {
            picture = first->grab().toImage();
            return distinctColours(picture, tile) > 500;
        };
        QTRY_VERIFY(showsLive());
        QVERIFY(KvTest::saveShot(picture, QStringLiteral("h1-alarmpopup.png")));
    }

    void aWrappedCascadeStaysOnItsScreen()
    {
        // Just high enough for one popup: the next place leaves it at the bottom.
        const QRect screen(100, 200, 600, 340);
        alarms()->desktop = [screen](QWidget*) { return screen; };
        QVERIFY(link(channel(0), Popup));
        QVERIFY(link(channel(1), Popup));
        raise(channel(0), 1);
        raise(channel(1), 1);
        QWidget* second = stateOf(channel(1))->popupWindow;
        QVERIFY(second);
        // screen.bottom() is 200 + 340 - 1 = 539, and one more step of 30 would pass it. The
        // wrapped popup therefore stands at y = 200 + 30 = 230; measured from the desktop's top it
        // would be 30.
        QVERIFY(alarms()->lastPopupRect.height() + alarms()->lastPopupRect.top() + 30 > screen.bottom());
        // Back to 30 below the top of the popups' screen, not of the whole desktop.
        QCOMPARE(second->pos().y(), screen.top() + 30);
    }

    void theThirtyThirdPopupDoesNotShow()
    {
        QVERIFY(link(channel(0), Popup));
        QVERIFY(link(channel(1), Popup, 2));
        raise(channel(1), 1);
        ALARM_PROCESS_S* open = stateOf(channel(1));
        QVERIFY(open->popupTimer->isActive());
        // The limit is set by hand instead of opening that many windows. A channel without a popup
        // then gets neither window nor timer, and the channel whose popup is already open does not
        // have its stopped timer started again.
        alarms()->popupCount = Model_Alarms::MaxPopups;
        raise(channel(0), 1);
        QVERIFY(!stateOf(channel(0))->popupWindow);
        QVERIFY(!stateOf(channel(0))->popupTimer);
        open->popupTimer->stop();
        raise(channel(1), 1);
        QVERIFY(!open->popupTimer->isActive());
        // One popup is really open, so the count is made true again before cleanup() closes it.
        alarms()->popupCount = 1;
    }

    void anEscapedPopupFreesItsPlace()
    {
        QVERIFY(link(channel(2), Popup));
        raise(channel(2), 1);
        ALARM_PROCESS_S* s = stateOf(channel(2));
        // The QPointer turns null once the window is deleted, which may happen only after the key
        // click has returned.
        QPointer<QWidget> window = s->popupWindow.data();
        QVERIFY(window);
        QCOMPARE(alarms()->popupCount, 1);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!window);
        QCOMPARE(alarms()->popupCount, 0);
        QVERIFY(!s->popupWindow);
        // The timer object stays with the channel state and is merely stopped, so the next alarm
        // can use the same state for a new popup.
        QVERIFY(!s->popupTimer->isActive());
        QCOMPARE(alarms()->openPopupCount(), 0);
        // The place is free for the next popup.
        raise(channel(2), 1);
        QVERIFY(s->popupWindow);
        QCOMPARE(alarms()->popupCount, 1);
    }

    void aRealDeviceReleaseKeepsVirtualChannels()
    {
        KVDevice virtualDevice;
        virtualDevice.Name = QStringLiteral("V");
        virtualDevice.IsVirtualDevice = true;
        const AlarmTest::Placement virtualPlacement = AlarmTest::makePlacement(this, "vg", "V", 1);
        KVGroupChannel* member = virtualPlacement.channels.first();
        member->inVirtualDevice = true;
        member->virtualDevice = &virtualDevice;
        // The member belongs to a virtual device but takes its picture from the same recorder as
        // channel 0. Matching on the device pointer alone would therefore stop it along with the
        // recorder's own channels.
        member->device = hall;
        member->NO = 3;
        member->VirtualChID = 77;
        QVERIFY(link(member, Record));
        QVERIFY(link(channel(0), Record));
        const KVDeviceAlarmRecord r = AlarmTest::record(3, 1);
        alarms()->addAlarm(virtualPlacement.groupDevice, &r, KVAlarmTypeMotion);
        raise(channel(0), 1);
        QVERIFY(stateOf(member) && stateOf(member)->previewHandle);
        QVERIFY(stateOf(channel(0)));

        alarms()->stopDeviceAlarmActions(hall);
        QVERIFY(!stateOf(channel(0)));
        QVERIFY(stateOf(member));
        // The one preview left is the member's. It ends only when its VirtualChID, 77, is named.
        QCOMPARE(KVAdapterControl::livePreviewCount(), 1);
        alarms()->stopVirtualChannelAlarmActions(77);
        QVERIFY(!stateOf(member));
        QCOMPARE(KVAdapterControl::livePreviewCount(), 0);
        // The member points to virtualDevice, which is a local, so the group is deleted before the
        // function returns and not left to the test object.
        delete virtualPlacement.group;
    }

    void stopAllLeavesNothingRunning()
    {
        for (int no = 0; no < 4; ++no) {
            QVERIFY(link(channel(no), Capture | Record | Popup));
            raise(channel(no), 1);
        }
        QCOMPARE(alarms()->popupCount, 4);
        // Four hidden previews belong to the recordings; those of the popups may come on top,
        // hence no exact number.
        QVERIFY(KVAdapterControl::livePreviewCount() >= 4);
        QList<int> ports;
        // The ports are collected first, because the states they are read from are gone after the
        // stop. The checks that follow do not wait, so everything must have ended by the time
        // stopAllAlarmActions() returns.
        for (int no = 0; no < 4; ++no)
            ports << kvAdapterHandleId(stateOf(channel(no))->previewHandle);
        alarms()->stopAllAlarmActions();
        QVERIFY(alarms()->channelStates.isEmpty());
        QCOMPARE(alarms()->popupCount, 0);
        QCOMPARE(KVAlarmPopupVideo::liveCount(), 0);
        QCOMPARE(KVAdapterControl::livePreviewCount(), 0);
        for (int port : ports)
            QVERIFY(!KVAdapterControl::isRecording(port));
    }
};

QTEST_MAIN(tst_AlarmLinkage)
#include "tst_alarmlinkage.moc"
