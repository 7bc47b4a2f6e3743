/*
 * Edits a recorder's alarm inputs through one set of controls, backed by an array of fixed-size
 * records, one per channel. initPage has to come first: the counts and edition conditions it reads
 * decide the lists, the layout and the array size. loadParams then fills m_records, and saveParams
 * sends the whole array back. In between, showInput moves a record into the controls and
 * storeShown moves the controls into the record, with m_shownInput telling which record they stand
 * for. Values that no control can show travel back as they were loaded.
 */
#include "remoteconfig/nvrpages/alarmpage.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/recschedulebox.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/alarmpagecontrols.h"
#include "remoteconfig/nvrpages/alarmrecords.h"
#include "widgets/kvcombobox.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

namespace R = AlarmInputRecord;
using namespace AlarmControls;

// Caption numbers looked up through text(). The option lists filled in initPage pass further
// numbers directly.
enum TextNumber {
    TextInfo = 2,
    TextSource = 3,
    TextInput = 4,
    TextType = 5,
    TextRecord = 6,
    TextTypeOpen = 7,
    TextTypeClosed = 8,
    TextLinkage = 1462,
    TextAllChannels = 1463,
    Text1464 = 1464,
    TextOutput = 1465,
    Text1467 = 1467,
    Text1468 = 1468,
    Text1469 = 1469,
    Text1470 = 1470,
    TextChannelItem = 1479,
    TextInputItem = 1480,
    TextCopy = 1482,
    TextOff = 1484,
};

// Positions initPage reads from the page context. The channel count sizes the record array; the
// other two decide the input list and the kind of output control.
constexpr int ByteChannelCount = 166;
constexpr int ByteInputs = 168;
constexpr int ByteOutputs = 169;

QString text(int number)
{
    return KVLanguage::text(number);
}

QStringList texts(std::initializer_list<int> numbers)
{
    QStringList list;
    for (int number : numbers)
        list << text(number);
    return list;
}

QLabel* gridLabel(int number, QWidget* parent)
{
    auto* label = new QLabel(text(number), parent);
    label->setFixedHeight(23);
    return label;
}

// For lists whose entry ends up in a record. The input list is a plain KvComboBox instead, since
// picking an input changes no setting.
ParamTracking::ComboBox* trackedList(QWidget* parent)
{
    auto* list = new ParamTracking::ComboBox(parent);
    list->setFixedSize(120, 23);
    return list;
}

// Signals stay blocked because clearing and refilling would report index changes nobody made. The
// first entry is current afterwards, until showInput selects the one from the record.
void fillList(QComboBox* list, const QStringList& items)
{
    const QSignalBlocker blocker(list);
    list->clear();
    list->addItems(items);
    list->setCurrentIndex(0);
}

} // namespace

void AlarmPage::install()
{
    AlarmControls::installForEveryRecorder<AlarmPage>(Alarm);
}

