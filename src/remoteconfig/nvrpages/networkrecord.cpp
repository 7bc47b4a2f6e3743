/*
 * Converts addresses between record bytes and dotted text, and checks typed addresses and ports.
 * The parsers return false on bad input and write their output only once the whole text has
 * passed, so a caller can preload a default.
 */
#include "remoteconfig/nvrpages/networkrecord.h"

#include "remoteconfig/common/recordfields.h"

#include <QStringList>

namespace NetworkRecord {

namespace {

// Accepts ASCII digits only, so signs, inner spaces and other scripts' digits fail, as does an
// empty part like the one in 10..0.1.
bool digitsOnly(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

QString address(const QByteArray& record, int offset)
{
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        parts << QString::number(RecordFields::u8(record, offset + i));
    return parts.join(QLatin1Char('.'));
}

void setAddress(QByteArray& record, int offset, const quint8 (&octets)[4])
{
    for (int i = 0; i < 4; ++i)
        RecordFields::setU8(record, offset + i, octets[i]);
}

bool parseAddress(const QString& text, quint8 (&octets)[4])
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    quint8 parsed[4] = {};
    for (int i = 0; i < 4; ++i) {
        // Spaces around a part are tolerated.
        const QString part = parts.at(i).trimmed();
        // More than three digits is never a part, and keeps toUInt far from overflow.
        if (!digitsOnly(part) || part.size() > 3)
            return false;
        // Three digits can still exceed an octet: 256 is refused here, while 007 reads as 7.
        const uint value = part.toUInt();
        if (value > 255)
            return false;
        parsed[i] = quint8(value);
    }
    for (int i = 0; i < 4; ++i)
        octets[i] = parsed[i];
    return true;
}

bool parsePort(const QString& text, quint32* port)
{
    const QString trimmed = text.trimmed();
    // The length counts leading zeros: 00080 gives 80, but 000080 is refused.
    if (!digitsOnly(trimmed) || trimmed.size() > 5)
        return false;
    const uint value = trimmed.toUInt();
    if (value < 1 || value > 65535)
        return false;
    if (port)
        *port = value;
    return true;
}

} // namespace NetworkRecord
