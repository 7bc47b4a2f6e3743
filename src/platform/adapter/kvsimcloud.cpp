/*
 * Supplies the starting records for a recorder's cloud storage and cloud e-mail settings, and the
 * text that answers an account activation. defaultRecord allocates a zeroed record of the form the
 * id names, fills in the fields that matter and writes the size word last. Both e-mail forms go
 * through fillEmail, which uses the basic form's offsets for either.
 */
#include "kvsimcloud.h"

#include "kvsimbytes.h"
#include "kvsimrecorder.h"

#include "platform/records/cloudrecords.h"

#include <QUrl>

namespace {

using KVSimBytes::putText;
using KVSimBytes::putWord;

// The e-mail forms share their first 228 bytes.
void fillEmail(QByteArray& record)
{
    putText(record, CloudEmailBasicRecord::OffsetServer, CloudEmailBasicRecord::TextWidth,
        QByteArrayLiteral("smtp.mail.lan"));
    putWord(record, CloudEmailBasicRecord::OffsetPort, 25);
    record[CloudEmailBasicRecord::OffsetSsl] = 0;
    record[CloudEmailBasicRecord::OffsetMode] = 0; // off
}

} // namespace

namespace KVSimCloud {

bool serves(int paramId)
{
    return paramId == CloudStorageBasicRecord::ParamId || paramId == CloudEmailBasicRecord::ParamId
        || paramId == CloudStorageRecord::ParamId || paramId == CloudEmailRecord::ParamId;
}

QByteArray defaultRecord(const KVSimRecorder& recorder, int paramId)
{
    QByteArray record;
    // Bit 0 stands for the first channel; a recorder without channels gets an empty mask, so none
    // is chosen.
    const quint32 firstChannel = recorder.channelCount() > 0 ? 1u : 0u;
    switch (paramId) {
    case CloudStorageBasicRecord::ParamId: { // on, the first channel chosen
        record = QByteArray(CloudStorageBasicRecord::Size, '\0');
        record[CloudStorageBasicRecord::OffsetEnable] = 1;
        putWord(record, CloudStorageBasicRecord::OffsetChannels, firstChannel);
        putText(record, CloudStorageBasicRecord::OffsetShortText, CloudStorageBasicRecord::ShortTextWidth,
            QByteArrayLiteral("orvik"));
        break;
    }
    case CloudStorageRecord::ParamId: { // on, the first channel chosen, the first selection
        record = QByteArray(CloudStorageRecord::Size, '\0');
        record[CloudStorageRecord::OffsetEnable] = 1;
        putText(record, CloudStorageRecord::OffsetShortText, CloudStorageRecord::ShortTextWidth,
            QByteArrayLiteral("orvik"));
        putWord(record, CloudStorageRecord::OffsetChannels, firstChannel);
        break;
    }
    case CloudEmailBasicRecord::ParamId:
        record = QByteArray(CloudEmailBasicRecord::Size, '\0');
        fillEmail(record);
        break;
    case CloudEmailRecord::ParamId:
        record = QByteArray(CloudEmailRecord::Size, '\0');
        fillEmail(record);
        break;
    default:
        return QByteArray();
    }
    // Taking the size from the record itself keeps the word right for all four forms. Unknown ids
    // have already returned an empty array.
    putWord(record, 0, quint32(record.size()));
    return record;
}

QByteArray activationText(const QString& recorderId, int code)
{
    if (code != 0)
        return QByteArrayLiteral("failed");
    // Percent encoding keeps the id a single query value: a space becomes %20, and an ampersand
    // cannot start another parameter.
    return QByteArrayLiteral("https://cloud.orvik.lan/activate?device=")
        + QUrl::toPercentEncoding(recorderId);
}

} // namespace KVSimCloud
