#include "kvsimparamstore.h"
#include "kvsimalarmparams.h" // alarm inputs, video diagnosis and device exceptions
#include "kvsimupgrade.h" // serial PTZ and automatic upgrade

#include "kvadaptercore.h"
#include "kvadapterlogging.h"
#include "kvsimaccounts.h"
#include "kvsimanalytics.h" // perimeter rules and object areas
#include "kvsimcloud.h"
#include "kvsimddns.h" // dynamic DNS
#include "kvsimemail.h" // e-mail settings and hours
#include "kvsimfleet.h"
#include "kvsimimage.h" // on-screen text and camera image
#include "kvsimipcameras.h" // IP cameras on the channels
#include "kvsimlivedisplay.h" // live display, mobile stream and lens switch
#include "kvsimmasks.h" // privacy masks and recording schedules take effect
#include "kvsimmotion.h" // motion detection
#include "kvsimnetservices.h"
#include "kvsimnetwork.h" // network record
#include "kvsimnvrstreams.h" // newer recorders' stream records
#include "kvsimoldstreams.h" // older stream encodings
#include "kvsimrecorder.h"
#include "kvsimschedules.h" // week schedules
#include "kvsimsystemparams.h" // factory defaults by category
#include "kvsimtalk.h"

#include "platform/records/cloudrecords.h"
#include "platform/records/ddnsrecord.h"
#include "platform/records/emailrecords.h"
#include "platform/records/ipcsearchentry.h"
#include "platform/records/lensshaderecord.h"
#include "platform/records/motionchannelrecord.h"
#include "platform/records/recpararecords.h"
#include "platform/records/schedulerecords.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSaveFile>

#include <cstring>

namespace KVSimParamStore {

namespace {

using S = Shape;

// Records of every parameter id the client exchanges, at their sizes.
const Shape Shapes[] = {
    { 501, 8, 104, S::PerChannel, 0 },
    { 502, 404, 0, S::None, 0 },
    { 503, 528, 40, S::Disks, 0 },
    { 507, 8, 24, S::PerChannel, 0 },
    { 509, 0, 108, S::PerChannel, 0 },
    { 510, 0, 276, S::PerChannel, 0 },
    { 511, 272, 0, S::None, 0 },
    { DdnsRecord::ParamId, DdnsRecord::Size, 0, S::None, 0 },
    { EmailRecord::ParamId, EmailRecord::Size, 0, S::None, 0 },
    { MotionChannelRecord::ParamId, 0, MotionChannelRecord::Size, S::PerChannel, 0 },
    { 517, 0, 32, S::Fixed, 3 },
    { 518, 0, 40, S::PerChannel, 0 },
    { RecParaHeader::ParamId, RecParaHeader::Size, RecParaItem::Size, S::PerChannel, 0 },
    { RecordScheduleRecord::ParamId, 0, RecordScheduleRecord::Size, S::PerChannel, 0 },
    { 521, 0, 0, S::None, 0 },
    { 525, 272, 0, S::None, 0 },
    { 526, 0, 24, S::PerChannel, 0 },
    { 527, 84, 0, S::None, 0 },
    { EmailScheduleRecord::ParamId, EmailScheduleRecord::Size, 0, S::None, 0 },
    { 530, 0, 416, S::PerChannel, 0 },
    { 531, 0, 40, S::PerChannel, 0 },
    { 545, 0, 24, S::PerChannel, 0 },
    { 548, 84, 0, S::None, 0 },
    { 549, 256, 0, S::None, 0 },
    { CloudStorageBasicRecord::ParamId, CloudStorageBasicRecord::Size, 0, S::None, 0 },
    { CloudEmailBasicRecord::ParamId, CloudEmailBasicRecord::Size, 0, S::None, 0 },
    { 556, 88, 0, S::None, 0 },
    { 558, 24, 0, S::None, 0 },
    { CloudStorageRecord::ParamId, CloudStorageRecord::Size, 0, S::None, 0 },
    { CloudEmailRecord::ParamId, CloudEmailRecord::Size, 0, S::None, 0 },
    { 566, 0, 288, S::PerChannel, 0 },
    { 567, 0, 40, S::PerChannel, 0 },
    { 568, 0, 296, S::PerChannel, 0 },
    { 570, 0, 124, S::PerChannel, 0 },
    { 571, 0, 124, S::PerChannel, 0 },
    { 572, 0, 124, S::PerChannel, 0 },
    { 573, 0, 76, S::PerChannel, 0 },
    { EmailScheduleHeader::ParamId, EmailScheduleHeader::Size, WeekScheduleRecord::Size, S::PerChannel, 0 },
    { 583, 104, 0, S::None, 0 },
    { WeekScheduleRecord::ParamIdAnalysis, 0, WeekScheduleRecord::Size, S::PerChannel, 0 },
    { 587, 0, 104, S::PerChannel, 0 },
    { LensShadeRecord::ParamId, LensShadeRecord::Size, 0, S::None, 0 },
    // Ids with an effect on the recorder.
    { 505, 48, 144, S::Accounts, 0 },
    { 508, 0, 16, S::PerChannel, 0 },
    { 524, 88, 0, S::None, 0 },
};

constexpr int IdAccounts = 505;
constexpr int IdColour = 508;
constexpr int IdDateTime = 524;
constexpr quint32 DateTimeSize = 88;
constexpr quint32 DateTimeOldSize = 72;

constexpr int ItemHeader = -1;

// What the client changed, per recorder: "<id>" for the header, "<id>/<n>" for item n.
struct Changes
{
    QHash<QString, QByteArray> records;
};

QMutex g_lock;
QHash<QString, Changes> g_changes; // recorder -> changes
bool g_loaded = false;

QString keyOf(int id, int item)
{
    return item == ItemHeader ? QString::number(id) : QStringLiteral("%1/%2").arg(id).arg(item);
}

QString storePath()
{
    return KVSimFleet::defaultDataFolder() + QStringLiteral("/parameters.json");
}

// Reads the data folder's file once; a damaged file is ignored (the defaults apply).
void loadLocked()
{
    if (g_loaded)
        return;
    g_loaded = true;
    g_changes.clear();
    QFile file(storePath());
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024) {
        qCWarning(lcAdapter) << "stored parameters not readable; the recorders' defaults apply";
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcAdapter) << "stored parameters damaged; the recorders' defaults apply";
        return;
    }
    const QJsonObject recorders = document.object();
    for (auto r = recorders.begin(); r != recorders.end(); ++r) {
        const QJsonObject records = r.value().toObject();
        Changes& changes = g_changes[r.key()];
        for (auto it = records.begin(); it != records.end(); ++it) {
            const QByteArray bytes = QByteArray::fromBase64(it.value().toString().toLatin1());
            const int id = it.key().section(QLatin1Char('/'), 0, 0).toInt();
            const Shape* shape = shapeOf(id);
            const bool item = it.key().contains(QLatin1Char('/'));
            // A record of another size than the id's is not the recorder's: skipped.
            if (shape && bytes.size() == (item ? shape->itemSize : shape->headerSize))
                changes.records.insert(it.key(), bytes);
        }
    }
}

