/*
 * Turns the fixed-width record of a found recorder into Qt values and packs edited values into the
 * fixed-width request that carries new settings. fieldText reads and putBytes writes the text
 * fields, both bounded by the field's own size, while packAddress makes four bytes of a dotted
 * address. Nothing is shared between calls: each function works from its arguments alone.
 */
#include "devicemanagement/onlinedeviceinfo.h"

#include "platform/adapter/qkvadapterrecords.h"

#include <QStringList>

#include <cstring>

namespace {

// The bytes are read as UTF-8. A 4-byte field holding a, b, zero, c gives "ab"; one holding a, b,
// c, d gives all four.
QString fieldText(const char* field, size_t width)
{
    const void* end = std::memchr(field, 0, width);
    const qsizetype length = end ? static_cast<const char*>(end) - field : qsizetype(width);
    return QString::fromUtf8(field, length);
}

// At most width bytes of the text; a text that fills the field keeps no terminator.
void putBytes(char* field, size_t width, const QByteArray& bytes)
{
    // Clearing first leaves zeros behind a shorter text, such as 3 bytes in a field of 8.
    std::memset(field, 0, width);
    std::memcpy(field, bytes.constData(), qMin(size_t(bytes.size()), width));
}

} // namespace

OnlineDeviceInfo OnlineDeviceInfo::fromFound(const FoundDeviceInfo& found)
{
    OnlineDeviceInfo info;
    // sizeof yields the field's width only while these members are arrays; for a pointer it would
    // be the pointer's size.
    info.mac = fieldText(found.mac, sizeof found.mac);
    info.version = fieldText(found.firmwareVersion, sizeof found.firmwareVersion);
    info.address = fieldText(found.address, sizeof found.address);
    info.port = found.mediaPort;
    info.channelCount = found.channelCount;
    info.name = fieldText(found.name, sizeof found.name);
    info.altName = fieldText(found.altName, sizeof found.altName);
    info.netMask = fieldText(found.netMask, sizeof found.netMask);
    info.webPort = QString::number(found.webPort);
    info.gateway = fieldText(found.gateway, sizeof found.gateway);
    info.extraAddress1 = fieldText(found.extraAddress1, sizeof found.extraAddress1);
    info.extraAddress2 = fieldText(found.extraAddress2, sizeof found.extraAddress2);
    info.mode = found.mode;
    info.extraValue1 = found.extraValue1;
    info.extraValue2 = found.extraValue2;
    return info;
}

void packAddress(const QString& text, quint8 bytes[4])
{
    std::memset(bytes, 0, 4);
    const QStringList parts = text.split(QLatin1Char('.'));
    // "10.0.300" gives 10, 0, 44, 0: 300 keeps its low 8 bits and the fourth byte stays as cleared
    // above.
    for (int i = 0; i < 4 && i < parts.size(); ++i)
        bytes[i] = quint8(parts.at(i).toUInt() & 0xff);
}

KVNewDevInfoRequest packNewDevInfoRequest(const OnlineDeviceInfo& info, const QString& currentAddress)
{
    KVNewDevInfoRequest request;
    // Must precede the field writes: it zeroes whatever they leave unset, padding included.
    std::memset(&request, 0, sizeof request);
    std::memcpy(request.tag, "12", 2);
    putBytes(request.user, sizeof request.user, info.userName.toUtf8());
    putBytes(request.password, sizeof request.password, info.password.toUtf8());
    packAddress(currentAddress, request.currentAddress);
    packAddress(info.address, request.newAddress);
    packAddress(info.netMask, request.netMask);
    packAddress(info.gateway, request.gateway);
    packAddress(info.extraAddress1, request.extraAddress1);
    packAddress(info.extraAddress2, request.extraAddress2);
    request.mediaPort = info.port;
    request.webPort = quint16(info.webPort.toUInt() & 0xffff);
    request.extraValue1 = info.extraValue1;
    request.extraValue2 = info.extraValue2;
    putBytes(request.mac, sizeof request.mac, info.mac.toLatin1());
    return request;
}
