/*
 * Keeps one raw record per channel in m_records and lets a derived page edit them one at a time.
 * Records are indexed by channel number while m_shownIndex is a position in the channel list, so
 * the item data translates between the two. queryRecords and appendRecord fill the records, and
 * rebuildChannelList then decides which item is shown. Before a switch, a copy or a send,
 * writeBackShown is called so that the shown channel's edits reach its record first.
 */
#include "remoteconfig/nvrpages/channelparampage.h"

#include "common/kvlanguage.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/paramtracking.h"
#include "widgets/kvcombobox.h"
#include "widgets/model_msghelper.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

constexpr int TextChannel = 1479;
constexpr int TextNotCapable = 1744;
constexpr quint8 StateOnline = 2;

} // namespace

ChannelParamPage::ChannelParamPage(QWidget* parent, int dirtyIndex, int capabilityBit)
    : ParamDlg(parent)
    , m_capabilityBit(capabilityBit)
{
    setObjectName(QStringLiteral("pageWidget"));
    setPageIndex(dirtyIndex);
    m_pChannelList = new KvComboBox(this);
}

ChannelParamPage::~ChannelParamPage()
{
    // The popup is created without a parent, so no widget tree deletes it. The QPointer is already
    // null if the popup closed and deleted itself.
    if (m_pCopyPopup)
        delete m_pCopyPopup.data();
}

int ChannelParamPage::shownChannel() const
{
    if (m_shownIndex < 0 || m_shownIndex >= m_pChannelList->count())
        return -1;
    return m_pChannelList->itemData(m_shownIndex).toInt();
}

CopyWidget* ChannelParamPage::copyPopup() const
{
    return m_pCopyPopup.data();
}

// Copies m_recordSize bytes into an array of its own, so the delivered buffer need not outlive the
// callback. The order of delivery alone decides the channel: the third record appended is the one
// recordOfItem finds for channel 2.
void ChannelParamPage::appendRecord(const void* record, void* user)
{
    auto* page = static_cast<ChannelParamPage*>(user);
    if (page && record && page->m_recordSize > 0)
        page->m_records.append(QByteArray(static_cast<const char*>(record), page->m_recordSize));
}

void ChannelParamPage::customEvent(QEvent* event)
{
    ParamDlg::customEvent(event);
}

void ChannelParamPage::fillChannelList()
{
    // Without the blocker, clearing and refilling would report index changes as if the user had
    // picked a channel.
    const QSignalBlocker blocker(m_pChannelList);
    m_pChannelList->clear();
    for (int channel = 0; channel < m_channelCount; ++channel)
        m_pChannelList->addItem(KVLanguage::text(TextChannel) + QString::number(channel + 1), channel);
    m_pChannelList->setCurrentIndex(m_pChannelList->count() > 0 ? 0 : -1);
}

void ChannelParamPage::rebuildChannelList()
{
    const QSignalBlocker blocker(m_pChannelList);
    // Other kinds keep the list as fillChannelList built it, with every mask bit set.
    if (m_deviceKind != 3) {
        m_allowedMask = ~quint64(0);
        if (m_shownIndex < 0 && m_pChannelList->count() > 0) {
            m_pChannelList->setCurrentIndex(0);
            m_shownIndex = 0;
        }
        return;
    }
    // Read before clear(), because shownChannel looks the channel up in the item data.
    const int remembered = m_shownIndex >= 0 ? shownChannel() : 0;
    m_pChannelList->clear();
    m_allowedMask = 0;
    int firstAllowed = -1;
    int rememberedItem = -1;
    for (int channel = 0; channel < m_channelCount; ++channel) {
        if (!channelOnline(channel))
            continue;
        m_pChannelList->addItem(KVLanguage::text(TextChannel) + QString::number(channel + 1), channel);
        const quint32 capabilities = m_pChannelStatus[channel].capabilities;
        // An online channel without the capability stays in the list but out of the mask, so
        // switchChannel can refuse it with a message. The bit must be below 32, the width of the
        // capabilities word.
        if (m_capabilityBit < 0 || ((capabilities >> m_capabilityBit) & 1)) {
            RecordFields::setChannelBit(m_allowedMask, channel);
            if (firstAllowed < 0)
                firstAllowed = m_pChannelList->count() - 1;
            if (channel == remembered)
                rememberedItem = m_pChannelList->count() - 1;
        }
    }
    // Example: channels 0, 2 and 5 are online and capable, and 5 was shown. They become items 0, 1
    // and 2, so m_shownIndex is 2; had channel 5 gone offline it would be 0. When no channel
    // qualifies it is -1 and nothing is selected.
    m_shownIndex = rememberedItem >= 0 ? rememberedItem : firstAllowed;
    m_pChannelList->setCurrentIndex(m_shownIndex);
}

