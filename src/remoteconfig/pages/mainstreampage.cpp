/*
 * Edits a recorder's main-stream settings: resolution, frame rate, bitrate, level and a switch per
 * channel, and on some device families one mode for all channels. initPage has to run before
 * loadParams, because the device bytes it reads decide what the lists offer and which header is
 * asked for. loadParams fills m_records through two callbacks, and saveAndShowChannel then moves
 * values between the lists and the record of m_currentChannel. A new mode or resolution leads on
 * to the frame rates and from there to the bitrates, so a change in one slot reaches the later
 * lists. ServedValue marks tell picked entries from merely shown ones, and saveParams sends the
 * header and all records together.
 */
#include "remoteconfig/pages/mainstreampage.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/servedvalue.h"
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

Q_LOGGING_CATEGORY(lcMainStreamPage, "orvik.remoteconfig.mainstream")

namespace {

constexpr int TextTitle = 253;
constexpr int TextGroup = 254;
constexpr int TextResolution = 255;
// Replaces TextMode as the label in family 1 when its modes are D1 and 960H.
constexpr int TextModeAlternative = 256;
constexpr int TextFrameRate = 257;
constexpr int TextBitrate = 258;
constexpr int TextSwitch = 264;
constexpr int TextMode = 265;
constexpr int TextQuality = 266;
constexpr int TextChannel = 1479;
constexpr int TextLevelCustom = 1484;
constexpr int TextOff = 1485;
constexpr int TextOn = 1486;
constexpr int TextBudgetExceeded = 283;
constexpr int TextExcess = 284;
constexpr int TextPrompt = 1623;

// Resolution texts; the lists carry them as item data, so choices compare numbers, not words.
constexpr int Text720P = 271;
constexpr int Text1080P = 272;
constexpr int Text960H = 273;
constexpr int TextCIF = 274;
constexpr int TextD1 = 275;
constexpr int TextHD1 = 276;
constexpr int TextWCIF = 277;
constexpr int TextWD1 = 278;
constexpr int TextWHD1 = 279;

// Level texts of the bitrate list.
constexpr int TextLevel1 = 267;
constexpr int TextLevel2 = 268;
constexpr int TextLevel3 = 269;
constexpr int TextLevel4 = 270;
// The velmont edition shows all four of these with codes 22 to 25; the tamsel and obrant editions
// show the last three with m_editionCodes.
constexpr int TextEdition0 = 677;
constexpr int TextEdition1 = 280;
constexpr int TextEdition2 = 281;
constexpr int TextEdition3 = 282;

// Offsets into the device bytes. The two frame budgets take two bytes each, at 164 and 226; the
// others are single bytes, some of them read as bit fields.
constexpr int ByteFrameBudget = 164;
constexpr int ByteResolutionFamily = 222;
constexpr int ByteFrameBudget960 = 226;
constexpr int ByteLevelRow = 231;
constexpr int ByteByte241 = 241;
constexpr int ByteChannelLimit = 244;
constexpr int ByteHiddenChannels = 245;
constexpr int ByteHdLevels = 246;

constexpr quint32 HighModelA = 0x4B560000;
constexpr quint32 LowModelA = 0x10300;
constexpr quint32 High2 = 0x4B560002;
// Mostly treated like High2, but in families 1 and 8 this value alone switches the lists to 720P
// and 1080P.
constexpr quint32 High5 = 0x4B560005;

QString text(int number)
{
    return KVLanguage::text(number);
}

// Joins two bytes with the low one first: 0x2C followed by 0x01 gives 300.
int infoShort(const RemoteDeviceContext* context, int offset)
{
    return context->byte(offset) | (context->byte(offset + 1) << 8);
}

KVAppSettings* settings()
{
    return Model_ServiceLocator::appSettings();
}

// These are the families for which fillResolutionLists puts entries into the mode list. The two
// have to agree, because loading and saving use this test to decide whether the header's mode
// matters.
bool hasModeList(int r)
{
    return r == 1 || r == 5 || r == 6 || r == 7;
}

void fitControl(QWidget* control)
{
    control->setFixedSize(140, 23);
}

} // namespace

// Takes over frames of device kind 0 and hands the rest to the factory that was registered before.
// That factory is captured at this moment, so install has to run after it is set; one registered
// later replaces this chain.
void MainStreamPage::install()
{
    const auto previous = RemoteSetWidget::pageFactory(MainStream);
    RemoteSetWidget::setPageFactory(MainStream, [previous](RemoteSetWidget* frame) -> ParamDlg* {
        if (frame->deviceKind() == 0)
            return new MainStreamPage(frame);
        return previous ? previous(frame) : nullptr;
    });
}

MainStreamPage::MainStreamPage(QWidget* parent)
    : OlderStreamPage({ TextGroup, TextResolution, TextFrameRate, TextBitrate, TextSwitch }, parent)
{
    m_pInfoLabel->setText(text(TextTitle));

    m_pModeLabel = makeLabel(TextMode, this);
    m_pModeList = new ParamTracking::ComboBox(this);
    fitControl(m_pModeList);
    m_pModeLabel->hide();
    m_pModeList->hide();
    m_pLevelLabel = makeLabel(TextResolution, m_pGroupBox);
    m_pLevelList = makeList();

    auto* modeRow = new QHBoxLayout;
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(0);
    modeRow->addSpacing(22);
    modeRow->addWidget(m_pModeLabel);
    modeRow->addWidget(m_pModeList);
    modeRow->addStretch();
    layOut(40, modeRow, { m_pModeList },
        { { m_pResolutionLabel, m_pResolutionList }, { m_pFrameRateLabel, m_pFrameRateList },
            { m_pBitrateLabel, m_pBitrateList }, { m_pLevelLabel, m_pLevelList },
            { m_pSwitchLabel, m_pSwitchList } });
    // A list counts as the operator's once they pick an entry of it, the entry shown included.
    for (QComboBox* list : { static_cast<QComboBox*>(m_pModeList), static_cast<QComboBox*>(m_pResolutionList),
             static_cast<QComboBox*>(m_pFrameRateList), static_cast<QComboBox*>(m_pBitrateList),
             static_cast<QComboBox*>(m_pLevelList), static_cast<QComboBox*>(m_pSwitchList) })
        ServedValue::watch(list);
}

