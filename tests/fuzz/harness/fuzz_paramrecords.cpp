// The parameter records of the configuration pages as the pages read them: each reader gets a
// record as a recorder could send it (the record the page's buffer holds, or one cut short by
// an older recorder) and reads every field, slot, entry and mask the page reads.
//
// Input: byte 0 chooses the reader, byte 1 a small argument (layout, kind, stream, test type);
// the rest is the record.

#include "recordsupport.h"

#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvadapterrecords.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/rubberwidget.h"
#include "remoteconfig/frame/paramdlg.h"
#include "remoteconfig/frame/remotetest.h"
#include "remoteconfig/nvrpages/alarmrecords.h"
#include "remoteconfig/nvrpages/analyticsrecords.h"
#include "remoteconfig/nvrpages/ipcchannelrecord.h"
#include "remoteconfig/nvrpages/motionrecord.h"
#include "remoteconfig/nvrpages/networkrecord.h"
#include "remoteconfig/nvrpages/nvrstreamrecord.h"
#include "remoteconfig/pages/hddrecord.h"
#include "remoteconfig/pages/livedisplayrecord.h"
#include "remoteconfig/pages/schedulerecord.h"
#include "remoteconfig/pages/usersrecord.h"

#include <QImage>

#include <cstring>

namespace {

// A record in a buffer of the page's size, as the library fills it: what the recorder sent,
// the rest of the buffer zero.
QByteArray inBuffer(const QByteArray& sent, int size)
{
    QByteArray record(size, '\0');
    // Copies the smaller of the two lengths: 10 bytes sent for a 528 byte buffer leave 518 zeros,
    // while a longer record loses its tail.
    std::memcpy(record.data(), sent.constData(), size_t(qMin<qsizetype>(sent.size(), size)));
    return record;
}

// For a 100 byte record the loop tries offsets 60 to 104 in steps of 4, so some reads fit, some
// straddle the end and some start past it. Nothing is clamped here, so a record under 40 bytes
// also gives negative offsets.
void readFields(const QByteArray& record, quint8 argument)
{
    // Offsets and widths around the record's end, as the pages' fixed offsets meet short records.
    for (int offset = int(record.size()) - 40; offset <= int(record.size()) + 4; offset += 4) {
        RecordFields::u8(record, offset);
        RecordFields::u16(record, offset);
        RecordFields::u32(record, offset);
        RecordFields::u64(record, offset);
        RecordFields::text(record, offset, argument % 72);
    }
    RecordFields::text(record, 0, int(record.size()));
}

void readMotion(const QByteArray& sent, quint8 argument)
{
    // The three choices come from one byte and overlap: argument 45 gives layout 45 % 3 = 0, kind
    // 11 % 5 = 1 and standard 1.
    const int layout = argument % 3;
    const int kind = (argument >> 2) % 5;
    const int standard = (argument >> 5) & 1;
    const QByteArray record = inBuffer(sent, MotionChannelRecord::Size);
    for (const QByteArray& shown : { record, sent }) {
        const MotionChannelRecord::Geometry geometry
            = MotionChannelRecord::geometryFor(layout, kind, standard, &shown);
        MotionChannelRecord::isRectangleMode(geometry);
        for (int slot = 0; slot < MotionChannelRecord::Rectangles; ++slot) {
            // The presence test comes first, so only slots reported as present are scaled to the
            // 352 by 288 surface.
            if (MotionChannelRecord::rectanglePresent(shown, slot))
                MotionChannelRecord::toSurface(MotionChannelRecord::rectangle(shown, slot), QSize(352, 288));
        }
        MotionChannelRecord::occupiedSlots(shown);
    }
    // The page hands the mask and the grid to its drawing surface and paints it.
    const MotionChannelRecord::Geometry geometry
        = MotionChannelRecord::geometryFor(layout, kind, standard, &record);
    // From here on only the padded record is used. The mask is read through a raw pointer that
    // carries no record length, so the buffer's length must not depend on how much was sent.
    const int offset = MotionChannelRecord::maskOffset(layout);
    const int bytes = MotionChannelRecord::maskBytes(layout);
    // The caps hold the walk to at most 65,536 cells whatever geometry comes back. cellBit still
    // gets the uncapped column count, so the bit positions are those of the full grid.
    for (int row = 0; row < geometry.rows && row < 256; ++row) {
        for (int column = 0; column < geometry.columns && column < 256; ++column)
            MotionChannelRecord::cellSet(reinterpret_cast<const unsigned char*>(record.constData() + offset),
                bytes, MotionChannelRecord::cellBit(row, column, geometry.columns));
    }
    RubberWidget surface(nullptr, geometry.rows, geometry.columns);
    surface.resize(88, 72);
    surface.setMask(record.constData() + offset, geometry.rows, geometry.columns, RubberWidget::MaskBytes);
    // The picture takes its size from the surface, so the two match even if the resize was
    // limited. Rendering into an image runs the painting without the widget ever being shown.
    QImage picture(surface.size(), QImage::Format_ARGB32);
    surface.render(&picture);
    // The target starts as a full-size record of zeros, separate from the source, so the copy has
    // room for every offset within Size.
    QByteArray target = inBuffer(QByteArray(), MotionChannelRecord::Size);
    MotionChannelRecord::copySettings(record, target, kind, geometry);
}

void readStream(const QByteArray& sent, quint8 argument)
{
    const auto stream = NvrStreamRecord::Stream(argument % 3);
    for (const QByteArray& record : { inBuffer(sent, NvrStreamRecord::Size), sent }) {
        // Indexes -1 and EntryCount lie just outside a list of EntryCount entries, so capability
        // has to answer for them too, and its answer goes on into the three calls below.
        for (int i = -1; i <= NvrStreamRecord::EntryCount; ++i) {
            const NvrStreamRecord::Capability entry = NvrStreamRecord::capability(record, i);
            NvrStreamRecord::offeredBitrates(stream, entry.bitrateMask);
            NvrStreamRecord::capabilityOfSize(record, entry.width, entry.height);
            NvrStreamRecord::defaultBitrate(entry.width, entry.height, entry.highestFrameRate);
        }
        const NvrStreamRecord::Capability current = NvrStreamRecord::currentCapability(record);
        // QByteArray shares its data until one side is written to, so changes to target leave
        // record as it was for the second copy.
        QByteArray target = record;
        NvrStreamRecord::copySettings(record, current.index, target, stream);
        // This index is the record's own resolution byte, 0 to 255, with no check against
        // EntryCount here. The target already carries what the first copy wrote.
        NvrStreamRecord::copySettings(
            record, RecordFields::u8(record, NvrStreamRecord::OffsetResolution), target, stream);
    }
}

void readAnalytics(const QByteArray& sent, quint8 argument)
{
    // Adding 1 keeps both preview sides above zero: argument 0 gives 1 by 1, and 255 gives 256 by
    // 128.
    const int previewWidth = 1 + argument;
    const int previewHeight = 1 + argument / 2;
    for (const QByteArray& record : { inBuffer(sent, PeaChannelRecord::Size), sent }) {
        for (int rule = 0; rule < PeaChannelRecord::SlotCount; ++rule) {
            const PeaRuleSlot slot = PeaRuleSlot::read(record, rule);
            if (!slot.holdsShape())
                continue;
            // Even positions in values are scaled as x against the width, odd ones as y against
            // the height. The perimeter's last point, k = 7, takes values 14 and 15, so a slot
            // needs at least 16 of them.
            const auto x = [&](int k) {
                return ReferenceFrame::toPreviewTruncated(
                    slot.values[size_t(k)], previewWidth, ReferenceFrame::Width);
            };
            const auto y = [&](int k) {
                return ReferenceFrame::toPreviewTruncated(
                    slot.values[size_t(k)], previewHeight, ReferenceFrame::Height);
            };
            PeaEditLine::between(QPoint(x(0), y(1)), QPoint(x(2), y(3)));
            PeaEditPerimeter perimeter = PeaEditPerimeter::unplaced();
            for (int k = 0; k < 8; ++k)
                perimeter.setPoint(k, QPoint(x(2 * k), y(2 * k + 1)));
            perimeter.placedCount();
        }
    }
    for (const QByteArray& record : { inBuffer(sent, OscChannelRecord::Size), sent }) {
        for (int area = 0; area < OscChannelRecord::AreaCount; ++area) {
            const OscAreaSlot slot = OscAreaSlot::read(record, area);
            if (!slot.holdsArea())
                continue;
            ReferenceFrame::toPreviewRounded(slot.x1, previewWidth, ReferenceFrame::Width);
            ReferenceFrame::toPreviewRounded(slot.y2, previewHeight, ReferenceFrame::Height);
            // The way back to reference coordinates is fed x2 and y1 straight from the record, not
            // from a preview position, so it can meet values outside the preview.
            ReferenceFrame::toReferenceRounded(slot.x2, previewWidth, ReferenceFrame::Width);
            ReferenceFrame::toReferenceTruncated(slot.y1, previewHeight, ReferenceFrame::Height);
        }
    }
}

void readAlarm(const QByteArray& sent, quint8 argument)
{
    const QByteArray record = inBuffer(sent, AlarmInputRecord::Size);
    const int outputs = AlarmOutputs::editable(argument, 16);
    for (int offset = 0; offset < int(record.size()); offset += 4)
        AlarmOutputs::maskOf(record, offset, outputs);
    // Here the record is not padded: when 12 bytes or fewer were sent, offset 12 lies at or past
    // the end.
    AlarmOutputs::maskOf(sent, 12, outputs);
    for (int i = 0; i < int(record.size()) && i < 64; ++i) {
        // at() returns a char, which may be signed; the cast makes byte 0xFF arrive as 255 and not
        // as -1. The two calls take different bits of argument, so their switches vary
        // independently.
        EditionRules::shownEntry(quint8(record.at(i)), argument & 1, 5);
        EditionRules::shownEntry(quint8(record.at(i)), argument & 2, 4);
    }
}

void readCamera(const QByteArray& sent, quint8 argument)
{
    QList<QByteArray> records;
    for (const QByteArray& record : { inBuffer(sent, IpcChannelRecord::Size), sent }) {
        IpcChannelRecord::channelOf(record);
        const QString address = IpcChannelRecord::address(record);
        // The netmask is read as text and written back into a copy, so the record added to the
        // list below stays as it came.
        QByteArray masked = record;
        IpcChannelRecord::setNetmask(masked, IpcChannelRecord::netmaskText(record));
        ipcProtocolName(RecordFields::i32(record, IpcChannelRecord::OffsetProtocol));
        isIpv4AddressText(address);
        normalizedAddress(address);
        QByteArray text = record.left(IpcChannelRecord::AddressWidth);
        // normalizeAddress works on a raw buffer, and an address may fill its whole width without
        // a terminator, so one is added. The size passed on counts that zero.
        text.append('\0');
        normalizeAddress(text.data(), int(text.size()));
        records.append(record);
    }
    const QString address = IpcChannelRecord::address(records.first());
    QByteArray edited = records.first();
    // A malformed netmask, typed into a copy: argument 255 gives "255.255..x", with an empty part
    // and a letter.
    IpcChannelRecord::setNetmask(edited, QString::number(argument) + QStringLiteral(".255..x"));
    // The list holds the padded and the sent form of one camera, and the address comes from the
    // first, so the check meets at least one entry with that same address.
    ipcEntryProblem(&address, records);
}

void readNetwork(const QByteArray& sent, quint8)
{
    for (const QByteArray& record : { inBuffer(sent, NetworkRecord::Size), sent }) {
        // The offsets are fixed, so in the record as sent any of them may lie past the end; the
        // padded form reads zeros there.
        for (int offset :
            { NetworkRecord::OffsetAddress, NetworkRecord::OffsetMask, NetworkRecord::OffsetGateway,
                NetworkRecord::OffsetFirstDns, NetworkRecord::OffsetSecondDns })
            NetworkRecord::address(record, offset);
        for (int offset : { NetworkRecord::OffsetDialUpUser, NetworkRecord::OffsetDialUpPassword,
                 NetworkRecord::OffsetModeThreeUser, NetworkRecord::OffsetModeThreePassword })
            RecordFields::text(record, offset, NetworkRecord::TextWidth);
    }
}

void readLiveDisplay(const QByteArray& sent, quint8 argument)
{
    for (const QByteArray& record : { inBuffer(sent, LiveDisplayRecord::Size), sent })
        LiveDisplayRecord::name(record, argument & 1);
}

void readTestResult(const QByteArray& sent, quint8 argument)
{
    static constexpr quint16 Types[] = { 301, 302, 303, 321, 323, 403 };
    // Argument 9 gives 9 % 6 = 3, which is type 321. The 6 must follow the length of Types.
    const quint16 type = Types[argument % 6];
    // The event names no device, so the outcome has to be read from the type, the payload and the
    // argument alone.
    KVDeviceEvent event(KVEventRemoteTestResult, type, nullptr, sent, argument);
    RemoteTests::readOutcome(event);
}

void readDeviceInfo(const QByteArray& sent, quint8)
{
    KVDeviceInfo info;
    std::memset(&info, 0, sizeof info);
    std::memcpy(&info, sent.constData(), size_t(qMin<qsizetype>(sent.size(), qsizetype(sizeof info))));
    remoteDeviceKind(info);
    // Goes one step beyond each end of the structure, so deviceInfoByte has to judge the offset
    // itself. Without the cast to int, -1 would be compared as a huge unsigned number and the loop
    // would never run.
    for (int offset = -1; offset <= int(sizeof info); ++offset)
        deviceInfoByte(info, offset);
}

// The disk list as its page takes it: the header (the record's first 528 bytes), then the
// items one after another, each numbered by the row it would take.
void readDisks(const QByteArray& sent, quint8 argument)
{
    const HddRecord::Header header = HddRecord::header(inBuffer(sent, HddRecord::HeaderSize));
    const bool numberByRow = header.numberByRow || (argument & 1);
    int rows = 0;
    // A record no longer than the header gives no rounds. A last item cut short still gets one,
    // filled up with zeros by inBuffer.
    for (qsizetype at = HddRecord::HeaderSize; at < sent.size(); at += HddRecord::ItemSize) {
        const HddRecord::Disk disk = HddRecord::disk(
            inBuffer(sent.mid(at, HddRecord::ItemSize), HddRecord::ItemSize), rows, numberByRow);
        // An item with state 0 takes no row, so the next one is read with the same number: states
        // 1, 0, 2 are read as rows 0, 1 and 1.
        if (disk.state != 0)
            ++rows;
    }
    // The remainder is below ItemSize, so this item is shorter than a full one, and empty when the
    // remainder is 0.
    HddRecord::disk(sent.left(argument % HddRecord::ItemSize), 0, false);
}

// A channel's schedule record as the schedule page shows its days, in the mode the record
// holds and in the other one.
void readSchedule(const QByteArray& sent, quint8 argument)
{
    for (const QByteArray& record : { inBuffer(sent, RecordScheduleRecord::Size), sent }) {
        RecordScheduleRecord::modeOffered(record);
        const int mode = RecordScheduleRecord::mode(record);
        // Weekday -1 and Weekdays fall just outside the week, so day has to answer for them in
        // both modes.
        for (int weekday = -1; weekday <= RecordScheduleRecord::Weekdays; ++weekday) {
            RecordScheduleRecord::day(record, mode, weekday);
            RecordScheduleRecord::day(record, argument & 1, weekday);
        }
    }
}

// An account record as the users page lists and shows it.
void readAccount(const QByteArray& sent, quint8 argument)
{
    // The padded copy has exactly the structure's size, so the whole structure can be filled in
    // one go however little was sent.
    const QByteArray bytes = inBuffer(sent, int(sizeof(SoleUserInfo)));
    SoleUserInfo record;
    std::memcpy(&record, bytes.constData(), sizeof record);
    UsersRecord::name(record);
    UsersRecord::password(record, argument & 1);
    for (int right = 0; right < 5; ++right) {
        (void)UsersRecord::rightSwitch(record, right);
        (void)UsersRecord::rightMask(record, right);
    }
    // A name typed back into the record and read again.
    UsersRecord::putField(record.userName, int(sizeof record.userName), UsersRecord::name(record));
    UsersRecord::name(record);
}

using Reader = void (*)(const QByteArray&, quint8);
// The order is part of the input format. With these 13 entries a first byte of 15 selects entry 2,
// readStream; adding even one at the end would turn 15 into entry 1, readMotion, and stored inputs
// would reach other readers.
constexpr Reader Readers[] = {
    readFields,
    readMotion,
    readStream,
    readAnalytics,
    readAlarm,
    readCamera,
    readNetwork,
    readLiveDisplay,
    readTestResult,
    readDeviceInfo,
    readDisks,
    readSchedule,
    readAccount,
};
constexpr int ReaderCount = int(sizeof Readers / sizeof Readers[0]);

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // readMotion creates a widget, and Qt needs its application object before any widget, so this
    // must come before the first input.
    FuzzRecordSupport::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzRecordSupport::InputReader input(data, size);
    const int reader = input.u8() % ReaderCount;
    // The two bytes are taken in separate statements because their order matters, and the order in
    // which a call's arguments are evaluated is not fixed. What rest() hands over starts after
    // both.
    const quint8 argument = input.u8();
    Readers[reader](input.rest(), argument);
    return 0;
}
