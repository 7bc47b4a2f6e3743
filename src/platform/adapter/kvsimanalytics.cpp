/*
 * Translates analytics rules between two layouts: the parameter records a client reads and sets,
 * and the per-channel blocks sent in device messages. defaultRecord goes from the recorder's
 * stored blocks to a record; linesPayload and areasPayload go back from records to blocks. After a
 * set, parametersSet rebuilds the payload from the parameter store's records and hands it to
 * setAnalyticsShapes, which keeps it in the recorder and posts it to subscribed sessions. The
 * store must therefore hold the new record before parametersSet runs.
 */
#include "kvsimanalytics.h"

#include "kvadaptercore.h"
#include "kvsimparamstore.h"
#include "qkvadapterconstants.h"
#include "qkvadapterrecords.h"

#include <cstring>

namespace KVSimAnalytics {

namespace {

// Record offsets; the alarm settings of both records sit at the same places.
constexpr int OffsetChannelBit = 4;
constexpr int OffsetAnalysisOn = 8;
constexpr int OffsetLatch = 9;
constexpr int OffsetOutputDelay = 10;
constexpr int OffsetRecordChannels = 16;
constexpr int OffsetRecordOn = 20;
constexpr int OffsetSwitchMask = 24;
constexpr int OffsetTypeMask = 25;
constexpr int OffsetTwoWayMask = 26;
constexpr int OffsetRuleSlots = 32;
constexpr int RuleSlotSize = 32;
constexpr int OffsetAreaEnable = 32;
constexpr int OffsetAreas = 40;
constexpr int AreaSlotSize = 8;

// Past the record's end the result is -1, the same value an unused slot filled with 0xFF reads as,
// so both count as no coordinate.
qint16 value16(const QByteArray& record, int offset)
{
    qint16 value = -1;
    if (offset >= 0 && offset + 2 <= record.size())
        std::memcpy(&value, record.constData() + offset, 2);
    return value;
}

quint8 byteAt(const QByteArray& record, int offset)
{
    return offset >= 0 && offset < record.size() ? quint8(record.at(offset)) : 0;
}

// There is no bounds check here: the caller must pass a record that holds offset + 4 bytes.
void putWord(QByteArray& record, int offset, quint32 value)
{
    std::memcpy(record.data() + offset, &value, 4);
}

// Two patterns mean an empty slot: a first value of -1, left by the 0xFF fill, and four zeros. A
// rectangle starting at the origin, such as 0, 0, 100, 100, still counts.
bool areaHolds(const qint16* area)
{
    return area[0] != -1 && !(area[0] == 0 && area[1] == 0 && area[2] == 0 && area[3] == 0);
}

// The list index is the channel number, which the payload builders rely on to place their blocks.
QList<QByteArray> recordsOf(const KVSimRecorder& recorder, int id)
{
    QList<QByteArray> records;
    for (int channel = 0; channel < recorder.channelCount(); ++channel)
        records.append(KVSimParamStore::record(recorder, id, channel));
    return records;
}

bool snapshot(const QString& recorderId, KVSimRecorder* recorder)
{
    return !recorderId.isEmpty() && KVAdapterCore::instance().recorderSnapshot(recorderId, recorder)
        && recorder->hasAnalytics();
}

} // namespace

bool serves(int id)
{
    return id == IdRules || id == IdAreas;
}

QByteArray defaultRecord(const KVSimRecorder& recorder, int id, int item)
{
    const int size = id == IdRules ? RulesSize : AreasSize;
    QByteArray record(size, '\0');
    putWord(record, 0, quint32(size));
    putWord(record, OffsetChannelBit, item < 32 ? quint32(1) << item : 0);
    record[OffsetLatch] = 1;
    record[OffsetOutputDelay] = 1;
    putWord(record, OffsetRecordChannels, item < 32 ? quint32(1) << item : 0);
    record[OffsetRecordOn] = 1;
    if (id == IdRules) {
        // Unused slots must read as -1. Left at zero, they would pass the test in linesPayload and
        // count as shapes at the origin.
        std::memset(record.data() + OffsetRuleSlots, 0xFF, size_t(size - OffsetRuleSlots));
        // Blocks lie back to back, so channel 2 needs a payload of at least three blocks. If it is
        // shorter, the record goes out with analysis off and no shapes.
        if (item < 0 || (item + 1) * qsizetype(sizeof(KVPeaChannelBlock)) > recorder.peaPayload.size())
            return record;
        KVPeaChannelBlock block;
        std::memcpy(&block, recorder.peaPayload.constData() + item * sizeof block, sizeof block);
        record[OffsetAnalysisOn] = char(block.hasRules ? 1 : 0);
        record[OffsetSwitchMask] = char(block.ruleMask);
        record[OffsetTypeMask] = char(block.kindMask);
        record[OffsetTwoWayMask] = char(block.directionMask);
        for (int r = 0; r < 8; ++r) {
            // A rule mask of 5 copies slots 0 and 2, to offsets 32 and 96; the other slots keep
            // their fill.
            if ((block.ruleMask >> r) & 1)
                std::memcpy(record.data() + OffsetRuleSlots + r * RuleSlotSize, block.rules[r], RuleSlotSize);
        }
        return record;
    }
    std::memset(record.data() + OffsetAreas, 0xFF, size_t(size - OffsetAreas));
    if (item < 0 || (item + 1) * qsizetype(sizeof(KVOscChannelBlock)) > recorder.oscPayload.size())
        return record;
    KVOscChannelBlock block;
    std::memcpy(&block, recorder.oscPayload.constData() + item * sizeof block, sizeof block);
    record[OffsetAnalysisOn] = char(block.hasRules ? 1 : 0);
    record[OffsetSwitchMask] = char(block.ruleMask);
    for (int r = 0; r < 8; ++r) {
        record[OffsetAreaEnable + r] = char(block.areaMask[r]);
        for (int a = 0; a < 4; ++a) {
            // Areas are numbered across the rules, four to a rule: area 2 of rule 1 is slot 6, at
            // offset 40 + 6 * 8 = 88.
            if ((block.areaMask[r] >> a) & 1)
                std::memcpy(record.data() + OffsetAreas + (4 * r + a) * AreaSlotSize, block.areas[r][a],
                    AreaSlotSize);
        }
    }
    return record;
}

// The payload has a block for each of the channels whatever the list holds. A channel with a
// missing or short record keeps its zeroed block, which reports no rules.
QByteArray linesPayload(const QList<QByteArray>& records, int channels)
{
    QByteArray payload(qsizetype(channels) * qsizetype(sizeof(KVPeaChannelBlock)), '\0');
    for (int channel = 0; channel < channels && channel < records.size(); ++channel) {
        const QByteArray& record = records.at(channel);
        if (record.size() < RulesSize)
            continue;
        KVPeaChannelBlock block;
        std::memset(&block, 0, sizeof block);
        std::memset(block.rules, 0xFF, sizeof block.rules);
        for (int r = 0; r < 8; ++r) {
            const int slot = OffsetRuleSlots + r * RuleSlotSize;
            // Only the slot's first two values decide whether it holds a shape; a negative one
            // means it is unused.
            if (value16(record, slot) < 0 || value16(record, slot + 2) < 0)
                continue;
            block.ruleMask |= quint8(1u << r);
            std::memcpy(block.rules[r], record.constData() + slot, RuleSlotSize);
        }
        block.hasRules = byteAt(record, OffsetAnalysisOn) != 0 && block.ruleMask != 0 ? 1 : 0;
        block.kindMask = quint8(byteAt(record, OffsetTypeMask) & block.ruleMask);
        // Both masks keep only bits of slots that hold a shape, and a slot with its kind bit set
        // loses its direction bit. With rule mask 7, type mask 10 and two-way mask 7, kindMask is
        // 2 and directionMask is 5.
        block.directionMask = quint8(byteAt(record, OffsetTwoWayMask) & block.ruleMask & ~block.kindMask);
        std::memcpy(payload.data() + qsizetype(channel) * qsizetype(sizeof block), &block, sizeof block);
    }
    return payload;
}

QByteArray areasPayload(const QList<QByteArray>& records, int channels)
{
    QByteArray payload(qsizetype(channels) * qsizetype(sizeof(KVOscChannelBlock)), '\0');
    for (int channel = 0; channel < channels && channel < records.size(); ++channel) {
        const QByteArray& record = records.at(channel);
        if (record.size() < AreasSize)
            continue;
        KVOscChannelBlock block;
        std::memset(&block, 0, sizeof block);
        for (int r = 0; r < 8; ++r) {
            const quint8 enabled = byteAt(record, OffsetAreaEnable + r);
            for (int a = 0; a < 4; ++a) {
                qint16 area[4];
                std::memcpy(area, record.constData() + OffsetAreas + (4 * r + a) * AreaSlotSize, sizeof area);
                // The enable bit alone is not enough: an enabled area without a rectangle is left
                // out, and so is a rectangle whose bit is off.
                if (!((enabled >> a) & 1) || !areaHolds(area))
                    continue;
                block.areaMask[r] |= quint8(1u << a);
                std::memcpy(block.areas[r][a], area, sizeof area);
            }
            // One counted area is enough to make its rule count.
            if (block.areaMask[r])
                block.ruleMask |= quint8(1u << r);
        }
        block.hasRules = byteAt(record, OffsetAnalysisOn) != 0 && block.ruleMask != 0 ? 1 : 0;
        std::memcpy(payload.data() + qsizetype(channel) * qsizetype(sizeof block), &block, sizeof block);
    }
    return payload;
}

QByteArray linesPayloadOf(const QString& recorderId)
{
    KVSimRecorder recorder;
    if (!snapshot(recorderId, &recorder))
        return QByteArray();
    return linesPayload(recordsOf(recorder, IdRules), recorder.channelCount());
}

QByteArray areasPayloadOf(const QString& recorderId)
{
    KVSimRecorder recorder;
    if (!snapshot(recorderId, &recorder))
        return QByteArray();
    return areasPayload(recordsOf(recorder, IdAreas), recorder.channelCount());
}

void parametersSet(const QString& recorderId, int id)
{
    if (!serves(id))
        return;
    const QByteArray payload = id == IdRules ? linesPayloadOf(recorderId) : areasPayloadOf(recorderId);
    if (!payload.isEmpty())
        KVAdapterCore::instance().setAnalyticsShapes(
            recorderId, id == IdRules ? KVMsgAnalyticsLines : KVMsgAnalyticsAreas, payload);
}

} // namespace KVSimAnalytics

// Returns how many sessions were told, or -1 for another code, an unknown recorder or one without
// analytics. The payload is stored even when no session is subscribed, and defaultRecord reads it
// from there.
int KVAdapterCore::setAnalyticsShapes(const QString& id, int code, const QByteArray& payload)
{
    if (code != KVMsgAnalyticsLines && code != KVMsgAnalyticsAreas)
        return -1;
    QMutexLocker locker(&m_lock);
    KVSimRecorder* r = recorder(id);
    if (!r || !r->hasAnalytics())
        return -1;
    (code == KVMsgAnalyticsLines ? r->peaPayload : r->oscPayload) = payload;
    int told = 0;
    for (const ConnectionPtr& c : loggedIn(id)) {
        if (!c->extraSubscribed)
            continue;
        postDeviceEvent(c, KVEventDeviceMessage, code, payload);
        ++told;
    }
    return told;
}