void saveLocked()
{
    QJsonObject recorders;
    for (auto r = g_changes.cbegin(); r != g_changes.cend(); ++r) {
        QJsonObject records;
        for (auto it = r->records.cbegin(); it != r->records.cend(); ++it)
            records.insert(it.key(), QString::fromLatin1(it.value().toBase64()));
        recorders.insert(r.key(), records);
    }
    QDir().mkpath(KVSimFleet::defaultDataFolder());
    QSaveFile file(storePath());
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcAdapter) << "parameters not stored:" << file.errorString();
        return;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(recorders).toJson(QJsonDocument::Compact));
    if (!file.commit())
        qCWarning(lcAdapter) << "parameters not stored:" << file.errorString();
}

void putWord(QByteArray& record, int offset, quint32 value)
{
    if (offset + 4 <= record.size())
        std::memcpy(record.data() + offset, &value, 4);
}

void putText(QByteArray& record, int offset, int width, const QString& text)
{
    const QByteArray bytes = text.toUtf8().left(width - 1);
    if (offset + width <= record.size())
        std::memcpy(record.data() + offset, bytes.constData(), size_t(bytes.size()));
}

quint32 wordAt(const void* record)
{
    quint32 value = 0;
    std::memcpy(&value, record, sizeof(value));
    return value;
}

