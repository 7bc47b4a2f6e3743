#include "kvsimaccounts.h"

#include "kvadaptercore.h"

#include <QHash>
#include <QMutex>
#include <QVector>

#include <cstring>

namespace {

constexpr quint32 HeaderSize = sizeof(UserListHeader);
constexpr quint32 RecordSize = sizeof(SoleUserInfo);
constexpr int CapabilitiesByte = 228;
constexpr quint8 LongPasswordFlag = 0x08;

QMutex g_lock;
QHash<QString, QVector<SoleUserInfo>> g_records; // recorder -> records as last set

QByteArray nameOf(const SoleUserInfo& record)
{
    return QByteArray(record.userName, int(qstrnlen(record.userName, sizeof record.userName)));
}

QByteArray fieldText(const char* field, int width)
{
    return QByteArray(field, int(qstrnlen(field, size_t(width))));
}

SoleUserInfo freshRecord(const KVSimAccount& account)
{
    SoleUserInfo record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.reserved0, &RecordSize, sizeof RecordSize);
    const QByteArray name = account.user.toUtf8().left(int(sizeof record.userName) - 1);
    std::memcpy(record.userName, name.constData(), size_t(name.size()));
    record.passwordSwitch = account.passwordHash.isEmpty() ? 0 : 1;
    record.accountSwitch = 1;
    // The rights block of the device information holds the same masks and switches in the
    // same order (live view, playback, backup, PTZ).
    if (account.rights.size() == 40) {
        quint32 configure = 0;
        std::memcpy(&configure, account.rights.constData(), sizeof configure);
        record.operationRights = configure ? 0xFFu : 0u;
        std::memcpy(&record.liveMask, account.rights.constData() + 4, 20);
    }
    return record;
}

// The records for the recorder's accounts now: those last set when they still name the same
// accounts in the same order, else fresh ones.
QVector<SoleUserInfo> currentRecords(const QString& recorder, const QList<KVSimAccount>& accounts)
{
    QMutexLocker locker(&g_lock);
    const QVector<SoleUserInfo> stored = g_records.value(recorder);
    bool same = stored.size() == accounts.size();
    for (int i = 0; same && i < stored.size(); ++i)
        same = nameOf(stored.at(i))
            == accounts.at(i).user.toUtf8().left(int(sizeof stored.at(i).userName) - 1);
    if (same)
        return stored;
    QVector<SoleUserInfo> fresh;
    for (const KVSimAccount& account : accounts)
        fresh.append(freshRecord(account));
    return fresh;
}

void clearPasswords(SoleUserInfo& record)
{
    std::memset(record.shortPassword, 0, sizeof record.shortPassword);
    std::memset(record.shortPasswordConfirm, 0, sizeof record.shortPasswordConfirm);
    std::memset(record.longPassword, 0, sizeof record.longPassword);
    std::memset(record.longPasswordConfirm, 0, sizeof record.longPasswordConfirm);
}

} // namespace

int KVSimAccounts::query(const QString& recorder, const ParamAsyncRequest* request)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    const QList<KVSimAccount> accounts = core.recorderAccounts(recorder);
    if (!request || accounts.isEmpty())
        return KVAdapterFailure;
    if ((request->headerCallback && request->headerSize != qint32(HeaderSize))
        || (request->itemCallback && request->itemSize != qint32(RecordSize)))
        return KVAdapterFailure;

    const QVector<SoleUserInfo> answers = currentRecords(recorder, accounts);
    UserListHeader header;
    std::memset(&header, 0, sizeof header);
    const quint32 count = quint32(answers.size());
    std::memcpy(header.bytes, &HeaderSize, sizeof HeaderSize);
    std::memcpy(header.bytes + 4, &count, sizeof count);
    // The callbacks run with no lock of the library held.
    if (request->headerCallback)
        request->headerCallback(&header, request->user);
    if (request->itemCallback) {
        for (const SoleUserInfo& record : answers)
            request->itemCallback(&record, request->user);
    }
    return KVAdapterSuccess;
}

int KVSimAccounts::set(const QString& recorder, const ParamSetRequest* request)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    const QList<KVSimAccount> accounts = core.recorderAccounts(recorder);
    if (!request || accounts.isEmpty() || request->header || !request->items
        || request->itemCount != accounts.size())
        return KVAdapterFailure;

    const QByteArray info = core.recorderDeviceInfo(recorder);
    const bool longPasswords
        = info.size() > CapabilitiesByte && (quint8(info.at(CapabilitiesByte)) & LongPasswordFlag);

    QVector<SoleUserInfo> received(accounts.size());
    std::memcpy(received.data(), request->items, size_t(accounts.size()) * RecordSize);
    QList<QPair<QByteArray, QByteArray>> changes; // user, new password
    for (int i = 0; i < received.size(); ++i) {
        const SoleUserInfo& record = received.at(i);
        quint32 size = 0;
        std::memcpy(&size, record.reserved0, sizeof size);
        const QByteArray user = accounts.at(i).user.toUtf8();
        if (size != RecordSize || nameOf(record) != user.left(int(sizeof record.userName) - 1))
            return KVAdapterFailure;
        const QByteArray password = longPasswords
            ? fieldText(record.longPassword, int(sizeof record.longPassword))
            : fieldText(record.shortPassword, int(sizeof record.shortPassword));
        if (!password.isEmpty() && !accounts.at(i).checkPassword(password))
            changes.append({ user, password });
    }

    for (SoleUserInfo& record : received)
        clearPasswords(record);
    {
        QMutexLocker locker(&g_lock);
        g_records.insert(recorder, received);
    }
    for (auto& change : changes) {
        core.setPassword(recorder, change.first, change.second);
        change.second.fill('\0');
    }
    return KVAdapterSuccess;
}

QByteArray KVSimAccounts::records(const QString& recorder)
{
    const QList<KVSimAccount> accounts = KVAdapterCore::instance().recorderAccounts(recorder);
    const QVector<SoleUserInfo> answers = currentRecords(recorder, accounts);
    return QByteArray(reinterpret_cast<const char*>(answers.constData()), int(answers.size() * RecordSize));
}

void KVSimAccounts::forget()
{
    QMutexLocker locker(&g_lock);
    g_records.clear();
}

namespace KVAdapterControl {

QByteArray accountRecords(const QString& id)
{
    return KVSimAccounts::records(id);
}

bool acceptsPassword(const QString& id, const QByteArray& user, const QByteArray& password)
{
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
