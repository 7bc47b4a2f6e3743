// A recorder's answers to a recording search as the playback page takes them: the segments of
// a searched day (kept per tile row, drawn as bars on the time ruler, read back with their
// times of day and texts) and the days of a month that hold recordings (marked on the
// calendar).
//
// Input: a sequence of answers, each a kind byte (bit 0: 0 a segment, 1 a day; bits 1-2 the
// ruler row), a length byte and that many payload bytes (fewer when the input ends). The ruler
// is then zoomed by the last byte's count and painted.

#include "recordsupport.h"

#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "playback/kvplaybackrules.h"
#include "playback/kvrecordentry.h"
#include "playback/widget_playback_timectrl.h"
#include "widgets/kvcalendar.h"

#include <QImage>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzRecordSupport::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzRecordSupport::InputReader input(data, size);

    // The calendar is built once, as the page keeps it across searches and clears its marks
    // before the answers of the next one come; the ruler's view is the input's alone.
    // 250 pixels: a step of 7 pixels, and a picture small enough (under 32768 pixels) that the
    // painting stays on this thread instead of handing every fill to helper threads.
    static KvCalendar& calendar = *new KvCalendar(QDate(2026, 12, 1));
    static QImage& picture = *new QImage(250, Widget_Playback_TimeCtrl::FixedHeight, QImage::Format_ARGB32);
    calendar.clearMarkedDays();
    Widget_Playback_TimeCtrl ruler;
    ruler.resize(picture.size());
    quint8 last = 0;
    while (!input.atEnd()) {
        const quint8 kind = input.u8();
        const QByteArray payload = input.bytes(input.u8());
        last = kind;
        if ((kind & 1) == 0) {
            KVDeviceEvent event(KVEventRecordSegment, 0, nullptr, payload);
            KVRecordSegment segment {};
            if (!KVPlaybackRules::segmentFromEvent(&event, &segment))
                continue;
            const KVRecordEntry entry = KVRecordEntry::fromSegment(segment);
            entry.startTime();
            entry.endTime();
            KVPlaybackRules::adapterDate(segment.start);
            KVPlaybackRules::adapterTimeText(segment.end);
            KVPlaybackRules::recordTypePriority(entry.recordType());
            ruler.addEntry((kind >> 1) & 0x03, entry);
        } else {
            KVDeviceEvent event(KVEventRecordDay, 0, nullptr, payload);
            const QDate day = KVPlaybackRules::recordDayFromEvent(&event);
            if (day.isValid())
                calendar.markDay(day);
        }
    }

    for (int step = 0; step < (last >> 5); ++step) {
        if (last & 0x10)
            ruler.btnZoomIn();
        else
            ruler.btnZoomOut();
    }
    // The ruler's own painting; its buttons are plain tool buttons that no answer changes.
    ruler.render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    for (int row = 0; row < Widget_Playback_TimeCtrl::RowCount; ++row)
        ruler.rowEntries(row);
    return 0;
}
