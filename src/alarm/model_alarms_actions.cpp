// The alarm model's linkage actions: picture, alarm recording on a hidden preview, popup live
// video and sound, and their release when channels, devices or the program go.
#include "alarm/alarm_process_s.h"
#include "alarm/kvalarmconfig.h"
#include "alarm/kvalarmconfigmodelmng.h"
#include "alarm/kvalarmlogging.h"
#include "alarm/kvalarmpopupvideo.h"
#include "alarm/model_alarm.h"
#include "alarm/model_alarms.h"
#include "common/filesearch.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/filesearchchannelpaths.h"
#include "devices/kvdevice.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"

#include <QFileInfo>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QScreen>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstring>

namespace {

constexpr int TextCaptureFailed = 341;
constexpr int TextRecordStartFailed = 342;
constexpr int TextRecordStopFailed = 343;
constexpr int TextPopupTitle = 344;

// File kinds of the file-name helpers.
constexpr int AlarmPictureFileType = 0x40000;
constexpr int AlarmRecordFileType = 0x81;

// The device kind whose previews name their stream kind by the channel's status record.
constexpr int DeviceKindWithStatus = 3;
constexpr int StreamKindDefault = 3;
constexpr int StreamKindMain = 7;
constexpr int StreamKindSub = 8;
constexpr quint32 StatusMainStreamBit = 0x1;

// Does nothing when there is no message helper, so a failed action can pass without a note.
void showNote(int text)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(text));
}

// The real device that carries the channel (for a virtual device's channel: its member's).
KVDevice* carrierOf(KVGroupChannel* channel)
{
    if (!channel)
        return nullptr;
    // The channel's own device wins; the device of its placement is the fallback, and the result
    // is null when neither exists.
    if (channel->device)
        return channel->device;
    KVGroupDevice* groupDevice = channel->groupDevice();
    return groupDevice ? groupDevice->device() : nullptr;
}

// Looked up for each adapter call, not kept in the channel's state; null when no device carries
// the channel.
KVAdapterHandle connectionOf(KVGroupChannel* channel)
{
    KVDevice* device = carrierOf(channel);
    return device ? device->handle() : nullptr;
}

// The device a release by device compares: a virtual device's channel belongs to it, not to
// the real device that carries it.
KVDevice* ownerDeviceOf(KVGroupChannel* channel)
{
    // Unlike in carrierOf, the channel must not be null here.
    if (channel->inVirtualDevice)
        return channel->virtualDevice;
    return carrierOf(channel);
}

// Fills a fixed char field of an adapter request with UTF-8. Clearing it first and copying at most
// N - 1 bytes keeps the text zero-terminated: with N = 260, a path of 300 bytes is cut to 259.
template <int N> void copyPath(char (&field)[N], const QString& path)
{
    const QByteArray bytes = path.toUtf8();
    std::memset(field, 0, N);
    std::memcpy(field, bytes.constData(), size_t(qMin<qsizetype>(bytes.size(), N - 1)));
}

// List order decides between several records of one type; null entries are skipped.
KVAlarmConfig* firstOfType(const QList<KVAlarmConfig*>& configs, int type)
{
    for (KVAlarmConfig* config : configs) {
        if (config && config->AlarmType == type)
            return config;
    }
    return nullptr;
}

} // namespace

// Two minutes give 120005 ms; zero or a negative number gives 5 ms, so the timer still fires,
// almost at once.
int Model_Alarms::linkageTimerLength(int minutes)
{
    return qMax(0, minutes) * 60000 + 5;
}

