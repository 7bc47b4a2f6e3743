/*
 * Edits the mobile stream of each channel of an older recorder through one set of lists that shows
 * a single channel at a time. initPage fills the lists from the device information, loadParams
 * fetches the records, and showChannel moves values between the lists and m_records, with
 * m_shownIndex naming the channel the lists stand for. Edits stay in the lists until a channel
 * switch, a copy or a save stores them, so each of these stores first. Device kinds 3 and 4 differ
 * from the others in how list positions map to record values.
 */
#include "remoteconfig/pages/mobilestreampage.h"

#include "common/kvlanguage.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/pages/olderchannelpage.h"
#include "widgets/dialog_base.h"
#include "widgets/kvcombobox.h"
#include "widgets/widget_confirmbox.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <cstring>

namespace {

constexpr int TextTitle = 315;
constexpr int TextGroup = 316;
constexpr int TextResolution = 317;
constexpr int TextFrameRate = 318;
constexpr int TextBitrate = 319;
constexpr int TextOnOff = 320;
constexpr int TextFixedResolution = 321;
constexpr int TextTooFast = 322;
constexpr int TextTooFastTitle = 323;
constexpr int TextOff = 1485;
constexpr int TextOn = 1486;

constexpr int ByteOnOffChannels = 174;
constexpr int ByteLowestBitrate = 179;
constexpr int ByteHighestBitrate = 180;
constexpr int ByteRateLimitSwitch = 184;

constexpr quint32 SpecialModelHigh = 0x4B560000;
constexpr quint32 SpecialModelLow = 0x10300;
// The table entries the newer kinds offer, in list order.
constexpr int NewerBitrates[] = { 5, 7, 8 };

QString text(int number)
{
    return KVLanguage::text(number);
}

// Turns a bitrate table entry into its list position, so entry 7 gives position 1, and gives -1
// for an entry the newer kinds do not offer.
int newerBitratePosition(int entry)
{
    for (int position = 0; position < int(std::size(NewerBitrates)); ++position) {
        if (NewerBitrates[position] == entry)
            return position;
    }
    return -1;
}

} // namespace

// Newer kinds pick entries 5, 7 and 8, which are 64, 96 and 128; the other kinds offer the run
// between the lowest and highest entry the recorder names. Stored codes count along this order, so
// moving an entry changes what a code means.
const int MobileStreamPage::BitrateTable[BitrateTableSize]
    = { 8, 16, 24, 32, 48, 64, 80, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 768, 1024, 1526 };

MobileStreamPage::MobileStreamPage(QWidget* parent)
    : OlderStreamPage({ TextGroup, TextResolution, TextFrameRate, TextBitrate, TextOnOff }, parent)
{
    m_pInfoLabel->setText(text(TextTitle));
    m_records.resize(MaxRecords);
}

int MobileStreamPage::recordCount() const
{
    return qBound(0, m_channelCount, int(MaxRecords));
}

// Needs the model words and frame-rate class that readModel stores, so initPage asks only after
// that call.
bool MobileStreamPage::specialType() const
{
    return m_modelHigh == SpecialModelHigh && m_modelLow == SpecialModelLow && m_frameRateClass == 0;
}

