/*
 * Turns events of the client into log records and passes them to the log writer, and removes rows
 * that are past their keeping time. A named method picks type, sub-type and level and calls a
 * builder, which asks for the logged-in user, collects the IDs by climbing the QObject parents,
 * stamps the time and submits the record. Submitting emits writeLog, which the constructor
 * connected to the writer. Without a user, or without the object an entry is about, no record is
 * made. The clean-up runs on the calling thread and arms the timer for its next run.
 */
#include "log/kvlog.h"

#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/model_servicelocator.h"
#include "log/kvalarmlog.h"
#include "log/kvalarmlogtable.h"
#include "log/kvlogcategory.h"
#include "log/kvloglevel.h"
#include "log/kvlogsql.h"
#include "log/kvlogtimer.h"
#include "log/kvlogtypes.h"
#include "log/kvlogwriter.h"
#include "log/kvoperationlog.h"
#include "log/kvoperationlogtable.h"
#include "log/kvsystemlog.h"
#include "log/kvsystemlogtable.h"
#include "platform/adapter/kvhandover.h"

#include <QGlobalStatic>
#include <QMutex>
#include <QMutexLocker>
#include <QVariant>

namespace {

// Made on first use (safely when threads race), destroyed at process exit; afterwards the
// accessor gives null.
Q_GLOBAL_STATIC(KVLog, s_log)

QMutex s_userSourceMutex;
// Read and replaced under s_userSourceMutex, because builders may run on several threads.
KVLog::CurrentUserIdSource s_userSource;

std::optional<qint64> currentUserId()
{
    KVLog::CurrentUserIdSource source;
    {
        // The lock covers the copy alone. The source is called after it is released, so a slow
        // source holds up no other thread, and one that calls back into KVLog does not deadlock on
        // this non-recursive mutex.
        QMutexLocker locker(&s_userSourceMutex);
        source = s_userSource;
    }
    // Calling an empty std::function throws, so a source that was never set counts as nobody
    // logged in.
    return source ? source() : std::nullopt;
}

QString now()
{
    // Taken when the record is made, so an entry that waits in the writer's queue still carries
    // the time of its event.
    return QDateTime::currentDateTime().toString(KVLogStruct::timeFormat());
}

qint64 itemId(const QObject* item)
{
    // A null item gives 0 without a warning, which lets the callers below pass on a parent that
    // may be missing.
    if (!item)
        return 0;
    bool ok = false;
    // A missing or non-numeric property gives 0 and a warning; the record is still made with that
    // 0.
    const qint64 id = item->property("ID").toLongLong(&ok);
    if (!ok)
        qCWarning(lcLog) << "log subject without an ID:" << item;
    return id;
}

// The IDs of a record, from the object it is about up through its QObject parents.
struct SubjectIds
{
    // In all three fields 0 means that the record names no object of that kind.
    qint64 group = 0;
    qint64 groupDevice = 0;
    qint64 groupChannel = 0;
};

SubjectIds idsOfGroupDevice(const QObject* device)
{
    // The order is group, group device, channel. The device is tested before its parent is read,
    // so a null device gives three zeros.
    return { itemId(device ? device->parent() : nullptr), itemId(device), 0 };
}

SubjectIds idsOfGroupChannel(const QObject* channel)
{
    // Climbs two steps: a channel with ID 7 in device 3 of group 2 first gives 2, 3, 0 and then,
    // with its own ID added, 2, 3, 7.
    SubjectIds ids = idsOfGroupDevice(channel ? channel->parent() : nullptr);
    ids.groupChannel = itemId(channel);
    return ids;
}

// Serves operation and alarm records, which share these field names. It returns the record it was
// given, so a builder can create, fill and submit in one expression.
template <typename Record> Record* withIds(Record* record, qint64 userId, const SubjectIds& ids)
{
    record->UserID = userId;
    record->GroupID = ids.group;
    record->GroupDeviceID = ids.groupDevice;
    record->GroupChannelID = ids.groupChannel;
    record->HappenTime = now();
    return record;
}

// Nobody logged in, or an entry about nothing: such a record would break the tables' foreign
// keys, so it is not made at all.
std::optional<qint64> userFor(const char* what, const QObject* subject = nullptr, bool needsSubject = false)
{
    // The object is tested only on request, so system and user-level entries pass with the default
    // null.
    if (needsSubject && !subject) {
        qCWarning(lcLog) << what << "log without its object, not written";
        return std::nullopt;
    }
    // Read while the record is being built, so the entry belongs to whoever was logged in at the
    // event, even if another user is by the time it is stored.
    const std::optional<qint64> user = currentUserId();
    if (!user)
        qCDebug(lcLog) << what << "log without a logged-in user, not written";
    return user;
}

} // namespace

