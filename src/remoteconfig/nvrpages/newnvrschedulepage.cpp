/*
 * Edits the weekly schedules of a newer recorder's channels, for recording in mode 0 and for email
 * in mode 1. The base class exchanges the channel records, and the board shows one channel's grid
 * at a time. In email mode a header carries one more grid that applies to the whole device, held
 * as bit DeviceWideType in the channels' cells. Loading spreads the header over the channels, a
 * channel switch spreads the shown channel's bit, and saving builds the header from the shown
 * channel. A negative m_shownChannel tells showChannel to take the header as the source.
 */
#include "remoteconfig/nvrpages/newnvrschedulepage.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "remoteconfig/common/newnvrscheduleframe.h"
#include "remoteconfig/common/weekschedulegrid.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QtEndian>

#include <cstring>

namespace {

using namespace WeekScheduleGrid;

constexpr int TextNormal = 1442;
constexpr int TextMotion = 1443;
constexpr int TextAlarm = 1444;
constexpr int TextEmailMotion = 64;
constexpr int TextEmailAlarm = 63;
constexpr int TextEmailDeviceWide = 66;
constexpr int TextEmailAnalytics = 230;
constexpr int ByteAlarmInputs = 168;
constexpr int ByteAnalytics = 230;
constexpr int LayoutNewer = 2;

bool alarmInputsCounted(int byte168)
{
    return byte168 >= 1 && byte168 <= 16;
}

bool isKestrin()
{
    const KVAppSettings* settings = Model_ServiceLocator::appSettings();
    return settings && settings->isKestrin;
}

} // namespace

bool NewNVRSchedulePage::usedFor(int deviceKind, int scheduleLayout)
{
    return deviceKind == 3 || scheduleLayout == LayoutNewer;
}

int NewNVRSchedulePage::typeMaskFor(int mode, int byte168, int deviceKind, int byte234, quint8 byte230)
{
    // Bit n of the result offers type n. Recording with 4 inputs gives 7, types 0 to 2; without
    // inputs 3 drops type 2. Email without inputs gives 5, which drops type 1, the alarm type
    // there.
    const bool inputs = alarmInputsCounted(byte168);
    if (mode == 0)
        return inputs ? 7 : 3;
    if (!inputs)
        return 5;
    // Type 3 needs three things together: device kind 0, layout 2 in byte 234 and bit 0x40 in byte
    // 230.
    if (deviceKind == 0 && byte234 == LayoutNewer && (byte230 & 0x40))
        return 15;
    return 7;
}

void NewNVRSchedulePage::install()
{
    const auto previous = RemoteSetWidget::pageFactory(Schedule);
    RemoteSetWidget::setPageFactory(Schedule, [previous](RemoteSetWidget* frame) -> ParamDlg* {
        RemoteDeviceContext* context = frame->context();
        const int layout = context ? context->byte(234) : 0;
        if (usedFor(frame->deviceKind(), layout)) {
            // The 0 passed as byte234 does not affect the type mask, since typeMaskFor returns for
            // mode 0 before reading it.
            auto* page
                = new NewNVRSchedulePage(frame, 0, context ? context->byte(ByteAlarmInputs) : 0, context, 0);
            page->returnButton()->hide();
            return page;
        }
        return previous ? previous(frame) : nullptr;
    });
}

NewNVRSchedulePage::NewNVRSchedulePage(
    QWidget* parent, int mode, int byte168, RemoteDeviceContext* context, int byte234)
    : WeekSchedulePage(parent, mode == 1 ? Email : Schedule,
        mode == 1 ? WeekScheduleRecord::Size : RecordScheduleRecord::Size,
        mode == 1 ? WeekScheduleRecord::OffsetGrid : RecordScheduleRecord::OffsetGrid)
    , m_mode(mode)
    , m_byte168(byte168)
    , m_byte234(byte234)
{
    // Read before typeMaskFor, which needs both values; without a context they keep their
    // defaults.
    if (context) {
        m_contextKind = remoteDeviceKind(context->info);
        m_byte230 = context->byte(ByteAnalytics);
    }
    setDeviceContext(context);
    const int mask = typeMaskFor(mode, byte168, m_contextKind, byte234, m_byte230);
    QStringList texts;
    // The position in the list is the type number, the same number as the bit in the mask, so
    // reordering the texts would mislabel the types.
    if (mode == 1)
        texts = { KVLanguage::text(TextEmailMotion), KVLanguage::text(TextEmailAlarm),
            isKestrin() ? QStringLiteral("Exception") : KVLanguage::text(TextEmailDeviceWide),
            KVLanguage::text(TextEmailAnalytics) };
    else
        texts = { KVLanguage::text(TextNormal), KVLanguage::text(TextMotion), KVLanguage::text(TextAlarm) };
    buildForm(new NewNvrScheduleFrame(nullptr, mask), mask, texts);
    // Starts at 1 because type 0 is in each mask typeMaskFor can return: 3, 5, 7 and 15.
    for (int type = 1; type < 4; ++type) {
        if (QRadioButton* button = typeButton(type))
            button->setVisible(mask & (1 << type));
    }
    connect(
        m_pChannelList, &QComboBox::currentIndexChanged, this, &NewNVRSchedulePage::OnComboChannelChanged);
}

