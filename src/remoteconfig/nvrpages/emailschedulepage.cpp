/*
 * Edits the e-mail schedule of one recorder as bit masks inside a single byte record, showing one
 * channel and weekday at a time. The shown pair is remembered apart from the selectors, so that
 * when a selector moves, the rows are first written back under the old pair and then filled for
 * the new one. initPage has to run before loadParams, since the channel count it reads decides
 * which blocks of the record are used. Saving and both copy popups first write the rows on screen
 * back, and saving then sends the whole record.
 */
#include "remoteconfig/nvrpages/emailschedulepage.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "platform/records/emailrecords.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/recschedulebox.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/nvrpages/servicepageforms.h"
#include "widgets/kvcombobox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int TextInfo = 61;
constexpr int TextWeekday = 62;
constexpr int TextSecondRow = 63;
constexpr int TextFirstRow = 64;
constexpr int TextAll = 65;
constexpr int TextThirdRow = 66;
constexpr int TextCopy = 67;
constexpr int TextReturn = 68;
constexpr int TextChannel = 1479;
constexpr int FirstWeekdayText = 1524;
constexpr int ByteChannels = 166;
constexpr int ByteAlarmInputs = 168;
constexpr int ByteMixedChannels = 244;
constexpr int ByteIpChannels = 245;
constexpr int HourCells = 24;

QString text(int number)
{
    return KVLanguage::text(number);
}

// Without application settings this is false, and the page takes its ordinary colours and texts.
bool obrantEdition()
{
    const KVAppSettings* s = Model_ServiceLocator::appSettings();
    return s && s->isObrant;
}

} // namespace

