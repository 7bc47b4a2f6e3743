#pragma once

#include "platform/adapter/qkvadapterrecords.h"

#include <QByteArray>

#include <optional>

// The alarm record (KVAlarmRecord) that a recorder's video loss, motion and alarm input messages
// carry, read field by field from the message's little-endian bytes instead of laid over them:
// the bytes of a message are neither aligned nor always a whole record long.
namespace KVAlarmRecordReader {

constexpr int Size = 20;
constexpr int ChannelOffset = 0;
constexpr int StateOffset = 4;
constexpr int TimeOffset = 8;
static_assert(Size == int(sizeof(KVAlarmRecord)));

// The record a message carries, as a device takes it: nothing when the message is shorter than a
// record or names a channel the device does not have (0 up to channelCount - 1). Bytes past the
// record are left unread.
std::optional<KVAlarmRecord> read(const char* payload, qsizetype length, qint64 channelCount);

// The record of a message the device has already taken, as it is handed to the alarm model; a
// message shorter than a record reads as if zero bytes followed it.
KVAlarmRecord readPadded(const QByteArray& payload);

} // namespace KVAlarmRecordReader
