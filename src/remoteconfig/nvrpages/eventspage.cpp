/*
 * Keeps three exception records in one buffer and moves one of them at a time between that buffer
 * and the controls. initPage comes first: it fills the lists and settles the output count and the
 * value mapping, on which both storing and showing depend. Choosing another kind stores the shown
 * record and then shows the next; loading replaces all the records and shows the chosen one;
 * saving stores the shown one and sends them all.
 */
#include "remoteconfig/nvrpages/eventspage.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/recschedulebox.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/alarmpagecontrols.h"
#include "remoteconfig/nvrpages/alarmrecords.h"
#include "widgets/kvcombobox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

namespace R = DeviceEventRecord;
using namespace AlarmControls;

enum TextNumber {
    TextInfo = 69,
    TextKind = 70,
    TextKindFirst = 71,
    TextKindSecond = 72,
    TextKindThird = 73,
    Text1464 = 1464,
    TextOutput = 1465,
    Text1467 = 1467,
    Text1468 = 1468,
    Text1469 = 1469,
    Text1470 = 1470,
    TextCopy = 1482,
    TextOutputOn = 1483,
    TextOff = 1484,
    TextOn = 1486,
};

constexpr int ByteOutputs = 169;

QString text(int number)
{
    return KVLanguage::text(number);
}

QLabel* fixedLabel(int number, int width, QWidget* parent)
{
    auto* label = new QLabel(text(number), parent);
    label->setFixedSize(width, 23);
    return label;
}

// Joins four bytes, lowest first: 00 01 06 00 gives 0x00060100, which is PlainSubTypeA. Each byte
// is widened before its shift so that the top one cannot run into a sign bit. Without a context
// the result is 0, which matches none of the plain type codes.
quint32 deviceWord(const RemoteDeviceContext* context, int offset)
{
    if (!context)
        return 0;
    return quint32(context->byte(offset)) | quint32(context->byte(offset + 1)) << 8
        | quint32(context->byte(offset + 2)) << 16 | quint32(context->byte(offset + 3)) << 24;
}

} // namespace

void EventsPage::install()
{
    AlarmControls::installForEveryRecorder<EventsPage>(Events);
}

// The records start zeroed and no record counts as shown until the first load, so storeShown does
// nothing before then.
EventsPage::EventsPage(QWidget* parent)
    : ParamDlg(parent)
    , m_records(R::Size * R::Count, '\0')
{
    setObjectName(QStringLiteral("pageWidget"));
    setPageIndex(Events);
    m_pInfoLabel->setText(text(TextInfo));

    m_pKindList = new KvComboBox(this);
    m_pKindList->setFixedSize(200, 23);
    m_pCopyButton = new QPushButton(text(TextCopy), this);
    m_pCopyButton->setFixedSize(160, 23);
    m_pCopyButton->hide();
    auto* kindRow = new QHBoxLayout;
    kindRow->addSpacing(23);
    kindRow->addWidget(fixedLabel(TextKind, 150, this));
    kindRow->addWidget(m_pKindList);
    kindRow->addSpacing(20);
    kindRow->addWidget(m_pCopyButton);
    kindRow->addStretch();

    m_pGroup = new ParamTracking::GroupBox(this);
    m_pGroup->setTitle(text(TextOn));
    // The check box in the group's title is itself a parameter, ReactionOn. Qt disables the
    // controls inside the group while it is off.
    m_pGroup->setCheckable(true);
    m_pOutputLabel = fixedLabel(TextOutput, 115, m_pGroup);
    m_pOutputList = new ParamTracking::ComboBox(m_pGroup);
    m_pOutputList->setFixedSize(135, 23);
    m_pLabel1470 = fixedLabel(Text1470, 150, m_pGroup);
    m_pList1470 = new ParamTracking::ComboBox(m_pGroup);
    m_pList1470->setFixedSize(200, 23);
    m_pLabel1469 = fixedLabel(Text1469, 150, m_pGroup);
    m_pList1469 = new ParamTracking::ComboBox(m_pGroup);
    m_pList1469->setFixedSize(200, 23);
    m_pSwitch1467 = new ParamTracking::CheckBox(m_pGroup);
    m_pSwitch1467->setText(text(Text1467));
    m_pSwitch1468 = new ParamTracking::CheckBox(m_pGroup);
    m_pSwitch1468->setText(text(Text1468));
    // Stands in for the output list on recorders with more than one output; initPage decides which
    // of the two is used.
    m_pOutputCells = cellRow(m_pGroup, 30, 20);
    m_pOutputCells->hide();
    m_pGrid = new QGridLayout;
    m_pGrid->setContentsMargins(10, 10, 10, 10);
    m_pGrid->setVerticalSpacing(8);
    m_pGrid->addWidget(m_pOutputLabel, 0, 0);
    m_pGrid->addWidget(m_pOutputList, 0, 1);
    m_pGrid->addWidget(m_pLabel1470, 1, 0);
    m_pGrid->addWidget(m_pList1470, 1, 1);
    m_pGrid->addWidget(m_pLabel1469, 2, 0);
    m_pGrid->addWidget(m_pList1469, 2, 1);
    m_pGrid->addWidget(m_pSwitch1467, 3, 0, 1, 2);
    m_pGrid->addWidget(m_pSwitch1468, 4, 0, 1, 2);
    auto* groupLayout = new QVBoxLayout(m_pGroup);
    groupLayout->addSpacing(10);
    groupLayout->addLayout(m_pGrid);
    groupLayout->addStretch();

    m_pHiddenSwitch = new ParamTracking::CheckBox(this);
    m_pHiddenSwitch->setText(text(Text1464));
    m_pHiddenSwitch->hide();
    auto* hiddenRow = new QHBoxLayout;
    hiddenRow->addSpacing(6);
    hiddenRow->addWidget(m_pHiddenSwitch);
    hiddenRow->addStretch();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(m_pInfoLabel);
    page->addSpacing(10);
    page->addLayout(kindRow);
    page->addSpacing(16);
    page->addWidget(m_pGroup);
    page->addSpacing(6);
    page->addLayout(hiddenRow);
    page->addStretch();
}