// Builds every control once, before the recorder's counts are used. All 32 channel boxes exist
// from here on; initPage later hides the surplus ones, fills the lists and connects the slots.
AlarmPage::AlarmPage(QWidget* parent)
    : ParamDlg(parent)
{
    setObjectName(QStringLiteral("pageWidget"));
    setPageIndex(Alarm);
    m_pInfoLabel->setText(text(TextInfo));
    // Without settings both flags stay false, and the edition rules in initPage are asked with
    // those values.
    if (KVAppSettings* settings = Model_ServiceLocator::appSettings()) {
        m_zemro = settings->isZemro;
        m_galvo = settings->isGalvo;
    }

    m_pCopyButton = new QPushButton(text(TextCopy), this);
    m_pCopyButton->setFixedSize(160, 23);
    m_pSourceLabel = gridLabel(TextSource, this);
    m_pSourceList = new KvComboBox(this);
    m_pSourceList->setFixedSize(120, 23);
    m_pInputList = new KvComboBox(this);
    m_pInputList->setFixedSize(120, 23);
    m_pTypeList = trackedList(this);
    m_pDelayLabel = gridLabel(Text1470, this);
    m_pDelayList = trackedList(this);
    m_pOptionList = trackedList(this);
    m_pLinkageList = trackedList(this);
    m_pSpecialLabel = gridLabel(Text1464, this);
    m_pSpecialList = trackedList(this);
    m_pSpecialList->setObjectName(QStringLiteral("specialCombox"));
    m_pSwitch1467 = new ParamTracking::CheckBox(this);
    m_pSwitch1467->setText(text(Text1467));
    m_pSwitch1468 = new ParamTracking::CheckBox(this);
    m_pSwitch1468->setText(text(Text1468));
    m_pSwitch1464 = new ParamTracking::CheckBox(this);
    m_pSwitch1464->setText(text(Text1464));
    m_pOutputBox = new ParamTracking::CheckBox(this);
    m_pOutputBox->setText(text(TextOutput));
    m_pOutputLabel = gridLabel(TextOutput, this);
    // Hidden until initPage finds more than one output to edit; with a single one m_pOutputBox is
    // used instead.
    m_pOutputCells = cellRow(this, 30, 20);
    m_pOutputCells->hide();

    // Has no parent yet; it comes under the page's layout through gridRow below. It is kept as a
    // member because placeEditionWidgets adds the edition-dependent widgets later.
    m_pGrid = new QGridLayout;
    m_pGrid->setContentsMargins(0, 0, 0, 0);
    m_pGrid->setHorizontalSpacing(60);
    m_pGrid->setVerticalSpacing(8);
    m_pGrid->addWidget(m_pSourceLabel, 0, 0);
    m_pGrid->addWidget(m_pSourceList, 0, 1);
    m_pGrid->addWidget(gridLabel(TextInput, this), 1, 0);
    m_pGrid->addWidget(m_pInputList, 1, 1);
    m_pGrid->addWidget(m_pSwitch1467, 1, 2);
    m_pGrid->addWidget(gridLabel(TextType, this), 2, 0);
    m_pGrid->addWidget(m_pTypeList, 2, 1);
    m_pGrid->addWidget(m_pSwitch1468, 2, 2);
    m_pGrid->addWidget(m_pDelayLabel, 3, 0);
    m_pGrid->addWidget(m_pDelayList, 3, 1);
    m_pGrid->addWidget(gridLabel(Text1469, this), 4, 0);
    m_pGrid->addWidget(m_pOptionList, 4, 1);

    // Recording: the record box, the linkage list and the channels that record.
    m_pRecordBox = new ParamTracking::CheckBox(this);
    m_pRecordBox->setText(text(TextRecord));
    m_pAllChannelsBox = new ParamTracking::CheckBox(this);
    m_pAllChannelsBox->setText(text(TextAllChannels));
    m_pChannelGroup = new QGroupBox(this);
    m_pChannelGroup->setFixedWidth(548);
    auto* channelGrid = new QGridLayout(m_pChannelGroup);
    channelGrid->setContentsMargins(7, 7, 7, 7);
    channelGrid->setSpacing(3);
    for (int channel = 0; channel < MaxChannelBoxes; ++channel) {
        auto* box = recordChannelBox(m_pChannelGroup, channel);
        m_channelBoxes[size_t(channel)] = box;
        // Eight boxes to a row: channel 13 lands in row 1, column 5.
        channelGrid->addWidget(box, channel / 8, channel % 8);
    }
    auto* recordGroup = new QGroupBox(this);
    recordGroup->setFixedSize(550, 150);
    auto* recordRow = new QHBoxLayout;
    recordRow->addWidget(m_pRecordBox);
    recordRow->addSpacing(80);
    recordRow->addWidget(gridLabel(TextLinkage, this));
    recordRow->addSpacing(55);
    recordRow->addWidget(m_pLinkageList);
    recordRow->addStretch();
    auto* allRow = new QHBoxLayout;
    allRow->addWidget(m_pAllChannelsBox);
    allRow->addStretch();
    auto* groupLayout = new QVBoxLayout(recordGroup);
    groupLayout->setContentsMargins(6, 6, 6, 6);
    groupLayout->setSpacing(0);
    groupLayout->addSpacing(12);
    groupLayout->addLayout(recordRow);
    groupLayout->addSpacing(8);
    groupLayout->addLayout(allRow);
    groupLayout->addWidget(m_pChannelGroup);
    groupLayout->addSpacing(10);

    auto* copyRow = new QHBoxLayout;
    copyRow->addSpacing(320);
    copyRow->addWidget(m_pCopyButton);
    copyRow->addStretch();
    auto* gridRow = new QHBoxLayout;
    gridRow->addSpacing(15);
    gridRow->addLayout(m_pGrid);
    gridRow->addStretch();
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(m_pInfoLabel);
    page->addSpacing(30);
    page->addLayout(copyRow);
    page->addLayout(gridRow);
    page->addSpacing(20);
    page->addWidget(recordGroup);
    page->addStretch();
}

