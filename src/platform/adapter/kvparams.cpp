// Device parameters of the simulated recorders. Served: the recorder's accounts (505), the
// colour of a channel (508) and the recorder's date and time (524). Other parameters fail with
// the library's failure value and leave the caller's memory untouched.

#include "qkvosadapter.h"

#include "kvadaptercore.h"
#include "kvadapterlogging.h"
#include "kvparamstore.h"
#include "kvsimaccounts.h" // recorder accounts (505)
#include "kvsimparamstore.h" // parameter store
#include "kvsimtalk.h" // date-time record form (524)

#include <QDateTime>
#include <QHash>
#include <QMutex>

#include <cstring>

namespace {

constexpr int ServedVideoColour = 508;
constexpr int ServedDateTime = 524;
constexpr quint32 DateTimeSize = 88;
constexpr quint32 DateTimeOldSize = 72;
constexpr quint8 DefaultColourValue = 32;

QMutex g_lock;
QHash<QString, QHash<int, VideoColorRecord>> g_colours; // recorder -> channel -> record

VideoColorRecord defaultColour(int channel)
{
    VideoColorRecord record {};
    record.size = sizeof(VideoColorRecord);
    record.channelMask = quint32(1) << channel;
    record.colour = record.brightness = record.contrast = record.saturation = DefaultColourValue;
    return record;
}

VideoColorRecord colourOf(const QString& recorder, int channel)
{
    QMutexLocker locker(&g_lock);
    return g_colours.value(recorder).value(channel, defaultColour(channel));
}

// The one channel a mask names, -1 when it names none or several, or one beyond the recorder's.
int singleChannel(quint32 mask, int channels)
{
    if (mask == 0 || (mask & (mask - 1)) != 0)
        return -1;
    int channel = 0;
    while (!(mask & (quint32(1) << channel)))
        ++channel;
    return channel < channels ? channel : -1;
}

void fillDateTime(KVDateTimeRecord* record, qint64 deviceTimeUs)
{
    std::memset(record, 0, sizeof(*record));
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(deviceTimeUs / 1000, Qt::UTC);
    record->size = DateTimeSize;
    record->blockSize = 44;
    record->yearSince2000 = quint16(qMax(0, time.date().year() - 2000));
    record->month = quint8(time.date().month());
    record->day = quint8(time.date().day());
    record->hour = quint8(time.time().hour());
    record->minute = quint8(time.time().minute());
    record->second = quint8(time.time().second());
}

bool readDateTime(const KVDateTimeRecord& record, qint64* deviceTimeUs)
{
    const QDate date(2000 + record.yearSince2000, record.month, record.day);
    const QTime time(record.hour, record.minute, record.second);
    if (!date.isValid() || !time.isValid())
        return false;
    *deviceTimeUs = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() * 1000;
    return true;
}

} // namespace

bool kvParamStoredColour(const QString& recorder, int channel, VideoColorRecord* record)
{
    if (!record || channel < 0)
        return false;
    *record = colourOf(recorder, channel);
    return true;
}

void kvParamForget()
{
    QMutexLocker locker(&g_lock);
    g_colours.clear();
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
    if (request->paramId == ServedDateTime && request->header && request->headerSize > 0) {
        KVDateTimeRecord record;
        fillDateTime(&record, core.recorderClock(recorder));
        // Older recorders answer the 72-byte form (524)
        if (KVSimTalk::answersOldDateTimeForm(recorder)) {
            record.size = DateTimeOldSize;
            std::memcpy(request->header, &record, size_t(qMin<qint32>(request->headerSize, DateTimeOldSize)));
            return KVAdapterSuccess;
        }
        std::memcpy(request->header, &record, size_t(qMin<qint32>(request->headerSize, sizeof(record))));
        return KVAdapterSuccess;
    }
    // Parameter store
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
    if (request->paramId == ServedVideoColour) {
        const auto* selector = static_cast<const ParamSelector*>(request->input);
        if (!selector || selector->size != sizeof(ParamSelector)
            || request->itemSize != sizeof(VideoColorRecord))
            return KVAdapterFailure;
        const int channels = qMin(core.channelCountOf(recorder), 32);
        QList<VideoColorRecord> answers;
        for (int channel = 0; channel < channels; ++channel) {
            if (selector->channelMask & (quint32(1) << channel))
                answers.append(colourOf(recorder, channel));
        }
        if (answers.isEmpty())
            return KVAdapterFailure;
        // The callbacks run with no lock of the library held.
        if (request->headerCallback)
            request->headerCallback(nullptr, request->user);
        if (request->itemCallback) {
            for (const VideoColorRecord& record : std::as_const(answers))
                request->itemCallback(&record, request->user);
        }
        return KVAdapterSuccess;
    }
    // Recorder accounts (505)
    if (request->paramId == KVSimAccounts::ParamId)
        return KVSimAccounts::query(recorder, request);
    // Parameter store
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
    if (request->paramId == ServedVideoColour) {
        if (!request->items || request->itemCount != 1)
            return KVAdapterFailure;
        VideoColorRecord record;
        std::memcpy(&record, request->items, sizeof(record));
        const int channel = singleChannel(record.channelMask, qMin(core.channelCountOf(recorder), 32));
        if (record.size != sizeof(VideoColorRecord) || channel < 0)
            return KVAdapterFailure;
        QMutexLocker locker(&g_lock);
        if (record.restoreDefaults)
            g_colours[recorder].remove(channel);
        else
            g_colours[recorder].insert(channel, record);
        return KVAdapterSuccess;
    }
    if (request->paramId == ServedDateTime) {
        if (!request->header)
            return KVAdapterFailure;
        quint32 size = 0;
        std::memcpy(&size, request->header, sizeof(size));
        if (size != DateTimeSize && size != DateTimeOldSize)
            return KVAdapterFailure;
        // An older recorder knows only the 72-byte form (524)
        if (KVSimTalk::answersOldDateTimeForm(recorder) && size != DateTimeOldSize)
            return KVAdapterFailure;
        KVDateTimeRecord record {};
        std::memcpy(&record, request->header, size);
        qint64 time = 0;
        if (!readDateTime(record, &time))
            return KVAdapterFailure;
        return core.setRecorderClock(recorder, time) ? KVAdapterSuccess : KVAdapterFailure;
    }
    // Recorder accounts (505)
    if (request->paramId == KVSimAccounts::ParamId)
        return KVSimAccounts::set(recorder, request);
    // Parameter store
    if (KVSimParamStore::shapeOf(request->paramId))
        return KVSimParamStore::setOf(recorder, request);
    qCDebug(lcAdapter) << "parameter" << request->paramId << "is not served by the simulated recorders yet";
    return KVAdapterFailure;
}
