/*
 * Turns the numeric type values of a log row into display text in two steps: a plain mapping to a
 * text number, then a lookup through KVLanguage. Zero is the shared signal for "no text", so an
 * unknown value ends as an empty string without a lookup. Much of the mapping is arithmetic on the
 * enum values, so renumbering an enum shifts the texts.
 */
#include "log/kvlogtypes.h"

#include "common/kvlanguage.h"

namespace {

QString textOf(int id)
{
    return id > 0 ? KVLanguage::text(id) : QString();
}

} // namespace

namespace KVLogVocabulary {

int systemTextId(int type)
{
    // Login (1) gives 1653 and Unlock (4) gives 1656; the any-type value 5 is out of range and
    // gives 0.
    return type >= KVSystemLogType_Login && type <= KVSystemLogType_Unlock ? 1652 + type : 0;
}

int operationTextId(int type, int subType)
{
    switch (type) {
    // Types with a text per sub-type: add, delete, modify ...
    case KVOperationLogType_Device:
    case KVOperationLogType_Group:
    case KVOperationLogType_GroupChannel:
    case KVOperationLogType_GroupDevice:
    case KVOperationLogType_User: {
        // Without this check a sub-type would run into the next type's numbers: Device with Start
        // (3) would give 1714, the text of an added group.
        if (subType < KVOperationLogSubType_Add || subType > KVOperationLogSubType_Modify)
            return 0;
        const int first = type == KVOperationLogType_Device ? 1711
            : type == KVOperationLogType_Group              ? 1714
            : type == KVOperationLogType_GroupChannel       ? 1724
            : type == KVOperationLogType_GroupDevice        ? 1733
                                                            : 1739;
        return first + subType;
    }
    // ... or start and stop.
    case KVOperationLogType_LiveView:
    case KVOperationLogType_LocalRecord:
    case KVOperationLogType_Talk:
    case KVOperationLogType_RemotePlayback:
    case KVOperationLogType_Download: {
        if (subType != KVOperationLogSubType_Start && subType != KVOperationLogSubType_Stop)
            return 0;
        const int start = type == KVOperationLogType_LiveView ? 1717
            : type == KVOperationLogType_LocalRecord          ? 1719
            : type == KVOperationLogType_Talk                 ? 1721
            : type == KVOperationLogType_RemotePlayback       ? 1728
                                                              : 1730;
        // Start is 3, so the offset is 0 or 1: stopping a talk gives 1721 + 1 = 1722.
        return start + (subType - KVOperationLogSubType_Start);
    }
    // Types with one text for every sub-type.
    case KVOperationLogType_RemoteConfig:
        return 1723;
    case KVOperationLogType_Ptz:
        return 1727;
    case KVOperationLogType_Capture:
        return 1732;
    case KVOperationLogType_FirmwareUpgrade:
        return 1736;
    case KVOperationLogType_LogSearch:
        return 1737;
    case KVOperationLogType_LogBackup:
        return 1738;
    case KVOperationLogType_ClientSettings:
        return 1742;
    default:
        return 0;
    }
}

int alarmTextId(int kind)
{
    // Kinds 1 to 11 give 1700 to 1710; the any-kind value 12 gives 0.
    return kind >= KVAlarmLogKind_Alarm && kind <= KVAlarmLogKind_ObjectLeftRemoved ? 1699 + kind : 0;
}

QString systemText(int type)
{
    return textOf(systemTextId(type));
}

QString operationText(int type, int subType)
{
    return textOf(operationTextId(type, subType));
}

QString alarmText(int kind)
{
    return textOf(alarmTextId(kind));
}

} // namespace KVLogVocabulary
