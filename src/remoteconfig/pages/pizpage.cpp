/*
 * Edits the serial-line settings of a recorder's channels, one channel at a time, as raw records
 * whose bytes are read and written in place. loadParams collects one record per callback into
 * m_records, where the position is the channel; showRecord fills the lists from a record and
 * storeLists writes them back. Moving to another channel, copying and saving store the lists
 * first, and m_lastShown remembers which item they belong to when the selection moves. Saving
 * sends all records in one request, after a check that no two enabled channels share an address.
 */
#include "remoteconfig/pages/pizpage.h"

#include "common/kvlanguage.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

#include <bitset>
#include <cstring>

Q_LOGGING_CATEGORY(lcPizPage, "orvik.remoteconfig.ptzserial")

namespace {

constexpr int TextInfo = 372;
constexpr int TextChannelLabel = 1481;
constexpr int TextChannel = 1479;
constexpr int TextCopy = 1482;
constexpr int TextConflict = 397;
constexpr int TextPrompt = 1623;
constexpr int ByteIpChannelSupport = 244;
constexpr int ByteIpChannelCount = 245;
constexpr int HighestAddress = 255;
// One flag per address the check can tell apart; addresses beyond never index it.
constexpr int AddressFlags = 256;

// The address field has no item texts, as initPage fills its list with numbers.
struct FieldList
{
    int label;
    std::initializer_list<int> items;
};

// Label and item texts per field; an item's position is the value stored.
const FieldList FieldLists[] = {
    { 373, { 380, 381 } },
    { 374, { 382, 383, 384, 385 } },
    { 375, { 391, 390, 389, 388 } },
    { 376, { 386, 387 } },
    { 377, { 392, 393, 394, 395, 396 } },
    { 378, { 1485, 1486 } },
    { 379, {} },
};

// Runs in the same order as the first six entries of FieldLists, because one index serves both.
// The address is left out: it is a 32-bit value counted from 1, and clickCopyButtonOk relies on
// its absence to keep each target's own.
constexpr int FieldBytes[] = { PtzSerialRecord::Protocol, PtzSerialRecord::BaudRate,
    PtzSerialRecord::DataBits, PtzSerialRecord::StopBits, PtzSerialRecord::Parity, PtzSerialRecord::Enable };

QString text(int number)
{
    return KVLanguage::text(number);
}

} // namespace

void PIZPage::install()
{
    RemoteSetWidget::setPageFactory(
        PIZ, [](RemoteSetWidget* frame) -> ParamDlg* { return new PIZPage(frame); });
}

PIZPage::PIZPage(QWidget* parent)
    : ParamDlg(parent)
{
    setObjectName(QStringLiteral("pageWidget"));
    m_pInfoLabel->setText(text(TextInfo));

    m_pChannelList = new KvComboBox(this);
    m_pChannelList->setFixedSize(160, 23);
    m_pCopyButton = new QPushButton(text(TextCopy), this);
    m_pCopyButton->setFixedSize(160, 23);

    auto* form = new QFormLayout;
    form->setContentsMargins(8, 8, 8, 8);
    form->setHorizontalSpacing(83);
    form->setVerticalSpacing(10);
    auto* channelRow = new QHBoxLayout;
    channelRow->addWidget(m_pChannelList);
    channelRow->addSpacing(20);
    channelRow->addWidget(m_pCopyButton);
    form->addRow(new QLabel(text(TextChannelLabel), this), channelRow);
    // m_lists is indexed by field number, so it follows the order of FieldLists; the items come
    // later, in initPage.
    for (int field = 0; field < FieldCount; ++field) {
        auto* list = new ParamTracking::ComboBox(this);
        list->setFixedSize(160, 23);
        m_lists[size_t(field)] = list;
        form->addRow(new QLabel(text(FieldLists[field].label), this), list);
    }

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(m_pInfoLabel);
    page->addSpacing(30);
    auto* formRow = new QHBoxLayout;
    formRow->addSpacing(50);
    formRow->addLayout(form);
    formRow->addStretch();
    page->addLayout(formRow);
    page->addStretch();
}

PIZPage::~PIZPage() = default;

// Takes the IP channels off the total: 16 channels with 8 IP channels give 8. Only the low four
// bits of the support byte count, and more IP channels than channels give 0 rather than a negative
// number.
int PIZPage::serialChannelCount() const
{
    int count = m_channelCount;
    if (m_pContext && (m_pContext->byte(ByteIpChannelSupport) & 0x0F))
        count -= m_pContext->byte(ByteIpChannelCount);
    return qMax(0, count);
}

