/*
 * Copies text between QStrings and the fixed char arrays of an account record, and turns a right's
 * number into a reference to its switch or mask. Assigning through that reference changes the
 * record itself, which must outlive it.
 */
#include "remoteconfig/pages/usersrecord.h"

#include <QByteArray>

#include <cstring>

namespace UsersRecord {

QString fieldText(const char* field, int width)
{
    return QString::fromLatin1(field, int(qstrnlen(field, size_t(width))));
}

void putField(char* field, int width, const QString& value)
{
    // Zeroed first, so that a shorter text leaves no tail of the old one: "ab" in 8 bytes is
    // followed by six zeros. Latin-1 takes one byte per character, so the cut at width splits
    // none.
    std::memset(field, 0, size_t(width));
    const QByteArray bytes = value.toLatin1().left(width);
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
}

QString name(const SoleUserInfo& record)
{
    return fieldText(record.userName, int(sizeof record.userName));
}

QString password(const SoleUserInfo& record, bool longPasswords)
{
    return longPasswords ? fieldText(record.longPassword, int(sizeof record.longPassword))
                         : fieldText(record.shortPassword, int(sizeof record.shortPassword));
}

quint8& rightSwitch(SoleUserInfo& record, int right)
{
    switch (right) {
    case LiveRight:
        return record.liveSwitch;
    case PlaybackRight:
        return record.playbackSwitch;
    case BackupRight:
        return record.backupSwitch;
    default:
        return record.ptzSwitch;
    }
}

quint32& rightMask(SoleUserInfo& record, int right)
{
    switch (right) {
    case LiveRight:
        return record.liveMask;
    case PlaybackRight:
        return record.playbackMask;
    case BackupRight:
        return record.backupMask;
    default:
        return record.ptzMask;
    }
}

} // namespace UsersRecord