EventsPage::~EventsPage() = default;

// Returns a copy of one record, or an empty array for an index out of range. Changing the copy
// leaves the buffer alone; storeShown puts its own copy back explicitly.
QByteArray EventsPage::record(int index) const
{
    if (index < 0 || index >= R::Count)
        return QByteArray();
    return m_records.mid(qsizetype(index) * R::Size, R::Size);
}

// Fits the page to the recorder. The lists are cleared before they are filled and the signals are
// connected once, so a second call does not double the entries or the slots.
void EventsPage::initPage()
{
    const KVAppSettings* settings = Model_ServiceLocator::appSettings();
    m_valueCondition = EditionRules::eventValues(m_deviceKind, settings && settings->isGalvo);
    // The recorder's own type codes, read as the e-mail page reads them.
    m_deviceWord1 = deviceWord(m_pContext, 0);
    // The second word follows directly, in bytes 4 to 7. Both words are needed for the test of the
    // plain types below.
    m_deviceWord2 = deviceWord(m_pContext, 4);
    m_outputCount = AlarmOutputs::editable(m_pContext ? m_pContext->byte(ByteOutputs) : 0, R::MaxOutputs);

    {
        // Filling an empty combo box changes its index. Once the signals are connected, that would
        // make the page store and switch records in the middle of the set-up.
        const QSignalBlocker blocker(m_pKindList);
        m_pKindList->clear();
        m_pKindList->addItems({ text(TextKindFirst), text(TextKindSecond), text(TextKindThird) });
        m_pKindList->setCurrentIndex(0);
    }
    // The kind list has just been put on its first entry, which edits the last record; this keeps
    // the first load in line with it.
    m_nextRecord = 2;
    {
        const QSignalBlocker blocker(m_pList1470);
        m_pList1470->clear();
        // The list shows the entries whose values it stores.
        const QList<int> numbers = m_valueCondition ? QList<int> { 1499, 1501, 1504, 1505 }
                                                    : QList<int> { 1499, 1500, 1502, 1503 };
        for (int number : numbers)
            m_pList1470->addItem(text(number));
        m_pList1470->setCurrentIndex(0);
    }
    {
        const QSignalBlocker blocker(m_pList1469);
        m_pList1469->clear();
        for (int number : { int(TextOff), 1499, 1500, 1502, 1503 })
            m_pList1469->addItem(text(number));
        m_pList1469->setCurrentIndex(0);
    }
    {
        const QSignalBlocker blocker(m_pOutputList);
        m_pOutputList->clear();
    }
    if (m_outputCount == 0) {
        m_pOutputLabel->hide();
        m_pOutputList->hide();
        m_pLabel1470->hide();
        m_pList1470->hide();
        m_pOutputCells->hide();
    } else if (m_outputCount == 1) {
        // A single output needs just off and on, so the list's index is also the value stored.
        const QSignalBlocker blocker(m_pOutputList);
        m_pOutputList->addItems({ text(TextOff), text(TextOutputOn) });
        m_pOutputList->setCurrentIndex(0);
        m_pOutputCells->hide();
    } else {
        // With several outputs the cells take the list's place in the grid. The list stays empty,
        // and its index of -1 counts as on in followOutput, so the list next to it is not greyed
        // out.
        m_pOutputCells->setCellCount(m_outputCount);
        m_pGrid->removeWidget(m_pOutputList);
        m_pOutputList->hide();
        m_pGrid->addWidget(m_pOutputCells, 0, 1);
        m_pOutputCells->show();
    }
    // Both words must match. This comes after the choice by output count because it overrides it:
    // whatever was made visible above is hidden again.
    m_outputsHidden
        = (m_deviceWord1 == PlainSubTypeA || m_deviceWord1 == PlainSubTypeB) && m_deviceWord2 == PlainType;
    if (m_outputsHidden) {
        m_pOutputLabel->hide();
        m_pOutputList->hide();
        m_pOutputCells->hide();
        m_pLabel1470->hide();
        m_pList1470->hide();
    }
    // The alarm slot skips followOutput while the group is unchecked, so it is also called
    // directly to give the output controls a defined state.
    OnBnClickedCheckAlarm();
    followOutput();

    if (!m_connected) {
        // Connecting again on a later call would run each slot twice for one change.
        m_connected = true;
        connect(m_pKindList, &QComboBox::currentIndexChanged, this, &EventsPage::doChannelComboBoxChanged);
        connect(m_pOutputList, &QComboBox::currentIndexChanged, this, &EventsPage::OnBnClickedCheckOutput);
        connect(m_pGroup, &QGroupBox::clicked, this, &EventsPage::OnBnClickedCheckAlarm);
    }
}