// Both halves of the model number have to match. This model has one resolution and one frame rate,
// so many methods test for it before they look at the family.
bool MainStreamPage::isModelA() const
{
    return m_modelHigh == HighModelA && m_modelLow == LowModelA;
}

// Without application settings this and the two edition tests below answer false, and the page
// behaves as it does for no special edition.
bool MainStreamPage::tamselOrObrant() const
{
    const KVAppSettings* s = settings();
    return s && (s->isTamsel || s->isObrant);
}

bool MainStreamPage::velmont() const
{
    const KVAppSettings* s = settings();
    return s && s->isVelmont;
}

bool MainStreamPage::zemroOrGalvo() const
{
    const KVAppSettings* s = settings();
    return s && (s->isZemro || s->isGalvo);
}

// The order matters: the device bytes come first, then the lists that depend on them, and the
// connections last, so that filling the lists does not run the slots. Each call connects again, so
// a second one would make every slot run twice per change.
void MainStreamPage::initPage()
{
    fillModelRangeTables();
    // Without a device the lists stay unfilled and no slot is connected.
    if (!m_pContext)
        return;
    const RemoteDeviceContext* c = m_pContext;
    readModel(c);
    m_channelCount = c->byte(166);
    m_frameBudget = infoShort(c, ByteFrameBudget);
    m_nLoginRspResolution = c->byte(ByteResolutionFamily);
    m_hdLevels = c->byte(ByteHdLevels);
    // Only families 1 and 5 can offer mode 1, and checkFrameBudget uses this second budget in that
    // mode alone.
    m_frameBudget960
        = (m_nLoginRspResolution == 1 || m_nLoginRspResolution == 5) ? infoShort(c, ByteFrameBudget960) : 0;

    if (tamselOrObrant()) {
        m_pBitrateLabel->setText(text(TextQuality));
        if (isModelA()) {
            // The codes become the item data of the bitrate list filled further down, so they are
            // what a pick writes into a record's bitrateCode.
            m_editionCodes[0] = 11;
            m_editionCodes[1] = 12;
            m_editionCodes[2] = 13;
        }
    } else {
        m_pBitrateLabel->setText(text(TextBitrate));
    }

    {
        const QSignalBlocker blocker(m_pChannelList);
        m_pChannelList->clear();
        int shown = m_channelCount;
        // With 16 channels and 4 in byte 245 the list offers 12. m_channelCount stays at 16, so
        // the budget check and the copy popup still count the channels left out here. qMax keeps
        // the count from going below zero.
        if (c->byte(ByteChannelLimit) & 0x0F) // IP channels are left out
            shown = qMax(0, m_channelCount - c->byte(ByteHiddenChannels));
        for (int n = 1; n <= shown; ++n)
            m_pChannelList->addItem(text(TextChannel) + QString::number(n));
        m_pChannelList->setCurrentIndex(0);
    }

    fillResolutionLists();

    {
        const QSignalBlocker blocker(m_pLevelList);
        m_pLevelList->clear();
        // A record's level is the index into this list, not the number shown: the entry "1" is
        // stored as 0, and the custom entry after the six numbers as 6.
        for (int level = 1; level <= 6; ++level)
            m_pLevelList->addItem(QString::number(level));
        m_pLevelList->addItem(text(TextLevelCustom));
        m_pLevelList->setCurrentIndex(0);
    }
    // Bit 0x20 of byte 231 decides whether the level row is offered. Without it the row leaves the
    // form, but the list keeps its entries, because saveAndShowChannel goes on reading and setting
    // it.
    if (!(c->byte(ByteLevelRow) & 0x20)) {
        // The row's layout items are ours once taken; the widgets stay with the page.
        const QFormLayout::TakeRowResult row = m_pForm->takeRow(m_pLevelList);
        delete row.labelItem;
        delete row.fieldItem;
        m_pLevelLabel->hide();
        m_pLevelList->hide();
    }
    {
        const QSignalBlocker blocker(m_pSwitchList);
        m_pSwitchList->clear();
        m_pSwitchList->addItems({ text(TextOff), text(TextOn) });
        m_pSwitchList->setCurrentIndex(0);
    }

    // Initial bitrate list: the editions with level texts start with them, others empty.
    if (tamselOrObrant())
        fillBitrates({ TextEdition1, TextEdition2, TextEdition3 },
            { m_editionCodes[0], m_editionCodes[1], m_editionCodes[2] });
    else if (velmont())
        fillBitrates({ TextEdition0, TextEdition1, TextEdition2, TextEdition3 }, { 22, 23, 24, 25 });

    // Frame-rate list.
    int most = (m_standard == 1 || m_deviceKind == 3 || m_deviceKind == 4) ? 30 : 25;
    // Frame-rate class 2 caps the rates at 15, except in families 2 and 5. This has to stand
    // before the branches below, which take the result as their last entry.
    if (m_frameRateClass == 2 && m_nLoginRspResolution != 2 && m_nLoginRspResolution != 5)
        most = 15;
    m_editionFrameRates = false;
    m_editionFrameRateList.clear();
    if (isModelA()) {
        // First and last are the same, so the list has one entry. selectFrameRate counts on that
        // when it takes entry 0 without looking at the record.
        fillFrameRates(most, most);
    } else if (m_modelHigh == HighModelA
        && (m_modelLow == 0x20300 || m_modelLow == 0x20301 || m_modelLow == 0x1020300)) {
        fillFrameRates(1, most);
    } else if (!zemroOrGalvo()) {
        // Device kinds 3 and 4 begin at 15 frames, so with a top rate of 30 they get 16 entries.
        fillFrameRates((m_deviceKind == 3 || m_deviceKind == 4) ? 15 : 1, most);
    } else if (m_standard == 0) {
        // Under standard 0 the zemro and galvo editions offer a fixed choice of rates with gaps.
        // The flag set below tells selectFrameRate that a record's rate may be missing from the
        // list.
        const QSignalBlocker blocker(m_pFrameRateList);
        m_pFrameRateList->clear();
        for (int rate : StreamLists::editionFrameRates()) {
            m_editionFrameRateList << QString::number(rate);
            m_pFrameRateList->addItem(QString::number(rate), rate);
        }
        m_editionFrameRates = true;
    } else if (m_standard == 1) {
        fillFrameRates(1, most);
    } else {
        // A standard other than 0 and 1 has no rates in these editions. The list stays empty and
        // its index becomes -1, which storedFrameRate reports as no rate.
        const QSignalBlocker blocker(m_pFrameRateList);
        m_pFrameRateList->clear();
    }
    {
        const QSignalBlocker blocker(m_pFrameRateList);
        m_pFrameRateList->setCurrentIndex(m_pFrameRateList->count() > 0 ? 0 : -1);
    }

    // Called by hand, as the slots are not connected yet: this is what builds the first bitrate
    // list.
    doChannelComboBoxMainresolution();
    updateSwitchVisibility();

    m_initialised = true;
    if (m_deviceKind == 3)
        m_pInfoLabel->hide();

    // The bitrate, level and switch lists get no slot, since nothing else depends on them; their
    // values are read when a channel is stored.
    connect(m_pChannelList, &QComboBox::currentIndexChanged, this, &MainStreamPage::doChannelComboBoxChanged);
    connect(m_pCopyButton, &QPushButton::clicked, this, &MainStreamPage::copyWindows);
    connect(
        m_pFrameRateList, &QComboBox::currentIndexChanged, this, &MainStreamPage::doChannelComboBoxMianfps);
    connect(m_pResolutionList, &QComboBox::currentIndexChanged, this,
        &MainStreamPage::doChannelComboBoxMainresolution);
    connect(m_pModeList, &QComboBox::currentIndexChanged, this, &MainStreamPage::doChannelComboBoxMode);
}

