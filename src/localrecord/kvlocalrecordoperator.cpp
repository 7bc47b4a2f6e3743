/*
 * Runs scheduled recording: on a timer it compares the strategies' half-hour tables with the clock
 * and opens, switches or closes a record file per channel. A channel passes through two stages, a
 * windowless preview in previews and then a file on it in records, and is taken down in reverse
 * order. Passes, device hooks, library notices and GUI calls share these maps under the recorder
 * lock, which is the schedule manager's own mutex; helpers that touch the maps without taking it
 * need it held by the caller. Channels in writeFailed are passed over until they are stopped or
 * everything is closed.
 */
#include "localrecord/kvlocalrecordoperator.h"

#include "common/filesearch.h"
#include "common/filesearchrecovery.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicerecordhooks.h"
#include "devices/kvgroupchannel.h"
#include "localrecord/filesearchsavepaths.h"
#include "localrecord/kvlocalrecordclock.h"
#include "localrecord/kvlocalrecordfileinfo.h"
#include "localrecord/kvlocalrecordfilemng.h"
#include "localrecord/kvlocalrecordrunninginfomodel.h"
#include "localrecord/kvlocalrecordschedule.h"
#include "localrecord/kvrecordschemodelmanager.h"
#include "localrecord/kvtreemodel.h"
#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvadapterrecords.h"
#include "platform/adapter/qkvosadapter.h"
#include "platform/adapter/qkvrecordnotice.h"
#include "widgets/model_msghelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QTimerEvent>

#include <atomic>

Q_LOGGING_CATEGORY(lcRecorder, "kv.localrecord.recorder")

namespace {
constexpr int TextScheduledWriteFailed = 9803;
constexpr int TextScheduledNotIndexed = 9982;

// Shown on the GUI thread: the recorder's thread may be the caller.
void tellLater(const QString& text)
{
    // The QPointer goes empty when the helper is destroyed, so it is tested here and again when
    // the queued call runs.
    QPointer<Model_MsgHelper> helper = Model_MsgHelper::instance();
    if (helper)
        QMetaObject::invokeMethod(
            helper,
            [helper, text]() {
                if (helper)
                    helper->showMessage(text);
            },
            Qt::QueuedConnection);
}

std::atomic<KVLocalRecordOperator*> g_operator { nullptr };

QMutex& creationLock()
{
    static QMutex lock;
    return lock;
}

// The device's side: its connection events and its deletion reach the recorder here.
class RecorderDeviceHooks : public KVDeviceRecordHooks
{
public:
    // Holds plain pointers to the recorder and its mutex, so it has to be taken out of service
    // before the recorder goes; the recorder's destructor does that.
    explicit RecorderDeviceHooks(KVLocalRecordOperator* recorder, QMutex* recordMutex)
        : m_recorder(recorder)
        , m_recordMutex(recordMutex)
    {
    }
    void deviceLoggedIn(KVDevice* device) override { m_recorder->deviceLoggedIn(device); }
    void deviceDisconnected(KVDevice* device) override { m_recorder->deviceDisconnected(device); }
    void stopDeviceRecords(KVDevice* device) override { m_recorder->stopDeviceRecords(device); }
    void dropDeviceChannels(KVDevice* device) override { m_recorder->dropDeviceChannels(device); }
    QMutex* scheduleMutex() override { return m_recordMutex; }

private:
    KVLocalRecordOperator* m_recorder;
    QMutex* m_recordMutex;
};

RecorderDeviceHooks* g_hooks = nullptr;
} // namespace

KVLocalRecordOperator* KVLocalRecordOperator::instance()
{
    // The lock stays held while the constructor runs, so two first callers cannot make two
    // recorders; code run by the constructor must not call instance(), which would wait for this
    // lock for good.
    QMutexLocker locker(&creationLock());
    KVLocalRecordOperator* recorder = g_operator.load();
    if (!recorder) {
        recorder = new KVLocalRecordOperator;
        g_operator.store(recorder);
    }
    return recorder;
}

KVLocalRecordOperator* KVLocalRecordOperator::existing()
{
    return g_operator.load();
}

