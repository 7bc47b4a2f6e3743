/*
 * Edits the sub-stream settings of each channel through the lists of OlderStreamPage. initPage has
 * to come before loadParams, which relies on the channel count and the filled lists. From then on
 * m_records holds the settings, and saveAndShowChannel moves them between records and widgets; it
 * stores the shown channel before another is shown, before a copy and before a save. What a list
 * position means as a stored code differs between recorders, so the code that fills, stores and
 * selects tests newerKind, velmont and rangedBitrates.
 */
#include "remoteconfig/pages/substreampage.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/pages/olderchannelpage.h"
#include "remoteconfig/pages/streamlists.h"
#include "widgets/dialog_base.h"
#include "widgets/kvcombobox.h"
#include "widgets/widget_confirmbox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstring>

Q_LOGGING_CATEGORY(lcSubStreamPage, "orvik.remoteconfig.substream")

namespace {

constexpr int TextTitle = 699;
constexpr int TextGroup = 700;
constexpr int TextFirstNewer = 701;
constexpr int TextFrameRate = 702;
constexpr int TextBitrate = 703;
constexpr int TextSwitch = 704;
constexpr int TextResolution = 705;
constexpr int TextFixedResolution = 706;
constexpr int TextFirst = 707;
constexpr int TextCopiedTooFast = 708;
constexpr int TextCopiedTitle = 709;
constexpr int TextChannel = 1479;
constexpr int TextOff = 1485;
constexpr int TextOn = 1486;
constexpr int TextSumExceeded = 283;
constexpr int TextExcess = 284;
constexpr int TextPrompt = 1623;
constexpr int VelmontTexts[4] = { 677, 280, 281, 282 };

constexpr int ByteChannelCount = 166;
constexpr int ByteLowestBitrate = 179;
constexpr int ByteHighestBitrate = 180;
constexpr int ByteResolutionFamily = 222;
constexpr int ByteChannelLimit = 244;
constexpr int ByteHiddenChannels = 245;
constexpr int ByteFrameSumCheck = 280;
// Shares its byte with the low four bits, which initPage tests to decide whether channels are
// hidden.
constexpr quint8 RangedBitratesBit = 0x10;
// Stored as firstSwitch on the newer recorders, where the first list is hidden.
constexpr quint8 NoFirstSwitch = 255;

QString text(int number)
{
    return KVLanguage::text(number);
}

void tell(const QString& message, int title)
{
    auto* box = new Widget_ConfirmBox(message);
    Dialog_Base shell(box, text(title), nullptr);
    shell.setWindowModality(Qt::ApplicationModal);
    // Blocks until the operator closes the message, so the caller goes on only afterwards.
    shell.exec();
}

} // namespace

void SubStreamPage::install()
{
    // The factory in place is fetched before it is replaced, so that recorders of other kinds
    // still get the page it builds; without one they get none.
    const auto previous = RemoteSetWidget::pageFactory(SubStream);
    RemoteSetWidget::setPageFactory(SubStream, [previous](RemoteSetWidget* frame) -> ParamDlg* {
        if (frame->deviceKind() == 0)
            return new SubStreamPage(frame);
        return previous ? previous(frame) : nullptr;
    });
}

SubStreamPage::SubStreamPage(QWidget* parent)
    : OlderStreamPage({ TextGroup, TextResolution, TextFrameRate, TextBitrate, TextSwitch }, parent)
{
    m_pInfoLabel->setText(text(TextTitle));
    m_pFirstLabel = makeLabel(TextFirstNewer, m_pGroupBox);
    m_pFirstList = makeList();
}

bool SubStreamPage::velmont() const
{
    const KVAppSettings* settings = Model_ServiceLocator::appSettings();
    return settings && settings->isVelmont;
}

bool SubStreamPage::rangedBitrates() const
{
    return m_pContext && (m_pContext->byte(ByteChannelLimit) & RangedBitratesBit);
}

void SubStreamPage::buildLayout()
{
    QList<FormRow> rows;
    // On kind 3 the first label and list get no row.
    if (m_deviceKind != 3)
        rows.append({ m_pFirstLabel, m_pFirstList });
    rows << FormRow { m_pResolutionLabel, m_pResolutionList }
         << FormRow { m_pFrameRateLabel, m_pFrameRateList } << FormRow { m_pBitrateLabel, m_pBitrateList }
         << FormRow { m_pSwitchLabel, m_pSwitchList };
    layOut(50, nullptr, {}, rows);
}

