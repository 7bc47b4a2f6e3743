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

#include <cstring>

namespace {

constexpr int ServedVideoColour = 508;

} // namespace

bool kvParamStoredColour(const QString& recorder, int channel, VideoColorRecord* record)
{
    if (!record || channel < 0)
        return false;
    const QByteArray bytes = KVSimParamStore::recordOf(recorder, ServedVideoColour, channel);
    std::memset(record, 0, sizeof(*record));
    if (bytes.size() != int(sizeof(VideoColorRecord)))
        return false;
    std::memcpy(record, bytes.constData(), sizeof(*record));
    return true;
}

void kvParamForget()
{
    KVSimTalk::forget(); // date-time record form (524)
}

int QKVAdapterQueryParamEx(KVAdapterHandle connection, const ParamRequest* request)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady() || !request)
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall(
            "QKVAdapterQueryParamEx", connection, { request->paramId, request->headerSize }, &forced))
        return forced;
    const QString recorder = core.recorderOf(connection);
    if (recorder.isEmpty())
        return KVAdapterFailure;
    if (KVSimParamStore::shapeOf(request->paramId))
        return KVSimParamStore::queryOf(recorder, request);
    qCDebug(lcAdapter) << "parameter" << request->paramId << "is not served by the simulated recorders yet";
    return KVAdapterFailure;
}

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
    if (KVSimNvrStreams::serves(request->paramId)) // newer recorders' stream records
        return KVSimNvrStreams::set(recorder, request);
    if (KVSimNetwork::serves(request->paramId)) // network record
        return KVSimNetwork::set(recorder, request);
    if (KVSimParamStore::shapeOf(request->paramId))
        return KVSimParamStore::setOf(recorder, request);
    qCDebug(lcAdapter) << "parameter" << request->paramId << "is not served by the simulated recorders yet";
    return KVAdapterFailure;
}