// The record a recorder has before the client changes it: its size word, and what the
// profile and fleet entry say where the client reads it.
QByteArray defaultRecord(const KVSimRecorder& recorder, const Shape& shape, int item)
{
    if (KVSimLiveDisplay::serves(shape.id)) // live display, mobile stream and lens switch
        return KVSimLiveDisplay::defaultRecord(recorder, shape.id, item);
    if (KVSimOldStreams::serves(shape.id)) // older stream encodings
        return KVSimOldStreams::defaultRecord(recorder, shape.id, item);
    const int size = item == ItemHeader ? shape.headerSize : shape.itemSize;
    QByteArray record(size, '\0');
    putWord(record, 0, quint32(size));
    if (KVSimNvrStreams::serves(shape.id) && item != ItemHeader) // newer recorders' stream records
        return KVSimNvrStreams::defaultRecord(recorder, shape.id, item);
    if (KVSimAlarmParams::serves(shape.id) && item != ItemHeader) // alarm inputs, diagnosis, exceptions
        return KVSimAlarmParams::defaultRecord(recorder, shape.id, item);
    if (KVSimIpCameras::serves(shape.id) && item != ItemHeader) // IP cameras on the channels
        return KVSimIpCameras::defaultRecord(recorder, item);
    if (KVSimMotion::serves(shape.id) && item != ItemHeader) // motion detection over the whole picture
        return KVSimMotion::defaultRecord(recorder, item);
    if (KVSimNetServices::serves(shape.id) && item == ItemHeader) // mobile access, RTSP, system id, FTP
        return KVSimNetServices::defaultRecord(recorder, shape.id);
    if (KVSimCloud::serves(shape.id) && item == ItemHeader) // cloud storage and cloud e-mail
        return KVSimCloud::defaultRecord(recorder, shape.id);
    if (KVSimImage::serves(shape.id)) // on-screen text and camera image
        return KVSimImage::defaultRecord(recorder, shape.id, item);
    if (KVSimAnalytics::serves(shape.id) && item != ItemHeader) // perimeter rules and object areas
        return KVSimAnalytics::defaultRecord(recorder, shape.id, item);
    if (KVSimEmail::serves(shape.id) && item == ItemHeader) // e-mail settings and hours
        return KVSimEmail::defaultRecord(recorder, shape.id);
    if (KVSimDdns::serves(shape.id) && item == ItemHeader) // dynamic DNS
        return KVSimDdns::defaultRecord(recorder);
    switch (shape.id) {
    case IdAccounts:
        if (item == ItemHeader)
            return KVSimAccounts::header(int(recorder.accounts.size()));
        if (item < recorder.accounts.size()) {
            const SoleUserInfo fresh = KVSimAccounts::freshRecord(recorder.accounts.at(item));
            std::memcpy(record.data(), &fresh, sizeof fresh);
        }
        break;
    case IdColour: {
        VideoColorRecord colour {};
        colour.size = sizeof(VideoColorRecord);
        colour.channelMask = item < 32 ? quint32(1) << item : 0;
        // The middle of the recorder's range: the camera's own picture, whatever the range.
        const auto neutral = quint8(KVSimImage::neutralColourOf(KVSimImage::colourMaximumOf(recorder)));
        colour.colour = colour.brightness = colour.contrast = colour.saturation = neutral;
        std::memcpy(record.data(), &colour, sizeof colour);
        break;
    }
    case IdDateTime:
        putWord(record, 4, 44); // date-time block size; the clock fills the rest when answered
        break;
    case 502: // information: name, number, firmware
        putText(record, 4, 36, recorder.name.isEmpty() ? recorder.id : recorder.name);
        putWord(record, 40, 1);
        putText(record, 45, 36, recorder.cloudId);
        putText(record, 81, 36, recorder.firmware);
        putText(record, 117, 36, recorder.mac);
        putText(record, 153, 36, recorder.address);
        putText(record, 225, 19, recorder.hardwareVersion);
        putWord(record, 244, quint32(recorder.channelCount()));
        putWord(record, 248, quint32(recorder.channelCount())); // video inputs
        putText(record, 256, 36, recorder.kernelVersion);
        putText(record, 292, 48, recorder.webVersion);
        break;
    case 503:
        if (item != ItemHeader) {
            putWord(record, 4, quint32(1) << item);
            putWord(record, 8, 1); // in use
            putWord(record, 16, 1000u * 1024u);
            putWord(record, 24, 2000u * 1024u);
            putWord(record, 32, quint32(item + 1));
        }
        break;
    case 511: // network record
        return KVSimNetwork::defaultRecord(recorder);
    case 526:
    case 545:
    case 570:
    case 571:
    case 572: {
        const bool sub = shape.id != 570;
        const KVSimStreamFormat format = recorder.streamFormat(item, sub);
        putWord(record, 4, quint32(item));
        putWord(record, 8, quint32(format.width));
        putWord(record, 12, quint32(format.height));
        putWord(record, 16, quint32(format.framesPerSecond));
        break;
    }
    default:
        if (shape.items == Shape::PerChannel && item != ItemHeader)
            putWord(record, 4, item < 32 ? quint32(1) << item : 0); // the channel the record is of
        KVSimUpgrade::fillDefaultRecord(shape.id, item, record); // serial PTZ and automatic upgrade
        break;
    }
    if (KVSimSchedules::serves(shape.id)) // week schedules
        KVSimSchedules::fillDefault(recorder, shape.id, item, record);
    return record;
}

int itemCount(const KVSimRecorder& recorder, const Shape& shape)
{
    switch (shape.items) {
    case Shape::PerChannel:
        return recorder.channelCount();
    case Shape::Disks:
        return recorder.diskCount;
    case Shape::Fixed:
        return shape.fixedCount;
    case Shape::Accounts:
        return int(recorder.accounts.size());
    case Shape::None:
        break;
    }
    return 0;
}

