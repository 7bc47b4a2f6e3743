#include "kvsimnetservices.h"

#include "kvsimbytes.h"
#include "kvsimrecorder.h"

#include <QtEndian>

namespace {

using KVSimBytes::field;
using KVSimBytes::putText;
using KVSimBytes::putWord;

} // namespace

namespace KVSimNetServices {

bool serves(int paramId)
{
    return paramId == 527 || paramId == 548 || paramId == 549 || paramId == 558;
}

QByteArray defaultRecord(const KVSimRecorder& recorder, int paramId)
{
    const bool newer = recorder.deviceKind() != 0;
    QByteArray record;
    switch (paramId) {
    case 527: // mobile access: the account mobile clients log in with, and their port
        record = QByteArray(84, '\0');
        putText(record, 4, 36, QByteArrayLiteral("admin"));
        putWord(record, 76, quint32(recorder.port) + 1);
        break;
    case 548: // RTSP server: on with authentication on the newer recorders
        record = QByteArray(84, '\0');
        putWord(record, 4, 554);
        putWord(record, 8, newer ? 1 : 0);
        putWord(record, 12, newer ? 1 : 0);
        putText(record, 16, 32, QByteArrayLiteral("admin"));
        record[80] = char(1); // check flag
        break;
    case 549: // FTP upload: on for the newer recorders, no server configured yet
        record = QByteArray(256, '\0');
        record[152] = char(newer ? 1 : 0);
        putWord(record, 148, 21);
        putWord(record, 156, 1);
        putText(record, 160, 96, QByteArrayLiteral("/upload"));
        break;
    case 558: // system id
        record = QByteArray(24, '\0');
        putWord(record, 4, 1);
        break;
    default:
        return QByteArray();
    }
    putWord(record, 0, quint32(record.size()));
    return record;
}

int ftpTestCode(const QByteArray& body)
{
    // server at 0, port at 36, user at 40, password at 76
    qint32 port = 0;
    if (body.size() >= 40)
        port = qFromLittleEndian<qint32>(body.constData() + 36);
    const bool complete
        = !field(body, 0, 36).isEmpty() && !field(body, 40, 36).isEmpty() && !field(body, 76, 36).isEmpty();
    return complete && port >= 1 && port <= 65535 ? 0 : 1;
}

} // namespace KVSimNetServices