KVLocalRecordOperator::KVLocalRecordOperator()
    : m_manager(KVRecordScheModelManager::instance())
    , m_fileMng(KVLocalRecordFileMng::instance())
    , lastPassDay(KVLocalRecordClock::now())
{
    // Signals carrying these pointers can cross threads, and a queued connection needs their types
    // registered.
    qRegisterMetaType<KVGroupChannel*>("KVGroupChannel*");
    qRegisterMetaType<LocalRecordResults*>("LocalRecordResults*");
    qRegisterMetaType<KVLocalRecordFileInfo*>("KVLocalRecordFileInfo*");
    KVTreeModel* paths = KVTreeModel::instance();
    connect(paths, &KVTreeModel::curSavePathChangeReq, this,
        &KVLocalRecordOperator::switchLocalRecordFilepathRes);
    connect(this, &KVLocalRecordOperator::addRecordFileReq, paths, &KVTreeModel::addRecordFile);
    connect(m_fileMng, &KVLocalRecordFileMng::switchLocalRecordFilepath, this,
        &KVLocalRecordOperator::switchLocalRecordFilepathRes);
    connect(m_fileMng, &KVLocalRecordFileMng::DirFullSignal, this, &KVLocalRecordOperator::DirFullShowMsg);
    connect(m_fileMng, &KVLocalRecordFileMng::doWorkReq, this, &KVLocalRecordOperator::startWork);
    // Takes the recorder lock itself; the table is filled before the hooks let device events in.
    refreshStrategyTimes();
    delete g_hooks;
    g_hooks = new RecorderDeviceHooks(this, recorderLock());
    KVDeviceRecordHooks::setInstance(g_hooks);
}

KVLocalRecordOperator::~KVLocalRecordOperator()
{
    QMutexLocker locker(&creationLock());
    if (KVDeviceRecordHooks::instance() == g_hooks)
        KVDeviceRecordHooks::setInstance(nullptr);
    delete g_hooks;
    g_hooks = nullptr;
    g_operator.store(nullptr);
}

QMutex* KVLocalRecordOperator::recorderLock() const
{
    return &m_manager->recordMutex;
}

QList<KVLocalRecordStrategy*> KVLocalRecordOperator::scheduledStrategies() const
{
    // Every loaded strategy: the strategies page need not have been opened in this run.
    return m_manager->strategies();
}

KVAdapterHandle KVLocalRecordOperator::connectionOf(KVGroupChannel* channel)
{
    return channel && channel->device ? channel->device->handle() : nullptr;
}

int KVLocalRecordOperator::halfHourCell(const QTime& time)
{
    // Gives 0 to 47: 13:29 falls in cell 26, 13:30 in cell 27 and 23:59 in cell 47.
    return time.hour() * 2 + (time.minute() >= 30 ? 1 : 0);
}

// 0 means the schedule asks for recording now, -1 that it does not, -2 that there is no strategy.
// One matching row is enough.
int KVLocalRecordOperator::scheduleStateOf(KVLocalRecordStrategy* strategy) const
{
    if (!strategy)
        return -2;
    const QDateTime now = KVLocalRecordClock::now();
    const int day = now.date().dayOfWeek();
    const int cell = halfHourCell(now.time());
    for (const KVLocalRecordStrategyTime* row : timesByStrategy.value(int(strategy->ID))) {
        // Day 0 matches any day; other values are compared with Qt's day number, 1 for Monday to 7
        // for Sunday. A table too short for the current cell counts as not scheduled, and the size
        // test keeps testBit inside the array.
        if ((row->weekDay == 0 || row->weekDay == day) && cell < row->NomalRecord.size()
            && row->NomalRecord.testBit(cell))
            return 0;
    }
    return -1;
}

void KVLocalRecordOperator::report(KVGroupChannel* channel, int type, int code)
{
    // The receiver owns the record: without one there is nobody to free it.
    static const QMetaMethod signal
        = QMetaMethod::fromSignal(&KVLocalRecordOperator::localRecordStatusChanegeReq);
    if (!isSignalConnected(signal))
        return;
    auto* results = new LocalRecordResults { type, code };
    // Off the GUI thread the report arrives queued, when the channel may have gone.
    results->queued
        = QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread();
    emit localRecordStatusChanegeReq(channel, results);
}

// --- Slots of the recorder's thread ------------------------------------------------------------

