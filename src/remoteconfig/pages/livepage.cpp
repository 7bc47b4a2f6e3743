/*
 * Keeps the live display header and one record per channel in memory and shows one channel at a
 * time in the controls. A load fills both through callbacks; a channel change stores the controls
 * in the record being left before showing the next; a save stores the shown channel and sends the
 * header with all records. m_shownIndex and m_shownName tie the controls to their record. initPage
 * must run before a load, because a choice can only be shown in a filled list.
 */
#include "remoteconfig/pages/livepage.h"

#include "common/kvlanguage.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/pages/livedisplayrecord.h"
#include "remoteconfig/pages/olderchannelpage.h"
#include "widgets/kvcombobox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr int TextTitle = 231;
constexpr int TextName = 232;
constexpr int TextPosition = 233;
constexpr int TextDisplay = 234;
constexpr int TextOutput = 235;
constexpr int TextTime = 236;
constexpr int TextShared = 237;
constexpr int PositionTexts[] = { 238, 239, 240, 241, 1489 };
constexpr int TextOutputFirst = 242;
constexpr int TextOutputSecond = 243;
constexpr int TextOff = 1485;
constexpr int TextOn = 1486;

// The limits given to the name edit. The short one is narrower than the record's 20-byte name
// field, the long one equals the 32-byte field.
constexpr int ShortNameBytes = 8;
constexpr int LongNameBytes = 32;

constexpr int ByteDisplayVariant = 234;
constexpr int ByteNameForm = 240;
constexpr quint8 LongNamesBit = 0x40;
constexpr int ByteIpChannels = 244;
constexpr int ByteIpChannelCount = 245;
constexpr int RestrictedIpChannels = 1;

QString text(int number)
{
    return KVLanguage::text(number);
}

QLabel* makeLabel(int number, QWidget* parent)
{
    auto* label = new QLabel(text(number), parent);
    label->setFixedSize(160, 23);
    return label;
}

// A list position stored in a record byte; a list that shows no item leaves the byte as it
// came, so a value the list cannot show is sent back unchanged.
void storeChoice(QByteArray& record, int offset, const QComboBox* list)
{
    if (list->currentIndex() >= 0)
        RecordFields::setU8(record, offset, quint8(list->currentIndex()));
}

void showChoice(QComboBox* list, int value)
{
    // A value past the list's end selects nothing, and storeChoice then leaves it alone: 7 in the
    // five-entry position list gives -1 and is sent back as 7.
    list->setCurrentIndex(value < list->count() ? value : -1);
}

} // namespace

void LivePage::install()
{
    // The factory registered so far is captured here and keeps serving the device kinds other than
    // 0, so it has to be registered before this call. With none, those kinds get no page.
    const auto previous = RemoteSetWidget::pageFactory(Live);
    RemoteSetWidget::setPageFactory(Live, [previous](RemoteSetWidget* frame) -> ParamDlg* {
        if (frame->deviceKind() == 0)
            return new LivePage(frame);
        return previous ? previous(frame) : nullptr;
    });
}

LivePage::LivePage(QWidget* parent)
    : ParamDlg(parent)
{
    m_pInfoLabel->setText(text(TextTitle));
    setObjectName(QStringLiteral("pageWidget"));

    m_pChannelList = new KvComboBox(this);
    m_pCopyButton = new QPushButton(OlderChannelPage::text(OlderChannelPage::TextCopy), this);
    m_pNameEdit = new ParamTracking::LineEdit(this, ShortNameBytes);
    m_pPositionList = new ParamTracking::ComboBox(this);
    m_pDisplayList = new ParamTracking::ComboBox(this);
    m_pTimeList = new ParamTracking::ComboBox(this);
    m_pSharedList = new ParamTracking::ComboBox(this);
    m_pOutputList = new ParamTracking::ComboBox(this);
    const QList<QWidget*> controls = { m_pChannelList, m_pNameEdit, m_pPositionList, m_pDisplayList,
        m_pTimeList, m_pSharedList, m_pOutputList };
    for (QWidget* control : controls)
        control->setFixedSize(120, 23);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(1, 0);
    const int labels[] = { OlderChannelPage::TextChannelItem, TextName, TextPosition, TextDisplay, TextTime,
        TextShared, TextOutput };
    // Labels and controls pair up by position, so both lists must keep the same order. After the
    // loop this is the last row's label, which is hidden together with the output list.
    QLabel* outputLabel = nullptr;
    for (int row = 0; row < int(std::size(labels)); ++row) {
        QLabel* label = makeLabel(labels[row], this);
        grid->addWidget(label, row, 0);
        grid->addWidget(controls.at(row), row, 2);
        outputLabel = label;
    }
    grid->addWidget(m_pCopyButton, 0, 3);
    grid->setColumnStretch(4, 1);
    outputLabel->hide();
    m_pOutputList->hide();

    auto* indented = new QHBoxLayout;
    indented->setContentsMargins(0, 0, 0, 0);
    indented->addSpacing(48);
    indented->addLayout(grid);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);
    layout->addSpacing(6);
    layout->addWidget(m_pInfoLabel);
    layout->addSpacing(30);
    layout->addLayout(indented);
    layout->addStretch();
}

