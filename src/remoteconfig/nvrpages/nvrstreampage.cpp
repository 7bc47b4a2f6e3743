/*
 * Edits one channel's stream record at a time. showShownChannel() fills the controls from the
 * record and writeBackShown() puts them back into it, while the slots for resolution, frame rate
 * and bitrate mode only change what is shown. The resolution decides which frame rates and
 * bitrates are offered, and the offered bitrates set the bounds for a typed one, so the controls
 * are filled in that order. Signals are blocked while lists are refilled, because the slots treat
 * a change as the operator's pick. On the main stream a pick can also propose a default bitrate.
 */
#include "remoteconfig/nvrpages/nvrstreampage.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/servedtext.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/nvrpages/alarmpagecontrols.h"
#include "widgets/kvcombobox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace NvrStreamRecord;
using ParamTracking::CheckBox;
using ParamTracking::ComboBox;
using ParamTracking::LineEdit;

namespace {

constexpr int TextChannelLabel = 1481;
constexpr int TextCopy = 1482;
constexpr int TextResolution = 255;
constexpr int TextFrameRate = 257;
constexpr int TextBitrate = 258;
constexpr int TextBitrateMode = 259;
constexpr int TextKbps = 260;
constexpr int TextTypedBitrate = 261;
constexpr int TextListedBitrate = 262;
constexpr int TextOnOff = 264;
constexpr int TextOff = 1485;
constexpr int TextOn = 1486;

// These are both the stored bitrate mode and the row in the mode list, so initPage() must add the
// rows in this order.
constexpr int ModeListed = 0;
constexpr int ModeTyped = 1;
constexpr int EditLimitBytes = 1000;
// Limits the edit's validator only; writeBackShown() pulls the value into the range the shown
// resolution offers. The number also fits the record's 16-bit bitrate.
constexpr int HighestTypedBitrate = 16384;

QString text(int number)
{
    return KVLanguage::text(number);
}

int titleOf(NvrStreamRecord::Stream stream)
{
    switch (stream) {
    case NvrStreamRecord::Stream::Main:
        return 253;
    case NvrStreamRecord::Stream::Sub:
        return 699;
    case NvrStreamRecord::Stream::Mobile:
        break;
    }
    return 315;
}

int dirtyIndexOf(NvrStreamRecord::Stream stream)
{
    switch (stream) {
    case NvrStreamRecord::Stream::Main:
        return 5;
    case NvrStreamRecord::Stream::Sub:
        return 8;
    case NvrStreamRecord::Stream::Mobile:
        break;
    }
    return 9;
}

int capabilityBitOf(NvrStreamRecord::Stream stream)
{
    switch (stream) {
    case NvrStreamRecord::Stream::Main:
        return 0;
    case NvrStreamRecord::Stream::Sub:
        return 1;
    case NvrStreamRecord::Stream::Mobile:
        break;
    }
    return 2;
}

QLabel* fixedLabel(const QString& caption, int width, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setFixedSize(width, 23);
    return label;
}

} // namespace

