/*
 * Edits the video diagnosis settings of a recorder, holding one byte record per channel and
 * showing one channel at a time. The constructor builds the controls, initPage fits them to the
 * connected device, and loadParams fetches the records of all channels in one query. From then on
 * the controls hold the edits of the shown channel until storeChannel writes them into its record,
 * which happens before another channel is shown, before a copy and before a save. saveParams then
 * sends all the records back together. Bytes that no control covers stay in the records and return
 * as they were loaded.
 */
#include "remoteconfig/nvrpages/avdpage.h"

#include "common/kvlanguage.h"
#include "remoteconfig/common/copywidget.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/recschedulebox.h"
#include "remoteconfig/common/servedvalue.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/alarmpagecontrols.h"
#include "remoteconfig/nvrpages/alarmrecords.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

namespace R = VideoDiagnosisRecord;
using namespace AlarmControls;

// The values are the numbers text() hands to KVLanguage::text, so they have to match its table;
// the order of the entries here means nothing.
enum TextNumber {
    TextSensitivity = 348,
    TextInfo = 1397,
    TextTypes = 1399,
    TextRecord = 1461,
    Text1462 = 1462,
    TextAllChannels = 1463,
    Text1464 = 1464,
    TextOutput = 1465,
    Text1467 = 1467,
    Text1468 = 1468,
    Text1469 = 1469,
    Text1470 = 1470,
    TextChannelItem = 1479,
    TextChannel = 1481,
    TextCopy = 1482,
    TextOff = 1485,
    TextOn = 1486,
};

// Indexes of bytes in the device context: the number of alarm outputs, and the divisor that turns
// the channel count into the number of channels the page lists.
constexpr int ByteOutputs = 169;
constexpr int ByteDivisor = 235;
// Text of the type box of each bit, and whether older recorders offer it.
constexpr int TypeTexts[R::TypeCount] = { 1407, 1408, 1400, 1401, 1402, 1403, 1404, 1405 };
// Bits 0 to 3 keep their boxes on every recorder; initPage hides those of bits 4 to 7 when
// m_deviceKind is 0.
constexpr int OlderTypes = 4;

QString text(int number)
{
    return KVLanguage::text(number);
}

// Entries appear in the order of the numbers given. showChannel selects an entry by the byte in
// the record, so reordering a list would give stored values another meaning. An empty list of
// numbers is allowed; the output list starts that way and is filled by initPage.
ParamTracking::ComboBox* listOf(QWidget* parent, std::initializer_list<int> numbers)
{
    auto* list = new ParamTracking::ComboBox(parent);
    list->setFixedSize(180, 23);
    for (int number : numbers)
        list->addItem(text(number));
    list->setCurrentIndex(0);
    return list;
}

ParamTracking::CheckBox* switchOf(QWidget* parent, int number)
{
    auto* box = new ParamTracking::CheckBox(parent);
    box->setText(text(number));
    return box;
}

} // namespace

// Registers the page under AVD, the same page number the constructor passes to setPageIndex.
void AVDPage::install()
{
    AlarmControls::installForEveryRecorder<AVDPage>(AVD);
}