KVLog::KVLog(QObject* parent)
    : QObject(parent)
{
    // Automatic: a direct call while the writer still lives on this thread (entries of the
    // login at start-up), queued once it runs on its own.
    connect(this, &KVLog::writeLog, KVLogWriter::instance(), &KVLogWriter::writeLogs);
}

KVLog::~KVLog() = default;

KVLog* KVLog::instance()
{
    return s_log();
}

// Takes effect for the next lookup. A thread that copied the previous source just before may still
// be running it after this returns, so whatever that source uses has to outlive such a call.
void KVLog::setCurrentUserIdSource(CurrentUserIdSource source)
{
    QMutexLocker locker(&s_userSourceMutex);
    s_userSource = std::move(source);
}

std::optional<qint64> KVLog::loggedInUserId()
{
    return currentUserId();
}

// Takes the record over: the caller fills in every field first and does not touch it afterwards.
void KVLog::submit(KVLogStruct* record)
{
    if (KVLog* log = instance()) {
        // The record crosses to the writer's thread in Qt's event queue: see kvhandover.h.
        kvHandOver(record);
        // The emit comes last because, on a queued connection, the writer's thread may take up the
        // record before this function returns.
        Q_EMIT log->writeLog(record);
    } else
        delete record; // the process is ending
}

// --- Builders -------------------------------------------------------------------------

void KVLog::writeSystemLog(int type)
{
    const std::optional<qint64> user = userFor("system");
    if (!user)
        return;
    // A system record gets a user and a time but no object IDs, so it does not go through
    // withIds().
    auto* record = new KVSystemLog(type);
    record->UserID = *user;
    record->HappenTime = now();
    submit(record);
}

void KVLog::writeUserOperationLog(int type, int subType, int level)
{
    const std::optional<qint64> user = userFor("operation");
    if (!user)
        return;
    // The empty braces leave group, device and channel at 0, since such an entry concerns the user
    // alone.
    submit(withIds(new KVOperationLog(type, subType, level), *user, {}));
}

void KVLog::writeGroupOperationLog(QObject* group, int type, int subType, int level)
{
    const std::optional<qint64> user = userFor("group operation", group, true);
    if (!user)
        return;
    // A group is the top of the climb, so its own ID is the only one to read.
    submit(withIds(new KVOperationLog(type, subType, level), *user, { itemId(group), 0, 0 }));
}

void KVLog::writeGroupDeviceOperationLog(QObject* device, int type, int subType, int level)
{
    const std::optional<qint64> user = userFor("group device operation", device, true);
    if (!user)
        return;
    // The group ID comes from the device's QObject parent, so a device outside a group is recorded
    // with group 0.
    submit(withIds(new KVOperationLog(type, subType, level), *user, idsOfGroupDevice(device)));
}

void KVLog::writeGroupChannelOperationLog(QObject* channel, int type, int subType, int level)
{
    const std::optional<qint64> user = userFor("channel operation", channel, true);
    if (!user)
        return;
    submit(withIds(new KVOperationLog(type, subType, level), *user, idsOfGroupChannel(channel)));
}

void KVLog::writeGroupDeviceAlarmLog(QObject* device, int kind, int level)
{
    const std::optional<qint64> user = userFor("group device alarm", device, true);
    if (!user)
        return;
    // The level does not change which IDs are filled in here; it travels with the record and is
    // applied when KVAlarmLogTable inserts the row.
    submit(withIds(new KVAlarmLog(kind, level), *user, idsOfGroupDevice(device)));
}