// A channel gets an entry in channelStates only when its record asks for a picture, a recording or
// a popup, and keeps it until one of the release methods takes it out. The recording and picture
// paths are written into the alarm here, before addAlarm makes its row.
KVAlarmConfig* Model_Alarms::runLinkageActions(KVGroupChannel* channel, Model_Alarm* alarm)
{
    KVAlarmConfigModelMng* manager = KVAlarmConfigModelMng::instance();
    ALARM_PROCESS_S* state = channelStates.value(channel, nullptr);
    KVAlarmConfig* config = nullptr;
    if (!state) {
        const QList<KVAlarmConfig*> configs = manager->configsOfChannel(channel);
        config = firstOfType(configs, alarm->type);
        if (config && (config->TriggerCapture || config->TriggerRecord || config->TriggerPopup)) {
            state = new ALARM_PROCESS_S;
            state->channelConfigs = configs;
            channelStates.insert(channel, state);
        }
    } else {
        // Always the manager's records: the link mark may have been cleared by an ending alarm
        // since the channel was linked to another strategy.
        state->channelConfigs = manager->configsOfChannel(channel);
        config = firstOfType(state->channelConfigs, alarm->type);
    }
    // A record with none of those three actions ends here if the channel has no state yet. It is
    // still returned, because addAlarm hands it to playAlarmSound.
    if (!config || !state)
        return config;

    if (config->TriggerRecord)
        startAlarmRecord(channel, config, state, alarm);
    else
        alarm->recordPath.clear();

    if (config->TriggerCapture) {
        // busy is set while processAlarmCapture runs; an alarm handled in that time takes the path
        // already chosen instead of starting a second capture.
        if (state->busy == 0) {
            state->capturePath = alarmCapturePath(channel);
            // The signal is connected directly, so the capture is over when emit returns, and a
            // failed one has emptied capturePath before the alarm copies it.
            emit processAlarmCaptureSignal(channel, state);
        }
        alarm->capturePath = state->capturePath;
    } else {
        alarm->capturePath.clear();
    }

    if (config->TriggerPopup)
        showAlarmPopup(channel, config, state, alarm);
    return config;
}

// --- Picture ------------------------------------------------------------------------------------

QString Model_Alarms::alarmCapturePath(KVGroupChannel* channel)
{
    QString path = FileSearch::pictureFilePathNow(channel, AlarmPictureFileType);
    // Without a path from the helper (it told the user why) there is nothing to capture into.
    if (path.isEmpty())
        return QString();
    // Swaps the helper's extension: a name ending in x.bmp becomes x.jpg, and a path without a dot
    // just gets .jpg added.
    const int dot = int(path.lastIndexOf(QLatin1Char('.')));
    if (dot >= 0)
        path.truncate(dot);
    path += QStringLiteral(".jpg");
    qCDebug(lcAlarm) << "alarmCapturePath = " << path;
    return path;
}

// An empty path means there is no file to capture into, so the adapter is not called and busy
// stays as it was.
void Model_Alarms::processAlarmCapture(KVGroupChannel* channel, ALARM_PROCESS_S* state)
{
    if (!channel || !state || state->capturePath.isEmpty())
        return;
    state->busy = 1;
    const bool taken = captureAlarmPicture(channel, state->capturePath);
    state->busy = 0;
    // A picture that was not taken is not offered in the alarm's row.
    if (!taken)
        state->capturePath.clear();
}

bool Model_Alarms::captureAlarmPicture(KVGroupChannel* channel, const QString& path)
{
    CaptureRecord request {};
    request.channel = channel->NO;
    copyPath(request.path, path);
    request.word268 = 8;
    request.short272 = 2;
    request.short274 = 2;
    // The adapter returns 0 for success. Anything else shows a note, and the false result makes
    // processAlarmCapture drop the path.
    if (QKVAdapterCapture(connectionOf(channel), &request, 0, 0) != 0) {
        showNote(TextCaptureFailed);
        return false;
    }
    return true;
}

// --- Recording ----------------------------------------------------------------------------------

