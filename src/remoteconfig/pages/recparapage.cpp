/*
 * Edits a recorder's recording settings held as raw records: one header for the device and one
 * item per channel. loadParams keeps both as byte arrays, the lists show the header plus the item
 * of the selected channel, and storeChannel writes the lists back into an item on a channel
 * change, a copy or a save. m_lastIndex names the channel the lists describe, which lets a change
 * store the old channel before showing the new one. initPage has to run before loadParams, because
 * it sets the kind and channel count that loading and saving depend on.
 */
#include "remoteconfig/pages/recparapage.h"

#include "common/kvlanguage.h"
#include "platform/records/recpararecords.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/servedvalue.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/pages/olderchannelpage.h"
#include "widgets/kvcombobox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

using namespace OlderChannelPage;

enum TextNumber {
    TextInfo = 597,
    TextPack = 598,
    TextRecord = 599,
    TextDuration = 600,
    TextStream = 601,
    TextStreamMain = 602,
    TextStreamSub = 603,
    TextSetting = 604,
    TextPackA = 605,
    TextPackB = 606,
    TextMinutes = 607,
    TextOff = 1485,
    TextOn = 1486,
};

constexpr int ByteCapabilities = 228;
constexpr int ByteScheduleLayout = 234;
// When set in the capability byte, this bit hides the duration row: 0x21 & 0x20 gives 0x20, so
// hidden, while 0x1F & 0x20 gives 0, so shown.
constexpr quint8 NoDurationBit = 0x20;

QLabel* formLabel(int number, QWidget* parent)
{
    auto* label = new QLabel(text(number), parent);
    label->setFixedSize(150, 23);
    return label;
}

ParamTracking::ComboBox* formList(QWidget* parent, const QStringList& items)
{
    auto* list = new ParamTracking::ComboBox(parent);
    list->setFixedSize(160, 23);
    list->addItems(items);
    return list;
}

// A value no entry holds shows no entry and goes back as it came until the operator picks one.
void selectIndex(QComboBox* list, int index)
{
    const QSignalBlocker blocker(list);
    ServedValue::showChoice(list, index);
}

} // namespace

void RecParaPage::install()
{
    const auto previous = RemoteSetWidget::pageFactory(RecPara);
    RemoteSetWidget::setPageFactory(RecPara, [previous](RemoteSetWidget* frame) -> ParamDlg* {
        // One class serves every kind of recorder.
        Q_UNUSED(previous);
        return new RecParaPage(frame);
    });
}

RecParaPage::RecParaPage(QWidget* parent)
    : ParamDlg(parent)
{
    setObjectName(QStringLiteral("pageWidget"));
    m_pInfoLabel->setText(text(TextInfo));

    // The index of this list addresses m_items directly, so its entries have to stay in the order
    // in which the items are delivered.
    m_pChannelList = new KvComboBox(this);
    m_pChannelList->setFixedSize(160, 23);
    m_pCopyButton = new QPushButton(text(TextCopy), this);
    m_pCopyButton->setFixedSize(150, 23);
    auto* channelField = new QHBoxLayout;
    channelField->setContentsMargins(0, 0, 0, 0);
    channelField->setSpacing(0);
    channelField->addWidget(m_pChannelList);
    channelField->addSpacing(20);
    channelField->addWidget(m_pCopyButton);

    // The position in the list stands for the header byte, so the order matters: a Duration byte
    // of 2 shows the third entry, made from "45".
    QStringList durations;
    for (const char* minutes : { "15", "30", "45", "60" })
        durations << QString::fromLatin1(minutes) + text(TextMinutes);
    m_pRecordList = formList(this, { text(TextOff), text(TextOn) });
    m_pDurationLabel = formLabel(TextDuration, this);
    m_pDurationList = formList(this, durations);
    m_pStreamLabel = formLabel(TextStream, this);
    m_pStreamList = formList(this, { text(TextStreamMain), text(TextStreamSub) });
    m_pSettingList = formList(this, { text(TextOff), text(TextOn) });
    m_pPackList = formList(this, { text(TextPackA), text(TextPackB) });

    m_pForm = new QFormLayout;
    m_pForm->setContentsMargins(8, 8, 8, 8);
    m_pForm->setSpacing(0);
    m_pForm->setHorizontalSpacing(10);
    m_pForm->setVerticalSpacing(10);
    m_pForm->addRow(formLabel(TextChannel, this), channelField);
    m_pForm->addRow(formLabel(TextRecord, this), m_pRecordList);
    m_pForm->addRow(m_pDurationLabel, m_pDurationList);
    m_pForm->addRow(m_pStreamLabel, m_pStreamList);
    m_pForm->addRow(formLabel(TextSetting, this), m_pSettingList);
    m_pForm->addRow(formLabel(TextPack, this), m_pPackList);

    auto* formRow = new QHBoxLayout;
    formRow->setContentsMargins(0, 0, 0, 0);
    formRow->addSpacing(48);
    formRow->addLayout(m_pForm);
    formRow->addStretch();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(m_pInfoLabel);
    page->addSpacing(30);
    page->addLayout(formRow);
    page->addStretch();
}