// The record starts at its full size and zeroed, so the masks have a place to be read and written
// even before the first load. The selectors stay empty until initPage knows the recorder.
EmailSchedulePage::EmailSchedulePage(QWidget* parent)
    : ParamDlg(parent)
    , m_record(EmailScheduleRecord::Size, '\0')
{
    m_pInfoLabel->setText(text(TextInfo));
    const bool obrant = obrantEdition();

    auto* channelLabel = new QLabel(text(TextChannel), this);
    channelLabel->setFixedSize(110, 23);
    m_pChannelList = new KvComboBox(this);
    m_pChannelList->setFixedSize(170, 23);
    m_pCopyButton = new QPushButton(text(TextCopy), this);
    m_pCopyButton->setFixedSize(180, 23);
    auto* channelRow = new QHBoxLayout;
    channelRow->setContentsMargins(0, 0, 0, 0);
    channelRow->setSpacing(0);
    channelRow->addSpacing(52);
    channelRow->addWidget(channelLabel);
    channelRow->addWidget(m_pChannelList);
    channelRow->addSpacing(15);
    channelRow->addWidget(m_pCopyButton);
    channelRow->addStretch();

    auto* group = new QGroupBox(this);
    group->setFixedHeight(300);
    auto* weekdayLabel = new QLabel(text(TextWeekday), group);
    weekdayLabel->setFixedSize(110, 23);
    m_pWeekdayList = new KvComboBox(group);
    m_pWeekdayList->setFixedSize(170, 23);
    m_pWeekCopyButton = new QPushButton(text(TextCopy), group);
    m_pWeekCopyButton->setFixedSize(180, 23);
    auto* weekdayRow = new QHBoxLayout;
    weekdayRow->setContentsMargins(0, 0, 0, 0);
    weekdayRow->setSpacing(0);
    weekdayRow->addSpacing(45);
    weekdayRow->addWidget(weekdayLabel);
    weekdayRow->addWidget(m_pWeekdayList);
    weekdayRow->addSpacing(15);
    weekdayRow->addWidget(m_pWeekCopyButton);
    weekdayRow->addStretch();

    struct RowLook
    {
        QString legend;
        const char* swatch;
        const char* checked;
    };
    // The edition changes the colour of the checked cells and the legend of the third row; the
    // legend swatches are the same in both.
    const RowLook looks[3] = {
        { text(TextFirstRow), "rgb(0, 170, 0)",
            obrant ? ":checked {background-color: yellow;}" : ":checked {background-color: green;}" },
        { text(TextSecondRow), "rgb(255, 255, 0)",
            obrant ? ":checked {background-color: red;}" : ":checked {background-color: yellow;}" },
        { obrant ? QStringLiteral("Warning") : text(TextThirdRow), "rgb(255, 0, 0)",
            obrant ? ":checked {background-color: rgb(255, 187, 0);}"
                   : ":checked {background-color: rgb(255, 0, 0);}" },
    };
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(6, 6, 6, 6);
    groupLayout->setSpacing(0);
    groupLayout->addSpacing(20);
    groupLayout->addLayout(weekdayRow);
    for (int i = 0; i < 3; ++i) {
        auto* legendWidget = new QWidget(group);
        auto* legend = new QHBoxLayout(legendWidget);
        legend->setContentsMargins(0, 0, 0, 0);
        legend->setSpacing(0);
        legend->addSpacing(6);
        auto* swatch = new QLabel(legendWidget);
        swatch->setFixedSize(35, 20);
        swatch->setStyleSheet(QStringLiteral("background-color: %1;").arg(QLatin1String(looks[i].swatch)));
        legend->addWidget(swatch);
        legend->addSpacing(4);
        auto* label = new QLabel(looks[i].legend, legendWidget);
        label->setFixedSize(110, 23);
        legend->addWidget(label);
        legend->addStretch();

        auto* row = new RecScheduleBox(group, 1);
        row->setCellSize(24, 23);
        row->setFirstNumber(0);
        row->setCellCount(HourCells);
        row->setHeaderText(text(TextAll));
        row->setHeaderWidth(28);
        row->setCellStyleSheet(QLatin1String(looks[i].checked));
        m_rows[size_t(i)] = row;

        groupLayout->addSpacing(30);
        groupLayout->addWidget(legendWidget);
        groupLayout->addSpacing(3);
        groupLayout->addWidget(row);
        // Kept because initPage hides the second row together with its legend, which is a separate
        // widget.
        if (i == 1)
            m_pSecondLegend = legendWidget;
    }
    groupLayout->addSpacing(100);

    m_pReturnButton = new QPushButton(text(TextReturn), this);
    m_pReturnButton->setFixedSize(90, 23);
    auto* returnRow = new QHBoxLayout;
    returnRow->setContentsMargins(0, 0, 0, 0);
    returnRow->setSpacing(0);
    returnRow->addStretch();
    returnRow->addWidget(m_pReturnButton);
    returnRow->addSpacing(30);

    auto* layout = ServicePageForms::pageColumn(this, m_pInfoLabel, 30);
    layout->addLayout(channelRow);
    layout->addSpacing(10);
    layout->addWidget(group);
    layout->addSpacing(6);
    layout->addLayout(returnRow);
    layout->addStretch();
}

EmailSchedulePage::~EmailSchedulePage()
{
    // The popups are windows of their own: they do not go with the page.
    delete m_pCopyPopup.data();
    delete m_pWeekCopyPopup.data();
}

