#pragma once

#include "platform/adapter/qkvadapterrecords.h"

#include <QByteArray>

#include <memory>
#include <utility>
#include <vector>

class QDate;
class QTime;
class QObject;
class QWidget;

// Remote plays of the simulated recorders' recordings, driven through the library alone: the
// logins they need, the whole-day play the playback tile asks for, and the waits on them.
namespace KvTest {

// Connections to the simulated recorders. Each gets a receiver of its own that notes the
// connection states; the receivers live as long as this.
class AdapterLogins
{
public:
    AdapterLogins();
    ~AdapterLogins();

    // Starts a connection and waits (twenty seconds at most) until it is logged in; null when it
    // does not get there.
    KVAdapterHandle connect(
        const QByteArray& host, const QByteArray& user, const QByteArray& password, quint16 port = 9000);
    // Forgets the receivers; call once the library has let go of their connections.
    void clear();

private:
    std::vector<std::unique_ptr<QObject>> m_receivers;
};

// Stops the plays it keeps when it goes, whichever way a test function leaves.
class PlayGuard
{
public:
    PlayGuard() = default;
    ~PlayGuard();
    PlayGuard(const PlayGuard&) = delete;
    PlayGuard& operator=(const PlayGuard&) = delete;

    // Keeps the play (a null one is not kept) and returns it.
    KVAdapterHandle keep(KVAdapterHandle connection, KVAdapterHandle play);

private:
    std::vector<std::pair<KVAdapterHandle, KVAdapterHandle>> m_plays;
};

// The library's form of a time of the day.
KVAdapterTime adapterTime(const QDate& day, const QTime& time);

// Starts the play of the channel's recordings of the whole day (types of the mask, -1 all), as
// the playback tile asks for it, drawn into the surface when there is one.
KVAdapterHandle startDayPlay(KVAdapterHandle connection, int channel, QObject* receiver, const QDate& day,
    QWidget* surface = nullptr, int typeMask = -1);

// Waits until the play has a played time, that is until its first picture came; false after
// timeoutMs.
bool waitForPlayedTime(KVAdapterHandle connection, int playId, int timeoutMs = 5000);

} // namespace KvTest
