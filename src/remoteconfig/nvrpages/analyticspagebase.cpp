/*
 * Keeps a page of per-channel recorder settings in step with its controls, which show one channel
 * at a time. loadParams fetches every record into m_records, showChannel fills the controls from
 * one of them, storeChannel writes the controls back and saveParams sends the whole array.
 * m_currentChannel names the record the controls were filled from, so a channel must be stored
 * before another is shown. initPage has to run before the first load, because it chooses the
 * output control and fills the lists. A derived page hooks in through showRules, storeRules and
 * paintOverlay, the last being reached from the live picture's draw callback.
 */
#include "remoteconfig/nvrpages/analyticspagebase.h"

#include "common/kvlanguage.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/recschedulebox.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/nvrpages/alarmpagecontrols.h"
#include "remoteconfig/nvrpages/alarmrecords.h"
#include "remoteconfig/nvrpages/analyticsrecords.h"
#include "widgets/kvcombobox.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

namespace R = PeaChannelRecord; // the alarm settings sit at the same offsets in both records
using namespace AlarmControls;

// Keys for text(). A number in a name is the same one the matching list or switch member carries,
// so Text1467 captions m_pSwitch1467.
enum TextNumber {
    TextClear = 424,
    TextRecord = 1461,
    Text1462 = 1462,
    Text1464 = 1464,
    TextOutput = 1465,
    Text1467 = 1467,
    Text1468 = 1468,
    Text1469 = 1469,
    Text1470 = 1470,
    TextAlarmSettings = 1472,
    TextRuleSettings = 1473,
    TextChannelItem = 1479,
    TextChannel = 1481,
    TextCopy = 1482,
    TextOff = 1485,
    TextOn = 1486,
};

// Positions initPage asks the context for: the output count and the number the channel count is
// divided by.
constexpr int ByteOutputs = 169;
constexpr int ByteDivisor = 235;
const char* const CellStyle = ":checked {background-color: rgb(0, 147, 220);}";

QString text(int number)
{
    return KVLanguage::text(number);
}

ParamTracking::ComboBox* listOf(QWidget* parent)
{
    auto* list = new ParamTracking::ComboBox(parent);
    list->setFixedSize(128, 23);
    return list;
}

void fillList(QComboBox* list, std::initializer_list<int> numbers)
{
    // Clearing and refilling moves the current index to -1 and back to 0; the blocker keeps these
    // steps from reaching listeners as if the user had chosen something.
    const QSignalBlocker blocker(list);
    list->clear();
    for (int number : numbers)
        list->addItem(text(number));
    list->setCurrentIndex(0);
}

ParamTracking::CheckBox* switchOf(QWidget* parent, int number)
{
    auto* box = new ParamTracking::CheckBox(parent);
    box->setText(text(number));
    return box;
}

// The row comes back without a cell count; initPage sets that for both the output cells and the
// channel cells.
RecScheduleBox* cellsOf(QWidget* parent, bool grid)
{
    auto* row = new RecScheduleBox(parent, 1, grid);
    row->setFirstNumber(1);
    row->setCellSize(24, 20);
    row->hideHeader();
    row->setCellStyleSheet(QString::fromLatin1(CellStyle));
    return row;
}

// The picture takes the mouse for the page's editing: presses, drags and releases on it stop
// here instead of reaching the switch group or the dialog around it.
class AnalyticsSurface : public PreviewSurface
{
public:
    using PreviewSurface::PreviewSurface;

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
};

} // namespace

// m_preview is declared before m_kind and so is initialised first; that is why it takes the flag
// from the parameter and not from m_kind. The rule group is not built here: the derived page adds
// it later through setRuleGroup, which needs the switch group and left column that buildForm
// creates.
AnalyticsPageBase::AnalyticsPageBase(QWidget* parent, int channelCount, const PageKind& kind)
    : ParamDlg(parent)
    , m_constructedChannels(channelCount)
    , m_preview(kind.previewFlag)
    , m_kind(kind)
{
    setObjectName(QStringLiteral("pageWidget"));
    setPageIndex(kind.pageIndex);
    m_pInfoLabel->setText(text(kind.infoText));
    buildForm();
}