// Fills the selectors from the device context and connects the signals last, so that adding the
// items does not run the slots that store and show rows.
void EmailSchedulePage::initPage()
{
    // This count also picks the block layout in maskOffset. Without a device context the page's
    // own channel count is used.
    m_scheduleChannels = m_pContext ? m_pContext->byte(ByteChannels) : m_channelCount;
    const int ipChannels = m_pContext ? m_pContext->byte(ByteIpChannels) : 0;
    const bool mixed = m_pContext && (m_pContext->byte(ByteMixedChannels) & 0x0F);
    // The IP channels come last. With 16 channels of which 8 are IP, firstIp is 8, so on a mixed
    // recorder the entries numbered 9 to 16 get the suffix.
    const int firstIp = m_channelCount - ipChannels;
    for (int i = 0; i < m_scheduleChannels; ++i) {
        QString name = text(TextChannel) + QString::number(i + 1);
        if (i >= firstIp && mixed)
            name += QStringLiteral("-IP");
        m_pChannelList->addItem(name, i);
    }
    m_pChannelList->setCurrentIndex(0);
    for (int day = 0; day < Days; ++day)
        m_pWeekdayList->addItem(text(FirstWeekdayText + day), day);
    m_pWeekdayList->setCurrentIndex(0);
    // A recorder without alarm inputs does not show the second row. The row is still filled by
    // show and written back by store like the others.
    const bool secondRow = m_pContext && m_pContext->byte(ByteAlarmInputs) != 0;
    m_rows[1]->setVisible(secondRow);
    m_pSecondLegend->setVisible(secondRow);

    connect(
        m_pChannelList, &QComboBox::currentIndexChanged, this, &EmailSchedulePage::doChannelComboBoxChanged);
    connect(m_pWeekdayList, &QComboBox::currentIndexChanged, this,
        &EmailSchedulePage::OnCbnSelchangeComboChooseweekday);
    connect(m_pCopyButton, &QPushButton::clicked, this, &EmailSchedulePage::copyWindows);
    connect(m_pWeekCopyButton, &QPushButton::clicked, this, &EmailSchedulePage::weekCopy);
}

// Turns a row, channel and day into a byte offset. It is the one place that checks ranges: mask
// and setMask rely on its -1.
int EmailSchedulePage::maskOffset(int row, int channel, int day) const
{
    if (day < 0 || day >= EmailScheduleRecord::DaySlots)
        return -1;
    // The third row has one 4-byte mask per day and ignores the channel, so day 3 lies 12 bytes
    // after ThirdRow. This comes before the channel check, so an edit made under one channel holds
    // for all of them.
    if (row == 2)
        return EmailScheduleRecord::ThirdRow + 4 * day;
    // The layout follows the number of channels on the recorder, not the channel asked for: on a
    // large recorder even channel 0 lies in the large blocks.
    const bool large = m_scheduleChannels > EmailScheduleRecord::SmallChannels;
    const int limit = large ? EmailScheduleRecord::LargeChannels : EmailScheduleRecord::SmallChannels;
    if (channel < 0 || channel >= limit || row < 0 || row > 1)
        return -1;
    const int base = row == 0
        ? (large ? EmailScheduleRecord::FirstRowLarge : EmailScheduleRecord::FirstRowSmall)
        : (large ? EmailScheduleRecord::SecondRowLarge : EmailScheduleRecord::SecondRowSmall);
    return EmailScheduleRecord::maskOffset(base, channel, day);
}

// Out of range reads as 0, that is, as a row with nothing checked.
quint32 EmailSchedulePage::mask(int row, int channel, int day) const
{
    const int offset = maskOffset(row, channel, day);
    return offset < 0 ? 0 : RecordFields::u32(m_record, offset);
}

// Out of range writes are dropped without a word, so callers may loop past the last valid day or
// channel without spoiling other bytes.
void EmailSchedulePage::setMask(int row, int channel, int day, quint32 value)
{
    const int offset = maskOffset(row, channel, day);
    if (offset >= 0)
        RecordFields::setU32(m_record, offset, value);
}

// Reads the channel from the item's data rather than its position. An empty list has no data and
// gives channel 0.
int EmailSchedulePage::comboChannel() const
{
    const QVariant data = m_pChannelList->currentData();
    return data.isValid() ? data.toInt() : 0;
}

// An empty list has index -1, which becomes day 0 so that it can serve as a day number.
int EmailSchedulePage::comboDay() const
{
    return qMax(0, m_pWeekdayList->currentIndex());
}