void KVLocalRecordOperator::doWork()
{
    QMutexLocker locker(recorderLock());
    // A timer belongs to the thread that starts it, so this has to run on the recorder's own
    // thread; a second call keeps the running timer.
    if (!timerId)
        timerId = startTimer(PassIntervalMs);
}

void KVLocalRecordOperator::quitWork()
{
    {
        QMutexLocker locker(recorderLock());
        if (timerId) {
            killTimer(timerId);
            timerId = 0;
        }
    }
    // The thread's own connection goes with the thread's work.
    if (QThread::currentThread() == thread())
        KVDatabase::closeThreadConnection();
}

void KVLocalRecordOperator::startWork()
{
    // The timer goes on while stopped, so the next pass picks recording up again.
    stopped = false;
}

void KVLocalRecordOperator::switchLocalRecordFilepathRes()
{
    changeVideoPathToStopAll();
}

void KVLocalRecordOperator::changeVideoPathToStopAll()
{
    QMutexLocker locker(recorderLock());
    // Closed, not stopped: the next pass opens new files, which then get their paths in the new
    // folder, and channels with a failed write get another try.
    closeEverything(false);
}

void KVLocalRecordOperator::DirFullShowMsg(bool available)
{
    if (available) {
        stopped = false;
        return;
    }
    QMutexLocker locker(recorderLock());
    stopForFullDisks();
}

void KVLocalRecordOperator::stopForFullDisks()
{
    // Taken before closeEverything empties the map: these channels are told there that the disks
    // are full, and the loop below leaves them out so that they are not told twice.
    const QList<KVGroupChannel*> open = previews.keys();
    closeEverything(true);
    stopped = true;
    // A channel due to record that never got to start would show only "Not recording": it says
    // why, as one whose file was closed does. The times are read afresh: the strategies' rows
    // may have been replaced since the last pass.
    const QList<KVLocalRecordStrategy*> strategies = scheduledStrategies();
    // The locking variant, refreshStrategyTimes, would ask for the recorder lock that the caller
    // already holds.
    rebuildStrategyTimes(strategies);
    for (KVLocalRecordStrategy* strategy : strategies) {
        const int state = scheduleStateOf(strategy);
        if (state != 0)
            continue;
        QMutexLocker channelLocker(&channelMutex);
        for (KVGroupChannel* channel : std::as_const(strategy->channels)) {
            if (channel->IsStart && !open.contains(channel))
                report(channel, state, LocalRecordDisksFull);
        }
    }
}

void KVLocalRecordOperator::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timerId)
        runPass();
}

void KVLocalRecordOperator::runPass()
{
    // Has to come before the lock: signals sent from here run this object's slots directly on this
    // thread, and those that close files take the recorder lock themselves. One of them may set
    // stopped, hence the test after it.
    m_fileMng->checkSavePath(stopped);
    if (stopped)
        return;
    QMutexLocker locker(recorderLock());
    if (KVTreeModel::instance()->allSavePathsFull()) {
        // Nothing may run into a full volume: the files are closed with their times and the
        // channels say why they stopped.
        stopForFullDisks();
        return;
    }
    const QList<KVLocalRecordStrategy*> strategies = scheduledStrategies();
    rebuildStrategyTimes(strategies);
    for (KVLocalRecordStrategy* strategy : strategies) {
        scheduleState = scheduleStateOf(strategy);
        QMutexLocker channelLocker(&channelMutex);
        for (KVGroupChannel* channel : std::as_const(strategy->channels)) {
            // A channel whose device is offline is left alone here; deviceDisconnected closes its
            // file and reports the reason.
            if (channel->device && channel->device->status() != DEV_LOGIN)
                continue;
            if (scheduleState == 0 && channel->IsStart)
                startChannel(channel);
            else
                stopRecord(channel, false);
            // Runs after the start, so a file due for switching is closed here and its successor
            // opened by the next pass, while the preview keeps running.
            checkFileSwitch(channel);
        }
    }
    if (dayChanged()) {
        // At a new date the files are closed but the previews stay, so the next pass goes on in a
        // new file and no file runs on through the new day.
        const QList<KVGroupChannel*> open = previews.keys();
        for (KVGroupChannel* channel : open)
            closeFile(channel);
    }
}

bool KVLocalRecordOperator::dayChanged()
{
    const QDateTime now = KVLocalRecordClock::now();
    if (now.date() == lastPassDay.date())
        return false;
    lastPassDay = now;
    return true;
}

