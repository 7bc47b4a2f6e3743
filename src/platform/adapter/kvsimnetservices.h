#pragma once

#include <QByteArray>

class KVSimRecorder;

// The recorders' small network-service records: mobile access (527), the RTSP server (548),
// the system id (558) and the FTP upload server (549), and how the recorder checks an FTP
// account.
namespace KVSimNetServices {

bool serves(int paramId);
// The record of a recorder nothing was stored for.
QByteArray defaultRecord(const KVSimRecorder& recorder, int paramId);
// The outcome of an FTP account check nothing scripted: 0 when the body names a server, a
// user and a password and a port of 1-65535, else 1.
int ftpTestCode(const QByteArray& body);

} // namespace KVSimNetServices
