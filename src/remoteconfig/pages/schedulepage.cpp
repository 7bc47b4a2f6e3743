/*
 * Edits a weekly recording schedule kept as one raw record per channel, showing one channel and
 * one weekday at a time in rows of hour cells and, in the second mode, two lists. showDay moves a
 * day from the record to the controls and storeDay moves it back; the slots call storeDay before
 * the controls are given other content. m_channel, m_weekday and m_mode describe what the controls
 * hold, so they may change only after that store. initPage sets the channel count that loadParams
 * needs, and saveParams sends the records back whole.
 */
#include "remoteconfig/pages/schedulepage.h"

#include "common/kvlanguage.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/recschedulebox.h"
#include "remoteconfig/common/servedvalue.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/pages/olderchannelpage.h"
#include "widgets/kvcombobox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcSchedulePage, "orvik.remoteconfig.schedule")

namespace {

// Dynamic property on a row holding the mask it reported right after showDay. storeDay compares
// against it to tell an edited row from an untouched one.
constexpr char ShownMaskProperty[] = "kvShownMask";

using namespace OlderChannelPage;

enum TextNumber {
    TextInfo = 673,
    TextMode = 674,
    TextGroup = 675,
    TextWeekday = 676,
    TextFirstRow = 677,
    TextRowHeader = 678,
    TextSecondRow = 679,
    TextThirdRow = 680,
    TextFirstList = 681,
    TextSecondList = 682,
    TextModeZero = 683,
    TextModeOne = 684,
    TextListA = 685,
    TextListB = 686,
    TextListC = 687,
    // First of a run of weekday names: the constructor adds the day index, so day 2 reads text
    // 1526.
    TextSunday = 1524,
};

// Position of the context byte that decides whether the third row is visible; zero hides it.
constexpr int ByteAlarmInputs = 168;
constexpr int HoursPerDay = 24;
using RecordScheduleRecord::rowWordOffset;
using RecordScheduleRecord::Weekdays;

QLabel* fixedLabel(const QString& value, QWidget* parent, int width = 100)
{
    auto* label = new QLabel(value, parent);
    label->setFixedSize(width, 23);
    return label;
}

} // namespace

// All three conditions must hold: kind 0 with layout 0 gets this page, while kind 0 with layout 2,
// or kind 3 with whatever layout, does not.
bool SchedulePage::usedFor(int deviceKind, int scheduleLayout)
{
    return deviceKind != 3 && deviceKind != 4 && scheduleLayout != 2;
}

// Puts this page in front of the factory registered so far and hands the remaining recorders on to
// it. The other factory therefore has to be registered before this call; with none registered,
// those recorders get no page.
void SchedulePage::install()
{
    const auto previous = RemoteSetWidget::pageFactory(Schedule);
    RemoteSetWidget::setPageFactory(Schedule, [previous](RemoteSetWidget* frame) -> ParamDlg* {
        const RemoteDeviceContext* context = frame->context();
        // Without a context the layout counts as 0, so the device kind alone decides.
        const int layout = context ? context->byte(234) : 0;
        if (usedFor(frame->deviceKind(), layout))
            return new SchedulePage(frame);
        return previous ? previous(frame) : nullptr;
    });
}

