/*
 * Translates between the bytes of a network record and a simulated recorder's place on the
 * network. On a query, defaultRecord and answerWith go through fillPlace, which writes the
 * recorder's addresses, ports and mode over the record. On a set, the values are read back at the
 * same offsets, checked, stored through KVSimParamStore and passed as a KVSimNetworkPlace to
 * KVAdapterCore::moveRecorder. A lock-guarded set of recorder ids switches off this translation
 * for the recorders it names, leaving only the stored bytes.
 */
#include "kvsimnetwork.h"

#include "kvadaptercore.h"
#include "kvsimparamstore.h"
#include "kvsimrecorder.h"

#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QtEndian>

#include <cstring>

namespace KVSimNetwork {

namespace {

constexpr int IdNetwork = 511;
constexpr int RecordSize = 272;
constexpr int OffsetAddress = 4;
constexpr int OffsetMask = 8;
constexpr int OffsetGateway = 12;
constexpr int OffsetMediaPort = 16;
constexpr int OffsetWebPort = 20;
constexpr int OffsetMode = 24;
constexpr int OffsetFirstDns = 28;
constexpr int OffsetSecondDns = 32;
constexpr int ModeFixed = 2;

void putOctets(QByteArray& record, int offset, const QString& dotted)
{
    const QStringList parts = dotted.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        record[offset + i] = char(i < parts.size() ? quint8(parts.at(i).toUInt()) : 0);
}

QString dottedAt(const char* record, int offset)
{
    const auto* bytes = reinterpret_cast<const quint8*>(record + offset);
    return QStringLiteral("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]);
}

quint32 wordAt(const char* record, int offset)
{
    return qFromLittleEndian<quint32>(record + offset);
}

// Recorders whose network record answers as it is held (see answerAsHeld).
QMutex g_heldLock;
QSet<QString> g_answeredAsHeld;

// Takes g_heldLock itself, so a caller must not already hold that non-recursive mutex.
bool answersAsHeld(const QString& recorderId)
{
    QMutexLocker locker(&g_heldLock);
    return g_answeredAsHeld.contains(recorderId);
}

void fillPlace(const KVSimRecorder& recorder, QByteArray& record)
{
    putOctets(record, OffsetAddress, recorder.address);
    putOctets(record, OffsetMask, recorder.netMask);
    putOctets(record, OffsetGateway, recorder.gateway);
    putOctets(record, OffsetFirstDns, recorder.extraAddress1);
    putOctets(record, OffsetSecondDns, recorder.extraAddress2);
    qToLittleEndian(quint32(recorder.port), record.data() + OffsetMediaPort);
    qToLittleEndian(recorder.webPort, record.data() + OffsetWebPort);
    // The mode is clamped to 0-3, the range set() accepts, so a client can send back a record it
    // was given.
    record[OffsetMode] = char(quint8(qBound(0, int(recorder.mode), 3)));
}

} // namespace

void answerAsHeld(const QString& recorderId, bool asHeld)
{
    QMutexLocker locker(&g_heldLock);
    if (asHeld)
        g_answeredAsHeld.insert(recorderId);
    else
        g_answeredAsHeld.remove(recorderId);
}

void forgetAnswersAsHeld()
{
    QMutexLocker locker(&g_heldLock);
    g_answeredAsHeld.clear();
}

bool serves(int paramId)
{
    return paramId == IdNetwork;
}

QByteArray defaultRecord(const KVSimRecorder& recorder)
{
    QByteArray record(RecordSize, '\0');
    qToLittleEndian(quint32(RecordSize), record.data());
    fillPlace(recorder, record);
    return record;
}

void answerWith(const KVSimRecorder& recorder, QByteArray& record)
{
    // fillPlace writes at fixed offsets, so a shorter record is left as it is rather than written
    // past its end.
    if (record.size() < RecordSize || answersAsHeld(recorder.id))
        return;
    fillPlace(recorder, record);
}

// Every check comes before the store, and the store before the move, so a request refused at
// either stage leaves the recorder where it was.
int set(const QString& recorderId, const ParamSetRequest* request)
{
    if (!request || request->paramId != IdNetwork || !request->header || request->items
        || request->itemCount != 0)
        return KVAdapterFailure;
    const auto* record = static_cast<const char*>(request->header);
    if (wordAt(record, 0) != quint32(RecordSize))
        return KVAdapterFailure;
    // A record answered as held is only held: the recorder stays where it is on the network.
    if (answersAsHeld(recorderId))
        return KVSimParamStore::setOf(recorderId, request);
    const quint32 mediaPort = wordAt(record, OffsetMediaPort);
    const quint32 webPort = wordAt(record, OffsetWebPort);
    const int mode = quint8(record[OffsetMode]);
    const QString address = dottedAt(record, OffsetAddress);
    // A recorder set to a port it cannot open, or to no address, could never be reached again.
    if (mediaPort == 0 || mediaPort > 65535 || webPort == 0 || webPort > 65535 || mode > 3)
        return KVAdapterFailure;
    if (mode == ModeFixed
        && (address == QLatin1String("0.0.0.0") || address == QLatin1String("255.255.255.255")))
        return KVAdapterFailure;
    const int result = KVSimParamStore::setOf(recorderId, request);
    if (result != KVAdapterSuccess)
        return result;
    KVSimNetworkPlace place;
    // Only a fixed address is the client's to choose; the others the network gives, and the
    // simulated network keeps giving the recorder the address it has.
    place.address = mode == ModeFixed ? address : QString();
    place.netMask = mode == ModeFixed ? dottedAt(record, OffsetMask) : QString();
    place.gateway = mode == ModeFixed ? dottedAt(record, OffsetGateway) : QString();
    // The DNS addresses are taken in every mode, unlike the address, mask and gateway.
    place.firstDns = dottedAt(record, OffsetFirstDns);
    place.secondDns = dottedAt(record, OffsetSecondDns);
    // The narrowing loses nothing, because ports above 65535 were refused above.
    place.mediaPort = quint16(mediaPort);
    place.webPort = webPort;
    place.mode = mode;
    return KVAdapterCore::instance().moveRecorder(recorderId, place) ? KVAdapterSuccess : KVAdapterFailure;
}

} // namespace KVSimNetwork

#include "kvsimfleet.h"

// Holds the core's lock from lookup to storing, so other code using that lock never sees a new
// address with an old port. False when no recorder has this id.
bool KVAdapterCore::moveRecorder(const QString& id, const KVSimNetworkPlace& place)
{
    QMutexLocker locker(&m_lock);
    KVSimRecorder* r = recorder(id);
    if (!r)
        return false;
    if (!place.address.isEmpty())
        r->address = place.address;
    if (!place.netMask.isEmpty())
        r->netMask = place.netMask;
    if (!place.gateway.isEmpty())
        r->gateway = place.gateway;
    // These have no empty check: an empty DNS address would replace the present one.
    r->extraAddress1 = place.firstDns;
    r->extraAddress2 = place.secondDns;
    r->port = place.mediaPort;
    r->webPort = place.webPort;
    r->mode = place.mode;
    // Without a store the move lasts only in memory.
    if (m_store)
        m_store->storeNetwork(*r);
    return true;
}