void Model_Alarms::startAlarmRecord(
    KVGroupChannel* channel, KVAlarmConfig* config, ALARM_PROCESS_S* state, Model_Alarm* alarm)
{
    // Keeps one recording per channel, shared by the alarms that come while it runs. A set
    // recordPath marks it as running; previewHandle tells whether the hidden preview is open.
    if (!channel || !config || !state || !alarm)
        return;
    if (!state->recordPath.isEmpty()) {
        // A recording runs: this alarm shares its file and the whole time starts again.
        alarm->recordPath = state->recordPath;
        // recordTimer exists whenever recordPath is set: the first start creates it and stopRecord
        // clears both together. With 2 minutes configured and a second alarm after 90 seconds, the
        // recording ends about 210 seconds after its start.
        state->recordTimer->start(linkageTimerLength(config->TriggerRecordTime));
        return;
    }
    if (!state->previewHandle) {
        const KVAdapterHandle preview = startHiddenPreview(channel);
        // Nothing has been stored and no timer started, so the next alarm tries to open the
        // preview again.
        if (!preview)
            return;
        state->previewHandle = preview;
        state->recordPath = startAlarmLocalRecord(channel, preview);
    }
    if (!state->recordTimer) {
        // The timer has no parent; stopRecord or releaseChannelActions has to delete it.
        state->recordTimer = new QTimer;
        state->recordTimer->setSingleShot(true);
        connect(state->recordTimer, &QTimer::timeout, this, &Model_Alarms::stopRecord);
    }
    // Started even when the local recording failed and recordPath is empty, because this timer is
    // what closes the preview again.
    state->recordTimer->start(linkageTimerLength(config->TriggerRecordTime));
    alarm->recordPath = state->recordPath;
}

PreviewRequest Model_Alarms::hiddenPreviewRequest(KVGroupChannel* channel, QObject* receiver)
{
    PreviewRequest request {};
    request.channel = channel ? channel->NO : 0;
    request.subStream = 0;
    request.option6 = 1;
    request.option8 = 0;
    request.option12 = 1;
    request.receiver = receiver;
    request.context = receiver;
    request.streamKind = StreamKindDefault;
    const KVDevice* device = carrierOf(channel);
    if (device && device->deviceType == DeviceKindWithStatus) {
        const KVChannelStatusEntry* entry
            = device->hasStatusTable() && channel ? device->statusEntry(channel->NO) : nullptr;
        // A missing status table or entry counts as main stream. Capabilities 0x3 include bit 0x1
        // and give the main kind with subStream 0; 0x2 lacks it and gives the sub kind with
        // subStream 1.
        if (!entry || (entry->capabilities & StatusMainStreamBit)) {
            request.streamKind = StreamKindMain;
        } else {
            request.streamKind = StreamKindSub;
            request.subStream = 1;
        }
    }
    return request;
}

KVAdapterHandle Model_Alarms::startHiddenPreview(KVGroupChannel* channel)
{
    // A channel without a device has no connection to open a preview on; hiddenPreviewRequest
    // itself would still fill in a request for it.
    if (!carrierOf(channel))
        return nullptr;
    const PreviewRequest request = hiddenPreviewRequest(channel, this);
    // No window: the preview only feeds the recording.
    PreviewWindow window {};
    return QKVAdapterStartPreview(connectionOf(channel), &request, &window);
}

// Returns the path only after the adapter has accepted the recording; startAlarmRecord stores the
// empty result of a failure as "not running".
QString Model_Alarms::startAlarmLocalRecord(KVGroupChannel* channel, KVAdapterHandle preview)
{
    const QString path = FileSearch::recordFilePathNow(channel, AlarmRecordFileType);
    if (path.isEmpty())
        return QString();
    const QString picture = FileSearch::snapshotPathForRecord(path);
    LocalRecordRequest request {};
    copyPath(request.recordPath, path);
    copyPath(request.picturePath, picture);
    if (QKVAdapterStartlocalrecordEx(connectionOf(channel), kvAdapterHandleId(preview), &request) != 0) {
        showNote(TextRecordStartFailed);
        return QString();
    }
    return path;
}

void Model_Alarms::stopAlarmLocalRecord(KVGroupChannel* channel, KVAdapterHandle preview)
{
    // Without a preview there is no recording to stop, so releaseChannelActions can call this for
    // a state that never recorded.
    if (!preview)
        return;
    qint64 first = 0;
    qint64 last = 0;
    if (QKVAdapterStoplocalrecord(connectionOf(channel), kvAdapterHandleId(preview), &first, &last, 0, 0) != 0)
        showNote(TextRecordStopFailed);
}

// The timer does not carry its channel, so its address is compared with the one in each state.
KVGroupChannel* Model_Alarms::channelOfRecordTimer(QObject* timer) const
{
    for (auto it = channelStates.cbegin(); it != channelStates.cend(); ++it) {
        if (it.value() && it.value()->recordTimer == timer)
            return it.key();
    }
    return nullptr;
}