AlarmPage::~AlarmPage()
{
    // The popup may be gone already; the QPointer is null then and the delete does nothing.
    delete m_pCopy.data();
}

ParamTracking::CheckBox* AlarmPage::channelBox(int channel) const
{
    return channel >= 0 && channel < MaxChannelBoxes ? m_channelBoxes[size_t(channel)] : nullptr;
}

// Number of channel boxes in use, which is also the number of mask bits the page may edit. A
// recorder with 64 channels still gives 32, so shifts by a channel below this count stay within
// the 32-bit mask.
int AlarmPage::boxCount() const
{
    return qBound(0, m_channelCount, int(MaxChannelBoxes));
}

// Hides the boxes from channel n on and leaves the earlier ones as they are. A negative n hides
// all of them, and one of 32 or more hides none.
void AlarmPage::hideChannelBoxes(int n)
{
    for (int channel = qMax(0, n); channel < MaxChannelBoxes; ++channel)
        m_channelBoxes[size_t(channel)]->hide();
}

void AlarmPage::initPage()
{
    if (!m_pContext)
        return;
    const int kind = m_deviceKind;
    // Read first because the input count is cut to it: 16 inputs on a recorder with 8 channels
    // leave 8 in the list.
    m_channelCount = m_pContext->byte(ByteChannelCount);
    // Only inputs with a record of their own can be shown.
    m_inputCount = qMin<int>(m_pContext->byte(ByteInputs), m_channelCount);
    m_outputCount = AlarmOutputs::editable(m_pContext->byte(ByteOutputs), R::MaxOutputs);
    // Both conditions must be settled before the lists are filled and placeEditionWidgets runs, as
    // each of these branches on them.
    m_layoutCondition = EditionRules::alarmLayout(kind, m_galvo, m_zemro);
    m_valueCondition = EditionRules::alarmValues(kind, m_galvo, m_zemro);
    hideChannelBoxes(m_channelCount);

    if (m_outputCount > 1) {
        m_pOutputBox->hide();
        m_pOutputCells->setCellCount(m_outputCount);
        m_pOutputCells->show();
    } else {
        m_pOutputBox->show();
        m_pOutputCells->hide();
        m_pOutputLabel->hide();
    }

    {
        // When initPage runs again the list is already connected. Unblocked, clearing it would
        // call showInput with write-back in the middle of the rebuild.
        const QSignalBlocker blocker(m_pInputList);
        m_pInputList->clear();
        for (int input = 1; input <= m_inputCount; ++input)
            m_pInputList->addItem(text(TextInputItem) + QString::number(input));
        m_pInputList->setCurrentIndex(m_inputCount > 0 ? 0 : -1);
    }
    fillList(m_pTypeList, texts({ TextTypeOpen, TextTypeClosed, TextOff }));
    // The delay list shows the entries whose values it stores.
    fillList(m_pDelayList,
        m_valueCondition ? texts({ 1499, 1501, 1504, 1505 }) : texts({ 1499, 1500, 1502, 1503 }));
    // The position in this list is the byte stored in the record, so reordering the entries would
    // change the meaning of saved values.
    fillList(m_pOptionList, texts({ TextOff, 1499, 1500, 1502, 1503 }));
    // Here too the position is the stored byte, and the extra first entry shifts the rest: text
    // 1501 is byte 1 in the longer list and byte 0 in the shorter one.
    fillList(m_pLinkageList,
        m_layoutCondition ? texts({ 1499, 1501, 1504, 1505, 1507 }) : texts({ 1501, 1504, 1505, 1507 }));
    fillList(m_pSpecialList, texts({ TextOff, 1494, 1495, 1496, 1497, 1498, 1499, 1500, 1501 }));

    placeEditionWidgets();

    // Connected once only, since a second round of connects would run each slot twice per action.
    // The check boxes use clicked, which setChecked does not emit, so filling them from a record
    // does not start these slots.
    if (!m_connected) {
        m_connected = true;
        for (int channel = 0; channel < boxCount(); ++channel)
            connect(
                m_channelBoxes[size_t(channel)], &QCheckBox::clicked, this, &AlarmPage::OnBnClickedCheckCh1);
        connect(m_pInputList, &QComboBox::currentIndexChanged, this, &AlarmPage::OnCbnSelchangeComboCh);
        connect(m_pAllChannelsBox, &QCheckBox::clicked, this, &AlarmPage::OnBnClickedCheckAll);
        connect(m_pRecordBox, &QCheckBox::clicked, this, &AlarmPage::OnBnClickedCheckRec);
        connect(m_pSourceList, &QComboBox::currentIndexChanged, this, &AlarmPage::OnCbnSelchangeComboIO);
        connect(m_pCopyButton, &QPushButton::clicked, this, &AlarmPage::OnBnClickedButtonCopy);
    }
}