// The setting lists stay empty here until initPage() and showShownChannel() fill them. The
// connections are made last, so nothing done while building the form reaches a slot.
NvrStreamPage::NvrStreamPage(QWidget* parent, Stream stream)
    : ChannelParamPage(parent, dirtyIndexOf(stream), capabilityBitOf(stream))
    , m_stream(stream)
{
    m_recordSize = NvrStreamRecord::Size;
    m_pInfoLabel->setText(text(titleOf(stream)));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);
    layout->addSpacing(6);
    layout->addWidget(m_pInfoLabel);
    layout->addSpacing(40);
    // On the other streams m_pEnableSwitch stays null, so code that uses it tests the pointer
    // first.
    if (stream == Stream::Mobile) {
        m_pEnableSwitch = new CheckBox(this);
        m_pEnableSwitch->setText(text(TextOn));
        layout->addWidget(m_pEnableSwitch);
        layout->addSpacing(10);
    }

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addSpacing(6);
    m_pChannelLabel = fixedLabel(text(TextChannelLabel), 125, this);
    top->addWidget(m_pChannelLabel);
    top->addSpacing(10);
    m_pChannelList->setFixedSize(185, 23);
    top->addWidget(m_pChannelList);
    top->addSpacing(30);
    m_pCopyButton = new QPushButton(text(TextCopy), this);
    m_pCopyButton->setFixedSize(120, 23);
    top->addWidget(m_pCopyButton);
    top->addStretch();
    layout->addLayout(top);
    layout->addSpacing(10);

    auto makeCombo = [this](int width) {
        auto* combo = new ComboBox(this);
        combo->setFixedSize(width, 23);
        return combo;
    };
    m_pResolutionList = makeCombo(185);
    m_pFrameRateList = makeCombo(185);
    m_pBitrateModeList = makeCombo(185);
    m_pBitrateList = makeCombo(150);
    m_pOnOffList = makeCombo(185);
    m_pBitrateEdit = new LineEdit(this, EditLimitBytes);
    m_pBitrateEdit->setFixedSize(150, 23);
    m_pBitrateEdit->setValidator(new QIntValidator(1, HighestTypedBitrate, m_pBitrateEdit));
    // Starts hidden to agree with m_editShown, which is false until typed mode is shown.
    m_pBitrateEdit->hide();
    m_pUnitLabel = fixedLabel(text(TextKbps), 35, this);
    m_pRangeLabel = fixedLabel(QString(), 100, this);
    m_pRangeLabel->hide();

    auto* settings = new QHBoxLayout;
    settings->setContentsMargins(0, 0, 0, 0);
    settings->setSpacing(0);
    settings->addSpacing(6);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->addWidget(new QLabel(text(TextResolution), this), 0, 0);
    grid->addWidget(m_pResolutionList, 0, 1);
    grid->addWidget(new QLabel(text(TextFrameRate), this), 1, 0);
    grid->addWidget(m_pFrameRateList, 1, 1);
    grid->addWidget(new QLabel(text(TextBitrateMode), this), 2, 0);
    grid->addWidget(m_pBitrateModeList, 2, 1);
    grid->addWidget(new QLabel(text(TextBitrate), this), 3, 0);
    auto* bitrateRow = new QHBoxLayout;
    bitrateRow->setContentsMargins(0, 0, 0, 0);
    bitrateRow->setSpacing(0);
    // List and edit share the row's first place: one of them is shown at a time.
    bitrateRow->addWidget(m_pBitrateList);
    bitrateRow->addWidget(m_pBitrateEdit);
    bitrateRow->addWidget(m_pUnitLabel);
    bitrateRow->addWidget(m_pRangeLabel);
    grid->addLayout(bitrateRow, 3, 1);
    m_pOnOffLabel = new QLabel(text(TextOnOff), this);
    grid->addWidget(m_pOnOffLabel, 4, 0);
    grid->addWidget(m_pOnOffList, 4, 1);
    settings->addLayout(grid);
    settings->addStretch();
    layout->addLayout(settings);
    layout->addStretch();

    connect(m_pChannelList, &QComboBox::currentIndexChanged, this, &NvrStreamPage::OnChannelChanged);
    connect(m_pResolutionList, &QComboBox::currentIndexChanged, this, &NvrStreamPage::OnResChanged);
    // A frame rate pick matters only to the bitrate proposals, which the main stream alone makes.
    if (stream == Stream::Main)
        connect(m_pFrameRateList, &QComboBox::currentIndexChanged, this, &NvrStreamPage::OnFpsChanged);
    connect(m_pBitrateModeList, &QComboBox::currentIndexChanged, this, &NvrStreamPage::OnBitrateModeChanged);
    connect(m_pCopyButton, &QPushButton::clicked, this, &NvrStreamPage::OnClickBtnCopy);
    // clicked() comes from the operator and not from setChecked(), so code that sets the switch
    // has to call applyEnableState() itself.
    if (m_pEnableSwitch)
        connect(m_pEnableSwitch, &QCheckBox::clicked, this, &NvrStreamPage::OnEnableClicked);
}

// Rows are added in the order of their stored values: the row number of the on/off list goes into
// the record as it is, 0 for off and 1 for on.
void NvrStreamPage::initPage()
{
    fillChannelList();
    {
        // Keeps OnBitrateModeChanged() from running for the rows being added.
        const QSignalBlocker blocker(m_pBitrateModeList);
        m_pBitrateModeList->clear();
        m_pBitrateModeList->addItem(text(TextListedBitrate));
        m_pBitrateModeList->addItem(text(TextTypedBitrate));
        m_pBitrateModeList->setCurrentIndex(ModeListed);
    }
    const QSignalBlocker blocker(m_pOnOffList);
    m_pOnOffList->clear();
    m_pOnOffList->addItem(text(TextOff));
    m_pOnOffList->addItem(text(TextOn));
    m_pOnOffList->setCurrentIndex(0);
}