void KVLocalRecordOperator::startChannel(KVGroupChannel* channel)
{
    if (!channel || writeFailed.contains(channel))
        return;
    KVDevice* device = channel->device;
    // A preview without a file is the normal state after a file switch, a new date or a preview
    // that had no picture yet: only the file is opened.
    if (previews.value(channel, nullptr)) {
        if (records.contains(channel))
            return;
        if (!device || device->status() != DEV_LOGIN || !device->handle())
            return;
        qCDebug(lcRecorder) << "startRecord:" << channel->Name;
        startRecordFile(device->handle(), channel);
        return;
    }
    if (!device || device->status() != DEV_LOGIN)
        return;
    if (KVTreeModel::instance()->allSavePathsFull())
        report(channel, scheduleState, LocalRecordDisksFull);
    else if (device->handle())
        startHiddenPreview(device->handle(), channel);
    else
        report(channel, scheduleState, LocalRecordNoStream);
}

void KVLocalRecordOperator::startHiddenPreview(KVAdapterHandle handle, KVGroupChannel* channel)
{
    PreviewRequest request {};
    request.channel = channel->NO;
    request.subStream
        = channel->localRecordStrategy ? quint8(channel->localRecordStrategy->LocalRecordStreamType) : 0;
    request.option8 = 0;
    request.option12 = 1;
    // Record notices come back to this object as events; customEvent finds the channel by its
    // preview handle.
    request.receiver = this;
    request.context = this;
    request.streamKind = 3;
    // No window: the preview draws nowhere, it only feeds the record file.
    PreviewWindow window {};
    // A refused preview leaves no trace in the map, so the next pass asks again.
    KVAdapterHandle preview = QKVAdapterStartPreview(handle, &request, &window);
    if (!preview)
        return;
    // Entered before the file is started, because startRecordFile looks the preview up here. A
    // played time of 0 means no picture yet: the preview stays open and a later pass tries the
    // file.
    previews.insert(channel, preview);
    if (QKVAdapterGetCurPlayedTime(handle, kvAdapterHandleId(preview), 0, 0) != 0)
        startRecordFile(handle, channel);
    else
        report(channel, scheduleState, LocalRecordNoStream);
}

void KVLocalRecordOperator::startRecordFile(KVAdapterHandle handle, KVGroupChannel* channel)
{
    KVAdapterHandle preview = previews.value(channel, nullptr);
    if (!preview)
        return;
    const int port = kvAdapterHandleId(preview);
    const qint64 newest = QKVAdapterGetCurPlayedTime(handle, port, 0, 0);
    if (newest == 0) {
        report(channel, scheduleState, LocalRecordNoStream);
        return;
    }
    const QDateTime time = FileSearch::microsecondsToDateTime(newest);
    QString path = FileSearch::recordFilePathInSavePath(time, channel, ScheduledRecordFileType);
    if (path.isEmpty()) {
        report(channel, scheduleState, LocalRecordNoPath);
        return;
    }
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Written under a name of its own and renamed when closed: a file cut by a crash or a kill is
    // never taken for a whole one. Its row holds the name it will have.
    const QString writing = FileSearch::writingPathFor(path);
    LocalRecordRequest request {};
    // The request holds the path in a fixed buffer; if filling it fails, no file is started and
    // the channel reports that it has no path.
    if (!FileSearch::fillCharBuffer(request.recordPath, writing, int(sizeof request.recordPath))) {
        report(channel, scheduleState, LocalRecordNoPath);
        return;
    }
    const int result = QKVAdapterStartlocalrecordEx(handle, port, &request);
    if (result != 0) {
        // Not counted as recording: the next pass asks again.
        qCDebug(lcRecorder) << "record file refused" << channel->Name << result;
        report(channel, scheduleState, LocalRecordFileRefused);
        return;
    }
    // The row first: a file the index does not hold is never listed and never rotated, so it
    // must not be written on.
    KVLocalRecordFileInfo* row = nullptr;
    if (KVLocalRecordFileInfosMng* files = Model_ServiceLocator::localRecordFileInfosMng()) {
        row = files->createRecordFile(channel, path);
        if (!row) {
            // The library must let go of the file before it is removed; the channel is not in
            // records yet, so closeFile would do nothing here.
            QKVAdapterStoplocalrecord(handle, port, nullptr, nullptr, 0, 0);
            QFile::remove(writing);
            // Every pass would fail the same way: the channel waits for its schedule to end.
            writeFailed.insert(channel);
            report(channel, scheduleState, LocalRecordWriteFailed);
            tellLater(KVLanguage::text(TextScheduledNotIndexed).arg(channel->Name));
            return;
        }
    }
    writingPaths.insert(channel, writing);
    report(channel, scheduleState, LocalRecordRecording);
    if (row)
        emit addRecordFileReq(row);
    // Entered last: from here on closeFile takes the channel as having an open file, with its row
    // and writing name in place.
    records.insert(channel, result);
}