void MainStreamPage::fillModelRangeTables()
{
    // The one model with its own range: the same row in PAL at 25 and NTSC at 30 frames.
    m_modelRangeLow = 8;
    // Both ends are indexes into the main bitrate table and both are included, so the range holds
    // six steps.
    m_modelRangeHigh = 13;
}

// Includes both ends and keeps the rate itself as item data, so later code reads numbers and not
// texts. Qt makes the first entry current after a refill, so callers have to select the record's
// rate again.
void MainStreamPage::fillFrameRates(int first, int last)
{
    const QSignalBlocker blocker(m_pFrameRateList);
    m_pFrameRateList->clear();
    for (int rate = first; rate <= last; ++rate)
        m_pFrameRateList->addItem(QString::number(rate), rate);
}

// Pairs texts and codes by position and stops at the shorter list. The code is the item data and
// goes into the record as it is: the text -1024 with code 17 shows "1024" and stores 17.
void MainStreamPage::fillBitrates(const QList<int>& texts, const QList<int>& codes)
{
    const QSignalBlocker blocker(m_pBitrateList);
    m_pBitrateList->clear();
    ServedValue::setUsed(m_pBitrateList, true); // a new list: what it shows is the page's choice
    for (int i = 0; i < texts.size() && i < codes.size(); ++i) {
        // A negative text is a number of Kbps shown as it is.
        m_pBitrateList->addItem(
            texts.at(i) < 0 ? QString::number(-texts.at(i)) : text(texts.at(i)), codes.at(i));
    }
}

// Here the table index is both the item data and the bitrate code. The loop is clamped at both
// ends: a low of -1 starts at 0, and a high beyond the table stops at its last index.
void MainStreamPage::fillBitrateRange(int low, int high)
{
    const QSignalBlocker blocker(m_pBitrateList);
    m_pBitrateList->clear();
    ServedValue::setUsed(m_pBitrateList, true); // a new list: what it shows is the page's choice
    for (int index = qMax(0, low); index <= high && index < StreamLists::MainBitrateCount; ++index)
        m_pBitrateList->addItem(QString::number(StreamLists::MainBitrateList[index]), index);
}

// The first matching branch wins, so the order is part of the rule: family 8 with High5 has to be
// caught before the general branch for families 8 and 10. storeResolution and showResolution turn
// list positions into record codes with similar tests, so a change to a list here needs a matching
// change in both.
void MainStreamPage::fillResolutionLists()
{
    m_pModeLabel->hide();
    m_pModeList->hide();
    const int r = m_nLoginRspResolution;
    QList<int> texts;
    if (m_deviceKind == 3 || m_deviceKind == 4)
        texts = { Text720P };
    else if (isModelA() || r == 2 || r == 3)
        texts = { TextCIF };
    else if (r != 5 && r != 8 && r != 10 && (m_modelHigh == High2 || m_modelHigh == High5))
        texts = { Text1080P };
    else if (m_deviceKind == 0 && r == 8 && m_modelHigh == High5)
        texts = { Text720P, Text1080P };
    else if (m_deviceKind == 0 && (r == 8 || r == 10))
        texts = { TextWD1, TextWHD1, TextWCIF, Text720P };
    else if (m_deviceKind == 0 && r == 9)
        texts = { TextWD1, TextWHD1, TextWCIF, Text1080P, Text720P };
    else
        texts = { TextD1, TextHD1, TextCIF };
    {
        const QSignalBlocker blocker(m_pResolutionList);
        m_pResolutionList->clear();
        for (int number : texts)
            m_pResolutionList->addItem(text(number), number);
        m_pResolutionList->setCurrentIndex(0);
    }
    // Kind 3 has no mode. Its list gets no entries here and currentMode answers -1 for it.
    if (m_deviceKind == 3)
        return;

    const QSignalBlocker blocker(m_pModeList);
    // The item data is the mode number as the header carries it: 0 for D1, 1 for 960H, 2 for 720P
    // and 3 for 1080P.
    m_pModeList->clear();
    bool shown = true;
    m_pModeLabel->setText(text(TextMode));
    if (r == 1 && m_modelHigh == High5) {
        m_pModeList->addItem(text(Text720P), 2);
        m_pModeList->addItem(text(Text1080P), 3);
    } else if (r == 1) {
        m_pModeList->addItem(text(TextD1), 0);
        m_pModeList->addItem(text(Text960H), 1);
        m_pModeLabel->setText(text(TextModeAlternative));
    } else if (r == 5) {
        m_pModeList->addItem(text(Text960H), 1);
        m_pModeList->addItem(text(Text720P), 2);
    } else if (r == 6) {
        // With a single mode there is nothing to choose, so the row is hidden. The entry is still
        // needed, because currentMode has to answer 3 for this family.
        m_pModeList->addItem(text(Text1080P), 3);
        shown = false;
    } else if (r == 7) {
        m_pModeList->addItem(text(Text720P), 2);
        m_pModeList->addItem(text(Text1080P), 3);
    } else {
        shown = false;
    }
    m_pModeList->setCurrentIndex(m_pModeList->count() > 0 ? 0 : -1);
    m_pModeLabel->setVisible(shown);
    m_pModeList->setVisible(shown);
}