SchedulePage::SchedulePage(QWidget* parent)
    : ParamDlg(parent)
{
    setObjectName(QStringLiteral("pageWidget"));
    m_pInfoLabel->setText(text(TextInfo));

    m_pModeLabel = fixedLabel(text(TextMode), this);
    m_pModeList = new ParamTracking::ComboBox(this);
    m_pModeList->setFixedSize(140, 23);
    auto* modeRow = new QHBoxLayout;
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(0);
    modeRow->addSpacing(48);
    modeRow->addWidget(m_pModeLabel);
    modeRow->addWidget(m_pModeList);
    modeRow->addStretch();

    m_pChannelList = new KvComboBox(this);
    m_pChannelList->setFixedSize(140, 23);
    m_pCopyButton = new QPushButton(text(TextCopy), this);
    m_pCopyButton->setFixedSize(180, 23);
    auto* channelRow = new QHBoxLayout;
    channelRow->setContentsMargins(0, 0, 0, 0);
    channelRow->setSpacing(0);
    channelRow->addSpacing(48);
    channelRow->addWidget(fixedLabel(text(TextChannel), this));
    channelRow->addWidget(m_pChannelList);
    channelRow->addSpacing(40);
    channelRow->addWidget(m_pCopyButton);
    channelRow->addStretch();

    auto* group = new QGroupBox(text(TextGroup), this);
    m_pWeekList = new KvComboBox(group);
    m_pWeekList->setFixedSize(140, 23);
    // The list index serves as the weekday number in the record offsets, so the order is fixed.
    // The entries are added once here, and initPage only resets the selection.
    for (int day = 0; day < Weekdays; ++day)
        m_pWeekList->addItem(text(TextSunday + day));
    m_pWeekCopyButton = new QPushButton(text(TextCopy), group);
    m_pWeekCopyButton->setFixedSize(180, 23);
    auto* weekRow = new QHBoxLayout;
    weekRow->setContentsMargins(0, 0, 0, 0);
    weekRow->setSpacing(0);
    weekRow->addSpacing(45);
    weekRow->addWidget(fixedLabel(text(TextWeekday), group));
    weekRow->addWidget(m_pWeekList);
    weekRow->addSpacing(40);
    weekRow->addWidget(m_pWeekCopyButton);
    weekRow->addStretch();

    // Legends and rows share an index, and the same index selects the row's word through
    // rowWordOffset. The second mode uses rows 0 and 2 and hides row 1.
    m_legends[0] = makeLegend(group, QColor(0, 170, 0), TextFirstRow);
    m_legends[1] = makeLegend(group, QColor(255, 255, 0), TextSecondRow);
    m_legends[2] = makeLegend(group, QColor(255, 0, 0), TextThirdRow);
    m_rows[0] = makeRow(group, QStringLiteral(":checked {background-color: green;}"));
    m_rows[1] = makeRow(group, QStringLiteral(":checked {background-color:  rgb(255, 255, 0);}"));
    m_rows[2] = makeRow(group, QStringLiteral(":checked {background-color: rgb(255, 0, 0);}"));

    m_pFirstLabel = fixedLabel(text(TextFirstList), group);
    m_pFirstList = new ParamTracking::ComboBox(group);
    m_pFirstList->setFixedSize(140, 23);
    m_pSecondLabel = fixedLabel(text(TextSecondList), group);
    m_pSecondList = new ParamTracking::ComboBox(group);
    m_pSecondList->setFixedSize(140, 23);
    auto* lists = new QGridLayout;
    lists->setVerticalSpacing(10);
    lists->setHorizontalSpacing(30);
    lists->setContentsMargins(10, 0, 0, 0);
    lists->addWidget(m_pFirstLabel, 0, 0);
    lists->addWidget(m_pFirstList, 0, 1);
    lists->addWidget(m_pSecondLabel, 1, 0);
    lists->addWidget(m_pSecondList, 1, 1);
    auto* listsRow = new QHBoxLayout;
    listsRow->setContentsMargins(0, 0, 0, 0);
    listsRow->addLayout(lists);
    listsRow->addStretch();

    auto* inner = new QVBoxLayout(group);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addSpacing(20);
    inner->addLayout(weekRow);
    for (int row = 0; row < 3; ++row) {
        inner->addSpacing(20);
        inner->addWidget(m_legends[size_t(row)]);
        inner->addSpacing(3);
        inner->addWidget(m_rows[size_t(row)]);
    }
    inner->addSpacing(10);
    inner->addLayout(listsRow);
    inner->addSpacing(8);
    inner->addStretch();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(m_pInfoLabel);
    page->addSpacing(30);
    page->addLayout(modeRow);
    page->addSpacing(10);
    page->addLayout(channelRow);
    page->addSpacing(10);
    page->addWidget(group);
    page->addStretch();
}