int ChannelParamPage::queryRecords(int paramId, int recordSize)
{
    // The callbacks append to the records; a refused query gives back what the last good load
    // delivered.
    QList<QByteArray> previous;
    previous.swap(m_records);
    const int previousSize = m_recordSize;
    // Set before the query starts, since appendRecord takes its copy length from it.
    m_recordSize = recordSize;
    const ParamSelector selector = RecordFields::allChannels();
    const ParamAsyncRequest request = RecordFields::callbackQuery(
        paramId, &selector, 0, nullptr, recordSize, &ChannelParamPage::appendRecord, this);
    const KVAdapterHandle handle = m_pContext ? m_pContext->handle : m_handle;
    const int result = ParamRequests::queryAsync(handle, request.paramId, request.input, request.headerSize,
        request.headerCallback, request.itemSize, request.itemCallback, request.user);
    if (result != 0) {
        m_records.swap(previous);
        m_recordSize = previousSize;
    }
    return result;
}

int ChannelParamPage::sendRecords(int paramId, int recordSize)
{
    // The records go out as one array in channel order, so a short or overlong list would not line
    // up with the channels.
    if (m_records.size() != m_channelCount)
        return 1;
    writeBackShown();
    const QByteArray array = RecordFields::joinedRecords(m_records, recordSize);
    return ParamRequests::set(m_handle, paramId, nullptr, array.constData(), int(m_records.size()));
}

bool ChannelParamPage::channelAllowed(int channel) const
{
    return RecordFields::channelBit(m_allowedMask, channel);
}

bool ChannelParamPage::channelOnline(int channel) const
{
    if (m_deviceKind != 3)
        return true;
    return m_pChannelStatus && channel >= 0 && channel < m_channelStatusCount
        && m_pChannelStatus[channel].connectionState == StateOnline;
}

// The pointer leads into m_records and holds only until that list changes, as it does in
// queryRecords.
QByteArray* ChannelParamPage::recordOfItem(int index)
{
    if (index < 0 || index >= m_pChannelList->count())
        return nullptr;
    const int channel = m_pChannelList->itemData(index).toInt();
    if (channel < 0 || channel >= m_records.size())
        return nullptr;
    return &m_records[channel];
}

bool ChannelParamPage::switchChannel(int index)
{
    if (index < 0)
        return false;
    const int channel = m_pChannelList->itemData(index).toInt();
    if (m_deviceKind == 3 && !channelAllowed(channel)) {
        {
            // The list already moved to the refused item; it is put back with signals blocked so
            // that this does not count as another pick.
            const QSignalBlocker blocker(m_pChannelList);
            m_pChannelList->setCurrentIndex(m_shownIndex);
        }
        if (Model_MsgHelper* helper = Model_MsgHelper::instance())
            helper->showMessage(KVLanguage::text(TextChannel) + QString::number(channel + 1) + QLatin1Char(' ')
                + KVLanguage::text(TextNotCapable));
        return false;
    }
    // m_shownIndex is not assigned in this method, so it still names the channel being left when
    // writeBackShown runs.
    writeBackShown();
    showShownChannel();
    return true;
}

void ChannelParamPage::openCopyPopup(QPushButton* button, qint64 enableMask, bool excludeOffline)
{
    if (m_channelCount <= 0)
        return;
    // The old popup is deleted later from the event loop, while m_pCopyPopup moves on to the new
    // one at once.
    if (m_pCopyPopup)
        m_pCopyPopup->deleteLater();
    auto* popup = new CopyWidget(nullptr, m_channelCount, 0, enableMask);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    m_pCopyPopup = popup;
    if (button)
        popup->move(button->mapToGlobal(QPoint(button->width(), 0)));
    popup->show();
    const int shown = shownChannel();
    for (int channel = 0; channel < m_channelCount && channel < CopyWidget::MaxChannels; ++channel) {
        QCheckBox* box = popup->channelBoxes[size_t(channel)];
        if (!box)
            continue;
        if (channel == shown || (excludeOffline && m_deviceKind == 3 && !channelOnline(channel))) {
            box->setChecked(false);
            box->setEnabled(false);
            // A box that is not checkable also ignores setChecked(true) from code, which disabling
            // alone would not prevent.
            box->setCheckable(false);
        }
    }
}

quint64 ChannelParamPage::takeCopyTargets()
{
    quint64 targets = 0;
    const int shown = shownChannel();
    if (m_pCopyPopup) {
        for (int channel = 0; channel < m_channelCount && channel < CopyWidget::MaxChannels; ++channel) {
            QCheckBox* box = m_pCopyPopup->channelBoxes[size_t(channel)];
            if (!box || !box->isChecked() || channel == shown)
                continue;
            // targets is still 0 only at the first checked box, so several targets post one event.
            // It is delivered from the event queue, not during this call.
            if (targets == 0)
                QCoreApplication::postEvent(this, new ParamTracking::ParamChangedEvent);
            RecordFields::setChannelBit(targets, channel);
        }
    }
    // Done even when no target is checked, so the caller can copy from an up-to-date record.
    writeBackShown();
    return targets;
}

void ChannelParamPage::closeCopyPopup()
{
    if (m_pCopyPopup)
        m_pCopyPopup->close();
}