AnalyticsPageBase::~AnalyticsPageBase()
{
    m_preview.stop();
    // The QPointer is null if the popup has already gone, and deleting null does nothing.
    delete m_pCopy.data();
}

void AnalyticsPageBase::buildForm()
{
    m_pSwitchGroup = new ParamTracking::GroupBox(this);
    m_pSwitchGroup->setTitle(text(TextOn));
    m_pSwitchGroup->setCheckable(true);
    m_pSwitchGroup->setChecked(false);

    auto* channelLabel = new QLabel(text(TextChannel), m_pSwitchGroup);
    channelLabel->setFixedSize(115, 23);
    m_pChannelCombo = new KvComboBox(m_pSwitchGroup);
    m_pChannelCombo->setFixedSize(135, 23);
    m_pCopyButton = new QPushButton(text(TextCopy), m_pSwitchGroup);
    m_pCopyButton->setFixedSize(180, 23);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    header->addSpacing(8);
    header->addWidget(channelLabel);
    header->addWidget(m_pChannelCombo);
    header->addSpacing(50);
    header->addWidget(m_pCopyButton);
    header->addStretch();

    // Left column: the two group buttons and one of the groups.
    m_pAlarmButton = new QPushButton(text(TextAlarmSettings), m_pSwitchGroup);
    m_pAlarmButton->setFixedSize(100, 23);
    m_pRuleButton = new QPushButton(text(TextRuleSettings), m_pSwitchGroup);
    m_pRuleButton->setFixedSize(100, 23);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addSpacing(5);
    buttons->addWidget(m_pAlarmButton);
    buttons->addStretch();
    buttons->addWidget(m_pRuleButton);
    buttons->addSpacing(5);

    m_pAlarmGroup = new QGroupBox(text(TextAlarmSettings), m_pSwitchGroup);
    m_pList1469 = listOf(m_pAlarmGroup);
    m_pList1470 = listOf(m_pAlarmGroup);
    m_pList1462 = listOf(m_pAlarmGroup);
    if (m_kind.namedDelayList)
        m_pList1462->setObjectName(QStringLiteral("specialCombox"));
    m_pOutputCombo = listOf(m_pAlarmGroup);
    m_pOutputCells = cellsOf(m_pAlarmGroup, false);
    m_pOutputCells->hide();
    m_pSwitch1467 = switchOf(m_pAlarmGroup, Text1467);
    m_pSwitch1468 = switchOf(m_pAlarmGroup, Text1468);
    m_pSwitch1464 = switchOf(m_pAlarmGroup, Text1464);
    m_pRecordBox = switchOf(m_pAlarmGroup, TextRecord);
    // The count given to the constructor only decides the grid flag here. The number of cells
    // follows in initPage, from m_channelCount.
    m_pChannelCells = cellsOf(m_pAlarmGroup, m_constructedChannels > 8);

    auto* delayGrid = new QGridLayout;
    delayGrid->setContentsMargins(0, 0, 0, 0);
    delayGrid->addWidget(new QLabel(text(Text1470), m_pAlarmGroup), 0, 0);
    delayGrid->addWidget(m_pList1470, 0, 1);
    auto* settings = new QGridLayout;
    settings->setContentsMargins(2, 2, 2, 2);
    settings->setHorizontalSpacing(0);
    settings->setVerticalSpacing(5);
    settings->addWidget(new QLabel(text(Text1469), m_pAlarmGroup), 0, 0);
    settings->addWidget(m_pList1469, 0, 1);
    settings->addWidget(new QLabel(text(Text1462), m_pAlarmGroup), 1, 0);
    settings->addWidget(m_pList1462, 1, 1);
    settings->addWidget(new QLabel(text(TextOutput), m_pAlarmGroup), 2, 0);
    // Both output controls share this grid place. initPage shows the one that suits the reported
    // output count and hides the other.
    settings->addWidget(m_pOutputCombo, 2, 1);
    settings->addWidget(m_pOutputCells, 2, 1);
    settings->addWidget(m_pSwitch1467, 3, 0);
    settings->addWidget(m_pSwitch1468, 3, 1);
    settings->addWidget(m_pSwitch1464, 4, 0);
    settings->addWidget(m_pRecordBox, 5, 0);
    auto* alarm = new QVBoxLayout(m_pAlarmGroup);
    alarm->setContentsMargins(5, 5, 5, 5);
    alarm->setSpacing(2);
    alarm->addLayout(delayGrid);
    alarm->addLayout(settings);
    alarm->addWidget(m_pChannelCells);
    alarm->addStretch();

    m_pLeftColumn = new QVBoxLayout;
    m_pLeftColumn->setContentsMargins(0, 0, 0, 0);
    m_pLeftColumn->setSpacing(2);
    m_pLeftColumn->addSpacing(2);
    m_pLeftColumn->addLayout(buttons);
    m_pLeftColumn->addSpacing(5);
    m_pLeftColumn->addWidget(m_pAlarmGroup);

    // Right column: the picture and the Clear button under it.
    m_pSurface = new AnalyticsSurface(m_pSwitchGroup, &m_preview);
    m_pSurface->setFixedSize(SurfaceWidth, SurfaceHeight);
    // The filter sees an event before the surface's own handlers do, so a page can edit its shapes
    // in eventFilter; the accepting handlers then only stop what the filter lets through.
    m_pSurface->installEventFilter(this);
    m_pClearButton = new QPushButton(text(TextClear), m_pSwitchGroup);
    m_pClearButton->setFixedSize(128, 23);
    auto* clearRow = new QHBoxLayout;
    clearRow->addStretch();
    clearRow->addWidget(m_pClearButton);
    clearRow->addStretch();
    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(5);
    right->addSpacing(2);
    right->addWidget(m_pSurface);
    right->addLayout(clearRow);
    right->addStretch();

    auto* body = new QHBoxLayout;
    body->setContentsMargins(5, 5, 5, 5);
    body->setSpacing(15);
    body->addLayout(m_pLeftColumn);
    body->addLayout(right);
    body->addSpacing(15);

    auto* inside = new QVBoxLayout(m_pSwitchGroup);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->setSpacing(3);
    inside->addSpacing(1);
    inside->addLayout(header);
    inside->addLayout(body);
    inside->addStretch();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(m_pInfoLabel);
    page->addSpacing(15);
    page->addWidget(m_pSwitchGroup);
    page->addStretch();

    // This signal also fires when code moves the index, which is why initPage and takeRecords
    // block it while they set the combo.
    connect(
        m_pChannelCombo, &QComboBox::currentIndexChanged, this, &AnalyticsPageBase::OnComboChannelChanged);
    connect(m_pCopyButton, &QPushButton::clicked, this, &AnalyticsPageBase::OnClickBtnCopy);
    connect(m_pAlarmButton, &QPushButton::clicked, this, &AnalyticsPageBase::OnClickBtnAlarmSet);
    connect(m_pRuleButton, &QPushButton::clicked, this, &AnalyticsPageBase::OnClickBtnRuleSet);
    // Unlike toggled, clicked is not emitted when code sets the check state, so the slot answers
    // to the user's clicks only.
    connect(m_pRecordBox, &QCheckBox::clicked, this, &AnalyticsPageBase::OnChkRecordStatusChange);
}

