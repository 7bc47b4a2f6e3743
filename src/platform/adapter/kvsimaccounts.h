#pragma once

#include "qkvadapterrecords.h"

#include <QString>

// The account list (parameter 505) of the simulated recorders: one header and one 144-byte
// record per account, in the order of the fleet description.
//
// A simulated recorder keeps its passwords only as salted hashes, so the password fields of
// the records it answers are empty; a record sent back with an empty password field leaves that
// account's password as it is. A password written into the field pair that the recorder's
// long-password flag selects (device information byte 228 bit 3: the long fields at 80 and 112,
// else the short ones at 8 and 16) becomes the account's password: the account's sessions drop
// (104) and the next login needs it. The other pair is ignored, as the recorder would. The bytes
// the simulation does not interpret are kept as sent and answered to later queries.
class KVSimAccounts
{
public:
    static constexpr qint32 ParamId = 505;

    // Answers a query of the recorder's accounts through the request's callbacks (header once,
    // then one record per account); the library's result value.
    static int query(const QString& recorder, const ParamAsyncRequest* request);
    // Takes the whole list back: exactly one record per account, each with its size word and the
    // account's name at its place (accounts are not renamed here), no header. Nothing is applied
    // from a list that is refused.
    static int set(const QString& recorder, const ParamSetRequest* request);

    // The records the recorder would answer now (one after the other), empty when unknown.
    static QByteArray records(const QString& recorder);
    static void forget();
};
