#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QString>

#include <type_traits>

// Drag data that carries one plain value as its raw bytes under one format. The values put in
// are identifiers that the drop target resolves again (never object addresses), and the bytes
// are only read back for drags whose source widget belongs to this process.
template <typename T> class MimeData : public QMimeData
{
    static_assert(std::is_trivially_copyable_v<T>, "the value travels as its raw bytes");

public:
    MimeData() = default;
    ~MimeData() override = default;

    void setValue(const QString& format, const T& value)
    {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.writeRawData(reinterpret_cast<const char*>(&value), int(sizeof(T)));
        setData(format, bytes);
    }

    // A value-initialised T when the format is missing or its bytes are not exactly one value.
    T value(const QString& format) const { return valueOf(this, format); }

    // The same for any drag data, such as the data a drop event hands over.
    static T valueOf(const QMimeData* data, const QString& format, bool* ok = nullptr)
    {
        T value {};
        const QByteArray bytes = data ? data->data(format) : QByteArray();
        bool whole = bytes.size() == int(sizeof(T));
        if (whole) {
            QDataStream stream(bytes);
            whole = stream.readRawData(reinterpret_cast<char*>(&value), int(sizeof(T))) == int(sizeof(T));
        }
        if (!whole)
            value = T {};
        if (ok)
            *ok = whole;
        return value;
    }
};
