#pragma once

#include "qkvadapterrecords.h"

#include <QByteArray>
#include <QList>
#include <QString>

class KVSimRecorder;
struct KVSimAccount;

// The account list (parameter 505) of the simulated recorders: one header and one 144-byte
// record per account, in the order of the fleet description. The parameter store holds the
// records; this is what the recorder makes of them.
//
// A simulated recorder keeps its passwords only as salted hashes, so the password fields of
// the records it answers are empty; a record sent back with an empty password field leaves that
// account's password as it is. A password written into the field pair that the recorder's
// long-password flag selects (device information byte 228 bit 3: the long fields at 80 and 112,
// else the short ones at 8 and 16) becomes the account's password: the account's sessions drop
// (104) and the next login needs it. The other pair is ignored, as the recorder would. The
// operation rights, the four channel masks and their switches become the account's rights
// block of the device information at its next login. The bytes the simulation does not
// interpret are kept as sent and answered to later queries.
class KVSimAccounts
{
public:
    static constexpr qint32 ParamId = 505;

    // The record of an account before the client set any.
    static SoleUserInfo freshRecord(const KVSimAccount& account);
    static QByteArray header(int accounts);
    // Checks a list sent back: exactly one record per account, each with its size word and the
    // account's name at its place (accounts are not renamed here), no header. On success the
    // records to keep (passwords cleared) are in keep and the password changes are applied;
    // 0, else the library's failure value and nothing applied.
    static int take(const KVSimRecorder& recorder, const ParamSetRequest* request, QList<QByteArray>* keep);
    // The rights block the account's stored record gives, empty when nothing was set for it.
    static QByteArray rightsAtLogin(const KVSimRecorder& recorder, const QByteArray& user);
    static QByteArray rightsFromRecord(const SoleUserInfo& record);

    // The records the recorder would answer now (one after the other), empty when unknown.
    static QByteArray records(const QString& recorder);
    static void forget();
};