// Builds each control once, without asking anything of the device. Whatever depends on the number
// of channels or outputs, or on the kind of recorder, is left to initPage, and the values come
// with loadParams.
AVDPage::AVDPage(QWidget* parent)
    : ParamDlg(parent)
{
    setObjectName(QStringLiteral("pageWidget"));
    setPageIndex(AVD);
    m_pInfoLabel->setText(text(TextInfo));

    m_pChannelList = new ParamTracking::ComboBox(this);
    m_pChannelList->setFixedSize(135, 23);
    m_pCopyButton = new QPushButton(text(TextCopy), this);
    m_pCopyButton->setFixedSize(120, 23);
    auto* channelLabel = new QLabel(text(TextChannel), this);
    channelLabel->setFixedSize(115, 23);
    auto* channelRow = new QHBoxLayout;
    channelRow->addSpacing(8);
    channelRow->addWidget(channelLabel);
    channelRow->addWidget(m_pChannelList);
    channelRow->addSpacing(50);
    channelRow->addWidget(m_pCopyButton);
    channelRow->addStretch();

    auto* scaleRow = new QHBoxLayout;
    scaleRow->setSpacing(0);
    scaleRow->addSpacing(130);
    // Five marks of 40 pixels make 200, the fixed width of the slider below, so the two widths
    // have to change together.
    for (int step = 1; step <= 5; ++step) {
        auto* mark = new QLabel(QString::number(step), this);
        mark->setFixedSize(40, 23);
        scaleRow->addWidget(mark);
    }
    scaleRow->addStretch();

    m_pSensitivity = new ParamTracking::Slider(Qt::Horizontal, this);
    // The slider forces a value into this range: a served 9 would show as 5 and a served 0 as 1.
    // storeChannel therefore does not write the slider back unless it was used.
    m_pSensitivity->setRange(1, 5);
    m_pSensitivity->setValue(1);
    m_pSensitivity->setFixedWidth(200);
    auto* sensitivityLabel = new QLabel(text(TextSensitivity), this);
    sensitivityLabel->setFixedWidth(120);
    auto* sensitivityRow = new QHBoxLayout;
    sensitivityRow->addSpacing(8);
    sensitivityRow->addWidget(sensitivityLabel);
    sensitivityRow->addWidget(m_pSensitivity);
    sensitivityRow->addStretch();

    auto* typeGroup = new ParamTracking::GroupBox(this);
    typeGroup->setTitle(text(TextTypes));
    typeGroup->setCheckable(false);
    m_pTypeGrid = new QGridLayout(typeGroup);
    m_pTypeGrid->setContentsMargins(15, 15, 15, 15);
    m_pTypeGrid->setHorizontalSpacing(30);
    m_pTypeGrid->setVerticalSpacing(8);
    // A box's index is its bit in the type mask. Two boxes share a row, so bit 5 lands in row 2,
    // column 1.
    for (int bit = 0; bit < R::TypeCount; ++bit) {
        m_typeBoxes[size_t(bit)] = switchOf(typeGroup, TypeTexts[bit]);
        m_pTypeGrid->addWidget(m_typeBoxes[size_t(bit)], bit / 2, bit % 2);
    }

    m_pAlarmGroup = new ParamTracking::GroupBox(this);
    m_pAlarmGroup->setTitle(text(TextOn));
    // Unchecking a checkable group box disables the controls inside it, but they keep their values
    // and storeChannel still reads them, so switching the alarm off does not lose its settings.
    m_pAlarmGroup->setCheckable(true);
    m_pList1469 = listOf(m_pAlarmGroup, { 1484, 1499, 1500, 1502, 1503 });
    m_pList1470 = listOf(m_pAlarmGroup, { 1499, 1500, 1502, 1503 });
    m_pList1462 = listOf(m_pAlarmGroup, { 1501, 1504, 1505, 1507 });
    m_pSwitch1464 = switchOf(m_pAlarmGroup, Text1464);
    m_pSwitch1467 = switchOf(m_pAlarmGroup, Text1467);
    m_pSwitch1468 = switchOf(m_pAlarmGroup, Text1468);
    auto* settings = new QGridLayout;
    settings->setHorizontalSpacing(30);
    settings->setVerticalSpacing(8);
    settings->addWidget(new QLabel(text(Text1469), m_pAlarmGroup), 0, 0);
    settings->addWidget(m_pList1469, 0, 1);
    settings->addWidget(m_pSwitch1464, 0, 2);
    settings->addWidget(new QLabel(text(Text1470), m_pAlarmGroup), 1, 0);
    settings->addWidget(m_pList1470, 1, 1);
    settings->addWidget(m_pSwitch1467, 1, 2);
    settings->addWidget(new QLabel(text(Text1462), m_pAlarmGroup), 2, 0);
    settings->addWidget(m_pList1462, 2, 1);
    settings->addWidget(m_pSwitch1468, 2, 2);

    m_pOutputList = listOf(m_pAlarmGroup, {});
    m_pOutputCells = cellRow(m_pAlarmGroup, 30, 20);
    auto* outputLabel = new QLabel(text(TextOutput), m_pAlarmGroup);
    outputLabel->setFixedWidth(120);
    auto* outputRow = new QHBoxLayout;
    outputRow->addWidget(outputLabel);
    outputRow->addSpacing(30);
    outputRow->addWidget(m_pOutputList);
    outputRow->addWidget(m_pOutputCells);
    outputRow->addStretch();
    m_pRecordBox = switchOf(m_pAlarmGroup, TextRecord);
    m_pRecordCells = cellRow(m_pAlarmGroup, 24, 24);
    auto* alarmLayout = new QVBoxLayout(m_pAlarmGroup);
    alarmLayout->setContentsMargins(10, 10, 10, 10);
    alarmLayout->setSpacing(5);
    alarmLayout->addLayout(settings);
    alarmLayout->addLayout(outputRow);
    alarmLayout->addWidget(m_pRecordBox);
    alarmLayout->addWidget(m_pRecordCells);

    m_pRecordGroup = new ParamTracking::GroupBox(this);
    m_pRecordGroup->setTitle(text(TextRecord));
    m_pRecordGroup->setCheckable(true);
    m_pAllChannelsBox = switchOf(m_pRecordGroup, TextAllChannels);
    auto* recordGrid = new QGridLayout(m_pRecordGroup);
    recordGrid->setContentsMargins(7, 7, 7, 7);
    recordGrid->setSpacing(3);
    recordGrid->addWidget(m_pAllChannelsBox, 0, 0, 1, 8);
    // Row 0 belongs to the box for all channels, hence the 1 added to the row: channel 10 sits in
    // row 2, column 2.
    for (int channel = 0; channel < MaxChannelBoxes; ++channel) {
        auto* box = recordChannelBox(m_pRecordGroup, channel);
        m_channelBoxes[size_t(channel)] = box;
        recordGrid->addWidget(box, 1 + channel / 8, channel % 8);
    }
    m_pRecordGroup->hide();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(15);
    page->addWidget(m_pInfoLabel);
    page->addLayout(channelRow);
    page->addLayout(scaleRow);
    page->addLayout(sensitivityRow);
    page->addWidget(typeGroup);
    page->addWidget(m_pAlarmGroup);
    page->addWidget(m_pRecordGroup);
    page->addStretch();
}