void SubStreamPage::initPage()
{
    if (!m_pContext)
        return;
    const RemoteDeviceContext* c = m_pContext;
    readModel(c);
    buildLayout();

    if (newerKind()) {
        m_pFirstLabel->hide();
        m_pFirstList->hide();
        m_pResolutionLabel->show();
        m_pResolutionList->show();
        m_pResolutionList->addItem(text(TextFixedResolution));
        m_pFrameRateLabel->setEnabled(false);
    } else {
        m_pResolutionLabel->hide();
        m_pResolutionList->hide();
        m_pFirstLabel->setText(text(TextFirst));
        const QSignalBlocker blocker(m_pFirstList);
        m_pFirstList->addItems({ text(TextOff), text(TextOn) });
        m_pFirstList->setCurrentIndex(0);
        m_pFirstList->show();
    }

    m_channelCount = c->byte(ByteChannelCount);
    m_lowestBitrate = c->byte(ByteLowestBitrate);
    m_highestBitrate = c->byte(ByteHighestBitrate);
    {
        const QSignalBlocker blocker(m_pChannelList);
        int shown = m_channelCount;
        // With 16 channels of which 4 are hidden, the list shows 12. m_channelCount stays at 16,
        // so loadParams still reads the records of the hidden ones.
        if (c->byte(ByteChannelLimit) & 0x0F) // IP channels are left out
            shown = qMax(0, m_channelCount - c->byte(ByteHiddenChannels));
        for (int n = 1; n <= shown; ++n)
            m_pChannelList->addItem(text(TextChannel) + QString::number(n));
        m_pChannelList->setCurrentIndex(0);
    }
    {
        const QSignalBlocker blocker(m_pSwitchList);
        m_pSwitchList->addItems({ text(TextOff), text(TextOn) });
        m_pSwitchList->setCurrentIndex(0);
    }

    const int full = m_standard == 0 ? 25 : 30;
    const bool modelA = m_modelHigh == 0x4B560000 && m_modelLow == 0x10300;
    // The first matching case sets the limit: these two models get 5 or 6 frames, frame rate class
    // 2 gets 15 unless it is one of two named models, and the rest get the full rate.
    if (modelA || (m_modelHigh == 0x4B560000 && m_modelLow == 0x70500)) {
        m_maximumFrameRate = m_standard == 0 ? 5 : 6;
    } else if (m_frameRateClass == 2) {
        m_maximumFrameRate
            = (m_modelHigh == 0x4B560005 && (m_modelLow == 0x70102 || m_modelLow == 0x50202)) ? full : 15;
    } else {
        m_maximumFrameRate = full;
    }
    const KVAppSettings* settings = Model_ServiceLocator::appSettings();
    const int family = c->byte(ByteResolutionFamily);
    // Comes last so that it can lift a lower limit chosen above back to the full rate.
    if (settings && settings->isKestrin
        && ((family == 1 && m_modelHigh == 0x4B560003)
            || (family == 8 && m_modelHigh == 0x4B560002
                && (m_modelLow == 0x50200 || m_modelLow == 0x50300 || m_modelLow == 0x70100))))
        m_maximumFrameRate = full;
    {
        const QSignalBlocker blocker(m_pFrameRateList);
        // The stored code is the list position plus this offset. Position 4 is stored as 5 on the
        // older recorders, the rate itself, and as 19 on the newer ones. saveAndShowChannel and
        // OnCbnSelchangeComboSubfps repeat the same offsets, so all three must change together.
        const int offset = newerKind() ? 15 : 1;
        for (int rate = 1; rate <= m_maximumFrameRate; ++rate)
            m_pFrameRateList->addItem(QString::number(rate), rate - 1 + offset);
        m_pFrameRateList->setCurrentIndex(0);
    }

    {
        const QSignalBlocker blocker(m_pBitrateList);
        if (newerKind()) {
            // The three entries are 512, 768 and 1024 Kbps; storedBitrateCode and
            // selectBitrateCode count on them starting at 16 without gaps.
            for (int index : { 16, 17, 18 })
                m_pBitrateList->addItem(QString::number(StreamLists::SubBitrateList[index]), index);
        } else {
            // Codes in this list count from the recorder's lowest bitrate: with a lowest index of
            // 4 the first entry is 48 Kbps and is stored as 0. The second bound keeps a high byte
            // from the recorder inside the table.
            for (int index = m_lowestBitrate;
                 index <= m_highestBitrate && index < StreamLists::SubBitrateCount; ++index)
                m_pBitrateList->addItem(
                    QString::number(StreamLists::SubBitrateList[index]), index - m_lowestBitrate);
        }
        // Replaces the entries just added by four texts for the codes 17 to 20.
        if (velmont()) {
            m_pBitrateList->clear();
            for (int i = 0; i < 4; ++i)
                m_pBitrateList->addItem(text(VelmontTexts[i]), i + 17);
        }
        m_pBitrateList->setCurrentIndex(0);
    }

    m_initialised = true;
    if (m_deviceKind == 3)
        m_pInfoLabel->hide();
    // Connected only after the lists are filled, so filling them runs none of these slots. A
    // second call would append channel entries again and connect each slot twice.
    connect(m_pChannelList, &QComboBox::currentIndexChanged, this, &SubStreamPage::doChannelComboBoxChanged);
    connect(m_pCopyButton, &QPushButton::clicked, this, &SubStreamPage::copyWindows);
    connect(m_pResolutionList, &QComboBox::currentIndexChanged, this,
        &SubStreamPage::OnCbnSelchangeComboSubresolution);
    connect(
        m_pBitrateList, &QComboBox::currentIndexChanged, this, &SubStreamPage::OnCbnSelchangeComboSubbitrae);
    connect(
        m_pFrameRateList, &QComboBox::currentIndexChanged, this, &SubStreamPage::OnCbnSelchangeComboSubfps);
}