// Whether an account record stored at index item still belongs to the account there (the fleet
// may have been changed since).
bool sameAccount(const KVSimRecorder& recorder, int item, const QByteArray& stored)
{
    if (item < 0 || item >= recorder.accounts.size() || stored.size() != int(sizeof(SoleUserInfo)))
        return false;
    const char* name = stored.constData() + offsetof(SoleUserInfo, userName);
    const QByteArray storedName(name, int(qstrnlen(name, sizeof(SoleUserInfo::userName))));
    return storedName
        == recorder.accounts.at(item).user.toUtf8().left(int(sizeof(SoleUserInfo::userName)) - 1);
}

// The recorder's clock written into a date-time record, in the form the recorder answers.
void applyClock(const KVSimRecorder& recorder, QByteArray& record)
{
    const qint64 deviceTimeUs = KVAdapterCore::instance().recorderClock(recorder.id);
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(deviceTimeUs / 1000, Qt::UTC);
    auto* bytes = reinterpret_cast<quint8*>(record.data());
    const quint16 year = quint16(qMax(0, time.date().year() - 2000));
    std::memcpy(bytes + 8, &year, 2);
    bytes[10] = quint8(time.date().month());
    bytes[11] = quint8(time.date().day());
    bytes[12] = quint8(time.time().hour());
    bytes[13] = quint8(time.time().minute());
    bytes[14] = quint8(time.time().second());
    putWord(record, 0, KVSimTalk::answersOldDateTimeForm(recorder.id) ? DateTimeOldSize : DateTimeSize);
}

QByteArray recordLocked(const KVSimRecorder& recorder, const Shape& shape, int item)
{
    loadLocked();
    const auto changes = g_changes.constFind(recorder.id);
    if (changes != g_changes.cend()) {
        const auto it = changes->records.constFind(keyOf(shape.id, item));
        if (it != changes->records.cend()
            && (shape.id != IdAccounts || item == ItemHeader || sameAccount(recorder, item, *it)))
            return *it;
    }
    return defaultRecord(recorder, shape, item);
}

// The items a query names: for per-channel ids the channels of the selector (all without
// one), in channel order; else every item.
QList<int> selectedItems(const KVSimRecorder& recorder, const Shape& shape, const ParamSelector* selector)
{
    QList<int> items;
    const int count = itemCount(recorder, shape);
    const bool masked
        = shape.items == Shape::PerChannel && selector && wordAt(selector) == sizeof(ParamSelector);
    for (int n = 0; n < count; ++n) {
        if (masked && selector->channelMask != 0xFFFFFFFFu
            && (n >= 32 || !(selector->channelMask & (1u << n))))
            continue;
        items.append(n);
    }
    return items;
}

} // namespace

const Shape* shapeOf(int id)
{
    for (const Shape& shape : Shapes) {
        if (shape.id == id)
            return &shape;
    }
    return nullptr;
}

QList<int> knownIds()
{
    QList<int> ids;
    for (const Shape& shape : Shapes)
        ids.append(shape.id);
    return ids;
}

int query(const KVSimRecorder& recorder, const ParamRequest* request)
{
    const Shape* shape = request ? shapeOf(request->paramId) : nullptr;
    if (shape && KVSimLiveDisplay::refuses(recorder, shape->id)) // no lens switch on older recorders
        return KVAdapterFailure;
    if (!shape || (shape->headerSize == 0 && shape->itemSize == 0))
        return KVAdapterFailure;
    if (shape->id == IdDateTime) {
        if (!request->header || request->headerSize <= 0)
            return KVAdapterFailure;
        QByteArray record;
        {
            QMutexLocker locker(&g_lock);
            record = recordLocked(recorder, *shape, ItemHeader);
        }
        // The clock is read with no lock of the store held.
        applyClock(recorder, record);
        const qsizetype form = wordAt(record.constData());
        std::memcpy(request->header, record.constData(), size_t(qMin<qsizetype>(request->headerSize, form)));
        return KVAdapterSuccess;
    }
    QMutexLocker locker(&g_lock);
    if (request->header && request->headerSize > 0 && shape->headerSize > 0) {
        QByteArray header = recordLocked(recorder, *shape, ItemHeader);
        if (KVSimNetwork::serves(shape->id)) // network record
            KVSimNetwork::answerWith(recorder, header);
        std::memcpy(
            request->header, header.constData(), size_t(qMin<qsizetype>(request->headerSize, header.size())));
    }
    if (request->items && request->itemSize > 0 && request->itemCount > 0 && shape->itemSize > 0) {
        const QList<int> items = selectedItems(recorder, *shape, request->selector);
        auto* out = static_cast<char*>(request->items);
        for (int i = 0; i < items.size() && i < request->itemCount; ++i) {
            const QByteArray item = recordLocked(recorder, *shape, items.at(i));
            std::memcpy(out + qsizetype(i) * request->itemSize, item.constData(),
                size_t(qMin<qsizetype>(request->itemSize, item.size())));
        }
    }
    return KVAdapterSuccess;
}

