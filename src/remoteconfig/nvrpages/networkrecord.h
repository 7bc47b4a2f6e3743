#pragma once

#include <QByteArray>
#include <QString>

// The recorder's network settings (parameter 511), one 272-byte record: the IPv4 address,
// mask, gateway and two DNS servers, the media and web ports, the address mode, the dial-up
// and fourth-mode accounts and two switches. Bytes the client does not show go back as read.
namespace NetworkRecord {

constexpr int ParamId = 511;
constexpr int Size = 272;
constexpr int OffsetAddress = 4;
constexpr int OffsetMask = 8;
constexpr int OffsetGateway = 12;
constexpr int OffsetMediaPort = 16;
constexpr int OffsetWebPort = 20;
constexpr int OffsetMode = 24;
constexpr int OffsetFirstSwitch = 25;
constexpr int OffsetRowValue = 26;
constexpr int OffsetFirstDns = 28;
constexpr int OffsetSecondDns = 32;
constexpr int OffsetDialUpUser = 36;
constexpr int OffsetDialUpPassword = 72;
constexpr int OffsetModeThreeFirst = 108;
constexpr int OffsetModeThreeSecond = 144;
constexpr int OffsetModeThreeUser = 180;
constexpr int OffsetModeThreePassword = 216;
constexpr int OffsetSecondSwitch = 252;
constexpr int TextWidth = 36;

enum Mode { ModeAutomatic = 0, ModeDialUp = 1, ModeFixed = 2, ModeFourth = 3 };

// Four octets at offset as dotted decimal, the lowest offset first.
QString address(const QByteArray& record, int offset);
void setAddress(QByteArray& record, int offset, const quint8 (&octets)[4]);

// A typed address: exactly four parts of decimal digits, each 0-255. False leaves octets as
// they were.
bool parseAddress(const QString& text, quint8 (&octets)[4]);
// A typed port: decimal digits only, 1-65535.
bool parsePort(const QString& text, quint32* port);

} // namespace NetworkRecord
