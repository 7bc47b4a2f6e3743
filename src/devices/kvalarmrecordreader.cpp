/*
 * Turns the bytes of an alarm message into a KVAlarmRecord. Both entry points go through fieldsOf,
 * which checks no length, so each first makes sure of Size bytes: read by refusing shorter
 * messages, readPadded by copying into a zeroed buffer.
 */
#include "devices/kvalarmrecordreader.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace KVAlarmRecordReader {

namespace {

// payload holds at least a whole record.
KVAlarmRecord fieldsOf(const char* payload)
{
    KVAlarmRecord record {};
    record.channel = qFromLittleEndian<qint32>(payload + ChannelOffset);
    record.state = qFromLittleEndian<qint32>(payload + StateOffset);
    for (int i = 0; i < 3; ++i)
        record.time[i] = qFromLittleEndian<qint32>(payload + TimeOffset + i * int(sizeof(qint32)));
    return record;
}

} // namespace

std::optional<KVAlarmRecord> read(const char* payload, qsizetype length, qint64 channelCount)
{
    if (!payload || length < Size)
        return std::nullopt;
    const KVAlarmRecord record = fieldsOf(payload);
    if (record.channel < 0 || record.channel >= channelCount)
        return std::nullopt;
    return record;
}

KVAlarmRecord readPadded(const QByteArray& payload)
{
    char bytes[Size] = {};
    // Capped at Size to stay inside the buffer. A 12-byte message fills channel, state and
    // time[0]; time[1] and time[2] stay 0.
    std::memcpy(bytes, payload.constData(), size_t(std::min<qsizetype>(payload.size(), Size)));
    return fieldsOf(bytes);
}

} // namespace KVAlarmRecordReader