// Puts the widgets that depend on the edition into the grid built by the constructor. It needs
// m_layoutCondition and m_outputCount, so initPage calls it after setting them.
void AlarmPage::placeEditionWidgets()
{
    if (m_layoutCondition) {
        m_pGrid->addWidget(m_pOutputBox, 3, 2);
        m_pGrid->addWidget(m_pSpecialLabel, 5, 0);
        m_pGrid->addWidget(m_pSpecialList, 5, 1);
        m_pSwitch1464->hide();
        m_pSpecialLabel->show();
        m_pSpecialList->show();
    } else {
        m_pGrid->addWidget(m_pSwitch1464, 3, 2);
        m_pGrid->addWidget(m_pOutputBox, 4, 2);
        m_pSwitch1464->show();
        m_pSpecialLabel->hide();
        m_pSpecialList->hide();
    }
    if (m_outputCount > 1) {
        // Below the special list when that takes row 5.
        const int row = m_layoutCondition ? 6 : 5;
        m_pGrid->addWidget(m_pOutputLabel, row, 0);
        m_pGrid->addWidget(m_pOutputCells, row, 1, 1, 2);
        m_pOutputLabel->show();
    }
    m_pOutputBox->setVisible(m_outputCount <= 1);
    m_pSourceLabel->hide();
    m_pSourceList->hide();
}