SchedulePage::~SchedulePage()
{
    // The popups are windows of their own: they do not go with the page.
    delete m_pCopy.data();
    delete m_pWeekCopy.data();
}

// Builds one line of 24 cells numbered from 0, one per hour. The style sheet colours only the
// checked cells, which is how the three rows get their different colours.
RecScheduleBox* SchedulePage::makeRow(QWidget* parent, const QString& styleSheet)
{
    auto* row = new RecScheduleBox(parent, 1, false);
    row->setCellCount(HoursPerDay);
    row->setHeaderText(text(TextRowHeader));
    row->setHeaderWidth(35);
    row->setFirstNumber(0);
    row->setCellSize(24, 23);
    row->setCellStyleSheet(styleSheet);
    return row;
}

QWidget* SchedulePage::makeLegend(QWidget* parent, const QColor& colour, int textNumber)
{
    auto* legend = new QWidget(parent);
    auto* swatch = new QLabel(legend);
    swatch->setFixedSize(35, 20);
    swatch->setAutoFillBackground(true);
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window, colour);
    swatch->setPalette(palette);
    // name() gives the colour as hex text, so QColor(0, 170, 0) becomes #00aa00.
    swatch->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour.name()));
    auto* layout = new QHBoxLayout(legend);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(8);
    layout->addWidget(swatch);
    layout->addSpacing(4);
    layout->addWidget(new QLabel(text(textNumber), legend));
    layout->addStretch();
    return legend;
}

// Resets lists, remembered position and visibility to a known start, without touching the records.
// The signals stay blocked meanwhile: on a second run the slots are already connected, and
// clearing a list would make them store or show a day halfway through.
void SchedulePage::initPage()
{
    m_channelCount = m_pContext ? m_pContext->byte(ByteChannelCount) : m_channelCount;
    {
        const QSignalBlocker blocker(m_pChannelList);
        fillChannelList(m_pChannelList, m_pContext, m_channelCount, true);
        // With no channels, -1 leaves the list without a selection, which holds() later rejects.
        m_pChannelList->setCurrentIndex(m_channelCount > 0 ? 0 : -1);
    }
    {
        const QSignalBlocker modeBlocker(m_pModeList);
        const QSignalBlocker firstBlocker(m_pFirstList);
        const QSignalBlocker secondBlocker(m_pSecondList);
        const QSignalBlocker weekBlocker(m_pWeekList);
        m_pModeList->clear();
        // The entry's index is the mode number used in m_mode and in the record, so these two must
        // keep their order.
        m_pModeList->addItems({ text(TextModeZero), text(TextModeOne) });
        m_pFirstList->clear();
        m_pFirstList->addItems({ text(TextListA), text(TextListB) });
        m_pSecondList->clear();
        m_pSecondList->addItems({ text(TextListC), text(TextListA) });
        m_pModeList->setCurrentIndex(0);
        m_pFirstList->setCurrentIndex(0);
        m_pSecondList->setCurrentIndex(0);
        m_pWeekList->setCurrentIndex(0);
    }
    // Kept in step with the indices just set, because the slots compare and store by these fields
    // rather than by what the lists showed before.
    m_mode = 0;
    m_channel = 0;
    m_weekday = 0;
    // The mode choice stays hidden until showChannel meets a record that offers it.
    m_pModeLabel->hide();
    m_pModeList->hide();
    applyModeVisibility(0);
    // Decided here once per device: applyModeVisibility leaves the third row alone, so the choice
    // survives mode and channel changes.
    const bool thirdRow = m_pContext && m_pContext->byte(ByteAlarmInputs) != 0;
    m_legends[2]->setVisible(thirdRow);
    m_rows[2]->setVisible(thirdRow);

    // Unique connections keep a repeated initPage from making a single click or selection run its
    // slot twice.
    connect(m_pChannelList, &QComboBox::currentIndexChanged, this, &SchedulePage::doChannelComboBoxChanged,
        Qt::UniqueConnection);
    connect(m_pModeList, &QComboBox::currentIndexChanged, this, &SchedulePage::doModeComboBoxChanged,
        Qt::UniqueConnection);
    connect(m_pWeekList, &QComboBox::currentIndexChanged, this, &SchedulePage::doWeekComboBoxChanged,
        Qt::UniqueConnection);
    connect(m_pCopyButton, &QPushButton::clicked, this, &SchedulePage::copyWindows, Qt::UniqueConnection);
    connect(
        m_pWeekCopyButton, &QPushButton::clicked, this, &SchedulePage::weekCpoyWindows, Qt::UniqueConnection);
}