// Gives -1 when there is no mode list or nothing is selected, which differs from mode 0.
// saveParams relies on this to leave the header's mode alone.
int MainStreamPage::currentMode() const
{
    if (m_pModeList->count() == 0 || m_pModeList->currentIndex() < 0)
        return -1;
    return m_pModeList->currentData().toInt();
}

// Turns a position in the mode 1 list into the record's code: 0 gives 10, 1 gives 9 and 2 gives 7.
// No selection also gives 10. doChannelComboBoxMode holds the reverse mapping.
int MainStreamPage::mode1Resolution(int position) const
{
    switch (position) {
    case 1:
        return 9;
    case 2:
        return 7;
    default:
        return 10;
    }
}

// Shows a record's rate without counting it as the operator's pick. m_rateShown remembers whether
// the list had that rate, and storing under a new mode writes the rate back only then. Model A
// returns early, as storedFrameRate does not read its list.
void MainStreamPage::selectFrameRate(int framesPerSecond)
{
    const QSignalBlocker blocker(m_pFrameRateList);
    if (isModelA()) {
        m_pFrameRateList->setCurrentIndex(0);
        return;
    }
    const int entry = m_pFrameRateList->findData(framesPerSecond);
    // The edition list keeps its selection for a rate it does not offer; other lists show none.
    if (entry >= 0 || !m_editionFrameRates)
        m_pFrameRateList->setCurrentIndex(entry);
    m_rateShown = entry >= 0;
    ServedValue::setUsed(m_pFrameRateList, false);
}

// A code the list lacks selects the fallback entry: code 22 in a list of 21, 25 and 26 with
// fallback 1 shows 25. Without a usable fallback the selection stays where it was, which after a
// refill is the first entry.
void MainStreamPage::selectBitrateCode(int code, int fallback)
{
    const QSignalBlocker blocker(m_pBitrateList);
    const int entry = m_pBitrateList->findData(code);
    if (entry >= 0)
        m_pBitrateList->setCurrentIndex(entry);
    else if (fallback >= 0 && fallback < m_pBitrateList->count())
        m_pBitrateList->setCurrentIndex(fallback);
}

// Runs when the resolution changes and also when a record is shown. Families 8 and 10 get new
// frame rates first, then the record's rate is selected again, and the bitrates come last because
// they depend on both.
void MainStreamPage::doChannelComboBoxMainresolution()
{
    const int r = m_nLoginRspResolution;
    if (r == 8 || r == 10) {
        // Entry 3 is 720P in the four-entry list of these families. When byte 241 is 1 the
        // recorder gets at most 15 frames there.
        if (m_pResolutionList->currentIndex() == 3 && m_pContext && m_pContext->byte(ByteByte241) == 1) {
            fillFrameRates(1, 15);
            // The record is lowered along with the list. A stored 25 becomes 15; otherwise the
            // selection below would find no entry for it.
            if (hasRecord(m_currentChannel) && m_records[m_currentChannel].framesPerSecond > 14)
                m_records[m_currentChannel].framesPerSecond = 15;
        } else {
            fillFrameRates(1, m_standard == 1 ? 30 : 25);
        }
        // Plain numbers now, whatever the edition offered before.
        m_editionFrameRates = false;
    }
    if (hasRecord(m_currentChannel))
        selectFrameRate(m_records[m_currentChannel].framesPerSecond);
    // The tamsel, obrant and velmont editions keep the list that initPage built, since the slot
    // called next may return without filling one for them.
    if (!tamselOrObrant() && !velmont()) {
        const QSignalBlocker blocker(m_pBitrateList);
        m_pBitrateList->clear();
        ServedValue::setUsed(m_pBitrateList, true); // a new list: what it shows is the page's choice
    }
    doChannelComboBoxMianfps();
}

// Rebuilds the resolution list for the selected mode and picks the entry the record holds for that
// mode. Mode 1 reads the record's mode1Resolution, the modes below it read resolution, and modes 2
// and 3 have a single entry.
void MainStreamPage::doChannelComboBoxMode()
{
    const int mode = currentMode();
    const bool record = hasRecord(m_currentChannel);
    const MainStreamRecord shown = record ? m_records[m_currentChannel] : MainStreamRecord {};
    {
        const QSignalBlocker blocker(m_pResolutionList);
        m_pResolutionList->clear();
        const auto add = [this](int number) { m_pResolutionList->addItem(text(number), number); };
        if (mode <= 0) {
            add(TextD1);
            add(TextHD1);
            add(TextCIF);
            // In this list the codes 0 to 2 are also the positions. A higher code, such as 3 for
            // 720P, shows no entry.
            m_pResolutionList->setCurrentIndex(shown.resolution < 3 ? shown.resolution : -1);
        } else if (mode == 1) {
            if (tamselOrObrant()) {
                const QStringList sizes = m_standard == 0
                    ? QStringList { QStringLiteral("960*576"), QStringLiteral("960*288"),
                          QStringLiteral("480*288") }
                    : QStringList { QStringLiteral("960*480"), QStringLiteral("960*240"),
                          QStringLiteral("480*240") };
                // The sizes differ only in their text. The item data is the same as in the other
                // editions, so comparisons by number keep working.
                const int numbers[3] = { TextWD1, TextWHD1, TextWCIF };
                for (int i = 0; i < 3; ++i)
                    m_pResolutionList->addItem(sizes.at(i), numbers[i]);
            } else {
                add(TextWD1);
                add(TextWHD1);
                add(TextWCIF);
            }
            // The reverse of mode1Resolution: 9 is entry 1, 7 is entry 2, and other codes show
            // entry 0.
            const int position = shown.mode1Resolution == 9 ? 1 : (shown.mode1Resolution == 7 ? 2 : 0);
            m_pResolutionList->setCurrentIndex(position);
        } else if (mode == 2) {
            add(Text720P);
            m_pResolutionList->setCurrentIndex(0);
        } else if (mode == 3) {
            add(Text1080P);
            m_pResolutionList->setCurrentIndex(0);
        }
        // The page showed the record under the mode: the operator has picked no resolution.
        ServedValue::setUsed(m_pResolutionList, false);
    }
    const int r = m_nLoginRspResolution;
    // These are the devices that switch between 720P and 1080P, and 1080P allows 15 frames at
    // most.
    if ((r == 7 || (r == 1 && m_modelHigh == High5)) && m_pModeList->currentIndex() >= 0) {
        const int most = mode == 3 ? 15 : (m_standard == 1 ? 30 : 25);
        fillFrameRates(1, most);
        m_editionFrameRates = false;
        // Only the selection is capped here: a record with 25 shows 15 under mode 3 but keeps 25
        // until the channel is stored.
        if (record)
            selectFrameRate(mode == 3 ? qMin<int>(shown.framesPerSecond, 15) : shown.framesPerSecond);
    }
    doChannelComboBoxMianfps();
}

