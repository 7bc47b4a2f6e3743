#include "kvsimemail.h"

#include "kvsimbytes.h"
#include "kvsimrecorder.h"
#include "qkvadapterconstants.h"

#include <cstring>

namespace {

using KVSimBytes::field;
using KVSimBytes::putText;
using KVSimBytes::putWord;

constexpr int IdEmail = 514;
constexpr int IdEmailHours = 528;
constexpr int EmailSize = 228;
constexpr int HoursSize = 3112;
constexpr quint32 WorkingHours = 0x7FF00; // 8:00 to 18:59

quint16 wordOf(const QByteArray& body, int offset)
{
    if (offset + 2 > body.size())
        return 0;
    quint16 value = 0;
    std::memcpy(&value, body.constData() + offset, sizeof value);
    return value;
}

} // namespace

namespace KVSimEmail {

bool serves(int paramId)
{
    return paramId == IdEmail || paramId == IdEmailHours;
}

QByteArray defaultRecord(const KVSimRecorder& recorder, int paramId)
{
    if (paramId == IdEmail) {
        QByteArray record(EmailSize, '\0');
        putWord(record, 0, EmailSize);
        putText(record, 40, 36, recorder.id.toUtf8().left(16) + QByteArrayLiteral("@recorder.invalid"));
        putWord(record, 220, 25);
        record[224] = 1; // on
        return record;
    }
    QByteArray record(HoursSize, '\0');
    putWord(record, 0, HoursSize);
    // Weekdays Monday to Friday (slots 1 to 5) in the first rows of both block pairs.
    for (int channel = 0; channel < 32; ++channel) {
        for (int day = 1; day <= 5; ++day) {
            if (channel < 16)
                putWord(record, 4 + 32 * channel + 4 * day, WorkingHours);
            putWord(record, 1064 + 32 * channel + 4 * day, WorkingHours);
        }
    }
    return record;
}

void decideTest(int testType, const QByteArray& body, int* code, QByteArray* text)
{
    if (testType != RemoteTestEmail || !code || !text)
        return;
    if (field(body, 4, 36).isEmpty()) {
        *code = 3;
        *text = QByteArrayLiteral("no SMTP server");
    } else if (field(body, 40, 36).isEmpty()) {
        *code = 4;
        *text = QByteArrayLiteral("no sending account");
    } else if (field(body, 76, 36).isEmpty()) {
        *code = 8;
        *text = QByteArrayLiteral("no receiver");
    } else if (wordOf(body, 2) == 0) {
        *code = 10;
        *text = QByteArrayLiteral("no SMTP port");
    } else {
        *code = 0;
        *text = QByteArrayLiteral("test e-mail sent");
    }
}

} // namespace KVSimEmail
