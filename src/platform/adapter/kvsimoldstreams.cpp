/*
 * Turns the older recorders' stream records into live stream formats and back. A set first goes
 * through check, which refuses it whole if one record is outside the recorder's lists. Once the
 * parameter store has kept the bytes, apply converts the main and sub records to a size and frame
 * rate and hands them to the core. Formats the core accepts go into a table with a generation
 * counter that running previews can poll. restoreStored repeats the conversion from the stored
 * bytes for a new fleet, while defaultRecord goes the other way and builds a record from a fleet
 * format.
 */
#include "kvsimoldstreams.h"

#include "kvadaptercore.h"
#include "kvadapterlogging.h"
#include "kvsimparamstore.h"

#include <QHash>
#include <QMutex>

#include <atomic>
#include <cstring>

namespace KVSimOldStreams {

namespace {

constexpr int ItemHeader = -1;
// Offsets into the recorder's device information. The two model words take four bytes each and the
// two frame budgets two bytes each, low byte first; the others are single bytes.
constexpr int ByteModelLow = 0;
constexpr int ByteModelHigh = 4;
constexpr int ByteFrameBudget = 164;
constexpr int ByteStandard = 167;
constexpr int ByteFrameRateClass = 184;
constexpr int ByteResolutionFamily = 222;
constexpr int ByteFrameBudget960 = 226;

constexpr quint32 ModelAHigh = 0x4B560000;
constexpr quint32 ModelALow = 0x10300;

// These three limits are inclusive, and each code range starts at 0.
constexpr int HighestMainBitrateCode = 27;
constexpr int HighestSubBitrateCode = 19;
constexpr int HighestLevel = 6;
constexpr quint8 NoFirstSwitch = 255; // recorders whose sub stream has a fixed resolution
constexpr int DefaultMainBitrateCode = 17; // 1024 Kbps
constexpr int DefaultSubBitrateCode = 5;

// Resolution code -> picture width, PAL height, NTSC height.
struct Resolution
{
    int code;
    int width;
    int palHeight;
    int ntscHeight;
};
constexpr Resolution Resolutions[] = {
    { 0, 704, 576, 480 }, // D1
    { 1, 704, 288, 240 }, // HD1
    { 2, 352, 288, 240 }, // CIF
    { 3, 1280, 720, 720 }, // 720P
    { 7, 480, 288, 240 }, // WCIF
    { 9, 960, 288, 240 }, // WHD1
    { 10, 960, 576, 480 }, // WD1
    { 22, 1920, 1080, 1080 }, // 1080P
};
// The one family whose codes are the positions of its list: WD1, WHD1, WCIF, 1080P, 720P.
constexpr int PositionFamily = 9;
constexpr int PositionFamilyCodes[] = { 10, 9, 7, 22, 3 };

// Copies instead of casting, because a client's buffer need not be aligned for a 32-bit read.
quint32 wordAt(const void* record)
{
    quint32 value = 0;
    std::memcpy(&value, record, sizeof value);
    return value;
}

// Builds the word from its highest byte down, so the result does not depend on the host's byte
// order: bytes 00 03 01 00 give 0x10300.
quint32 infoWord(const KVSimRecorder& recorder, int offset)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | recorder.deviceInfoByte(offset + i);
    return value;
}

quint32 modelHigh(const KVSimRecorder& recorder)
{
    return infoWord(recorder, ByteModelHigh);
}

bool isModelA(const KVSimRecorder& recorder)
{
    return modelHigh(recorder) == ModelAHigh && infoWord(recorder, ByteModelLow) == ModelALow;
}

int family(const KVSimRecorder& recorder)
{
    return recorder.deviceInfoByte(ByteResolutionFamily);
}

int standard(const KVSimRecorder& recorder)
{
    return recorder.deviceInfoByte(ByteStandard);
}

// The families that accept a resolution-mode header; check refuses one from the others.
bool hasModeHeader(const KVSimRecorder& recorder)
{
    const int r = family(recorder);
    return r == 1 || r == 5 || r == 6 || r == 7 || r == 8 || r == 10;
}

// The code whose picture is the format's, else the allowed code nearest in picture area.
int codeFor(const KVSimRecorder& recorder, const KVSimStreamFormat& format)
{
    const QList<int> allowed = allowedResolutions(recorder);
    // The first allowed code is the fallback if no code has a valid picture, so the order of
    // allowedResolutions matters.
    int best = allowed.isEmpty() ? 0 : allowed.first();
    qint64 bestDistance = -1;
    for (int code : allowed) {
        const QSize size = pictureSize(code, standard(recorder), family(recorder));
        if (!size.isValid())
            continue;
        // The extra 1 lets an exact picture win over another shape of equal area. For a 640x480
        // format on an NTSC recorder with codes 0, 1 and 2, D1 is 30721 away and HD1 138241, so
        // code 0 is chosen.
        const qint64 distance
            = qAbs(qint64(size.width()) * size.height() - qint64(format.width) * format.height)
            + (size == QSize(format.width, format.height) ? 0 : 1);
        // The strict comparison keeps the earlier code of the list on a tie.
        if (bestDistance < 0 || distance < bestDistance) {
            best = code;
            bestDistance = distance;
        }
    }
    return best;
}

// The mode the records are read under: the one sent with this set, else the one the recorder
// holds, which is 0 until a client sets it. The store's lock is taken here, so this must not be
// called while it is held.
int headerMode(const KVSimRecorder& recorder, const ParamSetRequest* request)
{
    if (request->header)
        return static_cast<const ResolutionModeHeader*>(request->header)->ResolutionMode;
    const QByteArray stored = KVSimParamStore::record(recorder, IdMainStream, ItemHeader);
    return stored.size() == int(sizeof(ResolutionModeHeader))
        ? reinterpret_cast<const ResolutionModeHeader*>(stored.constData())->ResolutionMode
        : 0;
}

bool mainRecordAllowed(const KVSimRecorder& recorder, const MainStreamRecord& record, int mode)
{
    // The plain resolution must be allowed in mode 1 too, although the live picture then comes
    // from mode1Resolution.
    if (!allowedResolutions(recorder).contains(record.resolution))
        return false;
    if (mode == 1 && record.mode1Resolution != 10 && record.mode1Resolution != 9
        && record.mode1Resolution != 7)
        return false;
    return record.framesPerSecond >= 1 && record.framesPerSecond <= mainFrameRateLimit(recorder)
        && record.bitrateCode >= 0 && record.bitrateCode <= HighestMainBitrateCode
        && record.limitedSwitch <= 1 && record.level <= HighestLevel;
}

// Checks no resolution, as these records carry none. Sub and mobile records share this test.
bool subRecordAllowed(const KVSimRecorder& recorder, const StreamChannelRecord& record)
{
    return record.framesPerSecond >= 1 && record.framesPerSecond <= subFrameRateLimit(recorder)
        && record.bitrateCode >= 0 && record.bitrateCode <= HighestSubBitrateCode
        && (record.firstSwitch <= 1 || record.firstSwitch == NoFirstSwitch) && record.limitedSwitch <= 1;
}

struct AppliedKey
{
    QString recorder;
    int channel;
    bool sub;
    bool operator==(const AppliedKey& other) const
    {
        return recorder == other.recorder && channel == other.channel && sub == other.sub;
    }
};

// Packs channel and stream into one number, so channel 3 gives 6 for its main stream and 7 for its
// sub stream. The global qHash has to be named with its scope, since this overload hides it for
// plain integers.
size_t qHash(const AppliedKey& key, size_t seed = 0)
{
    return ::qHash(key.recorder, seed) ^ ::qHash(key.channel * 2 + (key.sub ? 1 : 0), seed);
}

// Guards g_applied only. restoreStored takes it while the library lock is held, so taking the
// library lock inside it could deadlock.
QMutex g_appliedLock;
QHash<AppliedKey, KVSimStreamFormat> g_applied;
std::atomic<quint64> g_generation { 0 };

// Called only after the core took the format and released its own lock.
void noteApplied(const QString& recorderId, int channel, bool sub, const KVSimStreamFormat& format)
{
    {
        QMutexLocker locker(&g_appliedLock);
        g_applied.insert(AppliedKey { recorderId, channel, sub }, format);
    }
    // Raised after the table is written: a preview that sees the new number also finds the new
    // format. The other order could let it read the old format and not look again.
    ++g_generation;
}

} // namespace