void PIZPage::initPage()
{
    m_pChannelList->clear();
    const int channels = serialChannelCount();
    for (int i = 0; i < channels; ++i)
        m_pChannelList->addItem(text(TextChannel) + QString::number(i + 1), i);
    for (int field = 0; field < FieldCount; ++field) {
        ParamTracking::ComboBox* list = m_lists[size_t(field)];
        list->clear();
        if (field == AddressField) {
            // Addresses start at 1, so a list position is the address less 1.
            for (int address = 1; address <= HighestAddress; ++address)
                list->addItem(QString::number(address));
        } else {
            for (const int item : FieldLists[field].items)
                list->addItem(text(item));
        }
        list->setCurrentIndex(0);
    }
    m_pChannelList->setCurrentIndex(0);
    // UniqueConnection keeps a second initPage from connecting the same slot again, which would
    // run it twice per change.
    connect(m_pChannelList, &QComboBox::currentIndexChanged, this, &PIZPage::doChannelComboBoxChanged,
        Qt::UniqueConnection);
    connect(m_pCopyButton, &QPushButton::clicked, this, &PIZPage::copyWindows, Qt::UniqueConnection);
}

// Receives the page as user. QByteArray copies the bytes, so the record need not outlive the call;
// the order of arrival decides which channel a record belongs to.
void PIZPage::itemCallback(const void* record, void* user)
{
    auto* page = static_cast<PIZPage*>(user);
    if (!page || !record)
        return;
    page->m_records.emplace_back(static_cast<const char*>(record), PtzSerialRecord::Size);
}