LivePage::~LivePage()
{
    // A copy window may still be open when the page goes.
    if (m_pCopyWidget)
        m_pCopyWidget->close();
}

bool LivePage::longNames() const
{
    return m_pContext && (m_pContext->byte(ByteNameForm) & LongNamesBit);
}

bool LivePage::isIpChannel(int channel) const
{
    if (!m_pContext || (m_pContext->byte(ByteIpChannels) & 0x0F) == 0)
        return false;
    // The IP channels are the last ones: with 16 channels and a count of 4, 16 - 4 = 12 makes
    // channels 12 to 15 IP channels.
    return channel >= m_channelCount - m_pContext->byte(ByteIpChannelCount);
}

void LivePage::initPage()
{
    OlderChannelPage::fillChannelList(m_pChannelList, m_pContext, m_channelCount, true);
    m_pChannelList->setCurrentIndex(m_channelCount > 0 ? 0 : -1);
    for (int number : PositionTexts)
        m_pPositionList->addItem(text(number));
    // The stored byte is the position, so 0 means on here but off in the two lists below.
    m_pDisplayList->addItems({ text(TextOn), text(TextOff) });
    m_pTimeList->addItems({ text(TextOff), text(TextOn) });
    m_pSharedList->addItems({ text(TextOff), text(TextOn) });
    m_pOutputList->addItems({ text(TextOutputFirst), text(TextOutputSecond) });
    for (QComboBox* list : { static_cast<QComboBox*>(m_pPositionList),
             static_cast<QComboBox*>(m_pDisplayList), static_cast<QComboBox*>(m_pTimeList),
             static_cast<QComboBox*>(m_pSharedList), static_cast<QComboBox*>(m_pOutputList) })
        list->setCurrentIndex(0);
    m_pNameEdit->setMaxBytes(longNames() ? LongNameBytes : ShortNameBytes);
    // Connected after the filling, so adding items and choosing the first channel do not count as
    // a channel change.
    connect(m_pChannelList, &QComboBox::currentIndexChanged, this, &LivePage::comboBoxChanged);
    connect(m_pCopyButton, &QPushButton::clicked, this, &LivePage::copyWindows);
}

void LivePage::takeHeader(const void* record, void* user)
{
    auto* page = static_cast<LivePage*>(user);
    page->m_header = QByteArray(static_cast<const char*>(record), LiveDisplayHeader::Size);
    showChoice(page->m_pTimeList, RecordFields::u8(page->m_header, LiveDisplayHeader::OffsetTimeChoice));
    // When the choice is kept per channel, showChannel fills the list from the record instead.
    if (!page->sharedPerChannel())
        showChoice(
            page->m_pSharedList, RecordFields::u8(page->m_header, LiveDisplayHeader::OffsetSharedChoice));
}

void LivePage::takeRecord(const void* record, void* user)
{
    auto* page = static_cast<LivePage*>(user);
    // The arrival order becomes the channel index for the rest of the page.
    page->m_records.append(QByteArray(static_cast<const char*>(record), LiveDisplayRecord::Size));
}

