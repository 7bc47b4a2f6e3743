#include "kvsimddns.h"

#include "kvsimbytes.h"
#include "kvsimparamstore.h"
#include "kvsimrecorder.h"
#include "qkvadapterconstants.h"

#include "platform/records/ddnsrecord.h"

#include <cstring>

namespace {

using KVSimBytes::field;
using KVSimBytes::putWord;

// The providers the simulated recorders offer: bits 0 to 23.
constexpr quint32 OfferedProviders = 0x00FFFFFF;

// The recorder's own device id: the letters and digits of its cloud id (else of its hardware
// address, else of its name in the fleet), at most 11.
QByteArray deviceIdOf(const KVSimRecorder& recorder)
{
    QByteArray id;
    const QString source = !recorder.cloudId.isEmpty() ? recorder.cloudId
        : !recorder.mac.isEmpty()                      ? recorder.mac
                                                       : recorder.id;
    for (const QChar c : source) {
        if (c.isLetterOrNumber() && c.unicode() < 0x80)
            id.append(char(c.unicode()));
    }
    return id.left(DdnsRecord::DeviceIdWidth - 1);
}

} // namespace

namespace KVSimDdns {

bool serves(int paramId)
{
    return paramId == DdnsRecord::ParamId;
}

bool needsNoAccount(int provider)
{
    return provider == 18 || provider == 23;
}

QByteArray defaultRecord(const KVSimRecorder& recorder)
{
    QByteArray record(DdnsRecord::Size, '\0');
    putWord(record, 0, DdnsRecord::Size);
    putWord(record, DdnsRecord::ProviderMask, OfferedProviders);
    record[DdnsRecord::Provider] = 4; // the first general provider
    const QByteArray id = deviceIdOf(recorder);
    std::memcpy(record.data() + DdnsRecord::DeviceId, id.constData(), size_t(id.size()));
    return record;
}

void decideTest(
    const KVSimRecorder& recorder, int testType, const QByteArray& body, int* code, QByteArray* text)
{
    if (!code || !text)
        return;
    if (testType == RemoteTestDdns) {
        const int provider = body.isEmpty() ? 0 : quint8(body.at(0));
        if (field(body, 1, 36).isEmpty()) {
            *code = 5;
            *text = QByteArrayLiteral("no host name");
        } else if (!needsNoAccount(provider) && field(body, 37, 36).isEmpty()) {
            *code = 6;
            *text = QByteArrayLiteral("no user name");
        } else {
            *code = 0;
            *text = QByteArrayLiteral("registered");
        }
    } else if (testType == RemoteTestDdnsId) {
        // The id the recorder keeps, else the one it derives; none gives the value -1.
        QByteArray id = field(KVSimParamStore::record(recorder, DdnsRecord::ParamId, -1),
            DdnsRecord::DeviceId, DdnsRecord::DeviceIdWidth);
        if (id.isEmpty())
            id = deviceIdOf(recorder);
        *code = id.isEmpty() ? 1 : 0;
        *text = id;
    }
}

} // namespace KVSimDdns