int SubStreamPage::loadParams()
{
    if (m_channelCount > MaxRecords) {
        qCWarning(lcSubStreamPage) << "recorder reports" << m_channelCount << "channels; the page holds"
                                   << MaxRecords;
        setEnabled(false);
        return 1;
    }
    // Only a load that succeeded replaces the records.
    QVector<StreamChannelRecord> served(m_channelCount);
    // Clears each whole record, padding included, before the query fills it.
    if (!served.isEmpty())
        std::memset(
            static_cast<void*>(served.data()), 0, sizeof(StreamChannelRecord) * size_t(served.size()));
    const ParamSelector all { sizeof(ParamSelector), 0xFFFFFFFFu };
    const int result = ParamRequests::query(m_handle, ParamIdSubStream, &all, nullptr, 0, served.data(),
        int(sizeof(StreamChannelRecord)), int(served.size()));
    if (result != 0) {
        setEnabled(false);
        return result;
    }
    m_records.swap(served);
    m_loaded = true;
    // -1 means that no channel has been shown yet; a later load stays on the channel the operator
    // is looking at.
    if (m_currentChannel == -1) {
        m_currentChannel = 0;
        const QSignalBlocker blocker(m_pChannelList);
        m_pChannelList->setCurrentIndex(0);
    }
    // Nothing is stored here: the widgets still show the state before the load and would overwrite
    // the record just read.
    saveAndShowChannel(m_currentChannel, false);
    // Switched on only once the lists show the loaded values.
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

void SubStreamPage::fillRangedBitrates(int framesPerSecond)
{
    // In PAL, 6 frames fall into the run for 5 to 8 and give indices 3 to 10, so the list runs
    // from 32 to 192 Kbps. The lowest is selected, and a caller showing a record has to select its
    // code afterwards.
    const StreamLists::BitrateRange range = StreamLists::SubBitrateRanges(m_standard, framesPerSecond);
    const QSignalBlocker blocker(m_pBitrateList);
    m_pBitrateList->clear();
    for (int index = range.low; index <= range.high; ++index)
        m_pBitrateList->addItem(QString::number(StreamLists::SubBitrateList[index]), index);
    m_pBitrateList->setCurrentIndex(0);
}

int SubStreamPage::storedBitrateCode(int current) const
{
    // No entry is selected when the record's code has none in the list, and that code is then
    // kept.
    const int entry = m_pBitrateList->currentIndex();
    if (entry < 0)
        return current;
    if (newerKind())
        return entry <= 2 ? 16 + entry : current;
    if (velmont())
        return entry + 17;
    if (rangedBitrates()) {
        // A text that is no bitrate of the table keeps the record's code.
        bool number = false;
        // The list starts at a different index for each frame rate range, so the position says
        // nothing by itself; the text is looked up instead, and 128 gives code 8.
        const int kbps = m_pBitrateList->currentText().toInt(&number);
        const int index = number ? StreamLists::subBitrateIndex(kbps) : -1;
        return index < 0 ? current : index;
    }
    return entry;
}

// The reverse of storedBitrateCode; both test the kinds of recorder in the same order and must
// keep doing so.
void SubStreamPage::selectBitrateCode(int code)
{
    const QSignalBlocker blocker(m_pBitrateList);
    if (newerKind()) {
        // A code none of the three entries stands for shows no entry, so that it goes back as
        // the recorder holds it until the operator picks one.
        m_pBitrateList->setCurrentIndex(code >= 16 && code <= 18 ? code - 16 : -1);
    } else if (velmont()) {
        m_pBitrateList->setCurrentIndex(code - 17);
    } else if (rangedBitrates()) {
        // findData gives -1 for a code outside the current range, which leaves the list without a
        // selection and the stored code untouched.
        m_pBitrateList->setCurrentIndex(m_pBitrateList->findData(code));
    } else {
        m_pBitrateList->setCurrentIndex(code);
    }
}

void SubStreamPage::saveAndShowChannel(int channel, bool store)
{
    const int offset = newerKind() ? 15 : 1;
    // Stores into the channel shown so far, not the one passed in, so this has to run before
    // m_currentChannel changes. A list without a selection leaves its field as it is.
    if (store && hasRecord(m_currentChannel)) {
        StreamChannelRecord& record = m_records[m_currentChannel];
        if (m_pSwitchList->currentIndex() >= 0)
            record.limitedSwitch = quint8(m_pSwitchList->currentIndex());
        record.bitrateCode = storedBitrateCode(record.bitrateCode);
        if (newerKind())
            record.firstSwitch = NoFirstSwitch;
        else if (m_pFirstList->currentIndex() >= 0) // none shown: the record's value goes back
            record.firstSwitch = quint8(m_pFirstList->currentIndex());
        if (m_pFrameRateList->currentIndex() >= 0)
            record.framesPerSecond = quint8(m_pFrameRateList->currentIndex() + offset);
    }

    m_currentChannel = channel;
    // Every channel the recorder answered for is edited, whatever its size word says: that
    // word goes back as it came.
    const bool shown = hasRecord(channel);
    m_pGroupBox->setEnabled(shown);
    m_pCopyButton->setEnabled(shown);
    if (!shown)
        return;
    const StreamChannelRecord record = m_records[channel];
    {
        // Without the blockers, setting the frame rate would run OnCbnSelchangeComboSubfps, which
        // can refill the bitrates and lower the rates of other channels merely because a channel
        // is shown.
        const QSignalBlocker switchBlocker(m_pSwitchList);
        const QSignalBlocker firstBlocker(m_pFirstList);
        const QSignalBlocker rateBlocker(m_pFrameRateList);
        const QSignalBlocker resolutionBlocker(m_pResolutionList);
        m_pSwitchList->setCurrentIndex(record.limitedSwitch < 2 ? record.limitedSwitch : -1);
        m_pFirstList->setCurrentIndex(record.firstSwitch < m_pFirstList->count() ? record.firstSwitch : -1);
        // On a newer recorder a stored 20 selects position 5; a code outside the list selects
        // nothing and is kept on storing.
        const int entry = record.framesPerSecond - offset;
        m_pFrameRateList->setCurrentIndex(entry >= 0 && entry < m_pFrameRateList->count() ? entry : -1);
        m_pResolutionList->setCurrentIndex(m_pResolutionList->count() > 0 ? 0 : -1);
    }
    m_currentFrameRate = record.framesPerSecond;
    // The range depends on the frame rate, so the list is refilled before the record's code is
    // looked up in it.
    if (rangedBitrates())
        fillRangedBitrates(m_currentFrameRate);
    selectBitrateCode(record.bitrateCode);

    if (newerKind()) {
        m_pSwitchLabel->show();
        m_pSwitchList->setEnabled(false);
    } else {
        // Channels from m_switchChannels on hide the switch, though its value is still stored with
        // the rest.
        const bool switchShown = channel < m_switchChannels;
        m_pSwitchLabel->setVisible(switchShown);
        m_pSwitchList->setVisible(switchShown);
    }
}

void SubStreamPage::OnCbnSelchangeComboSubresolution() { }

void SubStreamPage::OnCbnSelchangeComboSubbitrae() { }

void SubStreamPage::OnCbnSelchangeComboSubfps()
{
    if (m_pFrameRateList->currentIndex() < 0)
        return;
    m_currentFrameRate = m_pFrameRateList->currentIndex() + (newerKind() ? 15 : 1);
    if (rangedBitrates()) {
        // Recorders with ranged bitrates stop here, so the limit on the other channels below does
        // not apply to them.
        fillRangedBitrates(m_currentFrameRate);
        return;
    }
    if (m_frameRateClass != 0 && m_frameRateClass != 2)
        return;
    // These recorders share one encoder budget: a faster channel holds the others down.
    const int limit = m_standard == 0 ? 5 : 6;
    if (m_currentFrameRate <= limit)
        return;
    // Changes the records directly, as the other channels have no widgets on show. In PAL,
    // choosing 10 here brings a channel at 25 down to 5 and leaves one at 3 alone.
    for (int i = 0; i < m_records.size(); ++i) {
        if (i != m_currentChannel && m_records[i].framesPerSecond > limit)
            m_records[i].framesPerSecond = quint8(limit);
    }
}

bool SubStreamPage::checkFrameSum()
{
    const int channels = qMin(m_channelCount, int(m_records.size()));
    int sum = 0;
    for (int i = 0; i < channels; ++i)
        sum += m_records[i].framesPerSecond;
    // An average of 10 frames per channel: 16 channels may add up to 160. With a sum of 170 the
    // message shows 160 and then -10.
    const int limit = 10 * m_channelCount;
    if (sum <= limit)
        return true;
    tell(text(TextSumExceeded) + QString::number(limit) + QLatin1Char('\n') + text(TextExcess)
            + QString::number(limit - sum),
        TextPrompt);
    return false;
}

bool SubStreamPage::checkCopiedFrameRates()
{
    // The newer recorders' codes start at 15 and are not plain rates, so comparing them with the
    // highest rate would mean nothing.
    if (newerKind())
        return true;
    const int channels = qMin(m_channelCount, int(m_records.size()));
    for (int i = 0; i < channels; ++i) {
        if (m_records[i].framesPerSecond > m_maximumFrameRate) {
            tell(text(TextCopiedTooFast), TextCopiedTitle);
            return false;
        }
    }
    return true;
}

int SubStreamPage::saveParams()
{
    if (!m_pContext || !m_loaded || m_currentChannel < 0)
        return 1;
    // Brings the widgets' values into the record first, so that the frame sum and the request both
    // include them.
    saveAndShowChannel(m_currentChannel, true);
    // A 16 bit value, low byte first; only the value 1 turns the check on. A failed check returns
    // before anything is sent, with the edits still in m_records.
    const int sumCheck = m_pContext->byte(ByteFrameSumCheck) | (m_pContext->byte(ByteFrameSumCheck + 1) << 8);
    if (sumCheck == 1 && !checkFrameSum())
        return 1;
    return ParamRequests::set(
        m_handle, ParamIdSubStream, nullptr, m_records.constData(), int(m_records.size()));
}

void SubStreamPage::doChannelComboBoxChanged()
{
    // The list has already moved on, while m_currentChannel still names the channel left, which is
    // the one stored.
    saveAndShowChannel(m_pChannelList->currentIndex(), true);
}

void SubStreamPage::copyWindows()
{
    if (m_channelCount == 0)
        return;
    if (m_pCopyWidget)
        m_pCopyWidget->close();
    m_pCopyWidget = CopyWidget::openBelow(m_pCopyButton, m_channelCount, m_pChannelList->currentIndex());
    connect(m_pCopyWidget->okButton, &QPushButton::clicked, this, &SubStreamPage::clickCopyButtonOk);
}

void SubStreamPage::clickCopyButtonOk()
{
    if (!m_pCopyWidget)
        return;
    const int source = m_pChannelList->currentIndex();
    // Edits not yet stored must reach the source record, or the copy would spread its older
    // values.
    saveAndShowChannel(source, true);
    const quint64 mask = m_pCopyWidget->checkedChannels(this);
    m_pCopyWidget->copyMask = int(quint32(mask));
    OlderChannelPage::copyToTickedChannels(
        m_records, source, mask, m_switchChannels, [](const StreamChannelRecord&) { return true; });
    // A successful load replaces all records, so a refused copy goes together with any other
    // unsaved edits on the page.
    if (!checkCopiedFrameRates())
        loadParams();
    m_pCopyWidget->close();
}

void SubStreamPage::customEvent(QEvent* event)
{
    if (event->type() != ParamTracking::ParamChangedEventType) {
        ParamDlg::customEvent(event);
        return;
    }
    // Kind 3 passes false here, while the page's change is reported for every kind.
    paramTrackingState().setDirty(SubStream, m_deviceKind != 3);
    ParamTracking::reportPageDirty(this);
}