void NewNVRSchedulePage::initPage()
{
    WeekSchedulePage::initPage();
    // Type 3 is offered only where the board paints and keeps it.
    if (QRadioButton* button = typeButton(3))
        button->setVisible(m_mode == 1 && (m_typeMask & 0x08));
}

QByteArray NewNVRSchedulePage::emailHeader() const
{
    return QByteArray(m_header.data(), int(m_header.size()));
}

int NewNVRSchedulePage::loadParams()
{
    if (m_mode != 0 && m_mode != 1)
        return 1;
    int result = 0;
    // Email records come with the header, which lands in m_header for showChannel to spread.
    if (m_mode == 0) {
        result = queryRecords(RecordScheduleRecord::ParamId, nullptr, 0);
    } else {
        result = queryRecords(EmailScheduleHeader::ParamId, m_header.data(), EmailScheduleHeader::Size);
    }
    if (result != 0) {
        setEnabled(false);
        rearmBoard();
        return result;
    }
    if (m_mode == 0) {
        // On a first load channel 0 is selected with signals blocked, so that showChannel runs
        // once, from the call below. A later load keeps the channel that was shown.
        if (m_shownChannel < 0) {
            m_shownChannel = 0;
            const QSignalBlocker blocker(m_pChannelList);
            m_pChannelList->setCurrentIndex(0);
        }
        showChannel(m_shownChannel);
        paramTrackingState().tracking = 1;
    } else {
        if (m_shownChannel < 0) {
            const QSignalBlocker blocker(m_pChannelList);
            m_pChannelList->setCurrentIndex(0);
        }
        // The header is the device-wide schedule: mirrored into every channel first.
        m_shownChannel = -1;
        showChannel(m_pChannelList->currentIndex());
    }
    setEnabled(true);
    rearmBoard();
    return result;
}

void NewNVRSchedulePage::OnComboChannelChanged(int index)
{
    showChannel(index);
}

void NewNVRSchedulePage::showChannel(int index)
{
    if (index < 0 || index >= exchangedCount() || !m_pFrame)
        return;
    if (m_mode == 1) {
        const quint8 bit = quint8(1u << DeviceWideType);
        if (m_shownChannel < 0) {
            const auto* header
                = reinterpret_cast<const quint8*>(m_header.data() + EmailScheduleHeader::OffsetGrid);
            for (int channel = 0; channel < exchangedCount(); ++channel) {
                unsigned char* grid = gridOf(channel);
                // Only the value 1 in the header sets the bit, any other value clears it; the
                // other types in the cell stay as they are.
                for (int cell = 0; cell < ShownSize; ++cell)
                    grid[cell] = header[cell] == 1 ? (grid[cell] | bit) : (grid[cell] & ~bit);
            }
        } else {
            spreadDeviceWideType();
        }
    }
    // The board is pointed at the grid last, when the cells already hold the device-wide bit.
    pointBoardAt(index);
}

void NewNVRSchedulePage::spreadDeviceWideType()
{
    const unsigned char* shown = gridOf(m_shownChannel);
    if (!shown || m_shownChannel >= exchangedCount())
        return;
    const quint8 bit = quint8(1u << DeviceWideType);
    for (int channel = 0; channel < exchangedCount(); ++channel) {
        if (channel == m_shownChannel)
            continue;
        unsigned char* grid = gridOf(channel);
        // Replaces the device-wide bit alone, so each channel keeps its own schedule for the other
        // types.
        for (int cell = 0; cell < ShownSize; ++cell)
            grid[cell] = (grid[cell] & ~bit) | (shown[cell] & bit);
    }
}

int NewNVRSchedulePage::saveParams()
{
    if (m_mode != 0 && m_mode != 1)
        return 1;
    int result = 0;
    if (m_mode == 0) {
        result = sendRecords(RecordScheduleRecord::ParamId, nullptr);
    } else {
        // Clearing first keeps bytes of the loaded header from being sent again; the header then
        // starts with its own size in little-endian order, whatever the host's byte order.
        m_header.fill(0);
        const quint32 size = qToLittleEndian(quint32(EmailScheduleHeader::Size));
        std::memcpy(m_header.data(), &size, sizeof size);
        if (m_shownChannel < 0)
            m_shownChannel = 0;
        // The header, taken from the shown channel, is the device-wide schedule; the other channels
        // keep the bit they had until the next channel switch carries it over.
        const unsigned char* shown = gridOf(m_shownChannel);
        auto* header = reinterpret_cast<quint8*>(m_header.data() + EmailScheduleHeader::OffsetGrid);
        // A cell becomes 1 or 0, the form showChannel expects on the next load. Without a grid for
        // the shown channel the loop does not run and the header's schedule stays empty.
        for (int cell = 0; shown && cell < ShownSize; ++cell)
            header[cell] = (shown[cell] & (1u << DeviceWideType)) ? 1 : 0;
        result = sendRecords(EmailScheduleHeader::ParamId, m_header.data());
    }
    rearmBoard();
    return result;
}