// The copy popup may still be open when the page goes. If it has already been destroyed, the
// QPointer is null and the delete does nothing.
AVDPage::~AVDPage()
{
    delete m_pCopy.data();
}

// Returns null for a bit outside the mask. Boxes hidden for older recorders are still returned.
ParamTracking::CheckBox* AVDPage::typeBox(int bit) const
{
    return bit >= 0 && bit < R::TypeCount ? m_typeBoxes[size_t(bit)] : nullptr;
}

// Fits the controls to the device and may run again for another one. It leaves the records alone;
// loadParams fills them and the controls.
void AVDPage::initPage()
{
    const int reported = m_pContext ? m_pContext->byte(ByteOutputs) : 0;
    m_outputCount = AlarmOutputs::editable(reported, R::MaxOutputs);
    // With at most one output an off/on list is enough; with more, each editable output gets a
    // cell. showChannel and storeChannel test the same context byte, and the three tests must
    // agree, or the hidden control would be the one written to the record.
    if (reported <= 1) {
        {
            // Refilling the list moves its current index. Without the blocker its listeners would
            // take that for a choice by the operator.
            const QSignalBlocker blocker(m_pOutputList);
            m_pOutputList->clear();
            m_pOutputList->addItems({ text(TextOff), text(TextOn) });
            m_pOutputList->setCurrentIndex(0);
        }
        m_pOutputList->show();
        m_pOutputCells->hide();
    } else {
        m_pOutputList->hide();
        m_pOutputCells->setCellCount(m_outputCount);
        m_pOutputCells->show();
    }
    // One cell per channel, as far as the record's 32-bit mask reaches.
    m_pRecordCells->setCellCount(qBound(0, m_channelCount, int(MaxChannelBoxes)));

    int divisor = m_pContext ? m_pContext->byte(ByteDivisor) : 1;
    // A missing context gives 1 and a reported 0 is treated as 1, which keeps the division below
    // defined. With 16 channels and a divisor of 2 the list offers channels 1 to 8.
    if (divisor == 0)
        divisor = 1;
    {
        // On a second run OnComboChannelChanged is already connected, and the refill would make it
        // store the controls into a record while the list is being rebuilt.
        const QSignalBlocker blocker(m_pChannelList);
        m_pChannelList->clear();
        for (int channel = 0; channel < m_channelCount / divisor; ++channel)
            m_pChannelList->addItem(text(TextChannelItem) + QString::number(channel + 1), channel);
        m_pChannelList->setCurrentIndex(m_pChannelList->count() > 0 ? 0 : -1);
    }

    for (int channel = 0; channel < MaxChannelBoxes; ++channel) {
        QCheckBox* box = m_channelBoxes[size_t(channel)];
        if (channel < m_channelCount) {
            // m_connected is set further down, so this loop has to come first; otherwise the boxes
            // would never be connected. On later runs the test prevents a second connection, which
            // would call the slot twice per click.
            if (!m_connected)
                connect(box, &QCheckBox::clicked, this, &AVDPage::OnClickBtnChannel);
        } else {
            box->hide();
        }
    }

    if (m_deviceKind == 0) {
        // Older recorders watch only the first four types; the other boxes stay in the list so
        // that their bits go back as loaded.
        for (int bit = OlderTypes; bit < R::TypeCount; ++bit) {
            m_typeBoxes[size_t(bit)]->hide();
            m_pTypeGrid->removeWidget(m_typeBoxes[size_t(bit)]);
        }
    }

    if (!m_connected) {
        m_connected = true;
        connect(m_pChannelList, &QComboBox::currentIndexChanged, this, &AVDPage::OnComboChannelChanged);
        connect(m_pAllChannelsBox, &QCheckBox::clicked, this, &AVDPage::OnClickBtnSelAll);
        connect(m_pCopyButton, &QPushButton::clicked, this, &AVDPage::OnClickBtnCopy);
        connect(m_pRecordBox, &QCheckBox::clicked, this, &AVDPage::OnChkRecordStatusChange);
    }
}

