#pragma once

#include "log/kvlogstruct.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

// The one way every part of the client writes a log entry. The builders make a record for the
// logged-in user, the object it is about and the current time, and hand it to the log writer
// through writeLog; the caller never waits for the database.
//
// Objects of the group tree are passed as their QObject: a group channel's QObject parent is
// its group device, whose parent is its group, and each of them carries its table ID in the
// property "ID". (The group tree lives in an area this one does not include.)
class KVLog : public QObject
{
    Q_OBJECT

public:
    explicit KVLog(QObject* parent = nullptr);
    ~KVLog() override;

    // The one instance, made on first use from any thread; null once it was destroyed at
    // process exit.
    static KVLog* instance();

    // How the ID of the logged-in user is read; nothing while nobody is logged in. The users
    // area sets it; without it, or without a user, builders store nothing.
    using CurrentUserIdSource = std::function<std::optional<qint64>()>;
    static void setCurrentUserIdSource(CurrentUserIdSource source);
    // The ID of the logged-in user through that source; nothing while nobody is logged in.
    static std::optional<qint64> loggedInUserId();

    // --- Builders ---------------------------------------------------------------------
    static void writeSystemLog(int type);
    static void writeUserOperationLog(int type, int subType, int level);
    static void writeGroupOperationLog(QObject* group, int type, int subType, int level);
    static void writeGroupDeviceOperationLog(QObject* device, int type, int subType, int level);
    static void writeGroupChannelOperationLog(QObject* channel, int type, int subType, int level);
    static void writeGroupDeviceAlarmLog(QObject* device, int kind, int level);
    static void writeGroupChannelAlarmLog(QObject* channel, int kind, int level);

    // --- System log -------------------------------------------------------------------
    static void writeLoginLog();
    static void writeLogoutLog();
    static void writeLockLog();
    static void writeUnlockLog();

    // --- Operation log ----------------------------------------------------------------
    static void writeAddDeviceLog();
    static void writeModifyDeviceLog();
    static void writeAddGroupLog(QObject* group);
    static void writeModifyGroupLog(QObject* group);
    static void writeStartPreviewLog(QObject* channel);
    static void writeStopPreviewLog(QObject* channel);
    static void writeStartTalkLog(QObject* device);
    static void writeStopTalkLog(QObject* device);
    static void writeTalkLog(QObject* device);
    static void writeAddChannelLog(QObject* channel);
    static void writeModifyChannelLog(QObject* channel);
    static void writePtzControlLog(QObject* channel);
    static void writeStartPlaybackLog(QObject* channel);
    static void writeStopPlaybackLog(QObject* channel);
    static void writeStartDownloadLog(QObject* channel);
    static void writeStopDownloadLog(QObject* channel);
    static void writeAddGroupDeviceLog(QObject* device);
    static void writeModifyGroupDeviceLog(QObject* device);
    static void writeFirmwareUpgradeLog(QObject* device);
    // Urgent: the writer stores it, and everything queued before it, at once and then emits
    // wrLogComplete(), so a search run on that signal finds every entry made before it.
    static void writeLogSearchLog();
    static void writeLogBackupLog();
    static void writeAddUserLog();
    static void writeModifyUserLog();

    // --- Alarm log --------------------------------------------------------------------
    static void writeAlarmInputLog(QObject* device);
    static void writeVideoLossLog(QObject* channel);
    static void writeMotionLog(QObject* channel);
    static void writeDiskFullLog(QObject* device);
    static void writeDiskErrorLog(QObject* device);
    static void writeVideoTamperLog(QObject* channel);
    static void writeNetworkDisconnectedLog(QObject* device);
    static void writeIpConflictLog(QObject* device);
    static void writePerimeterIntrusionLog(QObject* channel);
    static void writeObjectLeftRemovedLog(QObject* channel);

    // --- Clean-up ---------------------------------------------------------------------
    // Deletes the rows older than the keeping time of "gen/logkeepingtime" from the three
    // tables on the calling thread's connection, then arms the clean-up timer for the coming
    // midnight.
    static void deleteExpiredLogs();
    // Deletes the rows at or before the cut-off second from the three tables; a failing table
    // does not stop the others.
    static void deleteLogsBefore(const QDateTime& cutoff);
    // Days kept for a "gen/logkeepingtime" value: 1 gives 15, 2 gives 30, anything else 7.
    static int keepingDays(int keepingTimeSetting);
    // The start of the oldest day that is deleted: today and the (days - 1) days before it stay.
    static QDateTime expiryCutoff(const QDateTime& now, int keepingTimeSetting);
    // The start of the coming day in local time: its midnight, or the first moment after it
    // where a daylight-saving change skips midnight itself.
    static QDateTime nextCleanupTime(const QDateTime& now);

Q_SIGNALS:
    void writeLog(KVLogStruct* ls);

private:
    static void submit(KVLogStruct* record);
};