int queryAsync(const KVSimRecorder& recorder, const ParamAsyncRequest* request)
{
    const Shape* shape = request ? shapeOf(request->paramId) : nullptr;
    if (shape && KVSimLiveDisplay::refuses(recorder, shape->id)) // no lens switch on older recorders
        return KVAdapterFailure;
    if (!shape || (shape->headerSize == 0 && shape->itemSize == 0))
        return KVAdapterFailure;
    // The accounts and the colours are answered only at their own sizes, and the colour only
    // for the one channel its selector names.
    if (shape->id == IdAccounts
        && (recorder.accounts.isEmpty()
            || (request->headerCallback && request->headerSize != shape->headerSize)
            || (request->itemCallback && request->itemSize != shape->itemSize)))
        return KVAdapterFailure;
    if (shape->id == IdColour) {
        const auto* selector = static_cast<const ParamSelector*>(request->input);
        if (!selector || selector->size != sizeof(ParamSelector) || request->itemSize != shape->itemSize
            || selectedItems(recorder, *shape, selector).isEmpty())
            return KVAdapterFailure;
    }
    QByteArray header;
    QList<QByteArray> items;
    {
        QMutexLocker locker(&g_lock);
        if (shape->headerSize > 0)
            header = recordLocked(recorder, *shape, ItemHeader);
        if (shape->itemSize > 0) {
            // Only a selector names channels: other input records (the page's own record, the
            // one word of 583) are no selector.
            const auto* input = static_cast<const ParamSelector*>(request->input);
            const bool selector = input && wordAt(input) == sizeof(ParamSelector);
            for (int n : selectedItems(recorder, *shape, selector ? input : nullptr))
                items.append(recordLocked(recorder, *shape, n));
        }
    }
    // The callbacks run on the caller's thread with no lock of the library held: they may call
    // the library again.
    if (shape->id == IdDateTime && !header.isEmpty())
        applyClock(recorder, header);
    if (request->headerCallback && request->headerSize > 0 && !header.isEmpty()) {
        QByteArray copy = header;
        copy.resize(qMax<qsizetype>(header.size(), request->headerSize), '\0');
        request->headerCallback(copy.constData(), request->user);
    }
    if (request->itemCallback && request->itemSize > 0) {
        for (QByteArray& item : items) {
            item.resize(qMax<qsizetype>(item.size(), request->itemSize), '\0');
            request->itemCallback(item.constData(), request->user);
        }
    }
    return KVAdapterSuccess;
}

// Stores records an effect accepted; empty values remove the stored record.
static int storeChanged(const KVSimRecorder& recorder, const QHash<QString, QByteArray>& changed)
{
    QMutexLocker locker(&g_lock);
    loadLocked();
    Changes& changes = g_changes[recorder.id];
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        if (it.value().isEmpty())
            changes.records.remove(it.key());
        else
            changes.records.insert(it.key(), it.value());
    }
    saveLocked();
    return KVAdapterSuccess;
}

// The one channel a mask names, -1 when it names none or several, or one beyond the recorder's.
static int singleChannel(quint32 mask, int channels)
{
    if (mask == 0 || (mask & (mask - 1)) != 0)
        return -1;
    int channel = 0;
    while (!(mask & (quint32(1) << channel)))
        ++channel;
    return channel < channels ? channel : -1;
}

static int setWithEffect(const KVSimRecorder& recorder, const Shape& shape, const ParamSetRequest* request)
{
    QHash<QString, QByteArray> changed;
    switch (shape.id) {
    case IdAccounts: {
        QList<QByteArray> keep;
        if (KVSimAccounts::take(recorder, request, &keep) != KVAdapterSuccess)
            return KVAdapterFailure;
        for (int i = 0; i < keep.size(); ++i)
            changed.insert(keyOf(shape.id, i), keep.at(i));
        break;
    }
    case IdColour: {
        if (request->header || !request->items || request->itemCount != 1)
            return KVAdapterFailure;
        VideoColorRecord record;
        std::memcpy(&record, request->items, sizeof record);
        const int channel = singleChannel(record.channelMask, qMin(recorder.channelCount(), 32));
        if (record.size != sizeof(VideoColorRecord) || channel < 0)
            return KVAdapterFailure;
        // Factory values drop what was set for the channel.
        changed.insert(keyOf(shape.id, channel),
            record.restoreDefaults ? QByteArray()
                                   : QByteArray(reinterpret_cast<const char*>(&record), sizeof record));
        break;
    }
    case IdDateTime: {
        if (!request->header)
            return KVAdapterFailure;
        const quint32 size = wordAt(request->header);
        if (size != DateTimeSize && size != DateTimeOldSize)
            return KVAdapterFailure;
        // An older recorder knows only the 72-byte form.
        if (KVSimTalk::answersOldDateTimeForm(recorder.id) && size != DateTimeOldSize)
            return KVAdapterFailure;
        QByteArray record(int(DateTimeSize), '\0');
        std::memcpy(record.data(), request->header, size);
        const auto* bytes = reinterpret_cast<const quint8*>(record.constData());
        quint16 year = 0;
        std::memcpy(&year, bytes + 8, 2);
        const QDate date(2000 + year, bytes[10], bytes[11]);
        const QTime time(bytes[12], bytes[13], bytes[14]);
        if (!date.isValid() || !time.isValid())
            return KVAdapterFailure;
        const qint64 deviceTimeUs = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() * 1000;
        if (!KVAdapterCore::instance().setRecorderClock(recorder.id, deviceTimeUs))
            return KVAdapterFailure;
        changed.insert(keyOf(shape.id, ItemHeader), record);
        break;
    }
    default:
        return KVAdapterFailure;
    }
    return storeChanged(recorder, changed);
}

