/*
 * Builds, checks and reads the 416-byte records that tie IP cameras to recorder channels, and
 * lists the cameras still free to take. A set goes through two steps: take validates a request and
 * sorts its records by channel without touching the recorder, and setApplied later passes the
 * outcome to the library core. foundCameras works from the channels' current records, fetched
 * through the caller's callback, and drops a waiting camera whose address one of them holds.
 * Nothing is remembered here between calls.
 */
#include "kvsimipcameras.h"

#include "kvadaptercore.h"
#include "kvsimparamstore.h"
#include "kvsimrecorder.h"

#include "platform/records/ipcsearchentry.h"

#include <QStringList>

#include <cstring>

namespace KVSimIpCameras {

namespace {

constexpr int OffsetMask = 4;
constexpr int OffsetPort = 12;
constexpr int OffsetUser = 16;
constexpr int OffsetProtocol = 89;
constexpr int OffsetConfigured = 90;
constexpr int OffsetShortName = 176;
constexpr int OffsetNetmask = 284;
constexpr int OffsetAddress = 328;
constexpr int AddressWidth = 64;
constexpr int TextWidth = 36;

// main, sub and mobile streams, live display, colour, privacy, motion, PTZ, camera image
constexpr quint32 CameraCapabilities = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x40 | 0x80 | 0x100 | 0x400 | 0x800;

// A camera waiting on a recorder's network.
struct WaitingCamera
{
    int host; // last octet, in the recorder's own network
    const char* name;
    const char* model;
    const char* mac;
    quint8 protocol;
    bool onPoePort;
};

// Hosts must differ from each other, because foundCameras tells cameras apart by address alone.
// The last MAC byte repeats the host in hexadecimal: C9 is 201.
const WaitingCamera Waiting[] = {
    { 201, "Lobby", "KC-2040", "02:4B:56:10:00:C9", 0, false },
    { 202, "Gate", "KC-3120", "02:4B:56:10:00:CA", 1, false },
    { 203, "Yard", "KC-2040P", "02:4B:56:10:00:CB", 2, true },
};

void putWord(QByteArray& record, int offset, quint32 value)
{
    std::memcpy(record.data() + offset, &value, 4);
}

// Cuts to width - 1 bytes, so a 36-byte field takes 35 and its last byte stays zero. Bytes after
// the text are not cleared, so the record has to be zero-filled beforehand.
void putText(QByteArray& record, int offset, int width, const QByteArray& text)
{
    const QByteArray cut = text.left(width - 1);
    std::memcpy(record.data() + offset, cut.constData(), size_t(cut.size()));
}

quint32 wordAt(const char* bytes)
{
    quint32 value = 0;
    std::memcpy(&value, bytes, 4);
    return value;
}

QByteArray textAt(const QByteArray& record, int offset, int width)
{
    // A record too short for the field reads as empty text; a field without a closing zero yields
    // its full width and no byte beyond.
    if (offset + width > record.size())
        return QByteArray();
    const char* text = record.constData() + offset;
    return QByteArray(text, int(qstrnlen(text, size_t(width))));
}

// The first three octets of the recorder's network (192.168.1 when its address is no IPv4 text).
QList<int> networkOf(const KVSimRecorder& recorder)
{
    const QStringList parts = recorder.address.split(QLatin1Char('.'));
    QList<int> octets;
    // The fourth part only has to be present, its value is not checked. One bad octet among the
    // first three leaves the list short, which selects the fallback below.
    for (int i = 0; i < 3 && parts.size() == 4; ++i) {
        bool ok = false;
        const int octet = parts.at(i).toInt(&ok);
        if (!ok || octet < 0 || octet > 255)
            break;
        octets.append(octet);
    }
    return octets.size() == 3 ? octets : QList<int> { 192, 168, 1 };
}

// Four octets of a dotted address text, or none.
QList<int> octetsOf(const QByteArray& text)
{
    // Comparing numbers instead of text lets spellings such as 001 and 1 match. Empty or malformed
    // text gives an empty list, which equals no camera's four octets.
    const QList<QByteArray> parts = text.split('.');
    if (parts.size() != 4)
        return {};
    QList<int> octets;
    for (const QByteArray& part : parts) {
        bool ok = false;
        const int octet = part.toInt(&ok);
        if (!ok || octet < 0 || octet > 255)
            return {};
        octets.append(octet);
    }
    return octets;
}

bool managesIpChannels(const KVSimRecorder& recorder)
{
    return recorder.deviceKind() == 3 || recorder.deviceInfoByte(245) > 0;
}

QByteArray searchEntry(const KVSimRecorder& recorder, const WaitingCamera& camera)
{
    QByteArray entry(IpcSearchEntry::Size, '\0');
    putWord(entry, 0, IpcSearchEntry::Size);
    const QList<int> network = networkOf(recorder);
    for (int i = 0; i < 3; ++i)
        entry[IpcSearchEntry::OffsetAddress + i] = char(network.at(i));
    entry[IpcSearchEntry::OffsetAddress + 3] = char(camera.host);
    const quint8 mask[4] = { 255, 255, 255, 0 };
    std::memcpy(entry.data() + IpcSearchEntry::OffsetNetmask, mask, 4);
    putWord(entry, IpcSearchEntry::OffsetPort, 80);
    putText(entry, IpcSearchEntry::OffsetName, IpcSearchEntry::NameWidth, camera.name);
    putText(entry, IpcSearchEntry::OffsetPassword, IpcSearchEntry::TextWidth, "admin");
    entry[IpcSearchEntry::OffsetProtocol] = char(camera.protocol);
    entry[IpcSearchEntry::OffsetOnPoePort] = camera.onPoePort ? 1 : 0;
    entry[IpcSearchEntry::OffsetPoePortChannel] = 0; // the first POE port
    putText(entry, IpcSearchEntry::OffsetMac, IpcSearchEntry::TextWidth, camera.mac);
    putText(entry, IpcSearchEntry::OffsetVersion, IpcSearchEntry::TextWidth, "V1.2.0");
    putText(entry, IpcSearchEntry::OffsetModel, IpcSearchEntry::TextWidth, camera.model);
    return entry;
}

} // namespace

bool serves(int id)
{
    return id == IdChannels;
}

QByteArray defaultRecord(const KVSimRecorder& recorder, int channel)
{
    QByteArray record(RecordSize, '\0');
    putWord(record, 0, RecordSize);
    // One bit per channel: channel 3 gives 8. The range check matters because shifting a 32-bit
    // value by 32 or more, or by a negative count, is undefined.
    putWord(record, OffsetMask, channel >= 0 && channel < 32 ? quint32(1) << channel : 0);
    // A recorder with a status table comes with a camera on every channel; the IP channels of
    // the others start free.
    if (recorder.deviceKind() != 3)
        return record;
    const QList<int> network = networkOf(recorder);
    putWord(record, OffsetPort, 80);
    putText(record, OffsetUser, TextWidth, "admin");
    record[OffsetProtocol] = 1;
    record[OffsetConfigured] = 1;
    const quint8 mask[4] = { 255, 255, 255, 0 };
    std::memcpy(record.data() + OffsetNetmask, mask, 4);
    // Raising the third octet by 100 puts these cameras outside the waiting cameras' network,
    // unless it is 255 already: third octet 1 and channel 0 give 101 and host 1. The caps keep
    // both numbers valid.
    putText(record, OffsetAddress, AddressWidth,
        QStringLiteral("%1.%2.%3.%4")
            .arg(network.at(0))
            .arg(network.at(1))
            .arg(qMin(255, network.at(2) + 100))
            .arg(qMin(254, channel + 1))
            .toLatin1());
    return record;
}

int take(const KVSimRecorder& recorder, const ParamSetRequest* request, QHash<int, QByteArray>* records)
{
    if (!request || request->header || !request->items || request->itemCount <= 0
        || request->itemCount > recorder.channelCount())
        return KVAdapterFailure;
    // The mask has 32 bits, so no later channel can be named, however many the recorder has.
    const int channels = qMin(recorder.channelCount(), 32);
    // Collected apart from the output, so a bad record late in the request leaves *records as it
    // was.
    QHash<int, QByteArray> taken;
    const auto* items = static_cast<const char*>(request->items);
    for (int i = 0; i < request->itemCount; ++i) {
        const char* item = items + qsizetype(i) * RecordSize;
        const quint32 mask = wordAt(item + OffsetMask);
        // mask & (mask - 1) clears the lowest set bit, so anything left means several channels: 4
        // & 3 is 0 and passes, 6 & 5 is 4 and is refused.
        if (wordAt(item) != quint32(RecordSize) || mask == 0 || (mask & (mask - 1)) != 0)
            return KVAdapterFailure;
        int channel = 0;
        // Ends because the check above left exactly one bit set; mask 8 stops at channel 3.
        while (!(mask & (quint32(1) << channel)))
            ++channel;
        if (channel >= channels || taken.contains(channel))
            return KVAdapterFailure;
        taken.insert(channel, QByteArray(item, RecordSize));
    }
    *records = taken;
    return KVAdapterSuccess;
}

void setApplied(const KVSimRecorder& recorder, const QHash<int, QByteArray>& records)
{
    for (auto it = records.cbegin(); it != records.cend(); ++it) {
        const bool configured = it.value().at(OffsetConfigured) != 0;
        if (recorder.deviceKind() != 3 || it.key() >= recorder.channelStatus.size())
            continue;
        // Capabilities the channel already has survive, even when it is freed; the default set
        // stands in only for zero.
        const quint32 kept = recorder.channelStatus.at(it.key()).capabilities;
        KVAdapterCore::instance().setChannelState(recorder.id, it.key(), configured ? 2 : 0,
            quint8(it.value().at(OffsetProtocol)), kept ? kept : CameraCapabilities);
    }
}

QList<QByteArray> foundCameras(const KVSimRecorder& recorder, ChannelRecord recordOf)
{
    if (!managesIpChannels(recorder))
        return {};
    QList<QList<int>> held;
    for (int channel = 0; channel < recorder.channelCount(); ++channel) {
        const QByteArray record = recordOf(recorder, channel);
        // The size test has to come first, as it makes reading the configured byte valid. A freed
        // channel's leftover address does not count as held.
        if (record.size() == RecordSize && record.at(OffsetConfigured) != 0)
            held.append(octetsOf(textAt(record, OffsetAddress, AddressWidth)));
    }
    QList<QByteArray> entries;
    for (const WaitingCamera& camera : Waiting) {
        const QByteArray entry = searchEntry(recorder, camera);
        // quint8 keeps octets above 127 positive where char is signed: 201 would otherwise become
        // -55 and never equal the parsed address.
        const QList<int> address { quint8(entry.at(4)), quint8(entry.at(5)), quint8(entry.at(6)),
            quint8(entry.at(7)) };
        if (!held.contains(address))
            entries.append(entry);
    }
    return entries;
}

QString nameOf(const QString& recorderId, int channel)
{
    // Only a camera a client put on the channel has a name the recorder was told.
    QByteArray record;
    if (!KVSimParamStore::storedRecord(recorderId, IdChannels, channel, &record)
        || record.size() != RecordSize || record.at(OffsetConfigured) == 0)
        return QString();
    return QString::fromUtf8(textAt(record, OffsetShortName, TextWidth));
}

} // namespace KVSimIpCameras