// Chooses the bitrate list for the current resolution, mode and frame rate. The branches are tried
// from special to general and the first match ends the method; the tables at the end serve what is
// left. Without a record the code is -1, so a refilled list stays on its first entry.
void MainStreamPage::doChannelComboBoxMianfps()
{
    const int r = m_nLoginRspResolution;
    const int mode = currentMode();
    const bool record = hasRecord(m_currentChannel);
    const int code = record ? m_records[m_currentChannel].bitrateCode : -1;
    const int resolution = m_pResolutionList->currentData().toInt();
    // The HD levels below apply only while the last entry of the resolution list is selected,
    // whichever resolution that is.
    const bool lastResolution = m_pResolutionList->count() > 0
        && m_pResolutionList->currentIndex() == m_pResolutionList->count() - 1;

    if (m_deviceKind == 3 || m_deviceKind == 4 || ((r == 5 || r == 7) && mode == 2)) {
        if (m_deviceKind == 3 || m_deviceKind == 4) {
            fillBitrates({ TextLevel1, TextLevel2, TextLevel3 }, { 21, 22, 24 });
            if (record)
                selectBitrateCode(code);
        } else {
            fillBitrates({ TextLevel1, TextLevel2, TextLevel3 }, { 21, 25, 26 });
            if (record)
                selectBitrateCode(code, 1);
        }
        return;
    }
    if (m_hdLevels != 0 && lastResolution) {
        QList<int> texts;
        QList<int> codes;
        // Two HD levels give the codes 17, 21, 25 and 26, and three add 27. A value above 3
        // empties the list, and storedBitrateCode then keeps the record's own code.
        if (m_hdLevels <= 3) {
            texts = { -1024, TextLevel1, TextLevel2 };
            codes = { 17, 21, 25 };
            if (m_hdLevels >= 2) {
                texts << TextLevel3;
                codes << 26;
            }
            if (m_hdLevels == 3) {
                texts << TextLevel4;
                codes << 27;
            }
        }
        fillBitrates(texts, codes);
        selectBitrateCode(code);
        return;
    }
    // This edition's list does not depend on the frame rate, so only the record's code is selected
    // in it.
    if (velmont()) {
        selectBitrateCode(code);
        return;
    }
    const bool highFamily = m_modelHigh == High2 || m_modelHigh == High5;
    const QList<int> highTexts = { TextLevel2, TextLevel3, TextLevel4 };
    const QList<int> highCodes = { 25, 26, 27 };
    const QList<int> midTexts = { TextLevel1, TextLevel2, TextLevel3 };
    const QList<int> midCodes = { 21, 25, 26 };
    // Cases where the device runs at 1080P get the upper three levels, codes 25 to 27. The
    // families excluded here have branches of their own.
    if ((r != 1 && r != 5 && r != 8 && r != 10 && highFamily) || r == 6 || (r == 7 && mode == 3)) {
        fillBitrates(highTexts, highCodes);
        selectBitrateCode(code);
        return;
    }
    if (r == 1 && m_modelHigh == High5) {
        fillBitrates(midTexts, midCodes);
        selectBitrateCode(code);
        return;
    }
    if (r == 10 && resolution == Text720P) {
        fillBitrates(midTexts, midCodes);
        selectBitrateCode(code);
        return;
    }
    if (r == 8 && m_modelHigh == High5) {
        if (resolution == Text720P) {
            fillBitrates(midTexts, midCodes);
            selectBitrateCode(code);
        } else if (resolution == Text1080P) {
            fillBitrates(highTexts, highCodes);
            selectBitrateCode(code);
        }
        return;
    }
    // These editions have no use for the tables. The selection is left alone too;
    // saveAndShowChannel sets it when a record is shown.
    if (tamselOrObrant())
        return;

    // Numbers from the tables.
    const int rate = m_pFrameRateList->currentIndex() < 0 ? 0 : m_pFrameRateList->currentData().toInt();
    // The tables are addressed by resolution position. Devices that offer only CIF have it at
    // entry 0, while the tables expect it third, so the position is set to 2.
    int position = m_pResolutionList->currentIndex();
    if (isModelA() || r == 2 || r == 3)
        position = 2;
    const bool zemro = zemroOrGalvo();
    if (m_standard != 0 && m_standard != 1) {
        const QSignalBlocker blocker(m_pBitrateList);
        m_pBitrateList->clear();
        ServedValue::setUsed(m_pBitrateList, true); // a new list: what it shows is the page's choice
        return;
    }
    // These editions offer exactly one bitrate for each resolution and rate, so the range begins
    // and ends at the same index. A negative index means there is none, and the list is emptied.
    if (zemro) {
        int index = -1;
        if (m_standard == 1)
            index = StreamLists::MainBitrateRanges(1, qMin(position, 2), rate).high;
        else
            index = StreamLists::singleBitrateIndex(qMin(position, 2), rate);
        if (index >= 0)
            fillBitrateRange(index, index);
        else
            fillBitrates({}, {});
    } else if (position == 3) {
        if (m_hdLevels >= 1 && m_hdLevels <= 3) {
            const qsizetype count = 2 + m_hdLevels; // "1024", then one level text per HD level and one more
            fillBitrates(QList<int> { -1024, TextLevel1, TextLevel2, TextLevel3, TextLevel4 }.mid(0, count),
                QList<int> { 17, 21, 25, 26, 27 }.mid(0, count));
        } else
            fillBitrates(midTexts, midCodes);
    } else if (position >= 2 && isModelA()) {
        fillBitrateRange(m_modelRangeLow, m_modelRangeHigh);
    } else {
        // Lists with more than three resolutions share the table's third row for the entries
        // beyond it, which is why the position is capped at 2.
        const StreamLists::BitrateRange range
            = StreamLists::MainBitrateRanges(m_standard, qMin(position, 2), rate);
        fillBitrateRange(range.low, range.high);
    }
    const QSignalBlocker blocker(m_pBitrateList);
    // 960H in family 5 starts on the last entry and other lists on the first. An empty list gives
    // -1 either way. saveAndShowChannel replaces this default with the record's code when it shows
    // a channel.
    if (r == 5 && mode == 1)
        m_pBitrateList->setCurrentIndex(m_pBitrateList->count() - 1);
    else
        m_pBitrateList->setCurrentIndex(m_pBitrateList->count() > 0 ? 0 : -1);
}