// IP cameras on the channels: each record goes to the channel its mask names, and the
// channels follow.
static int setIpCameras(const KVSimRecorder& recorder, const ParamSetRequest* request)
{
    QHash<int, QByteArray> records;
    if (KVSimIpCameras::take(recorder, request, &records) != KVAdapterSuccess)
        return KVAdapterFailure;
    QHash<QString, QByteArray> changed;
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        changed.insert(keyOf(KVSimIpCameras::IdChannels, it.key()), it.value());
    storeChanged(recorder, changed);
    KVSimIpCameras::setApplied(recorder, records);
    return KVAdapterSuccess;
}

// Whether a set sends back exactly the records the recorder holds (header and items in channel
// order): the recorder takes back what it holds, whatever its lists say.
static bool sameAsHeld(const KVSimRecorder& recorder, const Shape& shape, const ParamSetRequest* request)
{
    QMutexLocker locker(&g_lock);
    if (request->header) {
        const QByteArray held = recordLocked(recorder, shape, ItemHeader);
        if (shape.headerSize == 0 || wordAt(request->header) != quint32(shape.headerSize)
            || held != QByteArray(static_cast<const char*>(request->header), shape.headerSize))
            return false;
    }
    if (request->itemCount < 0 || request->itemCount > itemCount(recorder, shape) || shape.itemSize == 0)
        return false;
    const auto* items = static_cast<const char*>(request->items);
    for (int i = 0; items && i < request->itemCount; ++i) {
        if (recordLocked(recorder, shape, i)
            != QByteArray(items + qsizetype(i) * shape.itemSize, shape.itemSize))
            return false;
    }
    return true;
}

int set(const KVSimRecorder& recorder, const ParamSetRequest* request)
{
    // factory defaults by category: a 521 record names the categories to reset
    if (request && request->paramId == 521 && request->header)
        return KVSimSystemParams::restoreDefaults(recorder, request->header);
    const Shape* shape = request ? shapeOf(request->paramId) : nullptr;
    if (!shape || KVSimLiveDisplay::refuses(recorder, shape->id)) // no lens switch on older recorders
        return KVAdapterFailure;
    if (shape->id == IdAccounts || shape->id == IdColour || shape->id == IdDateTime)
        return setWithEffect(recorder, *shape, request);
    if (KVSimIpCameras::serves(shape->id)) // IP cameras on the channels
        return setIpCameras(recorder, request);
    if (KVSimOldStreams::serves(shape->id) && !sameAsHeld(recorder, *shape, request)
        && KVSimOldStreams::check(recorder, request) != KVAdapterSuccess)
        return KVAdapterFailure; // older stream encodings: only what the recorder's lists offer
    QHash<QString, QByteArray> changed;
    QList<int> channels;
    const bool headerIsRecord = shape->headerSize > 0;
    if (request->header) {
        const quint32 size = wordAt(request->header);
        if (headerIsRecord && size == quint32(shape->headerSize)) {
            changed.insert(keyOf(shape->id, ItemHeader),
                QByteArray(static_cast<const char*>(request->header), shape->headerSize));
        } else if (!headerIsRecord && size == sizeof(ParamSelector) && shape->items == Shape::PerChannel) {
            const auto* selector = static_cast<const ParamSelector*>(request->header);
            channels = selectedItems(recorder, *shape, selector);
        } else {
            return KVAdapterFailure;
        }
    } else if (headerIsRecord && shape->itemSize == 0) {
        return KVAdapterFailure; // a one-record id needs its record
    }
    if (request->itemCount < 0 || (request->itemCount > 0 && (!request->items || shape->itemSize == 0)))
        return KVAdapterFailure;
    const int most = itemCount(recorder, *shape);
    if (request->itemCount > most || (!channels.isEmpty() && request->itemCount > channels.size()))
        return KVAdapterFailure;
    if (shape->items == Shape::Fixed && request->itemCount != 0 && request->itemCount != shape->fixedCount)
        return KVAdapterFailure;
    const auto* items = static_cast<const char*>(request->items);
    for (int i = 0; i < request->itemCount; ++i) {
        const char* item = items + qsizetype(i) * shape->itemSize;
        if (wordAt(item) != quint32(shape->itemSize))
            return KVAdapterFailure;
        const int target = channels.isEmpty() ? i : channels.at(i);
        changed.insert(keyOf(shape->id, target), QByteArray(item, shape->itemSize));
    }
    if (changed.isEmpty() && shape->id != 521)
        return KVAdapterFailure;
    // privacy masks and recording schedules take effect
    KVSimMasks::parametersSet(recorder, shape->id, changed);
    QMutexLocker locker(&g_lock);
    loadLocked();
    Changes& changes = g_changes[recorder.id];
    if (shape->id == 521) {
        // Factory values: every stored change of the recorder is dropped.
        changes.records.clear();
    } else {
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            changes.records.insert(it.key(), it.value());
    }
    saveLocked();
    // automatic maintenance reboot: the recorder plans its next reboot from the new record
    if (shape->id == 525) {
        locker.unlock();
        KVSimSystemParams::maintenanceChanged(recorder.id, changed.value(keyOf(525, ItemHeader)));
    }
    return KVAdapterSuccess;
}

