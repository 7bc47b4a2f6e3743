#pragma once

#include <QByteArray>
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

inline void setText(QByteArray& record, int offset, int width, const QString& value)
{
    if (!fits(record, offset, width) || width <= 0)
        return;
    const QByteArray bytes = fittedText(value, width);
    char* field = record.data() + offset;
    std::memset(field, 0, size_t(width));
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
}

} // namespace RecordFields
