#pragma once

#include "platform/adapter/qkvadapterrecords.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

#include <cstring>

// Field access inside the parameter records recorders exchange: little-endian integers at
// byte offsets (many of them unaligned, so never through a cast struct) and fixed-width UTF-8
// texts. Reads past the end of a record give 0 or an empty text; writes past its end do
// nothing, so a short record from an older recorder never corrupts memory.
namespace RecordFields {

inline bool fits(const QByteArray& record, int offset, int size)
{
    return offset >= 0 && size >= 0 && qsizetype(offset) + size <= record.size();
}

inline quint8 u8(const QByteArray& record, int offset)
{
    return fits(record, offset, 1) ? quint8(record.at(offset)) : 0;
}

inline quint16 u16(const QByteArray& record, int offset)
{
    return fits(record, offset, 2) ? qFromLittleEndian<quint16>(record.constData() + offset) : 0;
}

inline quint32 u32(const QByteArray& record, int offset)
{
    return fits(record, offset, 4) ? qFromLittleEndian<quint32>(record.constData() + offset) : 0;
}

inline qint32 i32(const QByteArray& record, int offset) { return qint32(u32(record, offset)); }

inline quint64 u64(const QByteArray& record, int offset)
{
    return fits(record, offset, 8) ? qFromLittleEndian<quint64>(record.constData() + offset) : 0;
}

inline void setU8(QByteArray& record, int offset, quint8 value)
{
    if (fits(record, offset, 1))
        record[offset] = char(value);
}

inline void setU16(QByteArray& record, int offset, quint16 value)
{
    if (fits(record, offset, 2))
        qToLittleEndian(value, record.data() + offset);
}

inline void setU32(QByteArray& record, int offset, quint32 value)
{
    if (fits(record, offset, 4))
        qToLittleEndian(value, record.data() + offset);
}

inline void setI32(QByteArray& record, int offset, qint32 value) { setU32(record, offset, quint32(value)); }

inline void setU64(QByteArray& record, int offset, quint64 value)
{
    if (fits(record, offset, 8))
        qToLittleEndian(value, record.data() + offset);
}

// Bit `bit` of the byte at `offset`.
inline bool bit(const QByteArray& record, int offset, int bit) { return (u8(record, offset) >> bit) & 1; }

// The text of a field `width` bytes wide: up to its first zero byte, never past the field.
inline QString text(const QByteArray& record, int offset, int width)
{
    if (width <= 0 || offset < 0 || offset >= record.size())
        return QString();
    const int available = int(qMin<qsizetype>(width, record.size() - offset));
    const char* start = record.constData() + offset;
    const void* zero = std::memchr(start, 0, size_t(available));
    const int length = zero ? int(static_cast<const char*>(zero) - start) : available;
    return QString::fromUtf8(start, length);
}

// `value` as UTF-8 cut to at most width - 1 bytes at a character boundary, so the field always
// ends with a zero; the rest of the field is zero-filled.
inline QByteArray fittedText(const QString& value, int width)
{
    QByteArray bytes = value.toUtf8();
    const int limit = qMax(0, width - 1);
    if (bytes.size() > limit) {
        int cut = limit;
        // Step back over continuation bytes (10xxxxxx) to the start of the cut character.
        while (cut > 0 && (quint8(bytes.at(cut)) & 0xC0) == 0x80)
            --cut;
        bytes.truncate(cut);
    }
    return bytes;
}

// A value that reads the same as the field leaves the field's bytes as they are: a recorder may
// hold bytes that are not UTF-8 (another client, a legacy code page), no terminator or bytes after
// it, and a text the operator did not edit goes back exactly as it came.
inline void setText(QByteArray& record, int offset, int width, const QString& value)
{
    if (!fits(record, offset, width) || width <= 0 || value == text(record, offset, width))
        return;
    const QByteArray bytes = fittedText(value, width);
    char* field = record.data() + offset;
    std::memset(field, 0, size_t(width));
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
}

// Per-channel records travel as one contiguous array, record i for channel i, each beginning
// with its own size word.

// The record of one channel taken from a delivered buffer; size bytes, or empty when the
// buffer is too short for it.
inline QByteArray recordAt(const void* buffer, qsizetype bufferSize, int index, int size)
{
    if (!buffer || index < 0 || size <= 0 || qsizetype(index + 1) * size > bufferSize)
        return QByteArray();
    return QByteArray(static_cast<const char*>(buffer) + qsizetype(index) * size, size);
}

// The records one after the other, each exactly size bytes (a shorter one zero-padded, a longer
// one cut), ready to send as items.
inline QByteArray joinedRecords(const QList<QByteArray>& records, int size)
{
    QByteArray array(qsizetype(records.size()) * qMax(0, size), '\0');
    for (int i = 0; i < records.size() && size > 0; ++i)
        std::memcpy(array.data() + qsizetype(i) * size, records.at(i).constData(),
            size_t(qMin<qsizetype>(size, records.at(i).size())));
    return array;
}

// A zeroed array for count records of size bytes, each with its size word written.
inline QByteArray recordArray(int count, int size)
{
    QByteArray array(qsizetype(qMax(0, count)) * qMax(0, size), '\0');
    for (int i = 0; i < count && size >= 4; ++i)
        qToLittleEndian(quint32(size), array.data() + qsizetype(i) * size);
    return array;
}

// Bit channel of a 64-bit channel mask.
inline bool channelBit(quint64 mask, int channel) { return channel >= 0 && channel < 64 && ((mask >> channel) & 1); }
inline void setChannelBit(quint64& mask, int channel)
{
    if (channel >= 0 && channel < 64)
        mask |= quint64(1) << channel;
}

// Request records of the device library, zeroed and filled for the forms pages use.

// Selector of every channel, or of one.
inline ParamSelector allChannels() { return ParamSelector { quint32(sizeof(ParamSelector)), 0xFFFFFFFFu }; }
inline ParamSelector oneChannel(int channel)
{
    return ParamSelector { quint32(sizeof(ParamSelector)), channel >= 0 && channel < 32 ? 1u << channel : 0u };
}

// One record as the header: {id, 0, record, size, 0, 0, 0}.
inline ParamRequest headerQuery(int paramId, void* record, int size)
{
    ParamRequest request;
    std::memset(&request, 0, sizeof(request));
    request.paramId = paramId;
    request.header = record;
    request.headerSize = size;
    return request;
}

// Per-channel records as items: {id, selector, 0, 0, array, size, count}; the array must hold
// count records of size bytes.
inline ParamRequest itemsQuery(int paramId, const ParamSelector* selector, void* array, int size, int count)
{
    ParamRequest request;
    std::memset(&request, 0, sizeof(request));
    request.paramId = paramId;
    request.selector = selector;
    request.items = array;
    request.itemSize = size;
    request.itemCount = count;
    return request;
}

// Records delivered one by one through the callbacks: {id, input, header size, header callback,
// item size, item callback, user, 0}.
inline ParamAsyncRequest callbackQuery(int paramId, const void* input, int headerSize,
    KVParamCallback headerCallback, int itemSize, KVParamCallback itemCallback, void* user)
{
    ParamAsyncRequest request;
    std::memset(&request, 0, sizeof(request));
    request.paramId = paramId;
    request.input = input;
    request.headerSize = headerSize;
    request.headerCallback = headerCallback;
    request.itemSize = itemSize;
    request.itemCallback = itemCallback;
    request.user = user;
    return request;
}

// A header record set: {id, record, 0, 0, 0}.
inline ParamSetRequest headerSet(int paramId, const void* record)
{
    ParamSetRequest request;
    std::memset(&request, 0, sizeof(request));
    request.paramId = paramId;
    request.header = record;
    return request;
}

// Per-channel records set: {id, 0, array, count, 0}.
inline ParamSetRequest itemsSet(int paramId, const void* array, int count)
{
    ParamSetRequest request;
    std::memset(&request, 0, sizeof(request));
    request.paramId = paramId;
    request.items = array;
    request.itemCount = count;
    return request;
}

} // namespace RecordFields