// The QPointer turns null once the popup is gone, and deleting null does nothing, so this holds
// whether or not a popup was ever opened.
RecParaPage::~RecParaPage()
{
    delete m_pCopy.data();
}

// Decides which record holds the setting. Kind 0 with layout 2 uses the channel's item, kind 0
// with layout 0 uses the header, and kind 3 uses the item whatever the layout. m_layout is read
// only in loadParams, so the answer can change with a load.
bool RecParaPage::settingPerChannel() const
{
    return m_layout == 2 || m_kind == 3;
}

// Without a device context the row is shown. saveParams asks the same question, so a hidden
// duration leaves its header byte untouched.
bool RecParaPage::durationShown() const
{
    return !(m_pContext && (m_pContext->byte(ByteCapabilities) & NoDurationBit));
}

// Prepares the lists for the connected device without reading its settings. The lists are filled
// and reset with their signals blocked, so no slot stores half-prepared values into items of an
// earlier load.
void RecParaPage::initPage()
{
    m_kind = m_deviceKind;
    m_channelCount = m_pContext ? m_pContext->byte(ByteChannelCount) : m_channelCount;
    m_pForm->setRowVisible(m_pDurationList, durationShown());
    m_pForm->setRowVisible(m_pStreamList, m_kind == 3);
    {
        const QSignalBlocker blocker(m_pChannelList);
        fillChannelList(m_pChannelList, m_pContext, m_channelCount, true);
    }
    // The casts give the braced list a single element type, which the range loop needs in order to
    // deduce it.
    for (QComboBox* list : { static_cast<QComboBox*>(m_pChannelList), static_cast<QComboBox*>(m_pRecordList),
             static_cast<QComboBox*>(m_pDurationList), static_cast<QComboBox*>(m_pStreamList),
             static_cast<QComboBox*>(m_pSettingList), static_cast<QComboBox*>(m_pPackList) })
        selectIndex(list, 0);
    // initPage may run again on the same page; a unique connection keeps one change from running
    // the slot twice.
    connect(m_pChannelList, &QComboBox::currentIndexChanged, this, &RecParaPage::doChannelComboBoxChanged,
        Qt::UniqueConnection);
    connect(m_pCopyButton, &QPushButton::clicked, this, &RecParaPage::copyWindows, Qt::UniqueConnection);
}

// Static so that it can be passed as a plain function pointer; the page itself travels in user.
// The bytes are copied, so the page does not depend on the record after the call.
void RecParaPage::headerCallback(const void* record, void* user)
{
    auto* page = static_cast<RecParaPage*>(user);
    if (!page || !record)
        return;
    page->m_header = QByteArray(static_cast<const char*>(record), RecParaHeader::Size);
    selectIndex(page->m_pPackList, RecordFields::u8(page->m_header, RecParaHeader::Pack));
    selectIndex(page->m_pDurationList, RecordFields::u8(page->m_header, RecParaHeader::Duration));
    // A per-channel setting is shown from the item instead, in doChannelComboBoxChanged.
    if (!page->settingPerChannel())
        selectIndex(page->m_pSettingList, RecordFields::u8(page->m_header, RecParaHeader::DeviceSetting));
}

void RecParaPage::itemCallback(const void* record, void* user)
{
    auto* page = static_cast<RecParaPage*>(user);
    if (page && record)
        page->m_items.emplace_back(static_cast<const char*>(record), RecParaItem::Size);
}