// Model A answers from the video standard, 25 or 30, and not from its list. The -1 for no
// selection is dropped by the caller's test for a rate above zero.
int MainStreamPage::storedFrameRate() const
{
    if (isModelA())
        return m_standard == 0 ? 25 : 30;
    return m_pFrameRateList->currentIndex() < 0 ? -1 : m_pFrameRateList->currentData().toInt();
}

int MainStreamPage::storedBitrateCode(int current) const
{
    // An empty list, or an entry that is no code, keeps the record's code.
    if (m_pBitrateList->currentIndex() < 0)
        return current;
    bool ok = false;
    const int code = m_pBitrateList->currentData().toInt(&ok);
    return ok ? code : current;
}

// Turns the selected position into the record's code, with 3 for 720P and 22 for 1080P. In
// families 8 and 10 the positions 0 to 3 become 10, 9, 7 and 3. Mode 1 writes only
// mode1Resolution, so the record keeps its resolution for the other modes. In the last branch the
// position is the code, and no selection leaves the record as it was.
void MainStreamPage::storeResolution(MainStreamRecord& record) const
{
    const int p = m_pResolutionList->currentIndex();
    const int mode = currentMode();
    const int r = m_nLoginRspResolution;
    if (m_deviceKind == 3 || m_deviceKind == 4 || mode == 2)
        record.resolution = 3;
    else if (mode == 3)
        record.resolution = 22;
    else if (r != 5 && r != 8 && r != 10 && (m_modelHigh == High2 || m_modelHigh == High5))
        record.resolution = 22;
    else if (mode == 1)
        record.mode1Resolution = quint8(mode1Resolution(p));
    else if (r == 8 && m_modelHigh == High5)
        record.resolution = p == 0 ? 3 : 22;
    else if (r == 8 || r == 10)
        record.resolution = p == 0 ? 10 : (p == 1 ? 9 : (p == 2 ? 7 : 3));
    else if (isModelA() || r == 2 || r == 3)
        record.resolution = 2;
    else if (p >= 0)
        record.resolution = quint8(p);
}

// The counterpart of storeResolution for devices without a mode list. Where the list has one entry
// it is shown whatever the record holds. Elsewhere a code beyond the list, such as 22 in a list of
// three, shows nothing.
void MainStreamPage::showResolution(const MainStreamRecord& record)
{
    const int r = m_nLoginRspResolution;
    const int mode = currentMode();
    int entry = record.resolution;
    if (m_deviceKind == 3 || m_deviceKind == 4 || mode == 2 || mode == 3
        || (r != 8 && r != 10 && (m_modelHigh == High2 || m_modelHigh == High5)) || isModelA() || r == 2
        || r == 3)
        entry = 0;
    else if (r == 8 && m_modelHigh == High5)
        entry = record.resolution == 22 ? 1 : 0;
    else if (r == 8 || r == 10)
        entry = record.resolution == 10 ? 0 : (record.resolution == 9 ? 1 : (record.resolution == 7 ? 2 : 3));
    if (entry >= m_pResolutionList->count())
        entry = -1;
    // Through the slot: a new resolution rebuilds the frame-rate and bitrate lists.
    if (m_pResolutionList->currentIndex() == entry) {
        doChannelComboBoxMainresolution();
    } else {
        // The slot is called by hand in both branches, because Qt sends no signal when the index
        // stays the same. Blocking the signal here keeps it from running twice.
        const QSignalBlocker blocker(m_pResolutionList);
        m_pResolutionList->setCurrentIndex(entry);
        doChannelComboBoxMainresolution();
    }
}

// Stores the lists into the record of m_currentChannel and then shows another channel. With store
// false it only shows; with check false the budget is not tested, for callers that change several
// records and test once at the end. It returns false only when the budget is exceeded;
// m_currentChannel then stays, but the record already holds the refused values.
bool MainStreamPage::saveAndShowChannel(int channel, bool store, bool check)
{
    if (store && hasRecord(m_currentChannel)) {
        MainStreamRecord& record = m_records[m_currentChannel];
        // Only the lists the operator picked from (the entry shown included) or the page rebuilt
        // after a pick are stored: a record's value no list holds goes back as it came.
        const int rate = storedFrameRate();
        // Model A always writes its fixed rate. Under a new mode a rate is written only if the
        // list could show it.
        if (rate > 0
            && (isModelA() || ServedValue::used(m_pFrameRateList) || (m_storeUnderNewMode && m_rateShown)))
            record.framesPerSecond = quint8(rate);
        if (ServedValue::used(m_pBitrateList))
            record.bitrateCode = storedBitrateCode(record.bitrateCode);
        if (m_pLevelList->currentIndex() >= 0 && ServedValue::used(m_pLevelList))
            record.level = quint8(m_pLevelList->currentIndex());
        if (m_pSwitchList->currentIndex() >= 0 && ServedValue::used(m_pSwitchList))
            record.limitedSwitch = quint8(m_pSwitchList->currentIndex());
        if (m_storeUnderNewMode || ServedValue::used(m_pResolutionList))
            storeResolution(record);
        // The test adds up the rates in m_records, so it has to come after the record is written.
        if (check && !checkFrameBudget())
            return false;
    }

    // Set before anything is shown, because the slots called below read the record through
    // m_currentChannel.
    m_currentChannel = channel;
    if (!hasRecord(channel)) {
        showNoRecord();
        return true;
    }
    m_pGroupBox->setEnabled(true);
    m_pCopyButton->setEnabled(true);
    const MainStreamRecord record = m_records[channel];
    // Family 7 is left out because doChannelComboBoxMode rebuilds its frame rates and selects the
    // rate itself.
    if (m_nLoginRspResolution != 7)
        selectFrameRate(record.framesPerSecond);
    if (hasModeList(m_nLoginRspResolution) && m_deviceKind != 3) {
        doChannelComboBoxMode();
    } else {
        showResolution(record);
    }
    // Refilling marks the bitrate list as used. That is why the marks are cleared at the very end,
    // after all the lists are rebuilt.
    doChannelComboBoxMianfps();
    {
        // The channel's own bitrate, or none shown when the list does not hold it: an
        // untouched channel then keeps its code instead of taking a list's default.
        const QSignalBlocker blocker(m_pBitrateList);
        m_pBitrateList->setCurrentIndex(m_pBitrateList->findData(m_records[channel].bitrateCode));
    }
    {
        const QSignalBlocker levelBlocker(m_pLevelList);
        const QSignalBlocker switchBlocker(m_pSwitchList);
        // A level or switch byte neither list holds shows no entry.
        m_pLevelList->setCurrentIndex(record.level < m_pLevelList->count() ? record.level : -1);
        m_pSwitchList->setCurrentIndex(
            record.limitedSwitch < m_pSwitchList->count() ? record.limitedSwitch : -1);
    }
    // What the lists show now is the record's: nothing is picked yet.
    for (QComboBox* list : { static_cast<QComboBox*>(m_pFrameRateList),
             static_cast<QComboBox*>(m_pResolutionList), static_cast<QComboBox*>(m_pBitrateList),
             static_cast<QComboBox*>(m_pLevelList), static_cast<QComboBox*>(m_pSwitchList) })
        ServedValue::setUsed(list, false);
    return true;
}