void Model_Alarms::stopRecord()
{
    // Works only as the timeout slot of a record timer, because sender() must name that timer. The
    // recording is stopped before the preview that feeds it.
    KVGroupChannel* channel = channelOfRecordTimer(sender());
    if (!channel)
        return;
    ALARM_PROCESS_S* state = channelStates.value(channel);
    stopAlarmLocalRecord(channel, state->previewHandle);
    if (state->previewHandle)
        QKVAdapterStopPreview(connectionOf(channel), state->previewHandle);
    state->recordTimer->stop();
    // The timer is still emitting its signal, so it is deleted later from the event loop; clearing
    // the pointer now lets the next alarm make a new one.
    state->recordTimer->deleteLater();
    state->recordTimer = nullptr;
    // A path left here would make the next alarm join a finished recording, and a handle left here
    // would keep it from opening a new preview.
    state->recordPath.clear();
    state->previewHandle = nullptr;
}

// --- Popup --------------------------------------------------------------------------------------

void Model_Alarms::showAlarmPopup(
    KVGroupChannel* channel, KVAlarmConfig* config, ALARM_PROCESS_S* state, Model_Alarm* alarm)
{
    if (!channel || !config || !state || !alarm)
        return;
    // Checked before a window is made, so with 32 shown popups no further one is created.
    if (popupCount >= MaxPopups)
        return;
    if (!state->popupWindow) {
        QString title = KVLanguage::text(TextPopupTitle);
        KVDevice* named = channel->inVirtualDevice ? channel->virtualDevice : carrierOf(channel);
        // The title shows NO plus 1: a device named Gate and NO 3 give "(Gate_4)" after the title
        // text.
        if (named)
            title = QStringLiteral("%1(%2_%3)").arg(title, named->Name).arg(channel->NO + 1);
        auto* body = new KVAlarmPopupVideo(channel);
        auto* window = new Dialog_Base(body, title, nullptr);
        // Closing deletes the window too, so it ends in the destroyed signal connected below.
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(QStringLiteral("alarmpopup"));
        connect(window, &Dialog_Base::sendCloseReq, this, &Model_Alarms::onClosePopupWindow);
        // Escape, the window system or anything else that ends the window also ends here.
        connect(window, &QObject::destroyed, this, [this](QObject* gone) { forgetPopup(gone, true); });
        // Measured as it will show: the cascade places it by this size.
        window->adjustSize();
        state->popupWindow = window;
        // Registered as uncounted: it takes a place in popupCount only when it is shown below.
        m_popups.insert(window, PopupEntry { channel, false });
    }
    QWidget* window = state->popupWindow;
    window->activateWindow();
    window->raise();

    if (desktop && mainWindow) {
        const QRect screen = desktop(mainWindow);
        // Position (0, 0) stands for a cascade not yet started on this screen: the next popup is
        // centred instead of being moved to that point.
        if (screen != popupScreen) {
            popupScreen = screen;
            nextPopupPos = QPoint(0, 0);
        }
        // Counted on the change from hidden to visible, so another alarm for an open popup does
        // not count it twice.
        if (!window->isVisible()) {
            ++popupCount;
            m_popups[window].counted = true;
        }
        // On a 1920 by 1080 screen at the origin, a first popup of 400 by 300 is centred with its
        // corner at (760, 390), and the next goes to (790, 420). Twelve steps later y is 780; 300
        // + 780 passes the bottom at 1079, so y returns to 30 while x stays at 1150. A popup that
        // is already open moves on to the next place as well.
        if (popupCount != 0 && nextPopupPos != QPoint(0, 0)) {
            // A wrapped cascade starts again near the top of the popups' own screen.
            if (lastPopupRect.height() + nextPopupPos.y() > popupScreen.bottom())
                nextPopupPos.setY(popupScreen.top() + PopupStep);
            // Passing the right edge restarts both coordinates: in the same example x = 1540 gives
            // 1940, beyond 1919, and the popup goes to (30, 30).
            if (lastPopupRect.width() + nextPopupPos.x() > popupScreen.right()) {
                nextPopupPos.setX(popupScreen.left() + PopupStep);
                nextPopupPos.setY(popupScreen.top() + PopupStep);
            }
            window->move(nextPopupPos);
            window->show();
            nextPopupPos += QPoint(PopupStep, PopupStep);
        } else {
            // lastPopupRect keeps the size of this centred popup; the edge checks for the
            // following ones use it, not their own size.
            lastPopupRect = QRect(QPoint(0, 0), window->size());
            lastPopupRect.moveCenter(QPoint((popupScreen.left() + popupScreen.right()) / 2,
                (popupScreen.top() + popupScreen.bottom()) / 2));
            window->setGeometry(lastPopupRect);
            window->show();
            nextPopupPos = QPoint(lastPopupRect.left() + PopupStep, lastPopupRect.top() + PopupStep);
        }
    }

    if (!state->popupTimer) {
        state->popupTimer = new QTimer;
        state->popupTimer->setSingleShot(true);
        connect(state->popupTimer, &QTimer::timeout, this, &Model_Alarms::onTimeoutPopup);
    }
    // A further alarm restarts the full time for a popup that is still open.
    state->popupTimer->start(linkageTimerLength(config->TriggerPopupTime));
}