// Queries the records of all channels in one call and shows an input from them. Returns 1 without
// asking the recorder when there are no channels, otherwise the query's result; anything but 0
// leaves the page disabled.
int AlarmPage::loadParams()
{
    if (m_channelCount <= 0) {
        setEnabled(false);
        return 1;
    }
    // Room for one record per channel, not per input, because the query answers for all channels
    // and saveParams has to return the same number.
    QByteArray buffer = RecordFields::recordArray(m_channelCount, R::Size);
    buffer.fill('\0');
    const ParamSelector selector = RecordFields::allChannels();
    const int result = ParamRequests::query(
        m_handle, R::ParamId, &selector, nullptr, 0, buffer.data(), R::Size, m_channelCount);
    if (result == 0) {
        // A refused query leaves the records as the last good load had them.
        m_records.clear();
        for (int n = 0; n < m_channelCount; ++n)
            m_records.append(RecordFields::recordAt(buffer.constData(), buffer.size(), n, R::Size));
        // No input has been shown yet, so the first is chosen quietly. With no inputs showInput
        // returns early, m_shownInput stays -1 and the next load takes this path again.
        if (m_shownInput < 0) {
            {
                const QSignalBlocker blocker(m_pInputList);
                m_pInputList->setCurrentIndex(m_inputCount > 0 ? 0 : -1);
            }
            showInput(0, false);
        } else {
            // A later load keeps the operator's chosen input. There is no write-back, as the
            // controls still hold old values that would overwrite the record just fetched.
            showInput(m_pInputList->currentIndex(), false);
        }
        // Set after the controls have been filled from the records; a refused query does not get
        // here.
        paramTrackingState().tracking = 1;
        setEnabled(true);
    } else {
        setEnabled(false);
    }
    // Runs after a refused query too and brings the all-channels box in line with the channel
    // boxes as they stand.
    OnBnClickedCheckCh1();
    return result;
}

// Writes the controls into the record of m_shownInput; does nothing while no input is shown. Each
// field is handed its present byte as a fallback, so a blank list or an unclicked switch leaves
// its field unchanged.
void AlarmPage::storeShown()
{
    if (m_shownInput < 0 || m_shownInput >= m_records.size())
        return;
    QByteArray& record = m_records[m_shownInput];
    // Reads the record at the moment of the call, so each field has to be read before it is
    // overwritten.
    const auto served = [&record](int offset) { return RecordFields::u8(record, offset); };
    // The delay byte is not simply the list position: EditionRules converts it here and back again
    // in showInput, both times with m_valueCondition, which also chose the list's entries.
    RecordFields::setU8(record, R::Delay,
        quint8(EditionRules::storedValue(m_pDelayList->currentIndex(), m_valueCondition, served(R::Delay))));
    RecordFields::setU8(record, R::Option, entryOf(m_pOptionList, served(R::Option)));
    // One byte serves two controls: a list entry under the value condition, a switch otherwise.
    // showInput must choose the same way, or the byte would be read as the wrong kind.
    RecordFields::setU8(record, R::Extra,
        m_valueCondition ? entryOf(m_pSpecialList, served(R::Extra))
                         : switchValue(m_pSwitch1464, served(R::Extra)));
    RecordFields::setU8(record, R::Type, entryOf(m_pTypeList, served(R::Type)));
    quint32 mask = 0;
    for (int channel = 0; channel < boxCount(); ++channel) {
        if (m_channelBoxes[size_t(channel)]->isChecked())
            mask |= quint32(1) << channel;
    }
    // Only bits with a box are replaced. With 8 boxes, a loaded mask of 0xF00F and channels 1 and
    // 2 ticked, the result is 0xF003: the upper bits survive, the low eight follow the boxes.
    RecordFields::setU32(record, R::ChannelMask,
        mergedMask(RecordFields::u32(record, R::ChannelMask), mask, lowBits(boxCount())));
    RecordFields::setU8(record, R::Linkage, entryOf(m_pLinkageList, served(R::Linkage)));
    RecordFields::setU8(record, R::Switch1468, switchValue(m_pSwitch1468, served(R::Switch1468)));
    RecordFields::setU8(record, R::Switch1467, switchValue(m_pSwitch1467, served(R::Switch1467)));
    RecordFields::setU8(record, R::Record, switchValue(m_pRecordBox, served(R::Record)));
    // A selector without entries has nothing to say about the input's source.
    if (m_pSourceList->count() > 0)
        RecordFields::setU8(record, R::Source, entryOf(m_pSourceList, served(R::Source)));
    if (m_outputCount > 1) {
        AlarmOutputs::writeMask(record, R::Outputs, m_outputCount, m_pOutputCells->checkedMask());
    } else {
        // The box reads one of the two bytes; both carry what it says.
        const int readFrom = m_deviceKind == 3 ? R::Outputs : R::SingleOutput;
        // Worked out before either byte is written. On kind 3 with an unclicked box, loaded bytes
        // of 1 in Outputs and 0 in SingleOutput both become 1.
        const quint8 output = switchValue(m_pOutputBox, served(readFrom));
        RecordFields::setU8(record, R::Outputs, output);
        RecordFields::setU8(record, R::SingleOutput, output);
    }
}

