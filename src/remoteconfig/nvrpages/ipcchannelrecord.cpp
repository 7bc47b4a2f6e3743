/*
 * Turns the fixed-offset bytes of a channel record into values and back, and checks and normalizes
 * IPv4 text. The accessors hold no state: each works on the record passed in, which must be Size
 * bytes long for the offsets to exist, and blank() and prepare() bring it to that length. The
 * address helpers build on normalizedAddress(), whose empty result means "not an address" to
 * normalizeAddress() and ipcEntryProblem().
 */
#include "remoteconfig/nvrpages/ipcchannelrecord.h"

#include "common/kvlanguage.h"
#include "remoteconfig/common/recordfields.h"

#include <QRegularExpression>
#include <QStringList>

#include <cstring>

namespace {

const QRegularExpression& ipv4Pattern()
{
    // Static, so the pattern is compiled once. Leading zeros are consumed before the range
    // alternatives: "010" matches as 0 and 10, while "256" fits no alternative.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("(0*([0-9]{1,2}|1[0-9]{2}|2[0-4][0-9]|25[0-5])\\.){3}"
                       "0*([0-9]{1,2}|1[0-9]{2}|2[0-4][0-9]|25[0-5])")));
    return pattern;
}

} // namespace

QByteArray IpcChannelRecord::blank()
{
    QByteArray record(Size, '\0');
    RecordFields::setU32(record, 0, Size);
    return record;
}

void IpcChannelRecord::prepare(QByteArray& record, int channel, bool configured)
{
    if (record.size() != Size)
        record.resize(Size, '\0');
    RecordFields::setU32(record, 0, Size);
    // Channel 5 gives mask 0x20. The range test keeps the shift below 32, beyond which it would be
    // undefined; such a channel gets an empty mask, which channelOf() reads back as 0.
    RecordFields::setU32(
        record, OffsetMask, channel >= 0 && channel < MostChannels ? quint32(1) << channel : 0);
    RecordFields::setU8(record, OffsetConfigured, configured ? 1 : 0);
}

int IpcChannelRecord::channelOf(const QByteArray& record)
{
    const quint32 mask = RecordFields::u32(record, OffsetMask);
    // Scans from the lowest bit, so a mask of 0x28 (channels 3 and 5) gives 3.
    for (int channel = 0; channel < MostChannels; ++channel) {
        if (mask & (quint32(1) << channel))
            return channel;
    }
    return 0;
}

QString IpcChannelRecord::address(const QByteArray& record)
{
    return RecordFields::text(record, OffsetAddress, AddressWidth);
}

QString IpcChannelRecord::netmaskText(const QByteArray& record)
{
    return QString::asprintf("%03d.%03d.%03d.%03d", RecordFields::u8(record, OffsetNetmask),
        RecordFields::u8(record, OffsetNetmask + 1), RecordFields::u8(record, OffsetNetmask + 2),
        RecordFields::u8(record, OffsetNetmask + 3));
}

void IpcChannelRecord::setNetmask(QByteArray& record, const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    // Writes all four bytes whatever the text holds; "255.255" stores 255, 255, 0, 0.
    for (int i = 0; i < 4; ++i)
        RecordFields::setU8(record, OffsetNetmask + i, i < parts.size() ? quint8(parts.at(i).toUInt()) : 0);
}

QList<int> ipcProtocolTextNumbers()
{
    return { 191, 1814, 1815, 1816, 195, 1817, 1818, 1819, 1822 };
}

QString ipcProtocolName(int code)
{
    // The code is the position in this list, so reordering it renames protocols: code 4 gives text
    // 195, while -1 or 9 falls back to text 196.
    const QList<int> numbers = ipcProtocolTextNumbers();
    if (code < 0 || code >= numbers.size())
        return KVLanguage::text(196);
    return KVLanguage::text(numbers.at(code));
}

bool isIpv4AddressText(const QString& text)
{
    return ipv4Pattern().match(text).hasMatch();
}

QString normalizedAddress(const QString& text)
{
    if (!isIpv4AddressText(text))
        return QString();
    const QStringList parts = text.split(QLatin1Char('.'));
    return QStringLiteral("%1.%2.%3.%4")
        .arg(parts.at(0).toInt())
        .arg(parts.at(1).toInt())
        .arg(parts.at(2).toInt())
        .arg(parts.at(3).toInt());
}

bool normalizeAddress(char* text, int size)
{
    if (!text || size <= 0)
        return false;
    const int length = int(qstrnlen(text, size_t(size)));
    if (length >= size)
        return false; // no terminator inside the buffer
    const QByteArray normal = normalizedAddress(QString::fromLatin1(text, length)).toLatin1();
    if (normal.isEmpty())
        return false;
    // Dropping leading zeros never makes the text longer.
    std::memset(text, 0, size_t(length));
    std::memcpy(text, normal.constData(), size_t(normal.size()));
    return true;
}

QString ipcEntryProblem(const QString* address, const QList<QByteArray>& records)
{
    const QString normal = address ? normalizedAddress(address->trimmed()) : QString();
    if (address && normal.isEmpty())
        return KVLanguage::text(9200);
    if (!address || address->trimmed() == normal)
        return QString();
    // Held addresses are normalized too, so differing spellings of one address compare equal.
    // Records without a valid address give an empty text, which cannot equal normal here.
    for (const QByteArray& record : records) {
        if (normalizedAddress(IpcChannelRecord::address(record)) == normal)
            return KVLanguage::text(1758);
    }
    return QString();
}