void MainStreamPage::showNoRecord()
{
    // The recorder sent nothing for this channel: there is nothing to show or edit.
    m_pGroupBox->setEnabled(false);
    m_pCopyButton->setEnabled(false);
}

// Adds up the frame rates of all channels, weighted by resolution, and tells the operator when the
// recorder's budget is exceeded. Four channels at 25 frames with resolution 0 need 4 * 25 * 4 =
// 400. Device kinds 3 and 4, modes 2 and 3 and unknown standards are not limited here.
bool MainStreamPage::checkFrameBudget()
{
    if (m_deviceKind == 3 || m_deviceKind == 4)
        return true;
    const int mode = currentMode();
    if (mode == 2 || mode == 3)
        return true;
    const bool mode1 = mode == 1;
    // Mode 1 has its own budget and its own resolution code in the record, so both have to be
    // switched together.
    const int budget = mode1 ? m_frameBudget960 : m_frameBudget;
    if (m_standard != 0 && m_standard != 1)
        return true;
    int sum = 0;
    // The recorder may send fewer or more records than it has channels; taking the smaller number
    // keeps the index inside the list.
    const int channels = qMin(m_channelCount, int(m_records.size()));
    for (int i = 0; i < channels; ++i) {
        const MainStreamRecord& record = m_records[i];
        const int resolution = mode1 ? record.mode1Resolution : record.resolution;
        const int weight
            = (resolution == 0 || resolution == 1 || resolution == 9 || resolution == 10) ? 4 : 1;
        sum += record.framesPerSecond * weight;
    }
    if (budget - sum >= 0)
        return true;
    // The second number is negative: a budget of 300 and a sum of 400 show -100.
    const QString message = text(TextBudgetExceeded) + QString::number(budget) + QLatin1Char('\n')
        + text(TextExcess) + QString::number(budget - sum);
    auto* box = new Widget_ConfirmBox(message);
    Dialog_Base shell(box, text(TextPrompt), nullptr);
    shell.setWindowModality(Qt::ApplicationModal);
    shell.exec();
    return false;
}

// A switch count of 0 means every channel has the switch; a count of 4 means list entries 0 to 3
// have it. This runs after a channel is shown, because for the remaining channels it replaces the
// selection made there.
void MainStreamPage::updateSwitchVisibility()
{
    if (m_deviceKind != 3 && m_deviceKind != 4
        && (m_switchChannels == 0 || m_pChannelList->currentIndex() < m_switchChannels)) {
        m_pSwitchLabel->show();
        m_pSwitchList->show();
        return;
    }
    const QSignalBlocker blocker(m_pSwitchList);
    m_pSwitchList->setCurrentIndex(0);
    // Hidden, so never picked: the record keeps the switch byte it came with.
    ServedValue::setUsed(m_pSwitchList, false);
    m_pSwitchLabel->hide();
    m_pSwitchList->hide();
}

// A static callback, so the page comes back through the user pointer given to the query. The bytes
// are copied, as the pointer is used only during the call.
void MainStreamPage::onHeaderRecord(const void* record, void* page)
{
    auto* self = static_cast<MainStreamPage*>(page);
    std::memcpy(&self->m_960ResoMode, record, sizeof self->m_960ResoMode);
}

void MainStreamPage::onChannelRecord(const void* record, void* page)
{
    auto* self = static_cast<MainStreamPage*>(page);
    // Records beyond the limit are dropped and noted, and loadParams then treats the whole answer
    // as failed instead of keeping a part of it.
    if (self->m_records.size() >= MaxRecords) {
        self->m_overflow = true;
        return;
    }
    MainStreamRecord copy;
    std::memcpy(&copy, record, sizeof copy);
    self->m_records.append(copy);
}