void AlarmPage::showInput(int input, bool writeBack)
{
    // Has to happen before m_shownInput moves on, because storeShown writes to the record that
    // index names.
    if (writeBack)
        storeShown();
    // An index out of range, such as -1 from an empty list, leaves the controls and m_shownInput
    // as they were; the write-back above has been done by then.
    if (input < 0 || input >= m_inputCount || input >= m_records.size())
        return;
    m_shownInput = input;
    const QByteArray& record = m_records.at(input);
    selectEntry(m_pDelayList,
        EditionRules::shownEntry(
            RecordFields::u8(record, R::Delay), m_valueCondition, m_pDelayList->count()));
    selectEntry(m_pOptionList, RecordFields::u8(record, R::Option));
    if (m_valueCondition)
        selectEntry(m_pSpecialList, RecordFields::u8(record, R::Extra));
    else
        showSwitch(m_pSwitch1464, RecordFields::u8(record, R::Extra));
    selectEntry(m_pTypeList, RecordFields::u8(record, R::Type));
    const quint32 mask = RecordFields::u32(record, R::ChannelMask);
    int checked = 0;
    for (int channel = 0; channel < boxCount(); ++channel) {
        const bool on = (mask >> channel) & 1;
        setBox(m_channelBoxes[size_t(channel)], on);
        checked += on ? 1 : 0;
    }
    // Ticked only when there is at least one box and every box in use is on.
    setBox(m_pAllChannelsBox, boxCount() > 0 && checked == boxCount());
    selectEntry(m_pLinkageList, RecordFields::u8(record, R::Linkage));
    if (m_pSourceList->count() > 0)
        selectEntry(m_pSourceList, RecordFields::u8(record, R::Source));
    showSwitch(m_pSwitch1468, RecordFields::u8(record, R::Switch1468));
    showSwitch(m_pSwitch1467, RecordFields::u8(record, R::Switch1467));
    showSwitch(m_pRecordBox, RecordFields::u8(record, R::Record));
    if (m_outputCount > 1) {
        m_pOutputCells->setCheckedMask(AlarmOutputs::maskOf(record, R::Outputs, m_outputCount));
    } else {
        // The same choice of byte as in storeShown; the two must stay in step.
        const int offset = m_deviceKind == 3 ? R::Outputs : R::SingleOutput;
        showSwitch(m_pOutputBox, RecordFields::u8(record, offset));
    }
    // The record box was set without signals, so the enabling that depends on it is brought up to
    // date by hand.
    OnBnClickedCheckRec();
}

void AlarmPage::OnCbnSelchangeComboCh()
{
    // The list already stands on the new input while m_shownInput still names the old one. Going
    // from the first input to the second therefore stores the controls in record 0 and then shows
    // record 1.
    showInput(m_pInputList->currentIndex(), true);
}

void AlarmPage::OnBnClickedCheckAll()
{
    if (m_channelCount <= 0)
        return;
    for (int channel = 0; channel < boxCount(); ++channel)
        setBox(m_channelBoxes[size_t(channel)], m_pAllChannelsBox->isChecked());
}

// Connected to every channel box, not just the first. The loop ends at the first unticked box.
void AlarmPage::OnBnClickedCheckCh1()
{
    if (m_channelCount <= 0)
        return;
    bool all = boxCount() > 0;
    for (int channel = 0; channel < boxCount() && all; ++channel)
        all = m_channelBoxes[size_t(channel)]->isChecked();
    setBox(m_pAllChannelsBox, all);
}

