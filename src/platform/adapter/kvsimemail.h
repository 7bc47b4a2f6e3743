#pragma once

#include <QByteArray>

class KVSimRecorder;

// The recorders' mail settings: the e-mail record (EmailRecord) and the older recorders'
// e-mail hours (EmailScheduleRecord), and how a test e-mail (301) goes for the settings it carries.
namespace KVSimEmail {

bool serves(int paramId);
// The record of a recorder nothing was stored for: mail switched on, port 25, a sending account
// of the recorder's own, no server and no receiver yet; hours 8 to 18 on weekdays.
QByteArray defaultRecord(const KVSimRecorder& recorder, int paramId);
// The outcome of a test e-mail whose body no script decides: 0 when server, account and
// receiver are given and the port is one, else the code of what is missing (3 server,
// 4 account, 8 receiver, 10 port). Types other than 301 are left as they are.
void decideTest(int testType, const QByteArray& body, int* code, QByteArray* text);

} // namespace KVSimEmail