void MobileStreamPage::initPage()
{
    if (!m_pContext)
        return;
    const RemoteDeviceContext* c = m_pContext;
    readModel(c);
    m_onOffChannels = c->byte(ByteOnOffChannels);
    // The table has 20 entries: a recorder naming entries past it gets the last one.
    m_lowestBitrate = qMin<int>(c->byte(ByteLowestBitrate), BitrateTableSize - 1);
    m_highestBitrate = qMin<int>(c->byte(ByteHighestBitrate), BitrateTableSize - 1);
    layOut(50, nullptr, {},
        { { m_pResolutionLabel, m_pResolutionList }, { m_pFrameRateLabel, m_pFrameRateList },
            { m_pBitrateLabel, m_pBitrateList }, { m_pSwitchLabel, m_pSwitchList } });

    if (m_deviceKind == 3) {
        m_pResolutionList->addItem(text(TextFixedResolution));
        m_pResolutionList->setCurrentIndex(0);
    } else {
        m_pResolutionLabel->hide();
        m_pResolutionList->hide();
    }
    for (int n = 1; n <= recordCount(); ++n)
        m_pChannelList->addItem(text(OlderChannelPage::TextChannelItem) + QString::number(n));
    if (recordCount() > 0) {
        m_pChannelList->setCurrentIndex(0);
        m_shownIndex = 0;
        const bool onOffShown = m_deviceKind == 3 || 0 < m_onOffChannels;
        m_pSwitchLabel->setVisible(onOffShown);
        m_pSwitchList->setVisible(onOffShown);
    }

    // The first rate offered must equal rateOffset(), since a rate is rebuilt as list position
    // plus that offset: position 2 is 3 frames on the kinds that start at 1 and 5 on the newer
    // ones.
    int first = 1;
    int last = m_standard == 1 ? 30 : 25;
    if (specialType())
        last = m_standard == 1 ? 6 : 5;
    else if (newerKind())
        first = 3, last = 6;
    for (int rate = first; rate <= last; ++rate)
        m_pFrameRateList->addItem(QString::number(rate));
    m_pFrameRateList->setCurrentIndex(0);

    if (newerKind()) {
        for (int entry : NewerBitrates)
            m_pBitrateList->addItem(QString::number(BitrateTable[entry]));
    } else {
        // Here the record's code is the list position, not the table entry: with a lowest entry of
        // 3, position 0 reads 32 and is stored as 0.
        for (int entry = m_lowestBitrate; entry <= m_highestBitrate; ++entry)
            m_pBitrateList->addItem(QString::number(BitrateTable[entry]));
    }
    m_pBitrateList->setCurrentIndex(m_pBitrateList->count() > 0 ? 0 : -1);

    m_pSwitchList->addItems({ text(TextOff), text(TextOn) });
    m_pSwitchList->setCurrentIndex(0);
    m_pSwitchList->setEnabled(false);
    if (m_deviceKind == 3)
        m_pInfoLabel->hide();
    m_initialised = true;

    // Connected only after the lists are filled, so that filling them does not run the handlers.
    connect(m_pChannelList, &QComboBox::currentIndexChanged, this, &MobileStreamPage::OnComboChannelChnaged);
    connect(m_pCopyButton, &QPushButton::clicked, this, &MobileStreamPage::copyWindows);
    connect(m_pResolutionList, &QComboBox::currentIndexChanged, this,
        &MobileStreamPage::OnComboResolutionChanged);
    connect(m_pFrameRateList, &QComboBox::currentIndexChanged, this, &MobileStreamPage::OnComboFpsChanged);
    connect(m_pBitrateList, &QComboBox::currentIndexChanged, this, &MobileStreamPage::OnComboBitrateChanged);
}