// Returns null for an index without a record, such as -1 before the first load. The pointer leads
// into m_records and is good only until that list is changed, so callers fetch it anew each time.
QByteArray* AVDPage::recordOf(int index)
{
    return index >= 0 && index < m_records.size() ? &m_records[index] : nullptr;
}

// Fills the controls from the record of the channel selected in the list and remembers that
// channel in m_shownIndex. Edits still in the controls are overwritten, so a caller that wants to
// keep them runs storeChannel first. Without a record for the selection, both the controls and
// m_shownIndex stay as they are.
void AVDPage::showChannel()
{
    const int index = m_pChannelList->currentIndex();
    const QByteArray* held = recordOf(index);
    if (!held)
        return;
    const QByteArray& record = *held;
    showSwitch(m_pAlarmGroup, RecordFields::u8(record, R::AlarmOn));
    selectEntry(m_pList1469, RecordFields::u8(record, R::List1469));
    selectEntry(m_pList1470, RecordFields::u8(record, R::List1470));
    const quint32 types = RecordFields::u32(record, R::Types);
    for (int bit = 0; bit < R::TypeCount; ++bit)
        setBox(m_typeBoxes[size_t(bit)], (types >> bit) & 1);
    {
        const QSignalBlocker blocker(m_pSensitivity);
        ServedValue::watch(m_pSensitivity);
        m_pSensitivity->setValue(RecordFields::u8(record, R::Sensitivity));
        // Cleared after setValue, so that filling the slider does not count as use. Until the
        // operator touches it, storeChannel leaves the served byte alone.
        ServedValue::setUsed(m_pSensitivity, false);
    }
    if (m_pContext && m_pContext->byte(ByteOutputs) > 1)
        m_pOutputCells->setCheckedMask(AlarmOutputs::maskOf(record, R::Outputs, m_outputCount));
    else
        selectEntry(m_pOutputList, RecordFields::u8(record, R::Outputs));
    // A mask with bit 31 set becomes a negative int here; storeChannel casts it back to quint32,
    // which restores the same bits.
    m_pRecordCells->setCheckedMask(int(RecordFields::u32(record, R::RecordChannels)));
    showSwitch(m_pRecordBox, RecordFields::u8(record, R::RecordOn));
    // The clicked signal comes from the operator only, not from setting the box in code, so
    // OnChkRecordStatusChange does not run here and the cells have to be enabled or disabled
    // directly.
    m_pRecordCells->setEnabled(m_pRecordBox->isChecked());
    selectEntry(m_pList1462, RecordFields::u8(record, R::List1462));
    showSwitch(m_pSwitch1467, RecordFields::u8(record, R::Switch1467));
    showSwitch(m_pSwitch1468, RecordFields::u8(record, R::Switch1468));
    showSwitch(m_pSwitch1464, RecordFields::u8(record, R::Switch1464));
    // Set last, once the controls really show this channel, because storeChannel writes them to
    // whatever record this index names.
    m_shownIndex = index;
}