void KVLocalRecordOperator::closeFile(KVGroupChannel* channel)
{
    if (!records.contains(channel))
        return;
    records.remove(channel);
    KVAdapterHandle preview = previews.value(channel, nullptr);
    // Both stay 0 when there is no preview to stop; saveFileTimes stores a 0 as an unknown time,
    // and the index then probes the file.
    qint64 first = 0;
    qint64 last = 0;
    if (preview)
        QKVAdapterStoplocalrecord(connectionOf(channel), kvAdapterHandleId(preview), &first, &last, 0, 0);
    // Complete once the library let go of it: it gets its own name before its row is closed.
    const QString writing = writingPaths.take(channel);
    // If the rename fails, the row already holds the final name; the load at the next start looks
    // for the file under its writing name and tries again.
    if (!writing.isEmpty() && QFile::exists(writing)
        && !QFile::rename(writing, FileSearch::finishedPathFor(writing)))
        qCWarning(lcRecorder) << "record file not renamed when closed" << writing;
    if (KVLocalRecordFileInfosMng* files = Model_ServiceLocator::localRecordFileInfosMng())
        files->saveFileTimes(channel, first, last);
}

void KVLocalRecordOperator::closePreview(KVGroupChannel* channel)
{
    // The file goes first: closing it needs the preview's handle, which is still in the map.
    closeFile(channel);
    KVAdapterHandle preview = previews.take(channel);
    if (preview)
        QKVAdapterStopPreview(connectionOf(channel), preview);
    records.remove(channel);
}

void KVLocalRecordOperator::closeEverything(bool reportFull)
{
    // A new folder or freed space may cure a failed write, so the marks are lifted.
    writeFailed.clear();
    // A copy of the keys, because closePreview takes entries out of the map during the loop.
    const QList<KVGroupChannel*> open = previews.keys();
    for (KVGroupChannel* channel : open) {
        closePreview(channel);
        if (reportFull)
            report(channel, -1, LocalRecordDisksFull);
    }
    previews.clear();
    records.clear();
}

void KVLocalRecordOperator::stopRecord(KVGroupChannel* channel, bool clearFlags)
{
    // Out of its schedule or stopped by the operator: the next start tries the folder again.
    writeFailed.remove(channel);
    // Passes call this again and again for channels out of their schedule; without a preview it
    // ends here, so the status is reported only when something was closed.
    if (!channel || !previews.value(channel, nullptr) || !channel->device)
        return;
    closePreview(channel);
    report(channel, scheduleState, LocalRecordNotRecording);
    if (clearFlags) {
        channel->IsStart = false;
        channel->IsChecked = false;
    }
    qCDebug(lcRecorder) << "stopRecord:" << channel->Name;
}

void KVLocalRecordOperator::checkFileSwitch(KVGroupChannel* channel)
{
    if (!channel || !channel->localRecordStrategy)
        return;
    const QDateTime now = KVLocalRecordClock::now();
    // The first call only starts the interval, as does the first one after customEvent has reset
    // it.
    if (channel->recordFileStart.isNull()) {
        channel->recordFileStart = now;
        return;
    }
    // SwitchFileTime is in minutes: with 30, 1799 seconds since recordFileStart keep the file and
    // 1800 close it.
    if (channel->recordFileStart.secsTo(now) < qint64(channel->localRecordStrategy->SwitchFileTime) * 60)
        return;
    if (!previews.value(channel, nullptr))
        return;
    channel->recordFileStart = now;
    if (channel->device)
        closeFile(channel);
}

