#pragma once

#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvosadapter.h"

#include <QByteArray>
#include <QObject>

#include <atomic>

// Connections to the simulated recorders as the adapter tests open them.
namespace KvTest {

// Starts a connection to the recorder at host (port 9000) whose events go to receiver; null when
// it does not start.
inline KVAdapterHandle startSimConnection(const QByteArray& host, const QByteArray& user,
    const QByteArray& password, QObject* receiver, int option1 = 0)
{
    KVConnectionRequest request {};
    request.host = host.constData();
    request.port = 9000;
    request.user = user.constData();
    request.password = password.constData();
    request.option1 = option1;
    request.receiver = receiver;
    request.context = receiver;
    return QKVAdapterConnectionStartEx(&request);
}

// Notes the last connection state reported.
class ConnectionSink : public QObject
{
public:
    std::atomic<int> lastCode { -1 };

protected:
    void customEvent(QEvent* event) override
    {
        if (auto* e = dynamic_cast<KVDeviceEvent*>(event); e && int(e->type()) == KVEventConnectionState)
            lastCode = e->code();
    }
};

// One connection with a receiver of its own, stopped when it goes.
template <class Sink>
struct SimSession
{
    Sink sink;
    KVAdapterHandle handle = nullptr;

    SimSession(const QByteArray& host, const QByteArray& user, const QByteArray& password)
        : handle(startSimConnection(host, user, password, &sink, 1))
    {
    }
    ~SimSession()
    {
        if (handle)
            QKVAdapterConnectionStop(handle);
    }
    SimSession(const SimSession&) = delete;
    SimSession& operator=(const SimSession&) = delete;
};

} // namespace KvTest