void KVLog::writeGroupChannelAlarmLog(QObject* channel, int kind, int level)
{
    const std::optional<qint64> user = userFor("channel alarm", channel, true);
    if (!user)
        return;
    submit(withIds(new KVAlarmLog(kind, level), *user, idsOfGroupChannel(channel)));
}

// --- System log ----------------------------------------------------------------------

void KVLog::writeLoginLog()
{
    // The user source has to report the new user by now, or the entry is dropped.
    writeSystemLog(KVSystemLogType_Login);
}

void KVLog::writeLogoutLog()
{
    // Has to run while the user source still reports the user who is leaving; once it reports
    // nobody, the entry is dropped.
    writeSystemLog(KVSystemLogType_Logout);
}

void KVLog::writeLockLog()
{
    writeSystemLog(KVSystemLogType_Lock);
}

void KVLog::writeUnlockLog()
{
    writeSystemLog(KVSystemLogType_Unlock);
}

// --- Operation log -------------------------------------------------------------------

void KVLog::writeAddDeviceLog()
{
    // Names no device. The entry for a device inside a group is writeAddGroupDeviceLog(), which
    // records the device and its group.
    writeUserOperationLog(KVOperationLogType_Device, KVOperationLogSubType_Add, KVLogLevel_User);
}

void KVLog::writeModifyDeviceLog()
{
    writeUserOperationLog(KVOperationLogType_Device, KVOperationLogSubType_Modify, KVLogLevel_User);
}

void KVLog::writeAddGroupLog(QObject* group)
{
    // The ID is read during this call, so a new group needs its "ID" property set before the call.
    writeGroupOperationLog(group, KVOperationLogType_Group, KVOperationLogSubType_Add, KVLogLevel_Group);
}

void KVLog::writeModifyGroupLog(QObject* group)
{
    writeGroupOperationLog(group, KVOperationLogType_Group, KVOperationLogSubType_Modify, KVLogLevel_Group);
}

void KVLog::writeStartPreviewLog(QObject* channel)
{
    writeGroupChannelOperationLog(
        channel, KVOperationLogType_LiveView, KVOperationLogSubType_Start, KVLogLevel_GroupChannel);
}

void KVLog::writeStopPreviewLog(QObject* channel)
{
    writeGroupChannelOperationLog(
        channel, KVOperationLogType_LiveView, KVOperationLogSubType_Stop, KVLogLevel_GroupChannel);
}

void KVLog::writeStartTalkLog(QObject* device)
{
    writeGroupDeviceOperationLog(
        device, KVOperationLogType_Talk, KVOperationLogSubType_Start, KVLogLevel_GroupDevice);
}

void KVLog::writeStopTalkLog(QObject* device)
{
    writeGroupDeviceOperationLog(
        device, KVOperationLogType_Talk, KVOperationLogSubType_Stop, KVLogLevel_GroupDevice);
}

void KVLog::writeTalkLog(QObject* device)
{
    // Records talk as a single event, apart from the start and stop entries above.
    writeGroupDeviceOperationLog(
        device, KVOperationLogType_Talk, KVOperationLogSubType_Other, KVLogLevel_GroupDevice);
}

void KVLog::writeAddChannelLog(QObject* channel)
{
    // The channel already has to hang under its device, and the device under its group. A missing
    // parent is recorded as 0 without any warning.
    writeGroupChannelOperationLog(
        channel, KVOperationLogType_GroupChannel, KVOperationLogSubType_Add, KVLogLevel_GroupChannel);
}

void KVLog::writeModifyChannelLog(QObject* channel)
{
    writeGroupChannelOperationLog(
        channel, KVOperationLogType_GroupChannel, KVOperationLogSubType_Modify, KVLogLevel_GroupChannel);
}