QByteArray record(const KVSimRecorder& recorder, int id, int item)
{
    const Shape* shape = shapeOf(id);
    // An id without a header has no header record, one without items no item records.
    if (!shape || item < ItemHeader || (item == ItemHeader ? shape->headerSize : shape->itemSize) == 0)
        return QByteArray();
    QMutexLocker locker(&g_lock);
    return recordLocked(recorder, *shape, item);
}

bool storedRecord(const QString& recorderId, int id, int item, QByteArray* record)
{
    QMutexLocker locker(&g_lock);
    loadLocked();
    const auto changes = g_changes.constFind(recorderId);
    if (changes == g_changes.cend())
        return false;
    const auto it = changes->records.constFind(keyOf(id, item));
    if (it == changes->records.cend())
        return false;
    if (record)
        *record = *it;
    return true;
}

void forgetId(int id)
{
    QMutexLocker locker(&g_lock);
    loadLocked();
    const QString header = QString::number(id);
    const QString prefix = header + QLatin1Char('/');
    for (Changes& changes : g_changes) {
        for (auto it = changes.records.begin(); it != changes.records.end();) {
            if (it.key() == header || it.key().startsWith(prefix))
                it = changes.records.erase(it);
            else
                ++it;
        }
    }
    saveLocked();
}

// factory defaults by category
void forgetRecorderIds(const QString& recorderId, const QList<int>& ids)
{
    QMutexLocker locker(&g_lock);
    loadLocked();
    const auto changes = g_changes.find(recorderId);
    if (changes == g_changes.end())
        return;
    for (auto it = changes->records.begin(); it != changes->records.end();) {
        if (ids.contains(it.key().section(QLatin1Char('/'), 0, 0).toInt()))
            it = changes->records.erase(it);
        else
            ++it;
    }
    saveLocked();
}

void dropCache()
{
    KVSimMasks::forget(); // privacy masks and recording schedules take effect
    QMutexLocker locker(&g_lock);
    g_changes.clear();
    g_loaded = false;
}

void forget()
{
    KVSimMasks::forget(); // privacy masks and recording schedules take effect
    QMutexLocker locker(&g_lock);
    g_changes.clear();
    g_loaded = false;
    QFile::remove(storePath());
}

} // namespace KVSimParamStore

#include "kvadaptercore.h"
#include "qkvadaptercontrol.h"
#include "qkvosadapter.h"

