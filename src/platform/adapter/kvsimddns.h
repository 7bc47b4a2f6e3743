#pragma once

#include <QByteArray>

class KVSimRecorder;

// The recorders' dynamic DNS: the record (DdnsRecord), the account check (302) and the
// device id request (403).
namespace KVSimDdns {

bool serves(int paramId);
// Providers without an account, for which the recorder registers under its device id.
bool needsNoAccount(int provider);
// The record of a recorder nothing was stored for: DDNS off, the providers the recorder offers,
// the first one selected, and a device id derived from the recorder's cloud id.
QByteArray defaultRecord(const KVSimRecorder& recorder);
// The outcome of 302 and 403 that no script decides: a DDNS check passes for a provider with a
// host name and, where the provider needs one, a user (else 5 no host, 6 no user); the id request
// answers the recorder's device id (or none, value -1). Other types are left as they are.
void decideTest(
    const KVSimRecorder& recorder, int testType, const QByteArray& body, int* code, QByteArray* text);

} // namespace KVSimDdns
