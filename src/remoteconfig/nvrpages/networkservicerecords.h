#pragma once

#include <QByteArray>
#include <QString>

// The small one-record settings of a recorder's network services: mobile access (527), the
// RTSP server (548), the system id (558) and the FTP upload server (549), with the body of the
// FTP account check. All little-endian, each beginning with its own size word.

namespace MobileAccessRecord {
constexpr int ParamId = 527;
constexpr int Size = 84;
constexpr int OffsetUser = 4;
constexpr int OffsetPassword = 40;
constexpr int TextWidth = 36;
constexpr int OffsetPort = 76;
} // namespace MobileAccessRecord

namespace RtspRecord {
constexpr int ParamId = 548;
constexpr int Size = 84;
constexpr int OffsetPort = 4;
constexpr int OffsetAuthMode = 8; // enAuthMode
constexpr int OffsetEnable = 12; // RtspEnable
constexpr int OffsetUser = 16; // RtspUserName
constexpr int OffsetPassword = 48; // RtspPassword
constexpr int TextWidth = 32;
constexpr int OffsetCheckFlag = 80; // Checkflag: not shown, sent back as read
} // namespace RtspRecord

namespace SystemIdRecord {
constexpr int ParamId = 558;
constexpr int Size = 24;
constexpr int OffsetId = 4;
constexpr int Highest = 999;
} // namespace SystemIdRecord

namespace FtpRecord {
constexpr int ParamId = 549;
constexpr int Size = 256;
constexpr int OffsetServer = 4;
constexpr int ServerWidth = 16;
constexpr int OffsetUser = 20;
constexpr int OffsetPassword = 84;
constexpr int AccountWidth = 64;
constexpr int OffsetPort = 148;
constexpr int OffsetEnable = 152;
constexpr int OffsetNumber = 156; // the setting of the hidden row, 1-10
constexpr int OffsetText = 160;
constexpr int TextWidth = 96;
// The FTP account check carries shorter texts than the record (FtpTestBody).
constexpr int TestTextBytes = 35;
// The body of the account check, zeroed and filled.
QByteArray testBody(const QString& server, qint32 port, const QString& user, const QString& password);
// Whether the text goes into a field of the check's body whole.
bool fitsTestBody(const QString& text);
} // namespace FtpRecord