bool serves(int id)
{
    return id == IdMainStream || id == IdSubStream || id == IdMobileStream;
}

// In the position family a code is first translated through its list, so code 3 there means 1080P,
// while in the other families it means 720P. A position outside the list gives an invalid size.
QSize pictureSize(int code, int standard, int resolutionFamily)
{
    if (resolutionFamily == PositionFamily) {
        if (code < 0 || code >= int(std::size(PositionFamilyCodes)))
            return QSize();
        code = PositionFamilyCodes[code];
    }
    for (const Resolution& resolution : Resolutions) {
        if (resolution.code == code)
            return QSize(resolution.width, standard == 0 ? resolution.palHeight : resolution.ntscHeight);
    }
    return QSize();
}

// The order of the tests decides, as a recorder can match several: device kinds 3 and 4 come
// before the model, and the model before most families. The codes of family 9 are list positions
// and must go back through pictureSize with that family.
QList<int> allowedResolutions(const KVSimRecorder& recorder)
{
    const int r = family(recorder);
    const quint32 high = modelHigh(recorder);
    const bool highFamily = high == 0x4B560002 || high == 0x4B560005;
    QList<int> codes;
    if (recorder.deviceKind() == 3 || recorder.deviceKind() == 4)
        codes = { 3 };
    else if (isModelA(recorder) || r == 2 || r == 3)
        codes = { 2 };
    else if (r != 5 && r != 8 && r != 10 && highFamily)
        codes = { 22 };
    else if (r == 8 && high == 0x4B560005)
        codes = { 3, 22 };
    else if (r == 8 || r == 10)
        codes = { 10, 9, 7, 3 };
    else if (r == PositionFamily)
        codes = { 0, 1, 2, 3, 4 };
    else
        codes = { 0, 1, 2 };
    // The 960H modes 2 and 3 store 720P and 1080P.
    if (r == 1 || r == 5 || r == 6 || r == 7) {
        // Appends only what is missing, so a list that already holds 22 becomes 22, 3 without a
        // duplicate.
        for (int code : { 3, 22 }) {
            if (!codes.contains(code))
                codes.append(code);
        }
    }
    return codes;
}