// Only greys the channel controls out. Their ticks remain, and storeShown writes the channel mask
// whether recording is on or off.
void AlarmPage::OnBnClickedCheckRec()
{
    const bool on = m_pRecordBox->isChecked();
    m_pAllChannelsBox->setEnabled(on);
    m_pChannelGroup->setEnabled(on);
}

void AlarmPage::OnCbnSelchangeComboIO()
{
    const int index = m_pSourceList->currentIndex();
    // A repeat of the index handled last sends no second query.
    if (index == m_lastSource)
        return;
    m_lastSource = index;
    loadParams();
}

void AlarmPage::OnBnClickedCheckOut() { }

void AlarmPage::OnBnClickedCheck4() { }

void AlarmPage::OnBnClickedCheckAll2() { }

int AlarmPage::saveParams()
{
    // Every channel's record goes back; without all of them nothing is sent.
    if (m_channelCount <= 0 || m_records.size() != m_channelCount)
        return 1;
    // Each record starts with its own size as a 32-bit number, written here whatever the query
    // returned.
    for (QByteArray& record : m_records)
        RecordFields::setU32(record, 0, R::Size);
    // An empty source list has the current index -1, so the plain parameter id is used then, on
    // kinds 3 and 4 as well.
    const bool sourced = (m_deviceKind == 3 || m_deviceKind == 4) && m_pSourceList->currentIndex() == 0;
    // Naming the shown input again stores the controls and shows the result, which also marks the
    // switches as unclicked. It must precede the joining below, or the latest edits would not be
    // sent.
    showInput(m_shownInput, true);
    const QByteArray array = RecordFields::joinedRecords(m_records, R::Size);
    return ParamRequests::set(m_handle, sourced ? R::ParamIdSourced : R::ParamId, nullptr, array.constData(),
        int(m_records.size()));
}

void AlarmPage::OnBnClickedButtonCopy()
{
    // Removes a popup left from an earlier click, so that m_pCopy follows a single one.
    delete m_pCopy.data();
    m_pCopy = CopyWidget::openBelow(m_pCopyButton, m_inputCount, m_shownInput);
    connect(m_pCopy->okButton, &QPushButton::clicked, this, &AlarmPage::clickCopyButtonOk);
}

void AlarmPage::clickCopyButtonOk()
{
    if (!m_pCopy)
        return;
    if (m_channelCount <= 0) {
        m_pCopy->close();
        return;
    }
    // One bit per ticked input, leaving out the shown one: ticking the third and fourth inputs
    // gives 4 + 8 = 12. The loop stops below 32 because a wider shift is undefined.
    quint32 targets = 0;
    for (int input = 0; input < m_inputCount && input < CopyWidget::MaxChannels && input < 32; ++input) {
        QCheckBox* box = m_pCopy->channelBoxes[size_t(input)];
        if (!box || !box->isChecked() || input == m_shownInput)
            continue;
        // One change event per target. Being posted, they are delivered once control returns to
        // the event loop, after the records below have been updated.
        QCoreApplication::postEvent(this, new ParamTracking::ParamChangedEvent);
        targets |= quint32(1) << input;
    }
    m_pCopy->copyMask = int(targets);
    // Stores pending edits first, so the copy carries what the controls show and not what was last
    // loaded.
    showInput(m_shownInput, true);
    if (m_shownInput >= 0 && m_shownInput < m_records.size()) {
        // Held by value, so it does not depend on the list while other records in it are being
        // written.
        const QByteArray source = m_records.at(m_shownInput);
        for (int input = 0; input < m_inputCount && input < m_records.size(); ++input) {
            if (input == m_shownInput || !((targets >> input) & 1))
                continue;
            // The channels an input records stay its own.
            copySettings(m_records[input], source, R::Type, R::Size, R::ChannelMask);
        }
    }
    m_pCopy->close();
}