int LivePage::loadParams()
{
    m_byte234 = m_pContext ? m_pContext->byte(ByteDisplayVariant) : 0;
    // The callbacks fill the header and append the records; a refused query gives back the last
    // good load's.
    const QByteArray previousHeader = m_header;
    QList<QByteArray> previous;
    // The swap also empties m_records, so takeRecord does not append to the records of the last
    // load.
    previous.swap(m_records);
    m_header = QByteArray(LiveDisplayHeader::Size, '\0');
    const ParamSelector all = RecordFields::allChannels();
    const int result = ParamRequests::queryAsync(m_handle, ParamIdLiveDisplay, &all, LiveDisplayHeader::Size,
        &LivePage::takeHeader, LiveDisplayRecord::Size, &LivePage::takeRecord, this);
    if (result != 0) {
        m_header = previousHeader;
        m_records.swap(previous);
        setEnabled(false);
        return result;
    }
    // No write-back here: the controls still hold values from before the load and could overwrite
    // the new record.
    showChannel(m_pChannelList->currentIndex(), false);
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

void LivePage::writeControls(QByteArray& record, bool nameToo)
{
    storeChoice(record, LiveDisplayRecord::OffsetPosition, m_pPositionList);
    storeChoice(record, LiveDisplayRecord::OffsetDisplay, m_pDisplayList);
    if (!nameToo)
        return;
    // A name nobody edited goes back as it came, even one its field holds without terminator.
    if (m_pNameEdit->text() != m_shownName)
        LiveDisplayRecord::setName(record, longNames(), m_pNameEdit->text());
}

void LivePage::showChannel(int channel, bool writeBack)
{
    if (m_records.isEmpty())
        return;
    // By the time the list reports a change it already names the new channel, so m_shownIndex
    // tells which record the controls belong to. Going from channel 1 to 3 first stores the
    // controls in record 1, then shows record 3.
    if (writeBack && m_shownIndex >= 0 && m_shownIndex < m_records.size()) {
        QByteArray& record = m_records[m_shownIndex];
        writeControls(record, true);
        storeChoice(record, LiveDisplayRecord::OffsetTimeCopy, m_pTimeList);
        // The shared list shows the header's choice unless the recorder keeps one per channel:
        // only then is it this channel's.
        if (sharedPerChannel())
            storeChoice(record, LiveDisplayRecord::OffsetChannelChoice, m_pSharedList);
    }
    // Also set when the channel has no record; the range check above then keeps the controls from
    // being written back.
    m_shownIndex = channel;
    const bool shown = channel >= 0 && channel < m_records.size();
    m_pNameEdit->setEnabled(shown);
    m_pPositionList->setEnabled(shown);
    m_pDisplayList->setEnabled(shown);
    if (!shown) {
        m_shownName.clear();
        m_pNameEdit->clear();
        return;
    }
    const QByteArray& record = m_records.at(channel);
    showChoice(m_pDisplayList, RecordFields::u8(record, LiveDisplayRecord::OffsetDisplay));
    showChoice(m_pPositionList, RecordFields::u8(record, LiveDisplayRecord::OffsetPosition));
    if (sharedPerChannel())
        showChoice(m_pSharedList, RecordFields::u8(record, LiveDisplayRecord::OffsetChannelChoice));
    // writeControls compares the edit with this to tell whether the name was changed.
    m_shownName = LiveDisplayRecord::name(record, longNames());
    m_pNameEdit->setText(m_shownName);
    // Only the value 1 closes these two lists for IP channels. Other non-zero values still mark IP
    // channels but do not close the lists, and name and position stay editable either way.
    if (m_pContext && (m_pContext->byte(ByteIpChannels) & 0x0F) == RestrictedIpChannels) {
        const bool analogue = !isIpChannel(channel);
        m_pDisplayList->setEnabled(analogue);
        m_pTimeList->setEnabled(analogue);
    }
}

void LivePage::comboBoxChanged()
{
    showChannel(m_pChannelList->currentIndex(), true);
}

int LivePage::saveParams()
{
    if (!complete())
        return 1;
    const int c = m_pChannelList->currentIndex();
    if (c < 0 || c >= m_records.size())
        return 1;
    // Only the shown channel can have changes outside m_records; the others were stored when they
    // were left.
    QByteArray& record = m_records[c];
    if (sharedPerChannel())
        storeChoice(record, LiveDisplayRecord::OffsetChannelChoice, m_pSharedList);
    else
        storeChoice(m_header, LiveDisplayHeader::OffsetSharedChoice, m_pSharedList);
    // The time choice goes out in the header; the channel's own copy of it is written on leaving
    // the channel, not here.
    storeChoice(m_header, LiveDisplayHeader::OffsetTimeChoice, m_pTimeList);
    writeControls(record, true);
    // setName may have cut the typed name, so the reference is read back from the record.
    m_shownName = LiveDisplayRecord::name(record, longNames());
    const QByteArray array = RecordFields::joinedRecords(m_records, LiveDisplayRecord::Size);
    return ParamRequests::set(
        m_handle, ParamIdLiveDisplay, m_header.constData(), array.constData(), int(m_records.size()));
}

void LivePage::copyWindows()
{
    if (!complete())
        return;
    // An earlier copy window closes before the next one opens, and each new one needs its own
    // connection to the OK button.
    if (m_pCopyWidget)
        m_pCopyWidget->close();
    m_pCopyWidget = CopyWidget::openBelow(m_pCopyButton, m_channelCount, m_shownIndex);
    connect(m_pCopyWidget->okButton, &QPushButton::clicked, this, &LivePage::clickCopyButtonOk);
}

void LivePage::clickCopyButtonOk()
{
    if (!m_pCopyWidget)
        return;
    const quint64 mask = m_pCopyWidget->checkedChannels(this);
    // Names and the two other choices stay each channel's own.
    for (int channel = 0; channel < m_records.size(); ++channel) {
        // The shown channel is the source and is skipped. Its values come straight from the
        // controls, so changes not yet saved are copied too. With channel 0 shown and channels 2
        // and 3 checked, records 2 and 3 change in memory and reach the recorder with the next
        // save.
        if (channel == m_shownIndex || !RecordFields::channelBit(mask, channel))
            continue;
        writeControls(m_records[channel], false);
    }
    m_pCopyWidget->close();
}