int mainFrameRateLimit(const KVSimRecorder& recorder)
{
    int limit
        = (standard(recorder) == 1 || recorder.deviceKind() == 3 || recorder.deviceKind() == 4) ? 30 : 25;
    const int r = family(recorder);
    // Frame-rate class 2 lowers the limit to 15 whatever the standard, except in families 2 and 5.
    if (recorder.deviceInfoByte(ByteFrameRateClass) == 2 && r != 2 && r != 5)
        limit = 15;
    return limit;
}

// Two models get a much lower sub stream limit: 5 frames for PAL and 6 otherwise, instead of 25
// and 30.
int subFrameRateLimit(const KVSimRecorder& recorder)
{
    const int full = standard(recorder) == 0 ? 25 : 30;
    if (isModelA(recorder)
        || (modelHigh(recorder) == ModelAHigh && infoWord(recorder, ByteModelLow) == 0x70500))
        return standard(recorder) == 0 ? 5 : 6;
    return full;
}

// The store calls this with its lock held, so nothing here may ask the store for a record. The
// values are kept within the limits that check applies, so a client can send a default back.
QByteArray defaultRecord(const KVSimRecorder& recorder, int id, int item)
{
    if (id == IdMainStream && item == ItemHeader) {
        ResolutionModeHeader header {};
        // The size word must be right, because check and the store compare it before they accept a
        // record.
        header.size = sizeof header;
        return QByteArray(reinterpret_cast<const char*>(&header), sizeof header);
    }
    if (id == IdMainStream) {
        const KVSimStreamFormat format = recorder.streamFormat(item, false);
        MainStreamRecord record {};
        record.size = sizeof record;
        // One bit per channel: item 0 gives 1 and item 3 gives 8. The shift is unsigned so that
        // item 31 can use the top bit, and items from 32 on have no bit and get 0.
        record.channelWord = item >= 0 && item < 32 ? qint32(1u << item) : 0;
        record.bitrateCode = DefaultMainBitrateCode;
        record.resolution = quint8(codeFor(recorder, format));
        // A fleet rate of 30 on a recorder limited to 25 is answered as 25, and a rate of 0 as 1.
        record.framesPerSecond = quint8(qBound(1, format.framesPerSecond, mainFrameRateLimit(recorder)));
        // One of the three codes mainRecordAllowed accepts in mode 1, so a client that switches
        // only the mode can send the record back.
        record.mode1Resolution = 10;
        return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
    }
    // The mobile stream is answered from here as well, with the sub stream's frame rate.
    const KVSimStreamFormat format = recorder.streamFormat(item, true);
    StreamChannelRecord record {};
    record.size = sizeof record;
    record.channelWord = item >= 0 && item < 32 ? qint32(1u << item) : 0;
    record.bitrateCode = DefaultSubBitrateCode;
    record.firstSwitch = (recorder.deviceKind() == 3 || recorder.deviceKind() == 4) ? NoFirstSwitch : 1;
    record.framesPerSecond = quint8(qBound(1, format.framesPerSecond, subFrameRateLimit(recorder)));
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

// Runs before anything is stored and changes nothing. The store skips it for a set that equals
// what the recorder already holds. The items must be itemCount records packed without gaps; a set
// without items has only its header checked.
int check(const KVSimRecorder& recorder, const ParamSetRequest* request)
{
    if (!request || !serves(request->paramId))
        return KVAdapterFailure;
    if (request->paramId == IdMainStream) {
        if (request->header) {
            // The size word is compared before the mode is read from the header.
            if (wordAt(request->header) != sizeof(ResolutionModeHeader) || !hasModeHeader(recorder))
                return KVAdapterFailure;
            if (static_cast<const ResolutionModeHeader*>(request->header)->ResolutionMode > 3)
                return KVAdapterFailure;
        }
        const int mode = headerMode(recorder, request);
        const auto* items = static_cast<const char*>(request->items);
        for (int i = 0; items && i < request->itemCount; ++i) {
            MainStreamRecord record;
            std::memcpy(&record, items + qsizetype(i) * sizeof record, sizeof record);
            if (record.size != sizeof record || !mainRecordAllowed(recorder, record, mode)) {
                qCDebug(lcAdapter) << "main stream of channel" << i
                                   << "refused: outside the recorder's lists";
                return KVAdapterFailure;
            }
        }
        return KVAdapterSuccess;
    }
    // These ids take no header, not even a channel selector, so record i is the one for channel i,
    // which apply relies on.
    if (request->header)
        return KVAdapterFailure;
    const auto* items = static_cast<const char*>(request->items);
    for (int i = 0; items && i < request->itemCount; ++i) {
        StreamChannelRecord record;
        std::memcpy(&record, items + qsizetype(i) * sizeof record, sizeof record);
        if (record.size != sizeof record || !subRecordAllowed(recorder, record)) {
            qCDebug(lcAdapter) << "stream" << request->paramId << "of channel" << i << "refused";
            return KVAdapterFailure;
        }
    }
    return KVAdapterSuccess;
}

// Runs after the set was stored, on a snapshot of the recorder taken before it. A set without
// items changes no live format.
void apply(const KVSimRecorder& recorder, const ParamSetRequest* request)
{
    if (!request || !request->items || (request->paramId != IdMainStream && request->paramId != IdSubStream))
        return;
    KVAdapterCore& core = KVAdapterCore::instance();
    const auto* items = static_cast<const char*>(request->items);
    // Records beyond the recorder's channels are ignored.
    const int count = qMin(request->itemCount, recorder.channelCount());
    if (request->paramId == IdMainStream) {
        const int mode = headerMode(recorder, request);
        for (int channel = 0; channel < count; ++channel) {
            MainStreamRecord record;
            std::memcpy(&record, items + qsizetype(channel) * sizeof record, sizeof record);
            // In mode 1 the picture comes from the second code: with mode1Resolution 10 and
            // resolution 0, an NTSC channel gets 960x480, not 704x480.
            const int code = mode == 1 ? record.mode1Resolution : record.resolution;
            const QSize size = pictureSize(code, standard(recorder), family(recorder));
            if (!size.isValid())
                continue;
            const KVSimStreamFormat format { size.width(), size.height(), record.framesPerSecond };
            // The core may refuse the format; the table then keeps its earlier entry, so previews
            // are not told of a format the recorder does not have.
            if (core.setChannelStreamFormat(recorder.id, channel, false, format))
                noteApplied(recorder.id, channel, false, format);
        }
        return;
    }
    for (int channel = 0; channel < count; ++channel) {
        StreamChannelRecord record;
        std::memcpy(&record, items + qsizetype(channel) * sizeof record, sizeof record);
        // The older sub stream has no resolution of its own: its picture keeps its size.
        KVSimStreamFormat format = recorder.streamFormat(channel, true);
        format.framesPerSecond = record.framesPerSecond;
        if (core.setChannelStreamFormat(recorder.id, channel, true, format))
            noteApplied(recorder.id, channel, true, format);
    }
}

// Reads the counter without the table's lock, so it is cheap enough to ask for at each frame.
quint64 formatGeneration()
{
    return g_generation.load();
}

// False means nothing was applied to this stream since the last restoreStored, and the format is
// left as it was. A null format only asks whether there is an entry.
bool appliedFormat(const QString& recorderId, int channel, bool sub, KVSimStreamFormat* format)
{
    QMutexLocker locker(&g_appliedLock);
    const auto it = g_applied.constFind(AppliedKey { recorderId, channel, sub });
    if (it == g_applied.cend())
        return false;
    if (format)
        *format = *it;
    return true;
}

void restoreStored(QList<KVSimRecorder>& recorders)
{
    {
        QMutexLocker locker(&g_appliedLock);
        g_applied.clear();
    }
    // Makes running previews look again, so that they find their old entries gone.
    ++g_generation;
    for (KVSimRecorder& recorder : recorders) {
        // An older recorder's encoder carries the streams its fleet entry gives it, counted as
        // the main-stream page counts them (full-size pictures weigh four).
        if (recorder.deviceKind() == 0) {
            int weighted = 0;
            // Sixteen channels at 25 frames weigh 1600, which is stored as 0x40 and then 0x06.
            // This is counted before the stored records below change the formats, so the budget
            // follows the fleet entry.
            for (int channel = 0; channel < recorder.channelCount(); ++channel)
                weighted += 4 * qBound(1, recorder.streamFormat(channel, false).framesPerSecond, 30);
            weighted = qMin(weighted, 0xFFFF);
            for (int offset : { ByteFrameBudget, ByteFrameBudget960 }) {
                const int budget
                    = recorder.deviceInfoByte(offset) | (recorder.deviceInfoByte(offset + 1) << 8);
                // A budget is only ever raised; a larger one from the fleet entry stays.
                if (budget < weighted) {
                    recorder.setDeviceInfoByte(offset, quint8(weighted));
                    recorder.setDeviceInfoByte(offset + 1, quint8(weighted >> 8));
                }
            }
        }
        QByteArray header;
        // Asks for stored records only, not for defaults. A default carries the nearest code, so
        // using it would turn a fleet format of 640x480 into 704x480 although no client had set
        // anything.
        const int mode = KVSimParamStore::storedRecord(recorder.id, IdMainStream, ItemHeader, &header)
                && header.size() == int(sizeof(ResolutionModeHeader))
            ? reinterpret_cast<const ResolutionModeHeader*>(header.constData())->ResolutionMode
            : 0;
        for (int channel = 0; channel < recorder.channelCount(); ++channel) {
            QByteArray bytes;
            if (KVSimParamStore::storedRecord(recorder.id, IdMainStream, channel, &bytes)
                && bytes.size() == int(sizeof(MainStreamRecord))) {
                MainStreamRecord record;
                std::memcpy(&record, bytes.constData(), sizeof record);
                const QSize size = pictureSize(mode == 1 ? record.mode1Resolution : record.resolution,
                    standard(recorder), family(recorder));
                // Written straight into the list's recorders, because the caller already holds the
                // library lock that the core's setChannelStreamFormat takes.
                if (size.isValid() && record.framesPerSecond >= 1)
                    recorder.setChannelStreamFormat(channel, false,
                        KVSimStreamFormat { size.width(), size.height(), record.framesPerSecond });
            }
            if (KVSimParamStore::storedRecord(recorder.id, IdSubStream, channel, &bytes)
                && bytes.size() == int(sizeof(StreamChannelRecord))) {
                StreamChannelRecord record;
                std::memcpy(&record, bytes.constData(), sizeof record);
                KVSimStreamFormat format = recorder.streamFormat(channel, true);
                // The sub stream keeps its fleet size, and a stored rate of 0 becomes 1.
                format.framesPerSecond = qMax<int>(1, record.framesPerSecond);
                recorder.setChannelStreamFormat(channel, true, format);
            }
        }
    }
}

} // namespace KVSimOldStreams

