/*
 * Converts between the recorder's accounts and their parameter records. One direction builds a
 * header and fresh records from the accounts; the other checks a list sent back as a whole, passes
 * new passwords to KVAdapterCore and returns the records with their passwords blanked. At login
 * the stored record is read from KVSimParamStore and turned into a rights block. An account and
 * its record are linked by position in the list, and the name is compared to confirm it.
 */
#include "kvsimaccounts.h"

#include "kvadaptercore.h"
#include "kvsimparamstore.h"
#include "kvsimrecorder.h"

#include <QPair>

#include <cstring>

namespace {

constexpr quint32 HeaderSize = sizeof(UserListHeader);
constexpr quint32 RecordSize = sizeof(SoleUserInfo);
constexpr int CapabilitiesByte = 228;
constexpr quint8 LongPasswordFlag = 0x08;
constexpr int RightsSize = 40;

// The length is bounded by the field, so a name that fills it without a terminator is not read
// past its end.
QByteArray nameOf(const SoleUserInfo& record)
{
    return QByteArray(record.userName, int(qstrnlen(record.userName, sizeof record.userName)));
}

QByteArray fieldText(const char* field, int width)
{
    return QByteArray(field, int(qstrnlen(field, size_t(width))));
}

// The name as it fits the record, leaving one byte for the terminator. Comparisons use this cut
// form, so an account with an overlong name still matches its own record.
QByteArray storedName(const KVSimAccount& account)
{
    return account.user.toUtf8().left(int(sizeof(SoleUserInfo::userName)) - 1);
}

// Clears both pairs, including the one the recorder ignores, so that no password text stays in a
// record that is kept.
void clearPasswords(SoleUserInfo& record)
{
    std::memset(record.shortPassword, 0, sizeof record.shortPassword);
    std::memset(record.shortPasswordConfirm, 0, sizeof record.shortPasswordConfirm);
    std::memset(record.longPassword, 0, sizeof record.longPassword);
    std::memset(record.longPasswordConfirm, 0, sizeof record.longPasswordConfirm);
}

} // namespace

SoleUserInfo KVSimAccounts::freshRecord(const KVSimAccount& account)
{
    SoleUserInfo record;
    std::memset(&record, 0, sizeof record);
    // The first word holds the record's own size; take() refuses a record that comes back without
    // it.
    std::memcpy(record.reserved0, &RecordSize, sizeof RecordSize);
    const QByteArray name = storedName(account);
    std::memcpy(record.userName, name.constData(), size_t(name.size()));
    record.passwordSwitch = account.passwordHash.isEmpty() ? 0 : 1;
    record.accountSwitch = 1;
    // The rights block of the device information holds the same masks and switches in the
    // same order (live view, playback, backup, PTZ).
    if (account.rights.size() == RightsSize) {
        // Of the 40-byte block, bytes 0 to 3 are the configuration word and bytes 4 to 23 the
        // masks and switches. Any non-zero word sets all eight operation bits. The 20-byte copy
        // runs on from liveMask through the members after it, so their order and packing in
        // SoleUserInfo must not change.
        quint32 configure = 0;
        std::memcpy(&configure, account.rights.constData(), sizeof configure);
        record.operationRights = configure ? 0xFFu : 0u;
        std::memcpy(&record.liveMask, account.rights.constData() + 4, 20);
    }
    return record;
}

QByteArray KVSimAccounts::header(int accounts)
{
    QByteArray bytes(int(HeaderSize), '\0');
    // The size word comes first and the record count follows at byte 4.
    const quint32 count = quint32(accounts);
    std::memcpy(bytes.data(), &HeaderSize, sizeof HeaderSize);
    std::memcpy(bytes.data() + 4, &count, sizeof count);
    return bytes;
}

QByteArray KVSimAccounts::rightsFromRecord(const SoleUserInfo& record)
{
    // Bit 0 of the operation rights is the configuration right the client reads from the
    // block's first byte; the other bits travel with it.
    QByteArray block(RightsSize, '\0');
    // Only the low eight bits are kept: 0x1FE becomes 0xFE, whose bit 0 is clear, so the
    // configuration right is off. Bytes 24 to 39 of the block stay zero.
    const quint32 operations = record.operationRights & 0xFFu;
    std::memcpy(block.data(), &operations, 4);
    std::memcpy(block.data() + 4, &record.liveMask, 20);
    return block;
}

