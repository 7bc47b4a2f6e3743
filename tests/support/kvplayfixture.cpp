/*
 * Logs in to recorders through the adapter library, starts whole-day plays on them and waits for
 * their first picture. The handle from AdapterLogins::connect goes into startDayPlay, and
 * PlayGuard::keep pairs the resulting play with that connection so that the destructor can stop
 * it. Login states arrive as Qt events at a ConnectionReceiver, whose atomic code the waiting
 * connect call polls.
 */
#include "kvplayfixture.h"

#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvosadapter.h"

#include <QDate>
#include <QTest>
#include <QTime>

#include <atomic>

namespace {

class ConnectionReceiver : public QObject
{
public:
    std::atomic<int> lastCode { -1 };

protected:
    void customEvent(QEvent* event) override
    {
        // The code counts as a connection state only when the event's type says so; the class
        // alone is not enough.
        if (auto* e = dynamic_cast<KVDeviceEvent*>(event); e && int(e->type()) == KVEventConnectionState)
            lastCode = e->code();
    }
};

} // namespace

namespace KvTest {

// Defined here because the header only forward-declares QObject, and destroying the receivers
// needs the complete type.
AdapterLogins::AdapterLogins() = default;
AdapterLogins::~AdapterLogins() = default;

KVAdapterHandle AdapterLogins::connect(
    const QByteArray& host, const QByteArray& user, const QByteArray& password, quint16 port)
{
    auto receiver = std::make_unique<ConnectionReceiver>();
    KVConnectionRequest request {};
    request.host = host.constData();
    request.port = port;
    request.user = user.constData();
    request.password = password.constData();
    request.receiver = receiver.get();
    request.context = receiver.get();
    const KVAdapterHandle connection = QKVAdapterConnectionStartEx(&request);
    ConnectionReceiver* watched = receiver.get();
    // Stored before the handle is checked, so the receiver outlives this call even when the login
    // fails, as the request handed out its raw pointer. Growth of the vector moves the owners, not
    // the receivers, so watched stays valid.
    m_receivers.push_back(std::move(receiver));
    if (!connection)
        return nullptr;
    // A bound for a login that never comes, wide enough for a loaded machine under the thread
    // sanitizer: a login that comes ends the wait at once.
    const bool loggedIn = QTest::qWaitFor([watched]() { return watched->lastCode == KVConnLoggedIn; }, 20000);
    return loggedIn ? connection : nullptr;
}

void AdapterLogins::clear()
{
    m_receivers.clear();
}

PlayGuard::~PlayGuard()
{
    // Declare the guard after the AdapterLogins it draws on: locals are destroyed in reverse
    // order, so the plays stop while their receivers still exist.
    for (const auto& [connection, play] : m_plays)
        QKVAdapterStopNetRecordPlay(connection, play, 0);
}

KVAdapterHandle PlayGuard::keep(KVAdapterHandle connection, KVAdapterHandle play)
{
    if (play)
        m_plays.emplace_back(connection, play);
    return play;
}

KVAdapterTime adapterTime(const QDate& day, const QTime& time)
{
    KVAdapterTime t {};
    // The casts check nothing: an invalid date gives zeros, while an invalid time has hour -1,
    // which becomes 255.
    t.year = quint16(day.year());
    t.month = quint8(day.month());
    t.day = quint8(day.day());
    t.hour = quint8(time.hour());
    t.minute = quint8(time.minute());
    t.second = quint8(time.second());
    return t;
}

KVAdapterHandle startDayPlay(KVAdapterHandle connection, int channel, QObject* receiver, const QDate& day,
    QWidget* surface, int typeMask)
{
    KVRecordPlayRequest request {};
    request.channel = channel;
    request.recordTypeMask = typeMask;
    request.start = adapterTime(day, QTime(0, 0, 0));
    request.end = adapterTime(day, QTime(23, 59, 59));
    request.receiver = receiver;
    request.context = receiver;
    KVRecordPlayTarget target {};
    target.surface = surface;
    target.flags = 64;
    return QKVAdapterStartNetRecordPlay(connection, &request, &target);
}

bool waitForPlayedTime(KVAdapterHandle connection, int playId, int timeoutMs)
{
    return QTest::qWaitFor(
        [connection, playId]() { return QKVAdapterGetCurPlayedTime(connection, playId, 1, 0) != 0; },
        timeoutMs);
}

} // namespace KvTest
