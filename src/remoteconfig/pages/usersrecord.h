#pragma once

#include "platform/adapter/qkvadapterrecords.h"

#include <QString>

// The fields of a recorder account record (parameter 505 items) as the users page reads and
// writes them. Text fields are Latin-1, zero-padded, without a terminator when full.
namespace UsersRecord {

// The four channel rights in record order.
enum Right { LiveRight, PlaybackRight, BackupRight, PtzRight };

// The text of a fixed field of width bytes: up to its first zero, never past its end.
QString fieldText(const char* field, int width);
// Writes text into a fixed field, zero-padded, without a terminator when it fills the field.
void putField(char* field, int width, const QString& value);

QString name(const SoleUserInfo& record);
// The password as the recorder's password flag selects it: the long field or the short one.
QString password(const SoleUserInfo& record, bool longPasswords);

// A right's switch and channel mask; a right outside 0 to 3 is the PTZ right.
quint8& rightSwitch(SoleUserInfo& record, int right);
quint32& rightMask(SoleUserInfo& record, int right);

} // namespace UsersRecord
