#pragma once

// What every harness of the device library's records and of the local record files needs once
// per process: a headless application, a HOME of its own (nothing the client reads or writes
// lands in the user's), and quiet logging, since a harness runs its reader millions of times.

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace FuzzRecordSupport {

// Creates the application (widgets included, on the offscreen platform) on the first call, from
// LLVMFuzzerInitialize; later calls do nothing.
void ensureApplication();

// Starts the device library once (after the application); false when it does not start.
bool ensureDeviceLibrary();

// The folder of this process's HOME (made on the first call of ensureApplication).
QByteArray homeFolder();

// Reads the input as a short sequence of fields, giving zeros once it runs out.
class InputReader
{
public:
    InputReader(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    bool atEnd() const { return m_at >= m_size; }
    size_t remaining() const { return m_size - m_at; }
    quint8 u8() { return m_at < m_size ? m_data[m_at++] : 0; }
    quint16 u16()
    {
        const quint16 low = u8();
        return quint16(low | (quint16(u8()) << 8));
    }
    // Up to length bytes, fewer when the input ends first.
    QByteArray bytes(size_t length)
    {
        const size_t taken = qMin(length, remaining());
        const QByteArray out(reinterpret_cast<const char*>(m_data + m_at), qsizetype(taken));
        m_at += taken;
        return out;
    }
    QByteArray rest() { return bytes(remaining()); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

} // namespace FuzzRecordSupport