// The list beside the output means something only while an output is driven, so it is enabled for
// any index but 0, the off entry.
void EventsPage::followOutput()
{
    const bool on = m_pOutputList->currentIndex() != 0;
    m_pLabel1470->setEnabled(on);
    m_pList1470->setEnabled(on);
}

void EventsPage::OnBnClickedCheckOutput()
{
    followOutput();
}

// Runs on a click in the group's title and is also called by hand after a record is shown, because
// clicked is not emitted when code sets the check mark. When the group is on, followOutput decides
// about the output's own list.
void EventsPage::OnBnClickedCheckAlarm()
{
    const bool on = m_pGroup->isChecked();
    m_pLabel1469->setEnabled(on);
    m_pList1469->setEnabled(on);
    if (on)
        followOutput();
    update();
}

// Works on a copy of the shown record and changes only the bytes that have a control; the other
// bytes go back as they were.
void EventsPage::storeShown()
{
    if (m_shownRecord < 0 || m_shownRecord >= R::Count)
        return;
    QByteArray record = this->record(m_shownRecord);
    // Reads the byte still in the copy, which is the loaded or last stored value as long as it is
    // asked for before the field is written.
    const auto served = [&record](int offset) { return RecordFields::u8(record, offset); };
    const bool outputListShown = m_outputCount == 1 && !m_outputsHidden;
    // Without the list the output switch goes back as it was loaded.
    if (outputListShown) {
        const quint8 index = entryOf(m_pOutputList, served(R::OutputSwitch));
        // One output has two fields, the switch and the output itself, and both get the same
        // index: off writes 0 and 0, on writes 1 and 1.
        RecordFields::setU8(record, R::OutputSwitch, index);
        RecordFields::setU8(record, R::Outputs, index);
    }
    if (m_outputCount > 1)
        AlarmOutputs::writeMask(record, R::Outputs, m_outputCount, m_pOutputCells->checkedMask());
    // The list's index is translated, not stored as it is. showRecord translates back with the
    // same m_valueCondition, so the flag has to stay the same between showing and storing.
    RecordFields::setU8(record, R::Value1470,
        quint8(
            EditionRules::storedValue(m_pList1470->currentIndex(), m_valueCondition, served(R::Value1470))));
    RecordFields::setU8(record, R::List1469, entryOf(m_pList1469, served(R::List1469)));
    RecordFields::setU8(record, R::ReactionOn, switchValue(m_pGroup, served(R::ReactionOn)));
    RecordFields::setU8(record, R::Switch1468, switchValue(m_pSwitch1468, served(R::Switch1468)));
    RecordFields::setU8(record, R::Switch1467, switchValue(m_pSwitch1467, served(R::Switch1467)));
    // The copy has exactly the length it replaces, so the buffer keeps its size and the other
    // records stay at their offsets; record 2 starts at twice the record size.
    m_records.replace(qsizetype(m_shownRecord) * R::Size, R::Size, record);
}