// A failed query disables the page and hands the error code on without touching the lists. On
// success the channel list is rebuilt first, because showShownChannel() takes the channel from its
// current row.
int NvrStreamPage::loadParams()
{
    const int result = queryRecords(paramIdOf(m_stream), NvrStreamRecord::Size);
    if (result != 0) {
        setEnabled(false);
        return result;
    }
    rebuildChannelList();
    showShownChannel();
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

int NvrStreamPage::saveParams()
{
    return sendRecords(paramIdOf(m_stream), NvrStreamRecord::Size);
}

void NvrStreamPage::customEvent(QEvent* event)
{
    ChannelParamPage::customEvent(event);
}

// Needs both the main stream and the isGalvo setting; without application settings no default is
// proposed.
bool NvrStreamPage::proposesBitrates() const
{
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    return m_stream == Stream::Main && settings && settings->isGalvo;
}

// Turns a row of the resolution list into its capability entry. Unused entries are left out of the
// list, so row and entry number can differ: with entries 0 and 2 in use, row 1 carries 2. A bad
// row or a missing record gives a default Capability.
Capability NvrStreamPage::resolutionEntry(int position) const
{
    // The cast is there only to call the non-const shownRecord(); the record is read, not changed.
    QByteArray* record = const_cast<NvrStreamPage*>(this)->shownRecord();
    if (!record || position < 0 || position >= m_pResolutionList->count())
        return Capability();
    return capability(*record, m_pResolutionList->itemData(position).toInt());
}

// Lists each rate from the lowest to the highest without gaps, so row 0 is the lowest rate.
// OnFpsChanged() counts on that to turn a row back into a rate. For 5 to 25 with a stored rate of
// 12, row 7 is selected.
void NvrStreamPage::fillFrameRates(const Capability& entry, const QByteArray& record, bool firstWhenMissing)
{
    // Refilling is not the user's pick: the frame-rate rule must not run for the passing
    // positions of a list being rebuilt.
    const QSignalBlocker blocker(m_pFrameRateList);
    m_pFrameRateList->clear();
    for (int rate = entry.lowestFrameRate; rate <= entry.highestFrameRate; ++rate)
        m_pFrameRateList->addItem(QString::number(rate));
    const int stored = m_pFrameRateList->findText(QString::number(RecordFields::u8(record, OffsetFrameRate)));
    m_pFrameRateList->setCurrentIndex(
        stored >= 0 ? stored : (firstWhenMissing && m_pFrameRateList->count() > 0 ? 0 : -1));
}

// Each row shows the kbps and carries the bitrate's table index, which is what the record stores.
// The bounds come from the first and last offered item, so they rely on offeredBitrates() giving
// ascending values. Both are 0 when nothing is offered, and writeBackShown() reads that as no
// range.
void NvrStreamPage::fillBitrates(const Capability& entry)
{
    const QSignalBlocker blocker(m_pBitrateList);
    m_pBitrateList->clear();
    const QList<BitrateItem> offered = offeredBitrates(m_stream, entry.bitrateMask);
    for (const BitrateItem& item : offered)
        m_pBitrateList->addItem(QString::number(item.kbps), item.index);
    m_lowestBitrate = offered.isEmpty() ? 0 : offered.first().kbps;
    m_highestBitrate = offered.isEmpty() ? 0 : offered.last().kbps;
}

// Searches by table index and not by row: if a sub stream offers only 512 and 768, index 17 is row
// 1.
void NvrStreamPage::selectBitrateIndex(int index, bool firstWhenMissing)
{
    const int position = m_pBitrateList->findData(index);
    m_pBitrateList->setCurrentIndex(
        position >= 0 ? position : (firstWhenMissing && m_pBitrateList->count() > 0 ? 0 : -1));
}

// The resolution loop comes first because it sets the bitrate bounds, which the mode slot and the
// typed text below depend on. Without a record for the current row the controls stay as they are.
void NvrStreamPage::showShownChannel()
{
    m_shownIndex = m_pChannelList->currentIndex();
    QByteArray* shown = shownRecord();
    if (!shown)
        return;
    const QByteArray record = *shown;
    const int resolution = RecordFields::u8(record, OffsetResolution);
    const int mode = RecordFields::u8(record, OffsetBitrateMode);
    const int bitrateIndex = RecordFields::u8(record, OffsetBitrateIndex);
    {
        // Otherwise adding the first row would call OnResChanged(), which takes it for the
        // operator's pick and may select first entries or a default bitrate in place of the stored
        // ones.
        const QSignalBlocker blocker(m_pResolutionList);
        m_pResolutionList->clear();
        int position = -1;
        for (int i = 0; i < EntryCount; ++i) {
            const Capability entry = capability(record, i);
            if (!entry.used())
                continue;
            m_pResolutionList->addItem(QStringLiteral("%1x%2").arg(entry.width).arg(entry.height), i);
            if (i == resolution) {
                position = m_pResolutionList->count() - 1;
                fillFrameRates(entry, record, false);
                fillBitrates(entry);
                if (mode == ModeListed)
                    selectBitrateIndex(bitrateIndex, false);
            }
        }
        // A resolution the channel does not offer shows nothing (the first item added would
        // stand selected otherwise) and goes back as it came.
        m_pResolutionList->setCurrentIndex(position);
        if (position < 0) {
            // Nor are the previous channel's rates and bitrates this channel's.
            const QSignalBlocker rates(m_pFrameRateList);
            m_pFrameRateList->clear();
            fillBitrates(Capability());
        }
        if (m_stream == Stream::Main && bitrateIndex == MainLateEntry) {
            const int late = m_pBitrateList->findData(MainLateEntry);
            if (late >= 0)
                m_pBitrateList->setCurrentIndex(late);
        }
    }
    // Left unblocked, so OnBitrateModeChanged() swaps list and edit for the new mode. A stored
    // mode other than 0 or 1 selects no row, and writeBackShown() then leaves the bitrate fields
    // alone.
    m_pBitrateModeList->setCurrentIndex(mode == ModeListed || mode == ModeTyped ? mode : -1);
    // If the channel shown before was typed too, the row does not change and the slot does not
    // run, so the text is set here as well. A stored bitrate below the lowest is raised for
    // display: 20 shows as 32 if the list starts at 32.
    if (mode == ModeTyped)
        m_pBitrateEdit->setText(
            QString::number(qMax<int>(RecordFields::u16(record, OffsetBitrate), m_lowestBitrate)));
    // The typed bitrate goes back as served until the operator edits the field.
    ServedText::remember(m_pBitrateEdit);
    // The row appears only for a channel whose flag is 1. A stored value above 1 selects nothing
    // and is then kept by writeBackShown().
    if (RecordFields::u8(record, OffsetOnOffOffered) == 1) {
        const int onOff = RecordFields::u8(record, OffsetOnOff);
        m_pOnOffList->setCurrentIndex(onOff <= 1 ? onOff : -1);
        setOnOffRowShown(true);
    } else {
        setOnOffRowShown(false);
    }
    if (m_pEnableSwitch) {
        AlarmControls::showSwitch(m_pEnableSwitch, RecordFields::u8(record, OffsetMobileOn));
        applyEnableState();
    }
}

// The reverse of showShownChannel(), working on the record in memory; saveParams() does the
// sending. A list with no row selected has nothing valid to store, so its field is left unchanged.
void NvrStreamPage::writeBackShown()
{
    QByteArray* record = shownRecord();
    if (!record)
        return;
    if (m_pResolutionList->currentIndex() >= 0)
        RecordFields::setU8(*record, OffsetResolution, quint8(m_pResolutionList->currentData().toInt()));
    if (m_pFrameRateList->currentIndex() >= 0)
        RecordFields::setU8(*record, OffsetFrameRate, quint8(m_pFrameRateList->currentText().toInt()));
    const int mode = m_pBitrateModeList->currentIndex();
    // Mode, index and kbps are written together so that they agree: on the sub stream the row 512
    // writes index 16 and bitrate 512.
    if (mode == ModeListed && m_pBitrateList->currentIndex() >= 0) {
        // An entry that allows no bitrate leaves the stored bitrate as it came.
        RecordFields::setU8(*record, OffsetBitrateMode, ModeListed);
        RecordFields::setU8(*record, OffsetBitrateIndex, quint8(m_pBitrateList->currentData().toInt()));
        RecordFields::setU16(*record, OffsetBitrate, quint16(m_pBitrateList->currentText().toInt()));
    } else if (mode == ModeTyped && RecordFields::u8(*record, OffsetBitrateMode) == ModeTyped
        && ServedText::untouched(m_pBitrateEdit)) {
        // The bitrate shown as typed is untouched: one below the list's lowest goes back as it came.
    } else if (mode == ModeTyped) {
        // Typed mode leaves the stored list index untouched; only the mode and the kbps can
        // change.
        RecordFields::setU8(*record, OffsetBitrateMode, ModeTyped);
        bool number = false;
        const int typed = m_pBitrateEdit->text().toInt(&number);
        // With no bitrate offered both bounds are 0, and there is no range to pull a typed value
        // into: like a list without items, the field then leaves the stored bitrate as it came.
        if (!number || m_highestBitrate <= 0) {
            // The bitrate stays as it was, and the field says so.
            m_pBitrateEdit->setText(QString::number(RecordFields::u16(*record, OffsetBitrate)));
        } else {
            // Pulls the number into the bounds of the shown resolution and puts the result in the
            // field, so that field and record agree. With 32 to 8192 offered, 10000 becomes 8192
            // and 5 becomes 32.
            int value = typed;
            if (value < m_lowestBitrate)
                value = m_lowestBitrate;
            else if (value > m_highestBitrate)
                value = m_highestBitrate;
            if (value != typed)
                m_pBitrateEdit->setText(QString::number(value));
            RecordFields::setU16(*record, OffsetBitrate, quint16(value));
        }
    }
    // A channel without the offer keeps its byte, whatever row the hidden list still has.
    if (RecordFields::u8(*record, OffsetOnOffOffered) == 1 && m_pOnOffList->currentIndex() >= 0)
        RecordFields::setU8(*record, OffsetOnOff, quint8(m_pOnOffList->currentIndex()));
    if (m_pEnableSwitch)
        RecordFields::setU8(*record, OffsetMobileOn,
            AlarmControls::switchValue(m_pEnableSwitch, RecordFields::u8(*record, OffsetMobileOn)));
}

// Nothing more is done when switchChannel() returns false. On the main stream the resolution rule
// then runs for the row now selected; row -1, for a resolution the channel does not offer, is
// skipped there.
void NvrStreamPage::OnChannelChanged(int index)
{
    if (!switchChannel(index))
        return;
    // Showing a channel is not the operator's pick: no default bitrate is proposed for it.
    if (m_stream == Stream::Main)
        applyResolutionRule(m_pResolutionList->currentIndex(), false);
}

void NvrStreamPage::OnResChanged(int position)
{
    applyResolutionRule(position, true);
}

// Refills the lists that depend on the resolution. Rates and bitrates are matched against the
// stored record, not against what the lists showed before. Where bitrates are proposed, picking
// 1280 x 720 with a stored rate of 12 proposes 1792 kbps.
void NvrStreamPage::applyResolutionRule(int position, bool proposeDefault)
{
    if (position < 0)
        return;
    QByteArray* record = shownRecord();
    if (!record)
        return;
    const Capability entry = resolutionEntry(position);
    // Only the operator's pick of a size selects the first rate or bitrate for one it lacks.
    fillFrameRates(entry, *record, proposeDefault);
    // The mobile stream keeps the bitrates its channel was shown with; the main and sub streams
    // offer those of the new size.
    if (m_stream != Stream::Mobile) {
        fillBitrates(entry);
        selectBitrateIndex(RecordFields::u8(*record, OffsetBitrateIndex), proposeDefault);
    }
    if (proposeDefault && proposesBitrates())
        applyDefaultBitrate(
            defaultBitrate(entry.width, entry.height, RecordFields::u8(*record, OffsetFrameRate)));
}

// The row becomes a rate by adding the lowest one: for 5 to 25, row 10 is 15 frames per second,
// which proposes 4096 kbps at 1920 x 1080. Refills of the list are blocked, so they do not get
// here.
void NvrStreamPage::OnFpsChanged(int position)
{
    if (!proposesBitrates() || position < 0)
        return;
    const Capability entry = resolutionEntry(m_pResolutionList->currentIndex());
    if (!entry.used())
        return;
    // applyDefaultBitrate() compares against these bounds, so they are taken from the selected
    // resolution first.
    const QList<BitrateItem> offered = offeredBitrates(m_stream, entry.bitrateMask);
    m_lowestBitrate = offered.isEmpty() ? 0 : offered.first().kbps;
    m_highestBitrate = offered.isEmpty() ? 0 : offered.last().kbps;
    applyDefaultBitrate(defaultBitrate(entry.width, entry.height, entry.lowestFrameRate + position));
}

// A negative value means the size has no default, and nothing changes. At or beyond a bound the
// last or first row is picked. With an empty list both bounds are 0 and count - 1 is -1, which
// selects nothing.
void NvrStreamPage::applyDefaultBitrate(int kbps)
{
    if (kbps < 0)
        return;
    const int count = m_pBitrateList->count();
    if (kbps >= m_highestBitrate) {
        m_pBitrateList->setCurrentIndex(count - 1);
    } else if (kbps <= m_lowestBitrate) {
        m_pBitrateList->setCurrentIndex(count > 0 ? 0 : -1);
    } else if (const int listed = m_pBitrateList->findText(QString::number(kbps)); listed >= 0) {
        m_pBitrateModeList->setCurrentIndex(ModeListed);
        m_pBitrateList->setCurrentIndex(listed);
    } else {
        // Reached for a value between the bounds that the list lacks, such as 767. The mode has to
        // be set first, because its slot fills the edit from the record and would overwrite the
        // proposed text.
        m_pBitrateModeList->setCurrentIndex(ModeTyped);
        m_pBitrateEdit->setText(QString::number(kbps));
        // A proposed bitrate goes out as shown, like one the operator typed.
        ServedText::markEdited(m_pBitrateEdit);
    }
}

// Runs for setCurrentIndex() as well as for the operator. Row -1, used for an unknown stored mode,
// leaves list and edit as they stand.
void NvrStreamPage::OnBitrateModeChanged(int position)
{
    if (position == ModeListed) {
        showBitrateEdit(false);
    } else if (position == ModeTyped) {
        if (!m_editShown) {
            m_pBitrateEdit->setText(m_pBitrateList->currentText());
            showBitrateEdit(true);
        }
        m_pRangeLabel->setText(QStringLiteral("%1~%2Kbps").arg(m_lowestBitrate).arg(m_highestBitrate));
        // The stored bitrate, raised to the lowest offered one, replaces the list's text, which
        // therefore stays only when there is no record.
        if (const QByteArray* record = shownRecord())
            m_pBitrateEdit->setText(
                QString::number(qMax<int>(RecordFields::u16(*record, OffsetBitrate), m_lowestBitrate)));
    }
}

// List and edit are swapped as a pair, and the unit label serves both. m_editShown keeps the
// choice even while the whole page is hidden, when isVisible() would report false.
void NvrStreamPage::showBitrateEdit(bool shown)
{
    m_editShown = shown;
    m_pBitrateList->setVisible(!shown);
    m_pBitrateEdit->setVisible(shown);
    m_pRangeLabel->setVisible(shown);
}

// Hiding does not clear the list's row, which is why writeBackShown() tests the record's flag
// before storing it.
void NvrStreamPage::setOnOffRowShown(bool shown)
{
    m_onOffShown = shown;
    m_pOnOffLabel->setVisible(shown);
    m_pOnOffList->setVisible(shown);
}

// The channel list is among these controls, so with the switch off the operator cannot move to
// another channel. The copy button is not, and keeps its state.
void NvrStreamPage::applyEnableState()
{
    if (!m_pEnableSwitch)
        return;
    const bool on = m_pEnableSwitch->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*> { m_pChannelList, m_pResolutionList,
             m_pFrameRateList, m_pBitrateModeList, m_pBitrateList, m_pOnOffList, m_pBitrateEdit })
        control->setEnabled(on);
}