// Guards access to m_records: false before the first successful load, for -1 from an empty
// selection and for an index past the last record.
bool SchedulePage::holds(int channel) const
{
    return m_loaded && channel >= 0 && channel < int(m_records.size());
}

// Writes the controls into one day of one record, laid out by m_mode. The caller has to pass the
// channel and weekday the controls show and must not have changed m_mode yet, or the values land
// in the wrong place.
void SchedulePage::storeDay(int channel, int weekday)
{
    // Nothing is stored before a load has filled the records, nor outside them.
    if (!holds(channel) || weekday < 0 || weekday >= Weekdays)
        return;
    QByteArray& record = m_records[size_t(channel)];
    // A channel whose mode offer the page does not know was never shown: it goes back as it came.
    const quint8 offered = RecordScheduleRecord::modeOffered(record);
    if (offered != 0 && offered != 1)
        return;
    // A row the operator left keeps the recorder's word, hours the grid does not show included.
    const auto rowChanged = [this](int row) {
        // A row without the property has not been shown by showDay, so its mask counts as changed
        // and is written.
        const QVariant shown = m_rows[size_t(row)]->property(ShownMaskProperty);
        return !shown.isValid() || m_rows[size_t(row)]->checkedMask() != shown.toInt();
    };
    // A mode the list does not offer shows no entry and goes back as it came until one is picked.
    if (offered == 0 || m_pModeList->currentIndex() >= 0)
        RecordFields::setU8(record, OffsetMode, quint8(m_mode));
    // In the first mode a day consists of three mask words, one per row, and the two lists play no
    // part.
    if (m_mode == 0) {
        for (int row = 0; row < 3; ++row) {
            if (rowChanged(row))
                RecordFields::setU32(
                    record, rowWordOffset(row, weekday), quint32(m_rows[size_t(row)]->checkedMask()));
        }
        return;
    }
    // The lists take one byte per weekday and the masks a four-byte word, so day 3 lies 3 bytes
    // into a list block and 12 bytes into a mask block. The argument 1 has to match the one
    // showDay passes for the first list.
    RecordFields::setU8(record, OffsetFirstList + weekday, quint8(ServedValue::choice(m_pFirstList, 1)));
    RecordFields::setU8(record, OffsetSecondList + weekday, quint8(ServedValue::choice(m_pSecondList)));
    if (rowChanged(0))
        RecordFields::setU32(record, OffsetMode1First + weekday * 4, quint32(m_rows[0]->checkedMask()));
    if (rowChanged(2))
        RecordFields::setU32(record, OffsetMode1Third + weekday * 4, quint32(m_rows[2]->checkedMask()));
}

