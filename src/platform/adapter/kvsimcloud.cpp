#include "kvsimcloud.h"

#include "kvsimbytes.h"
#include "kvsimrecorder.h"

#include <QUrl>

namespace {

using KVSimBytes::putText;
using KVSimBytes::putWord;

// The e-mail forms share their first 228 bytes.
void fillEmail(QByteArray& record)
{
    putText(record, 4, 36, QByteArrayLiteral("smtp.mail.lan"));
    putWord(record, 220, 25);
    record[224] = 0; // SSL
    record[225] = 0; // mode: off
}

} // namespace

namespace KVSimCloud {

bool serves(int paramId)
{
    return paramId == 551 || paramId == 552 || paramId == 563 || paramId == 564;
}

QByteArray defaultRecord(const KVSimRecorder& recorder, int paramId)
{
    QByteArray record;
    const quint32 firstChannel = recorder.channelCount() > 0 ? 1u : 0u;
    switch (paramId) {
    case 551: // basic storage: on, the first channel chosen
        record = QByteArray(140, '\0');
        record[25] = 1;
        putWord(record, 4, firstChannel);
        putText(record, 8, 16, QByteArrayLiteral("orvik"));
        break;
    case 563: // long storage: on, the first channel chosen, the first selection
        record = QByteArray(464, '\0');
        record[388] = 1;
        putText(record, 392, 16, QByteArrayLiteral("orvik"));
        putWord(record, 424, firstChannel);
        break;
    case 552:
        record = QByteArray(228, '\0');
        fillEmail(record);
        break;
    case 564:
        record = QByteArray(240, '\0');
        fillEmail(record);
        break;
    default:
        return QByteArray();
    }
    putWord(record, 0, quint32(record.size()));
    return record;
}

QByteArray activationText(const QString& recorderId, int code)
{
    if (code != 0)
        return QByteArrayLiteral("failed");
    return QByteArrayLiteral("https://cloud.orvik.lan/activate?device=")
        + QUrl::toPercentEncoding(recorderId);
}

} // namespace KVSimCloud