void KVLocalRecordOperator::customEvent(QEvent* event)
{
    if (int(event->type()) != KVEventRecordNotice)
        return;
    const auto* notice = static_cast<KVDeviceEvent*>(event);
    KVAdapterHandle handle = static_cast<KVAdapterHandle>(notice->object());
    if (!handle)
        return;
    QMutexLocker locker(recorderLock());
    for (auto it = previews.cbegin(); it != previews.cend(); ++it) {
        if (it.value() != handle)
            continue;
        KVGroupChannel* channel = it.key();
        if (!channel)
            return;
        if (notice->code() == KVRecordNoticeWriteFailed) {
            // This removes the entry the iterator stands on, so the loop has to be left right
            // after.
            recordWriteFailed(channel, QString::fromUtf8(notice->payloadBytes()));
            return;
        }
        if (channel->device)
            closeFile(channel);
        // The next pass opens a new file on the same preview, and the null time makes its switch
        // interval count from there.
        channel->recordFileStart = QDateTime();
        return;
    }
}

void KVLocalRecordOperator::recordWriteFailed(KVGroupChannel* channel, const QString& path)
{
    // The file keeps what was written, with its times; opening another would fail the same way
    // every pass, so the channel waits for its schedule to end or the folder to change.
    closePreview(channel);
    writeFailed.insert(channel);
    report(channel, scheduleState, LocalRecordWriteFailed);
    tellLater(KVLanguage::text(TextScheduledWriteFailed)
                  .arg(channel->Name, QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
}

// --- Operations of the GUI thread --------------------------------------------------------------

void KVLocalRecordOperator::reportStatus(KVGroupChannel* channel, int code)
{
    if (channel)
        report(channel, scheduleState, code);
}

void KVLocalRecordOperator::stopChannelRecord(KVGroupChannel* channel)
{
    // Takes no lock itself, so the caller has to hold the recorder lock. The flags stay, and a
    // channel still marked IsStart is started again by the next pass that falls in its schedule.
    stopRecord(channel, false);
}

void KVLocalRecordOperator::dropChannel(KVGroupChannel* channel)
{
    if (!channel)
        return;
    stopRecord(channel, true);
    // The channel may be freed next: nothing of it stays behind, device or not.
    if (previews.contains(channel))
        closePreview(channel);
    records.remove(channel);
    writeFailed.remove(channel);
    KVLocalRecordRunningInfoModel::instance()->removeChannel(channel);
}

void KVLocalRecordOperator::stopStrategyChannels(KVLocalRecordStrategy* strategy)
{
    if (!strategy)
        return;
    for (KVGroupChannel* channel : std::as_const(strategy->channels))
        stopRecord(channel, false);
}

// Clears matching channels from strategies, previews, the status table and the failed marks, so
// that no pointer to them stays here when they are freed. The recorder lock has to be held by the
// caller.
void KVLocalRecordOperator::dropChannelsWhere(const std::function<bool(KVGroupChannel*)>& matches)
{
    KVLocalRecordRunningInfoModel* status = KVLocalRecordRunningInfoModel::instance();
    for (KVLocalRecordStrategy* strategy : scheduledStrategies()) {
        // A copy, since removeChannel changes the list being walked.
        const QList<KVGroupChannel*> channels = strategy->channels;
        for (KVGroupChannel* channel : channels) {
            if (!matches(channel))
                continue;
            if (previews.contains(channel))
                closePreview(channel);
            writeFailed.remove(channel);
            status->removeChannel(channel);
            strategy->removeChannel(channel);
            channel->IsStart = false;
            channel->IsChecked = false;
        }
    }
    // Channels with a preview but (any longer) no strategy.
    const QList<KVGroupChannel*> open = previews.keys();
    for (KVGroupChannel* channel : open) {
        if (matches(channel)) {
            closePreview(channel);
            status->removeChannel(channel);
        }
    }
    // Channels whose write failed have no preview left, so the loops above may have missed them.
    const QList<KVGroupChannel*> failed = writeFailed.values();
    for (KVGroupChannel* channel : failed) {
        if (matches(channel))
            writeFailed.remove(channel);
    }
}

void KVLocalRecordOperator::dropDeviceChannels(KVDevice* device)
{
    if (!device)
        return;
    dropChannelsWhere([device](KVGroupChannel* channel) {
        // A channel placed in a virtual device has two owners: it matches when the virtual device
        // goes and also when the device in its own device field goes.
        KVDevice* owner = channel->inVirtualDevice ? channel->virtualDevice : channel->device;
        return owner == device || channel->device == device;
    });
}

void KVLocalRecordOperator::dropVirtualChannel(qint64 virtualChannelId)
{
    if (virtualChannelId == -1)
        return;
    dropChannelsWhere([virtualChannelId](KVGroupChannel* channel) {
        return channel->inVirtualDevice && channel->VirtualChID == virtualChannelId;
    });
}

void KVLocalRecordOperator::stopAllRecords()
{
    // The timer is not stopped here: unless quitWork has ended it, the next pass opens the due
    // channels again.
    QMutexLocker locker(recorderLock());
    m_manager->saveStrategyTimes();
    closeEverything(false);
}

void KVLocalRecordOperator::stopDeviceRecords(KVDevice* device)
{
    if (!device)
        return;
    QMutexLocker locker(recorderLock());
    const QList<KVGroupChannel*> open = previews.keys();
    for (KVGroupChannel* channel : open) {
        if (channel->device == device)
            closePreview(channel);
    }
}

void KVLocalRecordOperator::deviceLoggedIn(KVDevice* device)
{
    if (!device)
        return;
    QMutexLocker locker(recorderLock());
    for (KVLocalRecordStrategy* strategy : scheduledStrategies()) {
        for (KVGroupChannel* channel : std::as_const(strategy->channels)) {
            // Nothing is started here: the report replaces the offline state, and a later pass
            // opens the channel if it is due.
            if (channel->device == device)
                report(channel, 0, LocalRecordNotRecording);
        }
    }
}

void KVLocalRecordOperator::deviceDisconnected(KVDevice* device)
{
    if (!device)
        return;
    QMutexLocker locker(recorderLock());
    for (KVLocalRecordStrategy* strategy : scheduledStrategies()) {
        for (KVGroupChannel* channel : std::as_const(strategy->channels)) {
            if (channel->device != device)
                continue;
            stopRecord(channel, false);
            // Sent after stopRecord, whose own report says not recording, so that offline is what
            // remains in the status.
            report(channel, 0, LocalRecordDeviceOffline);
        }
    }
}

void KVLocalRecordOperator::changeStrategyStreamType(KVLocalRecordStrategy* strategy, quint16 streamType)
{
    if (!strategy)
        return;
    QMutexLocker locker(recorderLock());
    // The stream type goes into the request when a preview is opened, so running previews are
    // closed first; the next pass opens those still due with the new type.
    for (KVGroupChannel* channel : std::as_const(strategy->channels))
        stopRecord(channel, false);
    strategy->LocalRecordStreamType = streamType;
}

void KVLocalRecordOperator::refreshStrategyTimes()
{
    QMutexLocker locker(recorderLock());
    rebuildStrategyTimes(scheduledStrategies());
}

void KVLocalRecordOperator::rebuildStrategyTimes(const QList<KVLocalRecordStrategy*>& strategies)
{
    // Expects the recorder lock to be held. The table is built anew, so strategies that are gone
    // drop out; without an entry scheduleStateOf finds no rows and gives -1.
    timesByStrategy.clear();
    for (KVLocalRecordStrategy* strategy : strategies)
        timesByStrategy.insert(int(strategy->ID), m_manager->strategyTimes(strategy->ID));
}

KVAdapterHandle KVLocalRecordOperator::previewOf(KVGroupChannel* channel) const
{
    // The lock covers the lookup only: another thread may close the preview once this returns.
    QMutexLocker locker(recorderLock());
    return previews.value(channel, nullptr);
}

int KVLocalRecordOperator::previewCount() const
{
    QMutexLocker locker(recorderLock());
    return int(previews.size());
}

int KVLocalRecordOperator::recordingCount() const
{
    QMutexLocker locker(recorderLock());
    return int(records.size());
}

bool KVLocalRecordOperator::hasPreview(KVGroupChannel* channel) const
{
    // A preview does not mean that a file is being written; isRecording answers that.
    QMutexLocker locker(recorderLock());
    return previews.value(channel, nullptr) != nullptr;
}

bool KVLocalRecordOperator::isRecording(KVGroupChannel* channel) const
{
    QMutexLocker locker(recorderLock());
    return records.contains(channel);
}