// Fills the controls from one day of a record as m_mode lays it out. It changes neither the record
// nor the remembered channel, weekday and mode, so callers set those themselves.
void SchedulePage::showDay(int channel, int weekday)
{
    if (!holds(channel) || weekday < 0 || weekday >= Weekdays)
        return;
    const RecordScheduleRecord::Day day
        = RecordScheduleRecord::day(m_records[size_t(channel)], m_mode, weekday);
    if (m_mode == 0) {
        for (int row = 2; row >= 0; --row)
            m_rows[size_t(row)]->setCheckedMask(int(day.rows[size_t(row)]));
        // The mask is read back from the row instead of taken from the record. If the served word
        // has bits that the 24 cells cannot hold, the comparison in storeDay still finds an
        // untouched row equal.
        for (int row = 0; row < 3; ++row)
            m_rows[size_t(row)]->setProperty(ShownMaskProperty, m_rows[size_t(row)]->checkedMask());
        return;
    }
    // Row 1 is hidden in this mode and keeps its old cells. That does no harm, since storeDay
    // skips it here and a return to the first mode fills it again.
    m_rows[2]->setCheckedMask(int(day.rows[2]));
    m_rows[0]->setCheckedMask(int(day.rows[0]));
    for (int row = 0; row < 3; ++row)
        m_rows[size_t(row)]->setProperty(ShownMaskProperty, m_rows[size_t(row)]->checkedMask());
    const QSignalBlocker firstBlocker(m_pFirstList);
    const QSignalBlocker secondBlocker(m_pSecondList);
    // A list value no entry holds shows no entry and goes back as it came until picked.
    const QByteArray& record = m_records[size_t(channel)];
    ServedValue::showChoice(m_pFirstList, RecordFields::u8(record, OffsetFirstList + weekday), 1);
    ServedValue::showChoice(m_pSecondList, RecordFields::u8(record, OffsetSecondList + weekday));
}

// Swaps the second row for the two lists when the mode is 1, and back otherwise. It changes
// visibility only and leaves values, records and m_mode alone.
void SchedulePage::applyModeVisibility(int mode)
{
    const bool second = mode == 1;
    m_legends[1]->setVisible(!second);
    m_rows[1]->setVisible(!second);
    m_pFirstLabel->setVisible(second);
    m_pFirstList->setVisible(second);
    m_pSecondLabel->setVisible(second);
    m_pSecondList->setVisible(second);
}

// Moves the controls to another channel and weekday. storeFirst is true for a selection by the
// operator, and false after a load, where storing would put the old screen over the fresh records.
void SchedulePage::showChannel(int channel, int weekday, bool storeFirst)
{
    if (storeFirst)
        storeDay(m_channel, m_weekday);
    // Updated only after storeDay, which needed the previous position. They follow the selection
    // even when no record exists for it.
    m_channel = channel;
    m_weekday = weekday;
    if (!holds(channel))
        return;
    const quint8 offered = RecordScheduleRecord::modeOffered(m_records[size_t(channel)]);
    // The record itself says whether its channel has a choice of mode, so the mode list can appear
    // and vanish from one channel to the next.
    if (offered == 0) {
        m_pModeLabel->hide();
        m_pModeList->hide();
        // A channel without the choice records in the first mode, whatever another channel
        // showed before it.
        m_mode = 0;
        applyModeVisibility(0);
        showDay(channel, weekday);
    } else if (offered == 1) {
        m_pModeLabel->show();
        m_pModeList->show();
        const int mode = RecordScheduleRecord::mode(m_records[size_t(channel)]);
        // The raw byte decides whether an entry is selected. A served 5 selects none, and storeDay
        // then leaves that byte as it is, while the display uses the mode that mode() returned.
        const int served = RecordFields::u8(m_records[size_t(channel)], OffsetMode);
        {
            // Without the blocker, doModeComboBoxChanged would run with m_channel already on the
            // new channel and store the previous channel's cells into its record.
            const QSignalBlocker blocker(m_pModeList);
            m_pModeList->setCurrentIndex(served == 0 || served == 1 ? mode : -1);
        }
        m_mode = mode;
        applyModeVisibility(mode);
        showDay(channel, weekday);
    }
    // Any other value leaves the controls as they were.
}

void SchedulePage::doChannelComboBoxChanged()
{
    showChannel(m_pChannelList->currentIndex(), m_pWeekList->currentIndex(), true);
}