// Writes the controls into the record named by m_shownIndex, not the one selected in the list:
// during a channel change the list has already moved on while the controls still hold the previous
// channel. Nothing is sent to the recorder. Before the first load there is no record and the call
// does nothing.
void AVDPage::storeChannel()
{
    QByteArray* held = recordOf(m_shownIndex);
    if (!held)
        return;
    QByteArray& record = *held;
    const auto served = [&record](int offset) { return RecordFields::u8(record, offset); };
    RecordFields::setU8(record, R::AlarmOn, switchValue(m_pAlarmGroup, served(R::AlarmOn)));
    RecordFields::setU8(record, R::List1469, entryOf(m_pList1469, served(R::List1469)));
    RecordFields::setU8(record, R::List1470, entryOf(m_pList1470, served(R::List1470)));
    // Boxes 0 and 2 checked give 1 + 4 = 5. Hidden boxes are counted too; showChannel set them
    // from the record, so their bits come back unchanged.
    quint32 types = 0;
    for (int bit = 0; bit < R::TypeCount; ++bit) {
        if (m_typeBoxes[size_t(bit)]->isChecked())
            types |= quint32(1) << bit;
    }
    RecordFields::setU32(
        record, R::Types, mergedMask(RecordFields::u32(record, R::Types), types, lowBits(R::TypeCount)));
    // The sensitivity goes back as it came (also one the slider cannot show) until the operator
    // moves the slider; then the slider's value, also when moved back to where it stood.
    if (ServedValue::used(m_pSensitivity))
        RecordFields::setU8(record, R::Sensitivity, quint8(m_pSensitivity->value()));
    if (m_pContext && m_pContext->byte(ByteOutputs) > 1)
        AlarmOutputs::writeMask(record, R::Outputs, m_outputCount, m_pOutputCells->checkedMask());
    else
        RecordFields::setU8(record, R::Outputs, entryOf(m_pOutputList, served(R::Outputs)));
    // With more channels than the mask holds there are no cells to read it from.
    if (m_pRecordCells->cellCount() > 0)
        RecordFields::setU32(record, R::RecordChannels,
            mergedMask(RecordFields::u32(record, R::RecordChannels), quint32(m_pRecordCells->checkedMask()),
                lowBits(m_pRecordCells->cellCount())));
    RecordFields::setU8(record, R::RecordOn, switchValue(m_pRecordBox, served(R::RecordOn)));
    RecordFields::setU8(record, R::List1462, entryOf(m_pList1462, served(R::List1462)));
    RecordFields::setU8(record, R::Switch1467, switchValue(m_pSwitch1467, served(R::Switch1467)));
    RecordFields::setU8(record, R::Switch1468, switchValue(m_pSwitch1468, served(R::Switch1468)));
    RecordFields::setU8(record, R::Switch1464, switchValue(m_pSwitch1464, served(R::Switch1464)));
}