// The page is the parent for now, so the group has an owner until setRuleGroup moves it into the
// switch group.
QGroupBox* AnalyticsPageBase::newRuleGroup()
{
    return new QGroupBox(text(TextRuleSettings), this);
}

ParamTracking::ComboBox* AnalyticsPageBase::ruleList(QWidget* parent, const QStringList& items)
{
    auto* list = listOf(parent);
    list->addItems(items);
    list->setCurrentIndex(0);
    return list;
}

// Entry index and rule number differ by one: with rules = 4 the list reads 1 to 4 and rule 1 is
// entry 0, which fits the zero-based bit numbers of bitOf and withBit.
ParamTracking::ComboBox* AnalyticsPageBase::ruleNumberList(QWidget* parent, int rules)
{
    QStringList numbers;
    for (int r = 1; r <= rules; ++r)
        numbers.append(QString::number(r));
    return ruleList(parent, numbers);
}

// Off is entry 0 and on is entry 1, so the index itself can serve as the flag.
ParamTracking::ComboBox* AnalyticsPageBase::offOnList(QWidget* parent)
{
    return ruleList(parent, { text(TextOff), text(TextOn) });
}

// Each pair is a text number and the widget beside it, placed from row 0 down in the order given.
// The grid has no parent yet; setRuleGroup gives it one by adding it to the group's layout.
QGridLayout* AnalyticsPageBase::ruleGrid(
    QGroupBox* group, std::initializer_list<std::pair<int, QWidget*>> rows)
{
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(10);
    int row = 0;
    for (const auto& [caption, list] : rows) {
        grid->addWidget(new QLabel(text(caption), group), row, 0);
        grid->addWidget(list, row, 1);
        ++row;
    }
    return grid;
}

