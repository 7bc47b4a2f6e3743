/*
 * Builds the mail records a simulated recorder answers with before anything was stored, and judges
 * a test e-mail by the settings in its body. Both records are filled through the offsets of the
 * record types, while the test body is read at fixed places of its own: a port word at 2, then
 * three texts of 36 bytes from 4, 40 and 76. No state is kept between calls.
 */
#include "kvsimemail.h"

#include "kvsimbytes.h"
#include "kvsimrecorder.h"
#include "qkvadapterconstants.h"

#include "platform/records/emailrecords.h"

#include <cstring>

namespace {

using KVSimBytes::field;
using KVSimBytes::putText;
using KVSimBytes::putWord;

// One bit per hour, bit 0 being midnight: bits 8 to 18 are eleven ones, 0x7FF shifted left by 8.
constexpr quint32 WorkingHours = 0x7FF00; // 8:00 to 18:59

// A body too short for the word reads as 0, which decideTest takes for a missing port.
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
    return paramId == EmailRecord::ParamId || paramId == EmailScheduleRecord::ParamId;
}

QByteArray defaultRecord(const KVSimRecorder& recorder, int paramId)
{
    if (paramId == EmailRecord::ParamId) {
        // The zero fill leaves the texts not written below empty.
        QByteArray record(EmailRecord::Size, '\0');
        putWord(record, 0, EmailRecord::Size);
        putText(record, EmailRecord::Account, EmailRecord::TextWidth,
            recorder.id.toUtf8().left(16) + QByteArrayLiteral("@recorder.invalid"));
        putWord(record, EmailRecord::Port, 25);
        record[EmailRecord::Mode] = 1; // on
        return record;
    }
    QByteArray record(EmailScheduleRecord::Size, '\0');
    putWord(record, 0, EmailScheduleRecord::Size);
    // Weekdays Monday to Friday (slots 1 to 5) in the first rows of both block pairs.
    for (int channel = 0; channel < EmailScheduleRecord::LargeChannels; ++channel) {
        for (int day = 1; day <= 5; ++day) {
            if (channel < EmailScheduleRecord::SmallChannels)
                putWord(record,
                    EmailScheduleRecord::maskOffset(EmailScheduleRecord::FirstRowSmall, channel, day),
                    WorkingHours);
            putWord(record, EmailScheduleRecord::maskOffset(EmailScheduleRecord::FirstRowLarge, channel, day),
                WorkingHours);
        }
    }
    return record;
}

void decideTest(int testType, const QByteArray& body, int* code, QByteArray* text)
{
    if (testType != RemoteTestEmail || !code || !text)
        return;
    // The first gap found decides the code, so a body without server and receiver gives 3, not 8.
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
