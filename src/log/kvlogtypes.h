#pragma once

#include <QString>

// The log vocabulary: what the LogType and Content columns of the three log tables mean, and
// the text numbers they are shown with.

// TSystemLog LogType and Content.
enum KVSystemLogType : int {
    KVSystemLogType_Login = 1,
    KVSystemLogType_Logout = 2, // the user switches, or the client exits
    KVSystemLogType_Lock = 3,
    KVSystemLogType_Unlock = 4,
    // What the log search passes for "any type": one above the largest type.
    KVSystemLogType_All = 5,
};

// TOperationLog LogType.
enum KVOperationLogType : int {
    KVOperationLogType_Device = 1,
    KVOperationLogType_Group = 2,
    KVOperationLogType_LiveView = 3,
    KVOperationLogType_LocalRecord = 4,
    KVOperationLogType_Talk = 5,
    KVOperationLogType_RemoteConfig = 6,
    KVOperationLogType_GroupChannel = 7,
    KVOperationLogType_Ptz = 8,
    KVOperationLogType_RemotePlayback = 9,
    KVOperationLogType_Download = 10,
    KVOperationLogType_Capture = 11,
    KVOperationLogType_GroupDevice = 12,
    KVOperationLogType_FirmwareUpgrade = 13,
    KVOperationLogType_LogSearch = 14,
    KVOperationLogType_LogBackup = 15,
    KVOperationLogType_User = 16,
    KVOperationLogType_ClientSettings = 17,
    // What the log search passes for "any type": one above the largest type.
    KVOperationLogType_All = 18,
};

// TOperationLog Content.
enum KVOperationLogSubType : int {
    KVOperationLogSubType_Add = 0,
    KVOperationLogSubType_Delete = 1,
    KVOperationLogSubType_Modify = 2,
    KVOperationLogSubType_Start = 3,
    KVOperationLogSubType_Stop = 4,
    KVOperationLogSubType_Other = 5,
};

// TAlarmLog LogType and Content.
enum KVAlarmLogKind : int {
    KVAlarmLogKind_Alarm = 1,
    KVAlarmLogKind_AlarmInput = 2,
    KVAlarmLogKind_VideoLoss = 3,
    KVAlarmLogKind_Motion = 4,
    KVAlarmLogKind_DiskFull = 5,
    KVAlarmLogKind_DiskError = 6,
    KVAlarmLogKind_VideoTamper = 7,
    KVAlarmLogKind_NetworkDisconnected = 8,
    KVAlarmLogKind_IpConflict = 9,
    KVAlarmLogKind_PerimeterIntrusion = 10,
    KVAlarmLogKind_ObjectLeftRemoved = 11,
    // What the log search passes for "any kind": one above the largest kind.
    KVAlarmLogKind_All = 12,
};

// Text numbers of the vocabulary, 0 where a value has no text; the texts themselves come from
// the text table.
namespace KVLogVocabulary {

int systemTextId(int type);
// A type with one text uses it for every sub-type; a pair without a text gives 0.
int operationTextId(int type, int subType);
int alarmTextId(int kind);

QString systemText(int type);
QString operationText(int type, int subType);
QString alarmText(int kind);

} // namespace KVLogVocabulary