void AnalyticsPageBase::setRuleGroup(QGroupBox* group, QGridLayout* grid)
{
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(0);
    layout->addLayout(grid);
    layout->addStretch();
    m_pRuleGroup = group;
    group->setParent(m_pSwitchGroup);
    m_pLeftColumn->addWidget(group);
    // An explicit hide keeps the group hidden when its parent is shown. Without it both groups
    // would stand in the left column until a button was pressed.
    group->hide();
}

// m_outputCells decides here how output bytes are read and written from now on: above 0 they are
// one switch per byte, at 0 the first byte is a list entry. A report of 8 outputs is cut to 4
// cells, a report of 2 gives 2 cells, and 0, 1 or no context gives the off/on list.
void AnalyticsPageBase::initPage()
{
    const int reported = m_pContext ? m_pContext->byte(ByteOutputs) : 0;
    if (reported > 1) {
        m_outputCells = AlarmOutputs::editable(reported, MaxOutputCells);
        m_pOutputCells->setCellCount(m_outputCells);
        m_pOutputCombo->hide();
        m_pOutputCells->show();
    } else {
        m_outputCells = 0;
        fillList(m_pOutputCombo, { TextOff, TextOn });
        m_pOutputCells->hide();
        m_pOutputCombo->show();
    }
    // The count is held to 0 to 32 because the record's mask has 32 bits: 16 channels give 16
    // cells, 64 give 32.
    m_pChannelCells->setCellCount(qBound(0, m_channelCount, int(MaxChannelCells)));
    m_previewWidth = m_pSurface->width();
    m_previewHeight = m_pSurface->height();

    // A zero would divide by zero below, so it counts as 1. With 32 channels and a divisor of 2
    // the combo offers 16 entries, while m_records still holds all 32 records; any remainder of
    // the division is dropped.
    int divisor = m_pContext ? m_pContext->byte(ByteDivisor) : 1;
    if (divisor == 0)
        divisor = 1;
    {
        const QSignalBlocker blocker(m_pChannelCombo);
        m_pChannelCombo->clear();
        for (int i = 1; i <= m_channelCount / divisor; ++i)
            m_pChannelCombo->addItem(text(TextChannelItem) + QString::number(i));
        m_pChannelCombo->setCurrentIndex(m_pChannelCombo->count() > 0 ? 0 : -1);
    }
    // The order of the numbers matters: the record stores the position in the list, not the text
    // number. Moving or inserting an entry would change what stored bytes mean on screen and what
    // a save writes.
    fillList(m_pList1469, { 1484, 1499, 1500, 1502, 1503 });
    fillList(m_pList1470, { 1499, 1500, 1502, 1503 });
    fillList(m_pList1462, { 1501, 1504, 1505, 1507 });
    OnClickBtnAlarmSet();
}

// Null covers both -1 and the time before the first load. The pointer leads into m_records itself,
// so writes through it change the held record, and it must not be kept across a takeRecords call,
// which clears the list.
QByteArray* AnalyticsPageBase::recordOf(int channel)
{
    return channel >= 0 && channel < m_records.size() ? &m_records[channel] : nullptr;
}