// One window can lead here several times: by its close request, its destroyed signal, the timeout
// or a release. The first call erases the m_popups entry and the later ones return early, so
// popupCount drops once and a late destroyed signal cannot stop the timer of a newer popup.
void Model_Alarms::forgetPopup(QObject* window, bool stopTimer)
{
    // The window may be partly destroyed by now, so its pointer serves only as a key and for
    // comparison.
    const auto it = m_popups.find(window);
    if (it == m_popups.end())
        return;
    // Copied before the erase, which invalidates the iterator.
    const PopupEntry entry = it.value();
    m_popups.erase(it);
    if (entry.counted)
        --popupCount;
    ALARM_PROCESS_S* state = channelStates.value(entry.channel, nullptr);
    if (!state)
        return;
    // popupWindow can already read null when the destroyed signal arrives, so null is accepted as
    // well as the window itself.
    if (state->popupWindow == window || state->popupWindow.isNull())
        state->popupWindow = nullptr;
    if (stopTimer && state->popupTimer)
        state->popupTimer->stop();
}

KVGroupChannel* Model_Alarms::channelOfPopupTimer(QObject* timer) const
{
    for (auto it = channelStates.cbegin(); it != channelStates.cend(); ++it) {
        if (it.value() && it.value()->popupTimer == timer)
            return it.key();
    }
    return nullptr;
}

void Model_Alarms::onTimeoutPopup()
{
    KVGroupChannel* channel = channelOfPopupTimer(sender());
    ALARM_PROCESS_S* state = channel ? channelStates.value(channel) : nullptr;
    if (!state || !state->popupWindow)
        return;
    // Held in a local because forgetPopup clears state->popupWindow. Forgetting comes before
    // closing, so the signals raised by close find no entry and leave the timer alone.
    QWidget* window = state->popupWindow;
    // The timer stays for the next popup.
    forgetPopup(window, false);
    window->close();
}

void Model_Alarms::onClosePopupWindow()
{
    // The window is ending already; it only has to be forgotten.
    forgetPopup(sender(), true);
}

// Includes windows that were made but not shown, which popupCount leaves out.
int Model_Alarms::openPopupCount() const
{
    return int(m_popups.size());
}

// --- Sound --------------------------------------------------------------------------------------