// The result is used right after the query, so the code counts on both callbacks having run by the
// time the call returns. A failed load returns the error and leaves the page disabled until a
// later one succeeds.
int MainStreamPage::loadParams()
{
    // The callbacks fill the header and append the records; a refused query gives back what the
    // last good load delivered.
    const ResolutionModeHeader previousHeader = m_960ResoMode;
    QList<MainStreamRecord> previous;
    // The swap also empties m_records, which the callback needs because it only appends.
    previous.swap(m_records);
    const bool previousLoaded = m_loaded;
    std::memset(&m_960ResoMode, 0, sizeof m_960ResoMode);
    m_loaded = false;
    m_overflow = false;
    const int r = m_nLoginRspResolution;
    // Families 8 and 10 have no mode list but still exchange the header. For the remaining
    // families the query gets size 0 and no header callback.
    const bool header = r == 1 || r == 5 || r == 6 || r == 7 || r == 8 || r == 10;
    const ParamSelector all { sizeof(ParamSelector), 0xFFFFFFFFu };
    int result = ParamRequests::queryAsync(m_handle, ParamIdMainStream, &all,
        header ? int(sizeof(ResolutionModeHeader)) : 0, header ? &MainStreamPage::onHeaderRecord : nullptr,
        int(sizeof(MainStreamRecord)), &MainStreamPage::onChannelRecord, this);
    if (result == 0 && m_overflow) {
        qCWarning(lcMainStreamPage) << "recorder sent more than" << MaxRecords << "main-stream records";
        result = 1;
    }
    if (result != 0) {
        m_records.swap(previous);
        m_960ResoMode = previousHeader;
        m_loaded = previousLoaded;
        setEnabled(false);
        return result;
    }
    m_loaded = true;
    if (hasModeList(r)) {
        // The mode has to be selected before a channel is shown, because the resolutions and
        // bitrates are built from it. A mode that the list lacks leaves the selection unchanged.
        const int entry = m_pModeList->findData(int(m_960ResoMode.ResolutionMode));
        if (entry >= 0) {
            const QSignalBlocker blocker(m_pModeList);
            m_pModeList->setCurrentIndex(entry);
        }
    }
    ServedValue::setUsed(m_pModeList, false);
    // A reload stays on the channel picked in the list. With an empty list the index is -1, which
    // qMax below turns into 0.
    const int channel = m_currentChannel != 0 ? m_pChannelList->currentIndex() : 0;
    saveAndShowChannel(qMax(0, channel), false, true);
    updateSwitchVisibility();
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

// Returns 1 when no records are loaded and -1 when the frame budget is exceeded, in both cases
// without sending; otherwise it returns the recorder's answer.
int MainStreamPage::saveParams()
{
    if (!m_loaded || m_records.isEmpty())
        return 1;
    const int current = m_currentChannel;
    // Brings the lists of the shown channel into its record first, since only records are sent.
    if (!saveAndShowChannel(current, true, true))
        return -1;
    const int r = m_nLoginRspResolution;
    const void* header = nullptr;
    if (hasModeList(r)) {
        const int mode = currentMode();
        // A mode the list lacks goes back as it came until the operator picks one.
        if (mode >= 0 && mode != m_960ResoMode.ResolutionMode && ServedValue::used(m_pModeList)) {
            // Every channel's codes change with the mode: each record is stored again under it,
            // its resolution and frame rate as the new mode shows them.
            m_storeUnderNewMode = true;
            // Each call stores the channel shown before it and then shows channel i under the new
            // mode. With four records and channel 2 shown, the calls store 2, 0, 1 and 2 again.
            for (int i = 0; i < m_records.size(); ++i)
                saveAndShowChannel(i, true, false);
            // The loop ends with the last channel shown but not yet stored; this call stores it.
            saveAndShowChannel(int(m_records.size()) - 1, true, false);
            m_storeUnderNewMode = false;
            // Returns to the operator's channel without storing, after the flag is cleared.
            saveAndShowChannel(current, false, false);
            // Tested once here, because during the loop the records were a mix of the old and the
            // new mode. The header takes the new mode only after this passes.
            if (!checkFrameBudget())
                return -1;
            m_960ResoMode.ResolutionMode = quint8(mode);
        }
        header = &m_960ResoMode;
    } else if (r == 8 || r == 10) {
        // These families get the header back as it was received, since the page offers no mode to
        // change in it.
        header = &m_960ResoMode;
    }
    return ParamRequests::set(
        m_handle, ParamIdMainStream, header, m_records.constData(), int(m_records.size()));
}

// The record of the channel being left is stored before the new one is shown. m_currentChannel
// still names the old channel at this point, while the list already names the new one.
void MainStreamPage::doChannelComboBoxChanged()
{
    const int index = m_pChannelList->currentIndex();
    if (index == m_currentChannel)
        return;
    if (!saveAndShowChannel(index, true, true)) {
        // The budget was told: every channel's edits give way to what the recorder holds, and
        // the picked channel is shown, as the list names it, so that the next edit goes there.
        loadParams();
        // Needed because loadParams shows channel 0 when the channel being left was 0: going from
        // 0 to 3 would otherwise show 0 while the list says 3.
        saveAndShowChannel(index, false, false);
    }
    updateSwitchVisibility();
}

void MainStreamPage::copyWindows()
{
    if (m_channelCount == 0)
        return;
    // An earlier popup is closed first, so one is open at a time. Each new popup brings its own OK
    // button, so the connection is made anew.
    if (m_pCopyWidget)
        m_pCopyWidget->close();
    m_pCopyWidget = CopyWidget::openBelow(m_pCopyButton, m_channelCount, m_pChannelList->currentIndex());
    connect(m_pCopyWidget->okButton, &QPushButton::clicked, this, &MainStreamPage::clickCopyButtonOk);
}

void MainStreamPage::clickCopyButtonOk()
{
    if (!m_pCopyWidget)
        return;
    const int source = m_pChannelList->currentIndex();
    // The edits on screen have to be in the source record before it is copied. The budget is left
    // for the end, when the copies count too.
    saveAndShowChannel(source, true, false);
    const quint64 mask = m_pCopyWidget->checkedChannels(this);
    // The mask has 64 bits but copyMask keeps the low 32, so channels above 32 are copied but not
    // remembered there.
    m_pCopyWidget->copyMask = int(quint32(mask));
    // The last argument accepts every record, so no ticked channel is left out because of its
    // content.
    OlderChannelPage::copyToTickedChannels(
        m_records, source, mask, m_switchChannels, [](const MainStreamRecord&) { return true; });
    // Over the budget, the reload replaces all records with the recorder's, which drops the copies
    // and also other edits not yet sent.
    if (!checkFrameBudget())
        loadParams();
    m_pCopyWidget->close();
}

// A change event is handled here and not passed on to the base class; other events go there
// untouched.
void MainStreamPage::customEvent(QEvent* event)
{
    if (event->type() != ParamTracking::ParamChangedEventType) {
        ParamDlg::customEvent(event);
        return;
    }
    paramTrackingState().setDirty(MainStream, m_deviceKind != 3);
    ParamTracking::reportPageDirty(this);
}