// Only the controls change here; the switch's value reaches the record in writeBackShown().
void NvrStreamPage::OnEnableClicked()
{
    applyEnableState();
}

void NvrStreamPage::OnClickBtnCopy()
{
    openCopyPopup(m_pCopyButton, -1, true);
    if (m_pCopyPopup)
        connect(m_pCopyPopup->okButton, &QPushButton::clicked, this, &NvrStreamPage::OnClickCopyButtonOk);
}

// The targets are read before the popup is closed, and it is closed even when there is no record
// to copy.
void NvrStreamPage::OnClickCopyButtonOk()
{
    const quint64 targets = takeCopyTargets();
    QByteArray* source = shownRecord();
    if (source) {
        // A separate copy keeps the source bytes stable while records are changed, even if the
        // source channel is itself a target.
        const QByteArray from = *source;
        // The size selected on screen is the one copied; with no row selected the stored entry
        // number is used.
        const int entry = m_pResolutionList->currentIndex() >= 0 ? m_pResolutionList->currentData().toInt()
                                                                 : RecordFields::u8(from, OffsetResolution);
        // Target bits past the last record are ignored. copySettings() leaves a channel without
        // the same size as it was, and the loop goes on to the next.
        for (int channel = 0; channel < m_records.size(); ++channel) {
            if (RecordFields::channelBit(targets, channel))
                copySettings(from, entry, m_records[channel], m_stream);
        }
    }
    closeCopyPopup();
}
