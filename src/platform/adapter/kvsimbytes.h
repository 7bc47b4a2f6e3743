#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstring>

// Reading and writing the fields of the records the simulated recorders answer and receive.
namespace KVSimBytes {

// A little-endian word at offset; nothing when it does not fit the record.
inline void putWord(QByteArray& record, int offset, quint32 value)
{
    if (offset >= 0 && offset + 4 <= record.size())
        qToLittleEndian(value, record.data() + offset);
}

// A text at offset into a field of width, leaving at least its last byte a NUL; nothing when
// the field does not fit the record.
inline void putText(QByteArray& record, int offset, int width, const QByteArray& text)
{
    if (offset < 0 || offset + width > record.size())
        return;
    std::memcpy(record.data() + offset, text.constData(), size_t(qMin<qsizetype>(text.size(), width - 1)));
}

// A text field: up to its NUL or its width, whichever comes first.
inline QByteArray field(const QByteArray& bytes, int offset, int width)
{
    if (offset >= bytes.size())
        return QByteArray();
    const QByteArray raw = bytes.mid(offset, width);
    const int end = int(raw.indexOf('\0'));
    return end < 0 ? raw : raw.left(end);
}

} // namespace KVSimBytes