// Fills the controls from one record without storing what they held, so callers that want to keep
// edits call storeShown first. An index out of range leaves the page as it is.
void EventsPage::showRecord(int index)
{
    if (index < 0 || index >= R::Count)
        return;
    m_shownRecord = index;
    const QByteArray record = this->record(index);
    selectEntry(m_pList1470,
        EditionRules::shownEntry(
            RecordFields::u8(record, R::Value1470), m_valueCondition, m_pList1470->count()));
    selectEntry(m_pList1469, RecordFields::u8(record, R::List1469));
    // The output list has entries only when there is exactly one output; otherwise there is
    // nothing to select.
    if (m_pOutputList->count() > 0)
        selectEntry(m_pOutputList, RecordFields::u8(record, R::OutputSwitch));
    if (m_outputCount > 1)
        m_pOutputCells->setCheckedMask(AlarmOutputs::maskOf(record, R::Outputs, m_outputCount));
    showSwitch(m_pGroup, RecordFields::u8(record, R::ReactionOn));
    showSwitch(m_pSwitch1468, RecordFields::u8(record, R::Switch1468));
    showSwitch(m_pSwitch1467, RecordFields::u8(record, R::Switch1467));
    // The switches have been set by code, so the enabled states must be brought up to date here.
    OnBnClickedCheckAlarm();
}

// Moving from the first kind to the third writes the controls into record 2 and then shows record
// 0. Storing has to come first, because showRecord overwrites both the controls and m_shownRecord.
void EventsPage::doChannelComboBoxChanged()
{
    const int next = R::recordOfEntry(m_pKindList->currentIndex());
    if (next < 0)
        return;
    m_nextRecord = next;
    storeShown();
    showRecord(m_nextRecord);
}

int EventsPage::loadParams()
{
    if (!m_handle)
        return 1;
    // Only a load that succeeded replaces the records.
    QByteArray served(m_records.size(), '\0');
    const int result
        = ParamRequests::query(m_handle, R::ParamId, nullptr, nullptr, 0, served.data(), R::Size, R::Count);
    // On failure the page is disabled and the records keep their former content. A missing handle
    // returns earlier and leaves the page's state alone.
    if (result != 0) {
        setEnabled(false);
        return result;
    }
    m_records = served;
    // Nothing is stored first, so a reload drops the edits on screen. The kind that was chosen
    // stays chosen.
    showRecord(m_nextRecord);
    // Set after the controls have been filled, so on a first load that filling comes before
    // tracking is switched on here.
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

int EventsPage::saveParams()
{
    if (!m_handle)
        return 1;
    // Only the shown record can differ from the buffer, since the others were stored when the kind
    // was changed. It is then shown again from its stored bytes, so the controls match what is
    // sent.
    storeShown();
    showRecord(m_shownRecord);
    return ParamRequests::set(m_handle, R::ParamId, nullptr, m_records.constData(), R::Count);
}