// Replaces all records with those of the recorder, dropping edits not yet saved. Returns 0 on
// success, 1 without a connection or channels, and otherwise the error of the query, in which case
// the page is disabled.
int AVDPage::loadParams()
{
    if (!m_handle || m_channelCount <= 0)
        return 1;
    QByteArray buffer(qsizetype(m_channelCount) * R::Size, '\0');
    const ParamSelector selector = RecordFields::allChannels();
    const int result = ParamRequests::query(
        m_handle, R::ParamId, &selector, nullptr, 0, buffer.data(), R::Size, m_channelCount);
    if (result != 0) {
        // A refused query leaves the records as the last good load had them.
        setEnabled(false);
        return result;
    }
    m_records.clear();
    for (int channel = 0; channel < m_channelCount; ++channel)
        m_records.append(RecordFields::recordAt(buffer.constData(), buffer.size(), channel, R::Size));
    // Only the first load selects a channel. Later loads keep the operator's selection and show
    // its fresh record.
    if (m_shownIndex < 0) {
        const QSignalBlocker blocker(m_pChannelList);
        m_pChannelList->setCurrentIndex(m_pChannelList->count() > 0 ? 0 : -1);
        m_shownIndex = m_pChannelList->currentIndex();
    }
    showChannel();
    // Tracking starts after showChannel has filled the controls. Enabling the page comes last and
    // also undoes the disabling by an earlier refused load.
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

int AVDPage::saveParams()
{
    // The record count differs from the channel count before the first successful load, so an
    // unloaded page cannot send anything.
    if (!m_handle || m_channelCount <= 0 || m_records.size() != m_channelCount)
        return 1;
    // The edits of the shown channel exist only in the controls until now; the records of other
    // channels were updated when the operator left them.
    storeChannel();
    const QByteArray array = RecordFields::joinedRecords(m_records, R::Size);
    return ParamRequests::set(m_handle, R::ParamId, nullptr, array.constData(), int(m_records.size()));
}

// The order matters: showChannel first would overwrite the controls and move m_shownIndex, and the
// edits of the channel being left would be lost. An index of -1 means the list has no selection.
void AVDPage::OnComboChannelChanged(int index)
{
    if (index == -1)
        return;
    storeChannel();
    showChannel();
}

void AVDPage::OnComboTypeChanged(int index)
{
    Q_UNUSED(index);
}

void AVDPage::OnClickBtnSelAll()
{
    const bool all = m_pAllChannelsBox->isChecked();
    for (int channel = 0; channel < m_channelCount && channel < MaxChannelBoxes; ++channel) {
        QCheckBox* box = m_channelBoxes[size_t(channel)];
        if (box->isChecked() != all)
            setBox(box, all);
    }
}

// Keeps the box for all channels in step with the single ones. The loop stops at the first
// unchecked box, and with no channels the result is unchecked.
void AVDPage::OnClickBtnChannel()
{
    bool all = m_channelCount > 0;
    for (int channel = 0; channel < m_channelCount && channel < MaxChannelBoxes && all; ++channel)
        all = m_channelBoxes[size_t(channel)]->isChecked();
    setBox(m_pAllChannelsBox, all);
}

void AVDPage::OnClickBtnCopy()
{
    if (m_channelCount <= 0)
        return;
    // At most one popup exists at a time. Deleting the old one also clears the QPointer, and if
    // there was none the delete does nothing.
    delete m_pCopy.data();
    m_pCopy = CopyWidget::openBeside(m_pCopyButton, m_channelCount, m_pChannelList->currentIndex());
    connect(m_pCopy->okButton, &QPushButton::clicked, this, &AVDPage::OnClickCopyButtonOk);
}

void AVDPage::OnClickCopyButtonOk()
{
    if (!m_pCopy)
        return;
    const int current = m_pChannelList->currentIndex();
    const QList<int> targets = m_pCopy->copyTargets(m_channelCount, current, this);
    // The copy is taken from the record, so the edits in the controls must be stored first, or the
    // targets would get the old settings. The targets change only in m_records; the recorder
    // receives them with the next saveParams.
    storeChannel();
    // The channels a target records stay its own.
    copySettingsTo(m_records, current, targets, R::CopiedFrom, R::Size, R::RecordChannels);
    m_pCopy->close();
}

void AVDPage::OnChkRecordStatusChange()
{
    m_pRecordCells->setEnabled(m_pRecordBox->isChecked());
}
