// Device parameters of the simulated recorders, all held by the parameter store: the ids with
// an effect on the recorder (the accounts 505, the colour of a channel 508, the date and time
// 524) apply it there as they are set. Other parameters fail with the library's failure value
// and leave the caller's memory untouched.

#include "qkvosadapter.h"

#include "kvadaptercore.h"
#include "kvadapterlogging.h"
#include "kvparamstore.h"
#include "kvsimnetwork.h" // network record
#include "kvsimnvrstreams.h" // newer recorders' stream records
#include "kvsimparamstore.h" // parameter store
#include "kvsimtalk.h" // date-time record form (524)

#include "qkvadaptercontrol.h"

#include <QMutex>

#include <cstring>

namespace {

constexpr int ServedVideoColour = 508;

// Guards g_sent, which set calls append to and the control functions below read and clear.
QMutex g_sentLock;
QList<KVAdapterControl::SentParameter> g_sent;

// Keeps what a set sends, as sent, for the tests to compare with what the recorder served.
void noteSent(const QString& recorder, const ParamSetRequest* request)
{
    // Without a shape the record sizes are unknown, so nothing is noted for such an id.
    const KVSimParamStore::Shape* shape = KVSimParamStore::shapeOf(request->paramId);
    if (!shape)
        return;
    QList<KVAdapterControl::SentParameter> sent;
    // Channels picked by a selector, in rising order; item i belongs to entry i. A mask of 0x5
    // gives channels 0 and 2, so the second item is noted for channel 2.
    QList<int> targets;
    if (request->header) {
        quint32 size = 0;
        // The header's first word is its own size and tells the two forms apart: the parameter's
        // full header is noted as channel -1, while a ParamSelector only supplies channels. If
        // both sizes are equal, the full header wins.
        std::memcpy(&size, request->header, sizeof size);
        if (shape->headerSize > 0 && size == quint32(shape->headerSize)) {
            sent.append({ recorder, request->paramId, -1,
                QByteArray(static_cast<const char*>(request->header), shape->headerSize) });
        } else if (size == sizeof(ParamSelector)) {
            const auto* selector = static_cast<const ParamSelector*>(request->header);
            // A mask with all bits set names no single channels; targets stays empty and each item
            // is noted under its index.
            for (int channel = 0; channel < 32 && selector->channelMask != 0xFFFFFFFFu; ++channel) {
                if (selector->channelMask & (1u << channel))
                    targets.append(channel);
            }
        }
    }
    if (request->items && shape->itemSize > 0) {
        const auto* items = static_cast<const char*>(request->items);
        // A negative count gives no rounds, and at most 1024 items are read whatever the request
        // says.
        for (int i = 0; i < request->itemCount && i < 1024; ++i) {
            sent.append({ recorder, request->paramId, i < targets.size() ? targets.at(i) : i,
                QByteArray(items + qsizetype(i) * shape->itemSize, shape->itemSize) });
        }
    }
    // The list is complete before the lock is taken, so the records of one call stay together in
    // g_sent.
    QMutexLocker locker(&g_sentLock);
    g_sent.append(sent);
}

} // namespace

bool kvParamStoredColour(const QString& recorder, int channel, VideoColorRecord* record)
{
    if (!record || channel < 0)
        return false;
    const QByteArray bytes = KVSimParamStore::recordOf(recorder, ServedVideoColour, channel);
    // A null record or negative channel leaves the caller's memory alone, but from here on a
    // failure leaves the record zeroed. Bytes of another size are refused, not copied in part.
    std::memset(record, 0, sizeof(*record));
    if (bytes.size() != int(sizeof(VideoColorRecord)))
        return false;
    std::memcpy(record, bytes.constData(), sizeof(*record));
    return true;
}

void kvParamForget()
{
    // Reaches KVSimTalk only; the noted parameters are dropped separately by
    // clearSentParameters().
    KVSimTalk::forget(); // date-time record form (524)
}

int QKVAdapterQueryParamEx(KVAdapterHandle connection, const ParamRequest* request)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    // The request must be checked before enterCall(), because its fields are read for the
    // arguments.
    if (!core.isReady() || !request)
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall(
            "QKVAdapterQueryParamEx", connection, { request->paramId, request->headerSize }, &forced))
        return forced;
    const QString recorder = core.recorderOf(connection);
    if (recorder.isEmpty())
        return KVAdapterFailure;
    // An id with a shape is left wholly to the store, whose result is returned unchanged.
    if (KVSimParamStore::shapeOf(request->paramId))
        return KVSimParamStore::queryOf(recorder, request);
    qCDebug(lcAdapter) << "parameter" << request->paramId << "is not served by the simulated recorders yet";
    return KVAdapterFailure;
}

// Takes the same steps as QKVAdapterQueryParamEx, but hands the request to the store's
// asynchronous query.
int QKVAdapterQueryParam(KVAdapterHandle connection, const ParamAsyncRequest* request)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady() || !request)
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall("QKVAdapterQueryParam", connection, { request->paramId, request->itemSize }, &forced))
        return forced;
    const QString recorder = core.recorderOf(connection);
    if (recorder.isEmpty())
        return KVAdapterFailure;
    if (KVSimParamStore::shapeOf(request->paramId))
        return KVSimParamStore::queryAsyncOf(recorder, request);
    qCDebug(lcAdapter) << "parameter" << request->paramId << "is not served by the simulated recorders yet";
    return KVAdapterFailure;
}

int QKVAdapterSetParam(KVAdapterHandle connection, const ParamSetRequest* request)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady() || !request)
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall("QKVAdapterSetParam", connection, { request->paramId, request->itemCount }, &forced))
        return forced;
    const QString recorder = core.recorderOf(connection);
    if (recorder.isEmpty())
        return KVAdapterFailure;
    // Noted before the request is handed on, so a set that the recorder then refuses is noted too.
    // A forced result or an unknown recorder returns earlier and leaves no note.
    noteSent(recorder, request);
    // The order decides who handles an id: the specialised handlers are asked first, and the
    // general store gets what neither of them serves.
    if (KVSimNvrStreams::serves(request->paramId)) // newer recorders' stream records
        return KVSimNvrStreams::set(recorder, request);
    if (KVSimNetwork::serves(request->paramId)) // network record
        return KVSimNetwork::set(recorder, request);
    if (KVSimParamStore::shapeOf(request->paramId))
        return KVSimParamStore::setOf(recorder, request);
    qCDebug(lcAdapter) << "parameter" << request->paramId << "is not served by the simulated recorders yet";
    return KVAdapterFailure;
}

namespace KVAdapterControl {

QList<SentParameter> sentParameters()
{
    QMutexLocker locker(&g_sentLock);
    // The copy is made while the lock is held, so later sets don't change the caller's list.
    return g_sent;
}

void clearSentParameters()
{
    QMutexLocker locker(&g_sentLock);
    g_sent.clear();
}

} // namespace KVAdapterControl