// Older stream pages: the live recorder's per-channel format, under the library lock.
bool KVAdapterCore::setChannelStreamFormat(
    const QString& id, int channel, bool subStream, const KVSimStreamFormat& format)
{
    // The recorder is looked up and changed under one lock, so the pointer cannot outlive its
    // recorder in between.
    QMutexLocker locker(&m_lock);
    KVSimRecorder* r = recorder(id);
    if (!r || channel < 0 || channel >= r->channelCount() || format.width < 16 || format.height < 16
        || format.framesPerSecond < 1 || format.framesPerSecond > 120)
        return false;
    r->setChannelStreamFormat(channel, subStream, format);
    return true;
}

namespace KVAdapterControl {

bool channelStreamFormat(
    const QString& id, int channel, bool subStream, int* width, int* height, int* framesPerSecond)
{
    // Reads from a copy of the recorder, so a later change does not reach values already returned.
    // On failure the outputs are left untouched, and null outputs are skipped.
    KVSimRecorder recorder;
    if (!KVAdapterCore::instance().recorderSnapshot(id, &recorder) || channel < 0
        || channel >= recorder.channelCount())
        return false;
    const KVSimStreamFormat format = recorder.streamFormat(channel, subStream);
    if (width)
        *width = format.width;
    if (height)
        *height = format.height;
    if (framesPerSecond)
        *framesPerSecond = format.framesPerSecond;
    return true;
}

} // namespace KVAdapterControl