namespace KVSimParamStore {

namespace {

bool snapshot(const QString& recorderId, KVSimRecorder* recorder)
{
    return !recorderId.isEmpty() && KVAdapterCore::instance().recorderSnapshot(recorderId, recorder);
}

} // namespace

int queryOf(const QString& recorderId, const ParamRequest* request)
{
    KVSimRecorder recorder;
    return snapshot(recorderId, &recorder) ? query(recorder, request) : KVAdapterFailure;
}

int queryAsyncOf(const QString& recorderId, const ParamAsyncRequest* request)
{
    KVSimRecorder recorder;
    return snapshot(recorderId, &recorder) ? queryAsync(recorder, request) : KVAdapterFailure;
}

int setOf(const QString& recorderId, const ParamSetRequest* request)
{
    KVSimRecorder recorder;
    if (!snapshot(recorderId, &recorder))
        return KVAdapterFailure;
    const int result = set(recorder, request);
    if (result == KVAdapterSuccess)
        KVSimOldStreams::apply(recorder, request); // older stream encodings follow into the streams
    if (result == KVAdapterSuccess)
        KVSimLiveDisplay::applied(request); // live display names redraw the pictures
    if (result == KVAdapterSuccess && request)
        KVSimImage::noteSet(request->paramId); // on-screen text and camera image: pictures redraw
    if (result == KVAdapterSuccess && request && KVSimAnalytics::serves(request->paramId))
        KVSimAnalytics::parametersSet(recorderId, request->paramId); // the recorder reports its new shapes
    return result;
}

bool serveOf(const QString& recorderId, int id, int item, const QByteArray& record)
{
    return serveManyOf(recorderId, { { recorderId, id, item, record } });
}

bool serveManyOf(const QString& recorderId, const QList<KVAdapterControl::SentParameter>& records)
{
    KVSimRecorder recorder;
    if (!snapshot(recorderId, &recorder))
        return false;
    QHash<QString, QByteArray> changed;
    for (const KVAdapterControl::SentParameter& served : records) {
        const Shape* shape = shapeOf(served.paramId);
        const int item = served.item;
        if (!shape || item < ItemHeader
            || served.record.size() != (item == ItemHeader ? shape->headerSize : shape->itemSize)
            || served.record.isEmpty() || (item != ItemHeader && item >= itemCount(recorder, *shape)))
            return false;
        QByteArray held = served.record;
        if (KVSimNetwork::serves(served.paramId)) // the network record answers where the recorder is
            KVSimNetwork::answerWith(recorder, held);
        changed.insert(keyOf(served.paramId, item), held);
    }
    // The store is written out once for all of them.
    QMutexLocker locker(&g_lock);
    loadLocked();
    Changes& changes = g_changes[recorderId];
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        changes.records.insert(it.key(), it.value());
    saveLocked();
    return true;
}

int itemCountOf(const QString& recorderId, int id)
{
    KVSimRecorder recorder;
    const Shape* shape = shapeOf(id);
    return shape && shape->itemSize > 0 && snapshot(recorderId, &recorder) ? itemCount(recorder, *shape) : 0;
}

QByteArray recordOf(const QString& recorderId, int id, int item)
{
    KVSimRecorder recorder;
    return snapshot(recorderId, &recorder) ? record(recorder, id, item) : QByteArray();
}

} // namespace KVSimParamStore

// Cameras a recorder finds on its network (310), for recorders that manage IP channels.
int QKVAdapterQueryTemporaryParam(KVAdapterHandle connection, const TemporaryParamRequest* request)
{
    KVAdapterCore& core = KVAdapterCore::instance();
    if (!core.isReady() || !request)
        return KVAdapterFailure;
    int forced = 0;
    if (core.enterCall(
            "QKVAdapterQueryTemporaryParam", connection, { request->paramId, request->entrySize }, &forced))
        return forced;
    const QString id = core.recorderOf(connection);
    KVSimRecorder self;
    if (id.isEmpty() || request->paramId != IpcSearchEntry::ParamId
        || request->entrySize != IpcSearchEntry::Size || !core.recorderSnapshot(id, &self))
        return KVAdapterFailure;
    // IP cameras on the channels: those on the recorder's network that no channel holds
    const QList<QByteArray> entries
        = KVSimIpCameras::foundCameras(self, [](const KVSimRecorder& recorder, int channel) {
              return KVSimParamStore::record(recorder, 530, channel);
          });
    if (request->entryCallback) {
        for (const QByteArray& entry : std::as_const(entries))
            request->entryCallback(entry.constData(), request->user);
    }
    return KVAdapterSuccess;
}

namespace KVAdapterControl {

QByteArray storedParameter(const QString& id, int paramId, int item)
{
    KVSimRecorder recorder;
    if (!KVAdapterCore::instance().recorderSnapshot(id, &recorder))
        return QByteArray();
    return KVSimParamStore::record(recorder, paramId, item);
}

void reloadStoredParameters()
{
    KVSimParamStore::dropCache();
}

bool serveParameter(const QString& id, int paramId, int item, const QByteArray& record)
{
    return KVSimParamStore::serveOf(id, paramId, item, record);
}

bool serveParameters(const QString& id, const QList<SentParameter>& records)
{
    return KVSimParamStore::serveManyOf(id, records);
}

bool serveNetworkRecordAsHeld(const QString& id, bool asHeld)
{
    KVSimRecorder recorder;
    if (!KVAdapterCore::instance().recorderSnapshot(id, &recorder))
        return false;
    KVSimNetwork::answerAsHeld(id, asHeld);
    return true;
}

QList<int> parameterIds()
{
    return KVSimParamStore::knownIds();
}

int parameterItemCount(const QString& id, int paramId)
{
    return KVSimParamStore::itemCountOf(id, paramId);
}

} // namespace KVAdapterControl