int MobileStreamPage::loadParams()
{
    // Only a load that succeeded replaces the records.
    QVector<StreamChannelRecord> served(m_records.size());
    // Entries past recordCount() are not asked for and stay zero, which keeps them out of the
    // count in checkFrameRates.
    if (!served.isEmpty())
        std::memset(
            static_cast<void*>(served.data()), 0, sizeof(StreamChannelRecord) * size_t(served.size()));
    const ParamSelector all = RecordFields::allChannels();
    const int result = ParamRequests::query(m_handle, ParamIdMobileStream, &all, nullptr, 0, served.data(),
        int(sizeof(StreamChannelRecord)), recordCount());
    if (result != 0) {
        setEnabled(false);
        return result;
    }
    m_records.swap(served);
    m_loaded = true;
    if (m_shownIndex == -1 && recordCount() > 0) {
        const QSignalBlocker blocker(m_pChannelList);
        m_pChannelList->setCurrentIndex(0);
        m_shownIndex = 0;
    }
    // No write-back here: the lists still hold the values from before the load and would overwrite
    // the fresh records.
    if (m_shownIndex >= 0)
        showChannel(m_shownIndex, false);
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

void MobileStreamPage::storeShownChannel()
{
    if (m_shownIndex < 0 || m_shownIndex >= recordCount())
        return;
    // A list that shows no item leaves its byte as the recorder sent it.
    StreamChannelRecord& record = m_records[m_shownIndex];
    if (m_pSwitchList->currentIndex() >= 0)
        record.limitedSwitch = quint8(m_pSwitchList->currentIndex());
    const int bitrate = m_pBitrateList->currentIndex();
    if (newerKind()) {
        if (bitrate >= 0 && bitrate < int(std::size(NewerBitrates)))
            record.bitrateCode = NewerBitrates[bitrate];
    } else if (bitrate >= 0) {
        record.bitrateCode = bitrate;
    }
    if (m_pFrameRateList->currentIndex() >= 0)
        record.framesPerSecond = quint8(m_pFrameRateList->currentIndex() + rateOffset());
}

// With writeBack the outgoing channel is stored first, even when the new channel is out of range;
// in that case the lists and m_shownIndex stay as they were.
void MobileStreamPage::showChannel(int channel, bool writeBack)
{
    if (writeBack)
        storeShownChannel();
    if (channel < 0 || channel >= recordCount())
        return;
    m_shownIndex = channel;
    // A copy by value, because moving the frame-rate list below can run OnComboFpsChanged, which
    // writes to m_records.
    const StreamChannelRecord record = m_records[channel];
    // A value past the list selects no item, and storeShownChannel then leaves that byte alone, so
    // a value unknown to the page survives a save.
    m_pSwitchList->setCurrentIndex(record.limitedSwitch < m_pSwitchList->count() ? record.limitedSwitch : -1);
    if (newerKind()) {
        // An entry the list does not offer shows no item, so it goes back as it came.
        m_pBitrateList->setCurrentIndex(newerBitratePosition(record.bitrateCode));
    } else {
        m_pBitrateList->setCurrentIndex(
            record.bitrateCode >= 0 && record.bitrateCode < m_pBitrateList->count() ? record.bitrateCode
                                                                                    : -1);
    }
    // The mask makes a rate below the offset wrap to a large number: 0 frames with offset 1 gives
    // 255, which lies past the list and shows no item.
    const int rate = (record.framesPerSecond - rateOffset()) & 0xFF;
    // Moving the list runs the frame-rate limit, as a choice of the user would.
    m_pFrameRateList->setCurrentIndex(rate < m_pFrameRateList->count() ? rate : -1);
    m_pResolutionList->setCurrentIndex(m_pResolutionList->count() > 0 ? 0 : -1);
    if (m_deviceKind == 3) {
        m_pSwitchLabel->show();
        m_pSwitchList->show();
    } else {
        // Only the first m_onOffChannels channels have the switch: with 4, channel indexes 0 to 3
        // show it.
        const bool shown = channel < m_onOffChannels;
        m_pSwitchLabel->setVisible(shown);
        m_pSwitchList->setVisible(shown);
    }
}

// The list has already moved while m_shownIndex still names the previous channel, so the
// write-back reaches the right record.
void MobileStreamPage::OnComboChannelChnaged()
{
    showChannel(m_pChannelList->currentIndex(), true);
}

void MobileStreamPage::OnComboResolutionChanged() { }

// Nothing to do at once: storeShownChannel reads the list when the channel is next stored.
void MobileStreamPage::OnComboBitrateChanged() { }

// Holds the other channels down when the shown one exceeds the limit, 5 for standard 0 and 6
// otherwise. With standard 0, choosing 10 lowers another channel at 8 to 5 and leaves one at 4
// alone; choosing 5 changes nothing.
void MobileStreamPage::OnComboFpsChanged()
{
    const int position = m_pFrameRateList->currentIndex();
    if (position < 0)
        return;
    const int rate = position + rateOffset();
    // Without a context the value 1 is assumed, which turns the limit off, as only 0 and 2 apply
    // it.
    const int limitSwitch = m_pContext ? m_pContext->byte(ByteRateLimitSwitch) : 1;
    if (limitSwitch != 0 && limitSwitch != 2)
        return;
    const int limit = m_standard == 0 ? 5 : 6;
    if (rate <= limit)
        return;
    // The lowered channels are no edit of their own: they reach the recorder with the next save,
    // which the operator's own choice of a rate already asks for.
    const int shown = m_pChannelList->currentIndex();
    for (int i = 0; i < recordCount(); ++i) {
        if (i != shown && m_records[i].framesPerSecond > limit)
            m_records[i].framesPerSecond = quint8(limit);
    }
}

// An earlier popup is closed first, so clickCopyButtonOk reads the ticks of the popup last opened.
void MobileStreamPage::copyWindows()
{
    if (m_channelCount == 0)
        return;
    if (m_pCopyWidget)
        m_pCopyWidget->close();
    m_pCopyWidget = CopyWidget::openBelow(m_pCopyButton, recordCount(), m_pChannelList->currentIndex());
    connect(m_pCopyWidget->okButton, &QPushButton::clicked, this, &MobileStreamPage::clickCopyButtonOk);
}

void MobileStreamPage::clickCopyButtonOk()
{
    if (!m_pCopyWidget)
        return;
    const int source = m_pChannelList->currentIndex();
    // Should the copy be refused and the recorder then not answer, these go back in its place.
    const QVector<StreamChannelRecord> beforeCopy = m_records;
    // Puts the unsaved choices into the source record, so the copy carries what the operator sees.
    showChannel(source, true);
    const quint32 mask = quint32(m_pCopyWidget->checkedChannels(nullptr));
    // Each ticked channel marks the page changed, whether or not the copy then passes.
    for (int channel = 0; channel < recordCount(); ++channel) {
        // recordCount() is at most 32, so the shift stays within the bits of the mask.
        if (mask & (quint32(1) << channel))
            QCoreApplication::postEvent(this, new ParamTracking::ParamChangedEvent);
    }
    m_pCopyWidget->copyMask = int(mask);
    QVector<StreamChannelRecord> copied = m_records.mid(0, recordCount());
    OlderChannelPage::copyToTickedChannels(
        copied, source, mask, m_onOffChannels, [](const StreamChannelRecord&) { return true; });
    std::copy(copied.cbegin(), copied.cend(), m_records.begin());
    // A refused copy drops every unsaved edit: the channels are read again from the recorder.
    // When that read fails, the ticked channels have already marked the page changed, so the
    // records the check refused must not stay to be sent by Apply.
    if (!checkFrameRates() && loadParams() != 0)
        m_records = beforeCopy;
    if (m_pCopyWidget)
        m_pCopyWidget->close();
}

bool MobileStreamPage::checkFrameRates()
{
    if (newerKind())
        return true;
    // Adding 1 is enough here, since the newer kinds with their offset of 3 have already returned.
    const int shownRate = m_pFrameRateList->currentIndex() + 1;
    int limit = 0;
    if (m_standard == 0)
        limit = 6;
    else if (m_standard == 1)
        limit = 7;
    else
        return true;
    // With standard 0, a source at 10 copied to one other channel makes two above 6, and the copy
    // is refused.
    int above = 0;
    for (const StreamChannelRecord& record : m_records) {
        if (record.framesPerSecond > limit)
            ++above;
    }
    if (above >= 2 || (above == 1 && shownRate > limit)) {
        auto* box = new Widget_ConfirmBox(text(TextTooFast));
        Dialog_Base shell(box, text(TextTooFastTitle), nullptr);
        shell.activateWindow();
        shell.exec();
        return false;
    }
    return true;
}

// Stores the shown channel's choices first; then one request sends the records of all
// recordCount() channels, including those lowered by the frame-rate limit.
int MobileStreamPage::saveParams()
{
    if (!m_loaded)
        return 1;
    if (m_shownIndex >= 0)
        showChannel(m_shownIndex, true);
    return ParamRequests::set(m_handle, ParamIdMobileStream, nullptr, m_records.constData(), recordCount());
}

// The change events that clickCopyButtonOk posts arrive here and mark the page dirty; other events
// go to the base class.
void MobileStreamPage::customEvent(QEvent* event)
{
    if (event->type() != ParamTracking::ParamChangedEventType) {
        ParamDlg::customEvent(event);
        return;
    }
    paramTrackingState().setDirty(MobileStream, m_deviceKind != 3);
    ParamTracking::reportPageDirty(this);
}
