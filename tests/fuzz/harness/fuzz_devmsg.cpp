// What a recorder tells a device after login and while it runs: the device information, the
// alarm, state, upgrade, analytics and status messages, and afterwards what the render thread and
// the pages read back from the device (analytics shapes, channel status, account rights).
//
// Input: byte 0 the channel count the device had before, byte 1 bit 0 "a device information
// record follows" (328 bytes, cut short ones padded with zeros) and bit 1 "the device is a newer
// recorder with firmware notices"; then messages, each a code selector byte, a 16-bit
// little-endian length and that many payload bytes (fewer when the input ends).

#include "recordsupport.h"

#include "devices/kvalarmrecordreader.h"
#include "devices/kvdevice.h"
#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadapterconstants.h"

#include <QCoreApplication>

#include <cstring>

namespace {

constexpr int MessageCodes[] = {
    KVMsgVideoLoss,
    KVMsgChannelState,
    KVMsgMotion,
    KVMsgAlarmInput,
    KVMsgUpgradeProgress,
    KVMsgAnalyticsLines,
    KVMsgAnalyticsAreas,
    KVMsgStatusRecord,
    KVMsgChannelStatusTable,
    KVMsgExtraStatus1,
    KVMsgExtraStatus2,
    KVMsgStatusRecordNew,
};
constexpr int MessageCodeCount = int(sizeof MessageCodes / sizeof MessageCodes[0]);

int codeOf(quint8 selector)
{
    // Most selectors name a code the client handles; the rest pass any code through.
    return selector < 2 * MessageCodeCount ? MessageCodes[selector % MessageCodeCount] : 100 + selector;
}

bool isAlarmCode(int code)
{
    return code == KVMsgVideoLoss || code == KVMsgMotion || code == KVMsgAlarmInput;
}

// The record the device takes and the one the alarm model is handed agree, and a record taken
// names one of the device's channels.
void readAlarmRecord(const KVDevice& device, const QByteArray& payload)
{
    const qint64 channels = device.ChannelNum;
    const std::optional<KVAlarmRecord> taken
        = KVAlarmRecordReader::read(payload.constData(), payload.size(), channels);
    const KVAlarmRecord handed = KVAlarmRecordReader::readPadded(payload);
    if (!taken)
        return;
    if (taken->channel < 0 || taken->channel >= channels)
        __builtin_trap(); // a record taken for a channel the device does not have
    if (std::memcmp(&*taken, &handed, sizeof handed) != 0)
        __builtin_trap(); // the alarm model would be handed another record than the one taken
}

void readBack(KVDevice& device)
{
    const unsigned channels = device.ChannelNum;
    for (unsigned c = 0; c <= channels + 1; ++c) {
        QVector<PeaLineShape> lines;
        QVector<PeaPerimeterShape> perimeters;
        QVector<OscAreaShape> areas;
        device.analysisLines(c, &lines, &perimeters);
        device.analysisObjects(c, &areas);
        if (const KVChannelStatusEntry* entry = static_cast<const KVDevice&>(device).statusEntry(int(c)))
            (void)entry->capabilities;
        for (unsigned right = 0; right < 5; ++right)
            device.accountChannelRight(right, int(c));
        device.alarmSoundFlag(int(c));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzRecordSupport::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzRecordSupport::InputReader input(data, size);

    KVDevice device;
    device.ChannelNum = input.u8();
    const quint8 flags = input.u8();
    if (flags & 0x01) {
        KVDeviceInfo info;
        std::memset(&info, 0, sizeof info);
        const QByteArray bytes = input.bytes(sizeof info);
        std::memcpy(&info, bytes.constData(), size_t(bytes.size()));
        device.applyDeviceInfo(info);
    }
    if (flags & 0x02)
        device.hasFirmwareNotice = true;

    while (!input.atEnd()) {
        const int code = codeOf(input.u8());
        const QByteArray payload = input.bytes(input.u16());
        KVDeviceEvent event(KVEventDeviceMessage, code, &device, payload);
        QCoreApplication::sendEvent(&device, &event);
        if (isAlarmCode(code))
            readAlarmRecord(device, payload);
    }
    readBack(device);
    return 0;
}