void KVLog::writePtzControlLog(QObject* channel)
{
    writeGroupChannelOperationLog(
        channel, KVOperationLogType_Ptz, KVOperationLogSubType_Other, KVLogLevel_GroupChannel);
}

void KVLog::writeStartPlaybackLog(QObject* channel)
{
    writeGroupChannelOperationLog(
        channel, KVOperationLogType_RemotePlayback, KVOperationLogSubType_Start, KVLogLevel_GroupChannel);
}

void KVLog::writeStopPlaybackLog(QObject* channel)
{
    writeGroupChannelOperationLog(
        channel, KVOperationLogType_RemotePlayback, KVOperationLogSubType_Stop, KVLogLevel_GroupChannel);
}

void KVLog::writeStartDownloadLog(QObject* channel)
{
    writeGroupChannelOperationLog(
        channel, KVOperationLogType_Download, KVOperationLogSubType_Start, KVLogLevel_GroupChannel);
}

void KVLog::writeStopDownloadLog(QObject* channel)
{
    writeGroupChannelOperationLog(
        channel, KVOperationLogType_Download, KVOperationLogSubType_Stop, KVLogLevel_GroupChannel);
}

void KVLog::writeAddGroupDeviceLog(QObject* device)
{
    // As for channels, the device needs its ID and its group as parent before this call.
    writeGroupDeviceOperationLog(
        device, KVOperationLogType_GroupDevice, KVOperationLogSubType_Add, KVLogLevel_GroupDevice);
}

void KVLog::writeModifyGroupDeviceLog(QObject* device)
{
    writeGroupDeviceOperationLog(
        device, KVOperationLogType_GroupDevice, KVOperationLogSubType_Modify, KVLogLevel_GroupDevice);
}

void KVLog::writeFirmwareUpgradeLog(QObject* device)
{
    writeGroupDeviceOperationLog(
        device, KVOperationLogType_FirmwareUpgrade, KVOperationLogSubType_Other, KVLogLevel_GroupDevice);
}

void KVLog::writeLogSearchLog()
{
    const std::optional<qint64> user = userFor("log search");
    if (!user)
        return;
    // Built here and not through writeUserOperationLog(), because that one submits at once and
    // leaves no chance to set the flag below.
    KVOperationLog* record = withIds(
        new KVOperationLog(KVOperationLogType_LogSearch, KVOperationLogSubType_Other, KVLogLevel_User), *user,
        {});
    // Set before submit(), since the writer may already be reading the record afterwards.
    record->m_urgent = true;
    submit(record);
}

void KVLog::writeLogBackupLog()
{
    writeUserOperationLog(KVOperationLogType_LogBackup, KVOperationLogSubType_Other, KVLogLevel_User);
}

void KVLog::writeAddUserLog()
{
    writeUserOperationLog(KVOperationLogType_User, KVOperationLogSubType_Add, KVLogLevel_User);
}

void KVLog::writeModifyUserLog()
{
    writeUserOperationLog(KVOperationLogType_User, KVOperationLogSubType_Modify, KVLogLevel_User);
}

// --- Alarm log -----------------------------------------------------------------------

void KVLog::writeAlarmInputLog(QObject* device)
{
    // An alarm of the whole device: the record names the device and its group, and its channel ID
    // stays 0.
    writeGroupDeviceAlarmLog(device, KVAlarmLogKind_AlarmInput, KVLogLevel_GroupDevice);
}

void KVLog::writeVideoLossLog(QObject* channel)
{
    // An alarm of one channel: the record carries the IDs of the channel, its device and its
    // group.
    writeGroupChannelAlarmLog(channel, KVAlarmLogKind_VideoLoss, KVLogLevel_GroupChannel);
}

void KVLog::writeMotionLog(QObject* channel)
{
    writeGroupChannelAlarmLog(channel, KVAlarmLogKind_Motion, KVLogLevel_GroupChannel);
}

void KVLog::writeDiskFullLog(QObject* device)
{
    writeGroupDeviceAlarmLog(device, KVAlarmLogKind_DiskFull, KVLogLevel_GroupDevice);
}