int PIZPage::loadParams()
{
    // The callback appends to the records; a refused query gives back the last good load's.
    std::vector<QByteArray> previous;
    previous.swap(m_records);
    const ParamSelector selector { sizeof(ParamSelector), 0xFFFFFFFFu };
    const int result = ParamRequests::queryAsync(m_handle, ParamIdPtzSerial, &selector, 0, nullptr,
        PtzSerialRecord::Size, &PIZPage::itemCallback, this);
    if (result != 0) {
        m_records.swap(previous);
        setEnabled(false);
        return result;
    }
    // m_lastShown is set before the selection, so that the handler sees no channel change and does
    // not store the still unfilled lists over the fresh records.
    if (m_lastShown < 0) {
        m_lastShown = 0;
        m_pChannelList->setCurrentIndex(0);
    }
    // Called directly, since an unchanged selection sends no signal. When the current item equals
    // m_lastShown nothing is stored, and the new records replace what the lists held.
    doChannelComboBoxChanged();
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

// No selection gives -1, which storeLists and showRecord both ignore.
int PIZPage::channelOfItem(int item) const
{
    return item < 0 ? -1 : m_pChannelList->itemData(item).toInt();
}

void PIZPage::storeLists(int channel)
{
    if (channel < 0 || size_t(channel) >= m_records.size())
        return;
    QByteArray& record = m_records[size_t(channel)];
    for (int field = 0; field < EnableField + 1; ++field) {
        const int index = m_lists[size_t(field)]->currentIndex();
        if (index >= 0) // a device value beyond the list stays as it came
            RecordFields::setU8(record, FieldBytes[field], quint8(index));
    }
    // Position 0 is stored as address 1, in four bytes where the other fields take one.
    const int address = m_lists[AddressField]->currentIndex();
    if (address >= 0)
        RecordFields::setI32(record, PtzSerialRecord::Address, address + 1);
}

void PIZPage::showRecord(int channel)
{
    if (channel < 0 || size_t(channel) >= m_records.size())
        return;
    const QByteArray& record = m_records[size_t(channel)];
    // Filled by program: no change is reported while tracking is off.
    const quint8 tracking = paramTrackingState().tracking;
    // The former value is put back at the end rather than 1, because the first load calls this
    // before tracking is switched on.
    paramTrackingState().tracking = 0;
    for (int field = 0; field < EnableField + 1; ++field) {
        ParamTracking::ComboBox* list = m_lists[size_t(field)];
        // A value of 7 in a list of four items selects nothing, so storeLists later leaves that
        // byte alone.
        const int value = RecordFields::u8(record, FieldBytes[field]);
        list->setCurrentIndex(value < list->count() ? value : -1);
    }
    const qint32 address = RecordFields::i32(record, PtzSerialRecord::Address);
    m_lists[AddressField]->setCurrentIndex(address >= 1 && address <= HighestAddress ? address - 1 : -1);
    paramTrackingState().tracking = tracking;
}

// During a channel change the lists still hold the previous channel's values, so they are stored
// under m_lastShown before the new record replaces them.
void PIZPage::doChannelComboBoxChanged()
{
    const int current = m_pChannelList->currentIndex();
    if (!m_records.empty()) {
        if (current != m_lastShown)
            storeLists(channelOfItem(m_lastShown));
        showRecord(channelOfItem(current));
    }
    m_lastShown = current;
}

// Only enabled records count: two enabled at address 5 conflict, but not if one of them is
// disabled. The extra flag lets addresses 1 to 256 index the set directly.
bool PIZPage::addressConflict() const
{
    std::bitset<AddressFlags + 1> used;
    for (const QByteArray& record : m_records) {
        if (RecordFields::u8(record, PtzSerialRecord::Enable) != 1)
            continue;
        const qint32 address = RecordFields::i32(record, PtzSerialRecord::Address);
        if (address < 1 || address > AddressFlags)
            continue; // not an address the bus can carry; the recorder keeps what it has
        if (used.test(size_t(address)))
            return true;
        used.set(size_t(address));
    }
    return false;
}

// Returns 1 without sending when records are missing or of another size, -1 after an address
// conflict, else the result of the request. The number of records must match the full
// m_channelCount, not serialChannelCount().
int PIZPage::saveParams()
{
    if (int(m_records.size()) != m_channelCount)
        return 1;
    // Stored before the check, so that an address just chosen takes part in it.
    storeLists(channelOfItem(m_pChannelList->currentIndex()));
    if (addressConflict()) {
        auto* box = new Widget_ConfirmBox(text(TextConflict));
        {
            Dialog_Base shell(box, text(TextPrompt), nullptr);
            shell.exec();
        }
        // A successful reload drops the unsaved edits of every channel, not only of the two in
        // conflict.
        loadParams();
        return -1;
    }
    // Every record goes back whole as it came; one of another size is not the recorder's.
    for (const QByteArray& record : m_records) {
        if (record.size() != PtzSerialRecord::Size)
            return 1;
    }
    // The records go out as one contiguous block, record i at i * Size; the size check above keeps
    // each copy within its slot.
    std::vector<char> items(m_records.size() * PtzSerialRecord::Size);
    for (size_t i = 0; i < m_records.size(); ++i)
        std::memcpy(
            items.data() + i * PtzSerialRecord::Size, m_records[i].constData(), size_t(m_records[i].size()));
    return ParamRequests::set(m_handle, ParamIdPtzSerial, nullptr, items.data(), int(m_records.size()));
}

void PIZPage::copyWindows()
{
    if (m_channelCount <= 0)
        return;
    auto* popup = new CopyWidget(this, m_channelCount, 0, -1);
    m_pCopyWidget = popup;
    popup->move(m_pCopyButton->mapToGlobal(QPoint(0, m_pCopyButton->height())));
    const int shown = channelOfItem(m_pChannelList->currentIndex());
    popup->sourceIndex = shown;
    // The source's own box is cleared and disabled, so a channel cannot be ticked as its own
    // target.
    if (shown >= 0 && shown < CopyWidget::MaxChannels) {
        if (QCheckBox* own = popup->channelBoxes[size_t(shown)]) {
            own->setChecked(false);
            own->setEnabled(false);
            own->setCheckable(false);
        }
    }
    connect(popup->okButton, &QPushButton::clicked, this, &PIZPage::clickCopyButtonOk);
    popup->show();
}

void PIZPage::clickCopyButtonOk()
{
    CopyWidget* popup = m_pCopyWidget;
    if (!popup)
        return;
    const int shown = channelOfItem(m_pChannelList->currentIndex());
    // Brings unsaved choices into the source record, so that they are copied too.
    storeLists(shown);
    // A recorder may deliver fewer records than it has channels: nothing is copied from one that
    // never came.
    const bool source = shown >= 0 && size_t(shown) < m_records.size();
    int mask = 0;
    for (int i = 0; i < qMin(m_channelCount, CopyWidget::MaxChannels); ++i) {
        QCheckBox* box = popup->channelBoxes[size_t(i)];
        if (!box || !box->isChecked())
            continue;
        // Posted for each ticked channel, even one with no record to copy into.
        QCoreApplication::postEvent(this, new ParamTracking::ParamChangedEvent);
        // The mask has room for channels 0 to 31 only; the copy below does not depend on it.
        if (i < 32)
            mask |= 1 << i;
        if (i == shown || size_t(i) >= m_records.size() || !source)
            continue;
        // The bus address stays the target's own: two cameras on one line must differ.
        for (const int byte : FieldBytes)
            RecordFields::setU8(m_records[size_t(i)], byte, RecordFields::u8(m_records[size_t(shown)], byte));
    }
    popup->copyMask = mask;
    popup->close();
}