int RecParaPage::loadParams()
{
    // Read before the query, since headerCallback calls settingPerChannel, which depends on it.
    m_layout = m_pContext ? m_pContext->byte(ByteScheduleLayout) : 0;
    // The callbacks fill the header and append the items; a refused query gives back the last
    // good load's.
    std::vector<QByteArray> previousItems;
    previousItems.swap(m_items);
    const QByteArray previousHeader = m_header;
    // The header starts zeroed with its own size in the first four bytes, and headerCallback then
    // replaces it as a whole.
    m_header = QByteArray(RecParaHeader::Size, '\0');
    RecordFields::setU32(m_header, 0, RecParaHeader::Size);
    const ParamSelector selector { sizeof(ParamSelector), 0xFFFFFFFFu };
    const int result = ParamRequests::queryAsync(m_handle, RecParaHeader::ParamId, &selector,
        RecParaHeader::Size, headerCallback, RecParaItem::Size, itemCallback, this);
    if (result != 0) {
        m_items.swap(previousItems);
        m_header = previousHeader;
        setEnabled(false);
        return result;
    }
    // First load only: starting from channel 0 on both sides keeps the call below from treating
    // the display as a channel change.
    if (m_lastIndex == -1) {
        m_lastIndex = 0;
        selectIndex(m_pChannelList, 0);
    }
    // While the selected index equals m_lastIndex, this shows the item without storing first, so
    // old list values do not overwrite what was just delivered.
    doChannelComboBoxChanged();
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

// The per-channel settings the page shows go into the channel's item; the others stay as
// delivered.
void RecParaPage::storeChannel(int index)
{
    // An index of -1, from a list with nothing selected, ends here as well.
    if (index < 0 || index >= int(m_items.size()))
        return;
    QByteArray& item = m_items[size_t(index)];
    RecordFields::setU8(item, RecParaItem::Record, quint8(ServedValue::choice(m_pRecordList)));
    if (streamShown())
        RecordFields::setU8(item, RecParaItem::Stream, quint8(ServedValue::choice(m_pStreamList)));
    if (settingPerChannel())
        RecordFields::setU8(item, RecParaItem::ChannelSetting, quint8(ServedValue::choice(m_pSettingList)));
}

// Moving from channel 0 to 3 writes the lists into item 0, fills them from item 3 and sets
// m_lastIndex to 3. Storing has to come first, because showing overwrites the lists.
void RecParaPage::doChannelComboBoxChanged()
{
    update();
    const int index = m_pChannelList->currentIndex();
    // With no items there is nothing to store or show, but the index is still remembered for the
    // next change.
    if (m_items.empty()) {
        m_lastIndex = index;
        return;
    }
    if (index != m_lastIndex)
        storeChannel(m_lastIndex);
    if (index >= 0 && index < int(m_items.size())) {
        const QByteArray& item = m_items[size_t(index)];
        selectIndex(m_pRecordList, RecordFields::u8(item, RecParaItem::Record));
        // For kind 4 the list is filled although its row is hidden; storeChannel does not write it
        // back, because streamShown holds only for kind 3.
        if (m_kind == 3 || m_kind == 4)
            selectIndex(m_pStreamList, RecordFields::u8(item, RecParaItem::Stream));
        if (settingPerChannel())
            selectIndex(m_pSettingList, RecordFields::u8(item, RecParaItem::ChannelSetting));
    }
    m_lastIndex = index;
}

// Sends the header and all items together, after moving the values on screen into them. Returns 1
// without sending when the item count differs from the channel count, for example 3 items for 4
// channels; otherwise returns what the set request gives.
int RecParaPage::saveParams()
{
    if (int(m_items.size()) != m_channelCount)
        return 1;
    update();
    storeChannel(m_pChannelList->currentIndex());
    RecordFields::setU8(m_header, RecParaHeader::Pack, quint8(ServedValue::choice(m_pPackList)));
    if (durationShown())
        RecordFields::setU8(m_header, RecParaHeader::Duration, quint8(ServedValue::choice(m_pDurationList)));
    if (!settingPerChannel())
        RecordFields::setU8(
            m_header, RecParaHeader::DeviceSetting, quint8(ServedValue::choice(m_pSettingList)));
    // The request takes the items as one contiguous block, in channel order.
    QByteArray items;
    items.reserve(RecParaItem::Size * qsizetype(m_items.size()));
    for (const QByteArray& item : m_items)
        items.append(item);
    return ParamRequests::set(
        m_handle, RecParaHeader::ParamId, m_header.constData(), items.constData(), int(m_items.size()));
}

void RecParaPage::copyWindows()
{
    if (m_channelCount <= 0 || int(m_items.size()) != m_channelCount)
        return;
    // Leaves at most one popup: an earlier one is destroyed, which also drops its connection to
    // the slot.
    delete m_pCopy.data();
    m_pCopy = CopyWidget::openBelow(m_pCopyButton, m_channelCount, m_pChannelList->currentIndex());
    connect(m_pCopy->okButton, &QPushButton::clicked, this, &RecParaPage::clickCopyButtonOk);
}

// Copies by storing the lists on screen into the items of the checked channels, so edits not yet
// stored for the shown channel are copied too. Nothing is sent to the recorder until saveParams.
void RecParaPage::clickCopyButtonOk()
{
    if (!m_pCopy)
        return;
    const quint64 checked = m_pCopy->checkedChannels(this);
    m_pCopy->copyMask = int(quint32(checked));
    const int shown = m_pChannelList->currentIndex();
    // With channels 1 and 3 checked the mask is 10; if channel 1 is shown, only item 3 is written.
    // The shown channel gets its own values on the next change or save.
    for (int channel = 0; channel < m_pCopy->channelCount && channel < int(m_items.size()); ++channel) {
        if ((checked >> channel) & 1 && channel != shown)
            storeChannel(channel);
    }
    m_pCopy->close();
}
