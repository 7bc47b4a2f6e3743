#pragma once

#include "kvsimconnectionfixture.h"

#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadapterrecords.h"
#include "platform/adapter/qkvosadapter.h"

#include <QList>
#include <QTest>

#include <cstring>

// Connections that log in with an account, and the account records (505) as the adapter tests
// read and write them.
namespace KvTest {

// The connection state codes a connection reports.
class StateSink : public QObject
{
public:
    QList<int> codes;

protected:
    void customEvent(QEvent* event) override
    {
        auto* e = dynamic_cast<KVDeviceEvent*>(event);
        if (e && int(e->type()) == KVEventConnectionState)
            codes.append(e->code());
    }
};

// One connection, stopped when it goes.
struct AccountSession : SimSession<StateSink>
{
    AccountSession(const QByteArray& host, const QByteArray& user, const QByteArray& password)
        : SimSession(host, user, password)
    {
    }
    // The first answer to the login: 101 logged in, 106 refused, -1 none in time.
    int loginAnswer()
    {
        if (!QTest::qWaitFor([this] {
                return sink.codes.contains(KVConnLoggedIn) || sink.codes.contains(KVConnLoginRefused);
            }))
            return -1;
        return sink.codes.contains(KVConnLoggedIn) ? KVConnLoggedIn : KVConnLoginRefused;
    }
};

// What a query of the accounts answered.
struct AccountsAnswer
{
    QList<QByteArray> headers;
    QList<SoleUserInfo> records;

    static void onHeader(const void* record, void* user)
    {
        static_cast<AccountsAnswer*>(user)->headers.append(QByteArray(static_cast<const char*>(record), 48));
    }
    static void onRecord(const void* record, void* user)
    {
        SoleUserInfo copy;
        std::memcpy(&copy, record, sizeof copy);
        static_cast<AccountsAnswer*>(user)->records.append(copy);
    }
};

inline int queryAccounts(KVAdapterHandle handle, AccountsAnswer* answer)
{
    const ParamAsyncRequest request { 505, nullptr, 48, &AccountsAnswer::onHeader, 144, &AccountsAnswer::onRecord,
        answer, 0 };
    return QKVAdapterQueryParam(handle, &request);
}

inline int setAccounts(KVAdapterHandle handle, const QList<SoleUserInfo>& records, const void* header = nullptr)
{
    const ParamSetRequest request { 505, header, records.constData(), int(records.size()), 0 };
    return QKVAdapterSetParam(handle, &request);
}

} // namespace KvTest