// Returns 1 when there is no handle or no channel, and otherwise the query's result. A failed
// query disables the page and leaves the records held so far untouched.
int AnalyticsPageBase::loadParams()
{
    if (!m_handle || m_channelCount <= 0)
        return 1;
    resetChangeMark();
    // The channel count is widened before the multiplication, so the product is not computed in
    // int. Records lie back to back, channel n starting at n times recordSize.
    QByteArray buffer(qsizetype(m_channelCount) * m_kind.recordSize, '\0');
    const ParamSelector selector = RecordFields::allChannels();
    const int result = ParamRequests::query(
        m_handle, m_kind.paramId, &selector, nullptr, 0, buffer.data(), m_kind.recordSize, m_channelCount);
    if (result != 0) {
        setEnabled(false);
        return result;
    }
    QList<QByteArray> records;
    for (int channel = 0; channel < m_channelCount; ++channel)
        records.append(RecordFields::recordAt(buffer.constData(), buffer.size(), channel, m_kind.recordSize));
    // The list was built with one record per channel, so the count check in takeRecords cannot
    // refuse it.
    takeRecords(records);
    startPreview();
    // Tracking starts only after the controls have been filled; editingAllowed turns mouse edits
    // away while it is off.
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

// Refuses with 1 unless there is one record per channel, so nothing can be sent before a load has
// succeeded. The shown channel is stored first, since its latest edits live only in the controls.
// Edits to channels shown earlier are already in m_records and go out in the same array.
int AnalyticsPageBase::saveParams()
{
    if (!m_handle || m_records.size() != m_channelCount || m_channelCount <= 0)
        return 1;
    storeChannel(true);
    const QByteArray array = RecordFields::joinedRecords(m_records, m_kind.recordSize);
    const int result
        = ParamRequests::set(m_handle, m_kind.paramId, nullptr, array.constData(), int(m_records.size()));
    resetChangeMark();
    return result;
}

// A wrong number of records is refused before anything changes, so the held records and the
// controls stay as they were.
bool AnalyticsPageBase::takeRecords(const QList<QByteArray>& records)
{
    if (records.size() != m_channelCount)
        return false;
    // Short records are filled up with zero bytes and long ones cut, so each held record is
    // exactly recordSize long and can be joined again for a save.
    m_records.clear();
    for (const QByteArray& record : records)
        m_records.append(record.leftJustified(m_kind.recordSize, '\0', true));
    // Only the first records put the combo on the first channel; a later load keeps the channel
    // the user is on. The signal is blocked because showChannel below does the showing.
    if (m_currentChannel == -1) {
        const QSignalBlocker blocker(m_pChannelCombo);
        m_pChannelCombo->setCurrentIndex(m_pChannelCombo->count() > 0 ? 0 : -1);
        m_currentChannel = 0;
    }
    showChannel();
    return true;
}

// Goes by the combo's index, not by m_currentChannel, which may still name the channel being left.
// Without a record for that index, the controls and m_currentChannel stay unchanged.
void AnalyticsPageBase::showChannel()
{
    const int channel = m_pChannelCombo->currentIndex();
    const QByteArray* held = recordOf(channel);
    if (!held)
        return;
    const QByteArray& record = *held;
    // The switch shows the channel's own analysis; other channels keep theirs until a save.
    showSwitch(m_pSwitchGroup, RecordFields::u8(record, R::AnalysisOn));
    selectEntry(m_pList1469, RecordFields::u8(record, R::List1469));
    selectEntry(m_pList1470, RecordFields::u8(record, R::List1470));
    selectEntry(m_pList1462, RecordFields::u8(record, R::List1462));
    // With cells, each non-zero byte becomes a set bit: bytes 1, 0, 0, 1 give mask 9. Without them
    // the first output byte is the list entry.
    if (m_outputCells > 0)
        m_pOutputCells->setCheckedMask(AlarmOutputs::maskOf(record, R::Outputs, m_outputCells));
    else
        selectEntry(m_pOutputCombo, RecordFields::u8(record, R::Outputs));
    showSwitch(m_pRecordBox, RecordFields::u8(record, R::RecordOn));
    m_pChannelCells->setCheckedMask(int(RecordFields::u32(record, R::RecordChannels)));
    showSwitch(m_pSwitch1467, RecordFields::u8(record, R::Switch1467));
    showSwitch(m_pSwitch1468, RecordFields::u8(record, R::Switch1468));
    showSwitch(m_pSwitch1464, RecordFields::u8(record, R::Switch1464));
    // During a channel change currentChannel() still returns the former channel while showRules
    // runs, so an override should work from the record it is given.
    showRules(record);
    m_currentChannel = channel;
}

// Writes to the record of m_currentChannel, not the combo's: when the combo reports a change its
// index has already moved, but the controls still hold the former channel's values. Does nothing
// while no record is shown. Only a save passes true; a channel change or a copy leaves the other
// channels' switches alone.
void AnalyticsPageBase::storeChannel(bool onlyThisChannelOn)
{
    QByteArray* held = recordOf(m_currentChannel);
    if (!held)
        return;
    const bool on = m_pSwitchGroup->isChecked();
    // Analysis runs on one channel at most: saving it on for the shown channel ends it elsewhere.
    if (onlyThisChannelOn && on) {
        // With channels 0 and 2 on and channel 2 shown, a save clears channel 0. If the shown
        // channel is off, the loop is skipped and the others keep their state.
        for (int channel = 0; channel < m_records.size(); ++channel) {
            if (channel != m_currentChannel)
                RecordFields::setU8(m_records[channel], R::AnalysisOn, 0);
        }
    }
    QByteArray& record = *held;
    // The byte now in the record goes along with each control's value, so that one the control
    // cannot show need not be replaced.
    const auto served = [&record](int offset) { return RecordFields::u8(record, offset); };
    RecordFields::setU8(record, R::AnalysisOn, switchValue(m_pSwitchGroup, served(R::AnalysisOn)));
    RecordFields::setU8(record, R::List1469, entryOf(m_pList1469, served(R::List1469)));
    RecordFields::setU8(record, R::List1470, entryOf(m_pList1470, served(R::List1470)));
    RecordFields::setU8(record, R::List1462, entryOf(m_pList1462, served(R::List1462)));
    // writeMask touches only bytes whose on/off state differs from the cell: a byte of 5 under a
    // checked cell stays 5, while a 0 there becomes 1.
    if (m_outputCells > 0)
        AlarmOutputs::writeMask(record, R::Outputs, m_outputCells, m_pOutputCells->checkedMask());
    else
        RecordFields::setU8(record, R::Outputs, entryOf(m_pOutputCombo, served(R::Outputs)));
    // With more channels than the mask holds there are no cells to read it from.
    if (m_pChannelCells->cellCount() > 0)
        RecordFields::setU32(record, R::RecordChannels,
            mergedMask(RecordFields::u32(record, R::RecordChannels), quint32(m_pChannelCells->checkedMask()),
                lowBits(m_pChannelCells->cellCount())));
    RecordFields::setU8(record, R::RecordOn, switchValue(m_pRecordBox, served(R::RecordOn)));
    RecordFields::setU8(record, R::Switch1467, switchValue(m_pSwitch1467, served(R::Switch1467)));
    RecordFields::setU8(record, R::Switch1468, switchValue(m_pSwitch1468, served(R::Switch1468)));
    RecordFields::setU8(record, R::Switch1464, switchValue(m_pSwitch1464, served(R::Switch1464)));
    storeRules(record);
}

void AnalyticsPageBase::OnComboChannelChanged(int index)
{
    // Before the first load there is no record to show.
    if (index == -1 || m_records.isEmpty())
        return;
    // The order counts. startPreview does nothing while a picture runs, so without the stop it
    // would stay on the former channel. Storing must come before showing, because showChannel
    // overwrites the controls that still hold the former channel's edits.
    stopPreview();
    storeChannel(false);
    showChannel();
    startPreview();
}

CopyWidget* AnalyticsPageBase::copyPopup() const
{
    return m_pCopy.data();
}

void AnalyticsPageBase::OnClickBtnCopy()
{
    if (m_channelCount <= 0)
        return;
    // An earlier popup is removed first, so there is one at most and m_pCopy refers to the one
    // whose OK button is connected below.
    delete m_pCopy.data();
    m_pCopy = CopyWidget::openBeside(m_pCopyButton, m_channelCount, m_pChannelCombo->currentIndex());
    connect(m_pCopy->okButton, &QPushButton::clicked, this, &AnalyticsPageBase::OnClickCopyButtonOk);
}

void AnalyticsPageBase::OnClickCopyButtonOk()
{
    if (!m_pCopy)
        return;
    const int shown = m_currentChannel;
    const QList<int> targets = m_pCopy->copyTargets(m_channelCount, shown, this);
    // The copy is taken from m_records, not from the controls, so edits still on screen must be
    // stored first or the targets would miss them. Targets change in memory only; the recorder
    // gets them with the next save.
    storeChannel(false);
    // The channels a target records stay its own.
    copySettingsTo(m_records, shown, targets, R::CopiedFrom, m_kind.recordSize, R::RecordChannels);
    m_pCopy->close();
}

void AnalyticsPageBase::OnClickBtnAlarmSet()
{
    // There is no rule group until the derived page calls setRuleGroup. Hiding one group before
    // showing the other keeps the two from sharing the column for a moment.
    if (m_pRuleGroup)
        m_pRuleGroup->hide();
    m_pAlarmGroup->show();
}

void AnalyticsPageBase::OnClickBtnRuleSet()
{
    m_pAlarmGroup->hide();
    if (m_pRuleGroup)
        m_pRuleGroup->show();
}

void AnalyticsPageBase::OnChkRecordStatusChange()
{
    m_pOutputCells->setEnabled(m_pRecordBox->isChecked());
}

// Does nothing without a handle, with a picture already running or with no channel selected, so
// callers need not check first. The stream follows the combo's channel.
void AnalyticsPageBase::startPreview()
{
    if (!m_handle || m_preview.running())
        return;
    const int channel = m_pChannelCombo->currentIndex();
    if (channel < 0)
        return;
    const PreviewStreamChoice choice
        = PagePreview::streamChoice(m_deviceKind, m_pChannelStatus, m_channelStatusCount, channel);
    // The last argument travels as a void pointer and drawCallback casts it back to
    // AnalyticsPageBase, so it must be passed as exactly that type; a pointer to another base or a
    // derived class could hold a different address.
    m_preview.start(m_handle, channel, choice, this, m_pSurface, &AnalyticsPageBase::drawCallback,
        static_cast<AnalyticsPageBase*>(this));
}

void AnalyticsPageBase::stopPreview()
{
    if (!m_handle || !m_preview.running())
        return;
    m_preview.stop();
    // Asks for a repaint, so that the last frame does not stay on the surface.
    m_pSurface->update();
}

// Static, because the preview takes a plain function; the page comes back through user. The render
// thread runs it, and Qt widgets belong to the GUI thread, so a paintOverlay override should keep
// to the painter and the page's own data.
void AnalyticsPageBase::drawCallback(QPainter* dc, int width, int height, void* user, int left, int top)
{
    Q_UNUSED(width);
    Q_UNUSED(height);
    Q_UNUSED(left);
    Q_UNUSED(top);
    auto* page = static_cast<AnalyticsPageBase*>(user);
    if (page && dc)
        page->paintOverlay(dc);
}

bool AnalyticsPageBase::editingAllowed() const
{
    return paramTrackingState().tracking && m_pSwitchGroup->isChecked() && m_currentChannel >= 0;
}

// The event is queued and handled later by the event loop, not inside this call. Qt takes
// ownership and deletes it, so it has to be created with new.
void AnalyticsPageBase::postChange()
{
    QCoreApplication::postEvent(this, new ParamTracking::ParamChangedEvent);
}

// With no picture running there is nothing to paint over, so a changed shape first appears once
// the preview starts.
void AnalyticsPageBase::repaintOverlay() const
{
    if (m_preview.running())
        m_preview.repaint();
}