// Stores the day being left, then shows the new one: going from day 0 to day 2 writes day 0 before
// the rows are refilled. The mode stays, since a record holds one mode byte for the whole week.
void SchedulePage::doWeekComboBoxChanged()
{
    update();
    const int weekday = m_pWeekList->currentIndex();
    if (weekday != m_weekday)
        storeDay(m_channel, m_weekday);
    m_weekday = weekday;
    showDay(m_pChannelList->currentIndex(), weekday);
}

void SchedulePage::doModeComboBoxChanged()
{
    update();
    const int mode = m_pModeList->currentIndex();
    // Negative means no entry is selected. Picking the mode already displayed needs no redraw;
    // storeDay writes it later, because the list then has a selection.
    if (mode == m_mode || mode < 0)
        return;
    applyModeVisibility(mode);
    // Has to run while m_mode is still the old mode, as the rows hold that mode's masks. Going
    // from 0 to 1 stores the day as mode 0 first; the new mode reaches the record with the next
    // storeDay.
    storeDay(m_channel, m_weekday);
    m_mode = mode;
    showDay(m_channel, m_weekday);
}

// Reads the records of all channels in one query and shows the selected day. A count outside 1 to
// MaxRecords returns 1 without asking the recorder. On failure the page is disabled, and records
// from an earlier load stay as they were.
int SchedulePage::loadParams()
{
    if (m_channelCount <= 0 || m_channelCount > MaxRecords) {
        qCWarning(lcSchedulePage) << "schedule of" << m_channelCount << "channels not read";
        setEnabled(false);
        return 1;
    }
    // One fixed-size slot per channel, back to back, for the query to fill.
    QByteArray buffer(RecordSize * m_channelCount, '\0');
    const ParamSelector selector { sizeof(ParamSelector), 0xFFFFFFFFu };
    const int result = ParamRequests::query(
        m_handle, ParamIdSchedule, &selector, nullptr, 0, buffer.data(), RecordSize, m_channelCount);
    if (result != 0) {
        setEnabled(false);
        return result;
    }
    // Only a load that succeeded replaces the records.
    m_records.clear();
    m_records.reserve(size_t(m_channelCount));
    // Cuts the block into separate copies: channel 2 takes RecordSize bytes starting at 2 *
    // RecordSize.
    for (int channel = 0; channel < m_channelCount; ++channel)
        m_records.push_back(buffer.mid(qsizetype(channel) * RecordSize, RecordSize));
    m_loaded = true;
    showChannel(m_pChannelList->currentIndex(), m_pWeekList->currentIndex(), false);
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

// Stores the day on screen, then sends the records joined in channel order, including channels
// that were never opened. Returns 1 without sending when nothing was loaded or the channel count
// no longer matches the records.
int SchedulePage::saveParams()
{
    if (!m_loaded || int(m_records.size()) != m_channelCount)
        return 1;
    storeDay(m_pChannelList->currentIndex(), m_pWeekList->currentIndex());
    QByteArray buffer;
    buffer.reserve(RecordSize * m_channelCount);
    for (const QByteArray& record : m_records)
        buffer.append(record);
    return ParamRequests::set(m_handle, ParamIdSchedule, nullptr, buffer.constData(), m_channelCount);
}

void SchedulePage::copyWindows()
{
    if (m_channelCount <= 0 || !m_loaded)
        return;
    // An earlier popup is destroyed first, so one OK button at most is connected to the slot.
    delete m_pCopy.data();
    m_pCopy = CopyWidget::openBelow(m_pCopyButton, m_channelCount, m_pChannelList->currentIndex());
    connect(m_pCopy->okButton, &QPushButton::clicked, this, &SchedulePage::clickCopyButtonOk);
}

// Copies the shown channel's record from CopiedFrom to its end into the checked channels, which
// covers more than the weekday on screen. The bytes before CopiedFrom remain the target's own.
void SchedulePage::clickCopyButtonOk()
{
    if (!m_pCopy)
        return;
    const quint64 checked = m_pCopy->checkedChannels(this);
    // copyMask keeps only the low 32 bits. The loop below tests the 64-bit value, so a checked
    // channel 40 is still copied.
    m_pCopy->copyMask = int(quint32(checked));
    const int source = m_pChannelList->currentIndex();
    // Brings the edits on screen into the source record before its bytes are taken.
    storeDay(m_channel, m_weekday);
    if (holds(source)) {
        const QByteArray from = m_records[size_t(source)].mid(CopiedFrom);
        for (int channel = 0; channel < int(m_records.size()); ++channel) {
            // Shifting a 64-bit value by 64 or more is undefined, so channels from 64 on are
            // skipped before the shift.
            if (channel == source || channel >= 64 || !(checked & (quint64(1) << channel)))
                continue;
            // Records have equal length, so replacing the tail with one of the same size keeps
            // them at RecordSize, which saveParams relies on.
            m_records[size_t(channel)].replace(CopiedFrom, from.size(), from);
        }
    }
    m_pCopy->close();
}

void SchedulePage::weekCpoyWindows()
{
    if (m_channelCount <= 0 || !m_loaded)
        return;
    delete m_pWeekCopy.data();
    m_pWeekCopy = new CopyWidget(nullptr, 0, 1, -1);
    // The popup has no parent widget, so the button's lower left corner is converted to screen
    // coordinates to place it.
    m_pWeekCopy->move(m_pWeekCopyButton->mapToGlobal(QPoint(0, m_pWeekCopyButton->height())));
    m_pWeekCopy->show();
    connect(m_pWeekCopy->okButton, &QPushButton::clicked, this, &SchedulePage::clickWeekCopyButtonOk);
}

// Copies the shown weekday to the checked weekdays of the same channel. Only the parts belonging
// to the current mode are copied.
void SchedulePage::clickWeekCopyButtonOk()
{
    if (!m_pWeekCopy)
        return;
    // Rebuilt from zero with one bit per day: checking days 1 and 3 gives 2 + 8 = 10.
    m_pWeekCopy->copyMask = 0;
    for (int day = 0; day < Weekdays; ++day) {
        QCheckBox* box = m_pWeekCopy->weekBoxes[size_t(day)];
        if (box && box->isChecked()) {
            // Posted events are delivered later by the event loop, which also deletes them, so the
            // event must be created with new and not deleted here.
            QCoreApplication::postEvent(this, new ParamTracking::ParamChangedEvent);
            m_pWeekCopy->copyMask |= 1 << day;
        }
    }
    const int channel = m_pChannelList->currentIndex();
    const int shownDay = m_pWeekList->currentIndex();
    // The copy below reads masks from the record, so the day on screen has to be stored there
    // first.
    storeDay(channel, shownDay);
    if (holds(channel) && shownDay >= 0) {
        QByteArray& record = m_records[size_t(channel)];
        for (int day = 0; day < Weekdays; ++day) {
            if (day == shownDay || !(m_pWeekCopy->copyMask & (1 << day)))
                continue;
            // Whole words are taken from the record rather than from the cells, so bits the cells
            // do not show are copied along.
            if (m_mode == 0) {
                for (int row = 0; row < 3; ++row)
                    RecordFields::setU32(record, rowWordOffset(row, day),
                        RecordFields::u32(record, rowWordOffset(row, shownDay)));
            } else {
                // The second mode copies the masks of rows 0 and 2 from the record and the two
                // list values from the controls, which still show the source day.
                RecordFields::setU32(record, OffsetMode1First + day * 4,
                    RecordFields::u32(record, OffsetMode1First + shownDay * 4));
                RecordFields::setU32(record, OffsetMode1Third + day * 4,
                    RecordFields::u32(record, OffsetMode1Third + shownDay * 4));
                RecordFields::setU8(
                    record, OffsetFirstList + day, quint8(ServedValue::choice(m_pFirstList, 1)));
                RecordFields::setU8(
                    record, OffsetSecondList + day, quint8(ServedValue::choice(m_pSecondList)));
            }
        }
    }
    m_pWeekCopy->close();
}