// Writes the three rows into the record. The upper 8 bits of each mask are carried over: a stored
// 0x81000003 with 0x000005 on screen becomes 0x81000005. The caller must name the pair the rows
// were filled for, or one schedule overwrites another.
void EmailSchedulePage::store(int channel, int day)
{
    for (int row = 0; row < 3; ++row) {
        const quint32 kept = mask(row, channel, day) & 0xFF000000u; // bits the rows do not show
        setMask(row, channel, day, kept | (quint32(m_rows[size_t(row)]->checkedMask()) & 0x00FFFFFFu));
    }
}

// Fills the rows from the record and replaces what they held. Edits that are to survive must go
// through store first.
void EmailSchedulePage::show(int channel, int day)
{
    for (int row = 0; row < 3; ++row)
        m_rows[size_t(row)]->setCheckedMask(int(mask(row, channel, day) & 0x00FFFFFFu));
}

// By the time this runs the selector already holds the new channel while the rows still hold the
// old one, which is why m_shownChannel is needed.
void EmailSchedulePage::doChannelComboBoxChanged()
{
    update();
    const int channel = comboChannel();
    // When the channel has not really changed, nothing is stored and the rows are just filled
    // again from the record.
    if (channel != m_shownChannel)
        store(m_shownChannel, m_shownWeekday);
    // Moved only after store, which needs the old value. The third row comes back unchanged, as
    // store has just written it to the mask shared by all channels.
    m_shownChannel = channel;
    show(channel, comboDay());
}

// The same exchange for the weekday: the rows go back under the day they were filled for, then the
// new day is shown.
void EmailSchedulePage::OnCbnSelchangeComboChooseweekday()
{
    update();
    const int day = comboDay();
    if (day != m_shownWeekday)
        store(m_shownChannel, m_shownWeekday);
    m_shownWeekday = day;
    show(comboChannel(), day);
}

int EmailSchedulePage::loadParams()
{
    // The record covers every channel: the selector asks for all of them. Only a load that
    // succeeded replaces it.
    QByteArray served(m_record.size(), '\0');
    const ParamSelector selector = RecordFields::allChannels();
    const int result = ParamRequests::query(m_handle, EmailScheduleRecord::ParamId, &selector, served.data(),
        EmailScheduleRecord::Size, nullptr, 0, 0);
    if (result != 0) {
        // After a failed load the page is disabled, and the record and the rows keep what they
        // had.
        setEnabled(false);
        return result;
    }
    m_record = served;
    // A reload shows what the recorder holds: the rows on screen are dropped, not stored.
    {
        const QSignalBlocker channels(m_pChannelList);
        const QSignalBlocker days(m_pWeekdayList);
        // The signals are blocked because the change slot would store the old rows into the record
        // just loaded. A reload returns to the first channel but keeps the chosen weekday.
        m_pChannelList->setCurrentIndex(0);
        m_pWeekdayList->setCurrentIndex(qMax(0, m_pWeekdayList->currentIndex()));
    }
    // Set by hand, since the slots that normally keep these two in step were blocked.
    m_shownChannel = comboChannel();
    m_shownWeekday = comboDay();
    show(m_shownChannel, m_shownWeekday);
    setEnabled(true);
    return result;
}

int EmailSchedulePage::saveParams()
{
    // Edits stay in the row widgets until a selector moves, so the visible pair must be stored
    // here or its last changes would not be sent.
    store(comboChannel(), comboDay());
    return ParamRequests::set(m_handle, EmailScheduleRecord::ParamId, m_record.constData(), nullptr, 0);
}

// Tells the parent widget that a parameter changed. The event is posted, so it is handled later
// from the event loop, and Qt takes ownership of it and deletes it. A page without a parent
// reports nothing.
void EmailSchedulePage::reportChange()
{
    if (QWidget* holder = parentWidget())
        QCoreApplication::postEvent(holder, new ParamTracking::ParamChangedEvent);
}