void KVLog::writeDiskErrorLog(QObject* device)
{
    writeGroupDeviceAlarmLog(device, KVAlarmLogKind_DiskError, KVLogLevel_GroupDevice);
}

void KVLog::writeVideoTamperLog(QObject* channel)
{
    writeGroupChannelAlarmLog(channel, KVAlarmLogKind_VideoTamper, KVLogLevel_GroupChannel);
}

void KVLog::writeNetworkDisconnectedLog(QObject* device)
{
    writeGroupDeviceAlarmLog(device, KVAlarmLogKind_NetworkDisconnected, KVLogLevel_GroupDevice);
}

void KVLog::writeIpConflictLog(QObject* device)
{
    writeGroupDeviceAlarmLog(device, KVAlarmLogKind_IpConflict, KVLogLevel_GroupDevice);
}

void KVLog::writePerimeterIntrusionLog(QObject* channel)
{
    writeGroupChannelAlarmLog(channel, KVAlarmLogKind_PerimeterIntrusion, KVLogLevel_GroupChannel);
}

void KVLog::writeObjectLeftRemovedLog(QObject* channel)
{
    writeGroupChannelAlarmLog(channel, KVAlarmLogKind_ObjectLeftRemoved, KVLogLevel_GroupChannel);
}

// --- Clean-up ------------------------------------------------------------------------

void KVLog::deleteExpiredLogs()
{
    // Read once and used for both the cut-off and the next run, so the two belong to the same day
    // even when the deletes run past midnight.
    const QDateTime current = QDateTime::currentDateTime();
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    // Without settings the 0 falls through to the default of keepingDays(), so the clean-up still
    // runs with seven days.
    const int keepingTime = settings ? settings->logKeepingTime.intValue() : 0;
    {
        // Start-up runs this first, before any recorder logs in and trims its channels;
        // databases made before the search indexes, or before log rows outlived their channel,
        // get them here. Where they are in place this costs a lookup per index and table.
        KVDatabase db;
        KVLogSql::keepRowsOfRemovedChannels(db);
        KVLogSql::ensureSearchIndexes(db);
    }
    deleteLogsBefore(expiryCutoff(current, keepingTime));
    // Whatever triggered this run (start-up, the timer, saved settings), the next one is at
    // the coming midnight.
    if (KVLogTimer* timer = Model_ServiceLocator::logTimer())
        timer->scheduleAt(nextCleanupTime(current), current);
}

void KVLog::deleteLogsBefore(const QDateTime& cutoff)
{
    // Each accessor is a temporary that is gone before the next one is made. The results are not
    // looked at, so the three deletes run whatever the earlier ones returned.
    KVAlarmLogTable().deleteBefore(cutoff);
    KVOperationLogTable().deleteBefore(cutoff);
    KVSystemLogTable().deleteBefore(cutoff);
}

int KVLog::keepingDays(int keepingTimeSetting)
{
    switch (keepingTimeSetting) {
    case 1:
        return 15;
    case 2:
        return 30;
    // Covers 0 as well as any value outside the known choices, so an odd setting gives the
    // shortest keeping time.
    default:
        return 7;
    }
}

// Where a daylight-saving change happens at 00:00 the day has no midnight and a QDateTime built
// from it is invalid; the start of the day is then the first moment that exists.
QDateTime KVLog::expiryCutoff(const QDateTime& now, int keepingTimeSetting)
{
    // Today counts as one of the kept days, hence the 1. With seven days on 20 March the offset is
    // -6 and the cut-off is the start of 14 March, so 14 to 20 March stay. With setting 1 the
    // offset is -14 and the cut-off is the start of 6 March. The delete includes the cut-off
    // second itself.
    return now.date().addDays(1 - keepingDays(keepingTimeSetting)).startOfDay();
}

QDateTime KVLog::nextCleanupTime(const QDateTime& now)
{
    // Always later than now: a run at exactly 00:00 on 20 March gives the start of 21 March, so
    // the timer is not armed again for the moment that has just triggered it.
    return now.date().addDays(1).startOfDay();
}