// Nothing is applied until every record has passed, so a bad last record also discards the changes
// collected from earlier ones. The keep pointer must not be null.
int KVSimAccounts::take(
    const KVSimRecorder& recorder, const ParamSetRequest* request, QList<QByteArray>* keep)
{
    const QList<KVSimAccount>& accounts = recorder.accounts;
    // The count must match exactly, because the copy below takes its length from the account list
    // and not from the request.
    if (!request || accounts.isEmpty() || request->header || !request->items
        || request->itemCount != accounts.size())
        return KVAdapterFailure;
    const bool longPasswords = recorder.deviceInfoByte(CapabilitiesByte) & LongPasswordFlag;

    // Works on a copy, so blanking the passwords later does not touch the caller's memory.
    QVector<SoleUserInfo> received(accounts.size());
    std::memcpy(received.data(), request->items, size_t(accounts.size()) * RecordSize);
    QList<QPair<QByteArray, QByteArray>> changes; // user, new password
    for (int i = 0; i < received.size(); ++i) {
        const SoleUserInfo& record = received.at(i);
        quint32 size = 0;
        std::memcpy(&size, record.reserved0, sizeof size);
        // Two accounts sent in swapped order fail here, since each name is compared with the
        // account at the same index. Passwords collected so far are overwritten before returning.
        if (size != RecordSize || nameOf(record) != storedName(accounts.at(i))) {
            for (auto& change : changes)
                change.second.fill('\0');
            return KVAdapterFailure;
        }
        const QByteArray password = longPasswords
            ? fieldText(record.longPassword, int(sizeof record.longPassword))
            : fieldText(record.shortPassword, int(sizeof record.shortPassword));
        // A password the account already accepts is no change, so sending it again does not reach
        // setPassword().
        if (!password.isEmpty() && !accounts.at(i).checkPassword(password))
            changes.append({ accounts.at(i).user.toUtf8(), password });
    }
    // No check can fail from here on, so earlier contents of keep are replaced only on success.
    keep->clear();
    for (SoleUserInfo& record : received) {
        clearPasswords(record);
        keep->append(QByteArray(reinterpret_cast<const char*>(&record), int(RecordSize)));
    }
    KVAdapterCore& core = KVAdapterCore::instance();
    for (auto& change : changes) {
        core.setPassword(recorder.id, change.first, change.second);
        change.second.fill('\0');
    }
    return KVAdapterSuccess;
}

// The index of the matching account is also the index of its stored record. An unknown user, a
// missing record or one of the wrong size gives an empty array.
QByteArray KVSimAccounts::rightsAtLogin(const KVSimRecorder& recorder, const QByteArray& user)
{
    for (int i = 0; i < recorder.accounts.size(); ++i) {
        if (recorder.accounts.at(i).user.toUtf8() != user)
            continue;
        QByteArray bytes;
        if (!KVSimParamStore::storedRecord(recorder.id, ParamId, i, &bytes)
            || bytes.size() != int(RecordSize))
            return QByteArray();
        SoleUserInfo record;
        std::memcpy(&record, bytes.constData(), sizeof record);
        // A record stored for an account that has since gone is not this account's.
        if (nameOf(record) != storedName(recorder.accounts.at(i)))
            return QByteArray();
        return rightsFromRecord(record);
    }
    return QByteArray();
}

QByteArray KVSimAccounts::records(const QString& recorder)
{
    // With no accounts the loop does not run and the result is empty.
    const int count = KVAdapterCore::instance().recorderAccounts(recorder).size();
    QByteArray all;
    for (int i = 0; i < count; ++i)
        all += KVSimParamStore::recordOf(recorder, ParamId, i);
    return all;
}

void KVSimAccounts::forget()
{
    KVSimParamStore::forgetId(ParamId);
}

namespace KVAdapterControl {

QByteArray accountRecords(const QString& id)
{
    return KVSimAccounts::records(id);
}

bool acceptsPassword(const QString& id, const QByteArray& user, const QByteArray& password)
{
    // The first account with exactly this name decides; an unknown user is refused.
    for (const KVSimAccount& account : KVAdapterCore::instance().recorderAccounts(id)) {
        if (account.user.toUtf8() == user)
            return account.checkPassword(password);
    }
    return false;
}

void forgetAccountRecords()
{
    KVSimAccounts::forget();
}

} // namespace KVAdapterControl