// Each click makes a new popup; an earlier one still alive is scheduled for deletion. The pointer
// clears itself when its popup is destroyed, so testing it is enough.
void EmailSchedulePage::copyWindows()
{
    if (m_pCopyPopup)
        m_pCopyPopup->deleteLater();
    m_pCopyPopup = CopyWidget::openBelow(m_pCopyButton, m_scheduleChannels, m_shownChannel);
    connect(m_pCopyPopup->okButton, &QPushButton::clicked, this, &EmailSchedulePage::clickCopyButtonOk);
}

// Copies the first two rows of the current channel, for whole weeks, to the channels ticked in the
// popup. The result stays in the record until saveParams sends it.
void EmailSchedulePage::clickCopyButtonOk()
{
    if (!m_pCopyPopup)
        return;
    if (m_scheduleChannels > 0) {
        int selected = 0;
        for (int channel = 0; channel < m_scheduleChannels && channel < CopyWidget::MaxChannels; ++channel) {
            const QCheckBox* box = m_pCopyPopup->channelBoxes[size_t(channel)];
            if (!box || !box->isChecked())
                continue;
            reportChange();
            // One bit per channel in an int, so the shift must stay below 32. Ticking the second
            // and fourth boxes gives 2 | 8 = 10.
            if (channel < 32)
                selected |= 1 << channel;
        }
        m_pCopyPopup->copyMask = selected;
        // Puts unsaved edits into the record first; the loop below copies from the record, not
        // from the widgets.
        store(m_shownChannel, m_shownWeekday);
        const int source = comboChannel();
        for (int channel = 0; channel < 32; ++channel) {
            if (!(selected & (1 << channel)) || channel == source)
                continue;
            // The third row is left out because its masks already belong to all channels. Whole
            // masks are copied, including the upper 8 bits that store preserves. The rows on
            // screen need no refresh, since the source channel is skipped.
            for (int row = 0; row < 2; ++row) {
                for (int day = 0; day < 8; ++day)
                    setMask(row, channel, day, mask(row, source, day));
            }
        }
    }
    m_pCopyPopup->close();
}

void EmailSchedulePage::weekCopy()
{
    if (m_pWeekCopyPopup)
        m_pWeekCopyPopup->deleteLater();
    // This popup has no parent, and it is placed by hand with its top left corner at the lower
    // left corner of the button.
    m_pWeekCopyPopup = new CopyWidget(nullptr, 0, 1, -1);
    m_pWeekCopyPopup->move(m_pWeekCopyButton->mapToGlobal(QPoint(0, m_pWeekCopyButton->height())));
    m_pWeekCopyPopup->show();
    connect(
        m_pWeekCopyPopup->okButton, &QPushButton::clicked, this, &EmailSchedulePage::clickWeekCopyButtonOk);
}

// Copies the shown day to the ticked days of the current channel, working on the record as the
// channel copy does.
void EmailSchedulePage::clickWeekCopyButtonOk()
{
    if (!m_pWeekCopyPopup)
        return;
    if (m_scheduleChannels == 0) {
        m_pWeekCopyPopup->close();
        return;
    }
    int selected = 0;
    for (int day = 0; day < Days; ++day) {
        const QCheckBox* box = m_pWeekCopyPopup->weekBoxes[size_t(day)];
        if (!box || !box->isChecked())
            continue;
        reportChange();
        selected |= 1 << day;
    }
    m_pWeekCopyPopup->copyMask = selected;
    const int channel = comboChannel();
    const int source = comboDay();
    // The source day is read back from the record in the loop below, so the rows on screen have to
    // be written there first.
    store(channel, source);
    for (int day = 0; day < Days; ++day) {
        if (!(selected & (1 << day)))
            continue;
        // Here the third row is copied too, as it differs by day; this changes the target days for
        // every channel. If the source day is ticked as well, it is copied onto itself and nothing
        // changes.
        for (int row = 0; row < 3; ++row)
            setMask(row, channel, day, mask(row, channel, source));
    }
    m_pWeekCopyPopup->close();
}