void Model_Alarms::playAlarmSound(KVAlarmConfig* config, Model_Alarm* alarm)
{
    // addAlarm passes a null config when no linkage record applied to the alarm.
    if (!config || !alarm || !config->TriggerSound)
        return;
    const KVAppSettings* settings = Model_ServiceLocator::appSettings();
    if (!settings)
        return;
    QString file;
    switch (alarm->type) {
    case KVAlarmTypeMotion:
        file = settings->motionDetectionSound.stringValue();
        break;
    case KVAlarmTypeInput:
        file = settings->alarmInputSound.stringValue();
        break;
    case KVAlarmTypeVideoLoss:
        file = settings->videoExceptionSound.stringValue();
        break;
    default:
        return;
    }
    // Emitted before the file is checked, so listeners are told even when the file is missing or
    // there is no audio output.
    emit linkageSoundPlayed(alarm->type, file);
    if (file.isEmpty() || !QFileInfo(file).isFile() || QMediaDevices::audioOutputs().isEmpty())
        return;
    // Nothing stops a linkage sound: each plays to its end and then goes.
    auto* sound = new QSoundEffect(this);
    sound->setSource(QUrl::fromLocalFile(file));
    sound->setLoopCount(1);
    connect(sound, &QSoundEffect::playingChanged, sound, [sound]() {
        // playingChanged also fires when playback begins; only the change to not playing frees the
        // object.
        if (!sound->isPlaying())
            sound->deleteLater();
    });
    sound->play();
}

// --- Release ------------------------------------------------------------------------------------

void Model_Alarms::releaseChannelActions(KVGroupChannel* channel, ALARM_PROCESS_S*& state)
{
    // Ends the channel's actions, frees the state and nulls the caller's pointer. The callers
    // below take the state out of channelStates first, so forgetPopup cannot find it there; it
    // only gives back the popup's place, and popupWindow is cleared here.
    if (!state)
        return;
    // Timers go first, so neither can fire for a state that is being taken apart.
    if (state->recordTimer) {
        state->recordTimer->stop();
        delete state->recordTimer;
        state->recordTimer = nullptr;
    }
    if (state->popupTimer) {
        disconnect(state->popupTimer, &QTimer::timeout, this, &Model_Alarms::onTimeoutPopup);
        state->popupTimer->stop();
        delete state->popupTimer;
        state->popupTimer = nullptr;
    }
    if (QWidget* window = state->popupWindow) {
        forgetPopup(window, false);
        // At once, not later: its video window stops its preview as it goes.
        disconnect(window, nullptr, this, nullptr);
        delete window;
    }
    state->popupWindow = nullptr;
    // The recording is stopped before its preview is closed, the same order as in stopRecord.
    stopAlarmLocalRecord(channel, state->previewHandle);
    if (state->previewHandle)
        QKVAdapterStopPreview(connectionOf(channel), state->previewHandle);
    state->previewHandle = nullptr;
    delete state;
    state = nullptr;
}

void Model_Alarms::stopAllAlarmActions()
{
    // The map is emptied before the first release, so code reached from a release finds no state
    // that is about to be deleted.
    const auto states = std::exchange(channelStates, {});
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        ALARM_PROCESS_S* state = it.value();
        if (it.key() && state)
            releaseChannelActions(it.key(), state);
        else
            delete state;
    }
}

void Model_Alarms::stopDeviceAlarmActions(KVDevice* device)
{
    if (!device)
        return;
    // keys() returns a list of its own, so taking entries out of the hash does not disturb the
    // loop.
    for (KVGroupChannel* channel : channelStates.keys()) {
        // Compared by owner: stopping a real device leaves a virtual device's channels running
        // even if that real device carries them.
        if (channel && ownerDeviceOf(channel) == device) {
            ALARM_PROCESS_S* state = channelStates.take(channel);
            releaseChannelActions(channel, state);
        }
    }
}

void Model_Alarms::stopChannelAlarmActions(KVGroupChannel* channel)
{
    // A channel without a state has no running actions to end.
    if (!channel || !channelStates.contains(channel))
        return;
    ALARM_PROCESS_S* state = channelStates.take(channel);
    releaseChannelActions(channel, state);
}

void Model_Alarms::stopVirtualChannelAlarmActions(qint64 virtualChannelId)
{
    if (virtualChannelId == -1)
        return;
    for (KVGroupChannel* channel : channelStates.keys()) {
        // The loop goes on after a match, because several channels can share one member id.
        if (channel && channel->inVirtualDevice && channel->VirtualChID == virtualChannelId) {
            ALARM_PROCESS_S* state = channelStates.take(channel);
            releaseChannelActions(channel, state);
        }
    }
}
