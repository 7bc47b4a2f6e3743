/*
 * Shows and edits the recorder's cloud storage settings and starts the activation of the cloud
 * account. initPage() takes the cloud type from the context, which picks one of two record forms,
 * and drops the row that belongs to the other form, so it has to run before loadParams() and
 * saveParams(), which follow the same choice. A load keeps the whole record as served and fills
 * the fields from it; a save writes the fields back into that copy, so bytes without a field
 * return unchanged. The activation runs through m_activation, and its outcome comes back as an
 * event.
 */
#include "remoteconfig/nvrpages/cloudstoragepage.h"

#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/recschedulebox.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/nvrpages/alarmpagecontrols.h"
#include "remoteconfig/nvrpages/cloudrecords.h"
#include "remoteconfig/nvrpages/servicepageforms.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <bit>

namespace {

using namespace CloudRecords;
using namespace ServicePageForms;

constexpr int TextInfo = 26;
constexpr int TextEnable = 27;
constexpr int TextChoice = 28;
constexpr int TextSwitch = 29;
constexpr int TextShortText = 30;
constexpr int TextSelectionFirst = 32;
constexpr int TextSelectionSecond = 33;
constexpr int TextSelection = 34;
constexpr int TextAddress = 35;
constexpr int TextActivate = 36;
constexpr int TextEmail = 37;
constexpr int TextChannelHeader = 38;
constexpr int TextChannels = 1481;
constexpr int TextTooManyChannels = 1762;
// The position in this table is the value stored in the record: text 1506 stands at position 1 and
// is saved as 1. A new text therefore belongs at the end, and position 0 is the choice for which
// saveParams() limits the number of channels.
constexpr int ChoiceTexts[] = { 1504, 1506, 1507, 1508, 1509, 1510, 1511 };

} // namespace

// Builds the rows of both record forms, since the cloud type is not known until initPage(). Both
// records start as zeros at their full size, so record() and the setters have a buffer to work on
// before the first load.
CloudStoragePage::CloudStoragePage(QWidget* parent)
    : ParamDlg(parent)
    , m_activation(this, RemoteTestCloudStorage, parent)
    , m_longRecord(CloudStorageRecord::Size, '\0')
    , m_basicRecord(CloudStorageBasicRecord::Size, '\0')
{
    setObjectName(QStringLiteral("pageWidget"));
    setPageIndex(Cloud);
    m_pInfoLabel->setText(text(TextInfo));

    m_pEnableList = new ParamTracking::ComboBox(this);
    m_pSelectionList = new ParamTracking::ComboBox(this);
    m_pChannelRow = new RecScheduleBox(this, 0);
    m_pChannelRow->setFirstNumber(1);
    m_pChannelRow->setHeaderText(text(TextChannelHeader));
    m_pChannelRow->setHeaderWidth(28);
    m_pChannelRow->setCellSize(24, 23);
    m_pChannelRow->setCellStyleSheet(QStringLiteral(":checked {background-color: green;}"));
    m_pChoiceList = new ParamTracking::ComboBox(this);
    m_pSwitchList = new ParamTracking::ComboBox(this);
    m_pShortTextEdit = new ParamTracking::LineEdit(this, CloudStorageRecord::ShortTextWidth);
    m_pAddressEdit = new ParamTracking::LineEdit(this, CloudStorageBasicRecord::AddressWidth);

    m_pGrid = new QGridLayout;
    m_pGrid->setContentsMargins(40, 0, 0, 0);
    m_pGrid->setVerticalSpacing(8);
    m_pGrid->setHorizontalSpacing(10);
    m_pSelectionLabel = fixedLabel(text(TextSelection), this, 150);
    m_pAddressLabel = fixedLabel(text(TextAddress), this, 150);
    const std::pair<QLabel*, QWidget*> rows[] = { { fixedLabel(text(TextEnable), this, 150), m_pEnableList },
        { m_pSelectionLabel, m_pSelectionList }, { fixedLabel(text(TextChannels), this, 150), m_pChannelRow },
        { fixedLabel(text(TextChoice), this, 150), m_pChoiceList },
        { fixedLabel(text(TextSwitch), this, 150), m_pSwitchList },
        { fixedLabel(text(TextShortText), this, 150), m_pShortTextEdit },
        { m_pAddressLabel, m_pAddressEdit } };
    int row = 0;
    for (const auto& entry : rows) {
        // The channel row keeps the size its cells give it; a fixed width of 180 would not hold a
        // row of cells 24 wide beyond the seventh.
        if (entry.second != m_pChannelRow)
            entry.second->setFixedSize(180, 23);
        m_pGrid->addWidget(entry.first, row, 0);
        m_pGrid->addWidget(entry.second, row, 1, Qt::AlignLeft);
        ++row;
    }

    m_pActivateButton = new QPushButton(text(TextActivate), this);
    m_pEmailButton = new QPushButton(text(TextEmail), this);
    auto* buttons = indentedRow(40);
    buttons->addWidget(m_pActivateButton);
    buttons->addSpacing(20);
    buttons->addWidget(m_pEmailButton);
    buttons->addStretch();

    auto* page = pageColumn(this, m_pInfoLabel, 40);
    page->addLayout(m_pGrid);
    page->addSpacing(30);
    page->addLayout(buttons);
    page->addStretch();

    // Connected before the list is filled, so filling it already sets the fields.
    connect(m_pEnableList, &QComboBox::currentIndexChanged, this, &CloudStoragePage::OnCurrentIndexChanged);
}

CloudStoragePage::~CloudStoragePage() = default;

// Before initPage() the cloud type is 0, so this gives the basic record.
const QByteArray& CloudStoragePage::record() const
{
    return longForm() ? m_longRecord : m_basicRecord;
}

// Removing a widget from a layout neither hides nor deletes it, hence the two hide() calls. The
// widgets stay children of the page, so their pointers remain valid for OnCurrentIndexChanged(),
// which still sets their enabled state. Nothing in this class puts a row back.
void CloudStoragePage::takeRowOut(QLabel* label, QWidget* field)
{
    m_pGrid->removeWidget(label);
    m_pGrid->removeWidget(field);
    label->hide();
    field->hide();
}

void CloudStoragePage::initPage()
{
    m_cloudType = CloudRecords::cloudType(m_pContext);
    fillOffOn(m_pEnableList);
    {
        const QSignalBlocker blocker(m_pChoiceList);
        m_pChoiceList->clear();
        for (int number : ChoiceTexts)
            m_pChoiceList->addItem(text(number));
        m_pChoiceList->setCurrentIndex(0);
    }
    fillOffOn(m_pSwitchList);
    if (longForm()) {
        const QSignalBlocker blocker(m_pSelectionList);
        m_pSelectionList->clear();
        // The low four bits name the selection on offer: 0 gives both items, 1 the first, 2 the
        // second, and a higher value leaves the list empty. Without a context both are offered.
        // Each item carries its record value as data because its position is no guide: with 2 on
        // offer, the item at position 0 has the value 1.
        const int offered = m_pContext ? (m_pContext->byte(ByteSelection) & 0x0F) : 0;
        if (offered == 0 || offered == 1)
            m_pSelectionList->addItem(text(TextSelectionFirst), 0);
        if (offered == 0 || offered == 2)
            m_pSelectionList->addItem(text(TextSelectionSecond), 1);
        m_pSelectionList->setCurrentIndex(0);
        takeRowOut(m_pAddressLabel, m_pAddressEdit);
    } else {
        takeRowOut(m_pSelectionLabel, m_pSelectionList);
    }
    m_pChannelRow->setCellCount(m_channelCount);
    // Called directly because the signal comes only when the index changes, while the fields must
    // match the switch in either case.
    OnCurrentIndexChanged(m_pEnableList->currentIndex());
}

void CloudStoragePage::OnCurrentIndexChanged(int index)
{
    // A value the list does not show (no item) is one the recorder has switched on somehow.
    const bool on = index != 0;
    // Switching storage off also disables the activation and the button to the e-mail page. The
    // list includes the row taken out by initPage(), so it needs no case for the record form.
    for (QWidget* field : { static_cast<QWidget*>(m_pChoiceList), static_cast<QWidget*>(m_pSwitchList),
             static_cast<QWidget*>(m_pSelectionList), static_cast<QWidget*>(m_pShortTextEdit),
             static_cast<QWidget*>(m_pAddressEdit), static_cast<QWidget*>(m_pChannelRow),
             static_cast<QWidget*>(m_pActivateButton), static_cast<QWidget*>(m_pEmailButton) })
        field->setEnabled(on);
}

int CloudStoragePage::loadParams()
{
    // A load during a running activation would refill the fields and enable the page again under
    // it. It is turned down with 1, before any request is sent and with record and fields left
    // alone.
    if (m_activation.awaited())
        return 1;
    int result = 0;
    if (longForm()) {
        // Only a load that succeeded replaces the record: the bytes the page does not show go
        // back as the recorder last served them.
        QByteArray served(CloudStorageRecord::Size, '\0');
        // Each record begins with its own length, which is filled in before the query as well as
        // before the save.
        RecordFields::setU32(served, 0, CloudStorageRecord::Size);
        result = ParamRequests::query(m_handle, CloudStorageRecord::ParamId, nullptr, served.data(),
            CloudStorageRecord::Size, nullptr, 0, 0);
        if (result == 0) {
            m_longRecord = served;
            const QByteArray& r = m_longRecord;
            selectQuietly(m_pEnableList, RecordFields::u8(r, CloudStorageRecord::OffsetEnable));
            // The cast to int keeps all 32 bits: a mask of 0x80000000 becomes a negative number
            // here and turns back into the same mask through the quint32 cast in saveParams().
            m_pChannelRow->setCheckedMask(int(RecordFields::u32(r, CloudStorageRecord::OffsetChannels)));
            selectQuietly(m_pChoiceList, RecordFields::u8(r, CloudStorageRecord::OffsetChoice));
            selectQuietly(m_pSwitchList, RecordFields::u8(r, CloudStorageRecord::OffsetSwitch));
            m_pShortTextEdit->setText(RecordFields::text(
                r, CloudStorageRecord::OffsetShortText, CloudStorageRecord::ShortTextWidth));
            // A selection the list does not offer shows no item and goes back as it came.
            selectQuietly(m_pSelectionList,
                m_pSelectionList->findData(int(RecordFields::u8(r, CloudStorageRecord::OffsetSelection))));
        }
    } else {
        QByteArray served(CloudStorageBasicRecord::Size, '\0');
        RecordFields::setU32(served, 0, CloudStorageBasicRecord::Size);
        result = ParamRequests::query(m_handle, CloudStorageBasicRecord::ParamId, nullptr, served.data(),
            CloudStorageBasicRecord::Size, nullptr, 0, 0);
        if (result == 0) {
            m_basicRecord = served;
            const QByteArray& r = m_basicRecord;
            // These limit calls belong to the basic form alone, and their order around
            // setCheckedMask() matters: the check limit is set to 0 before the recorder's mask
            // goes in and to 1 once it is shown. The long form has no such calls here; its channel
            // count is checked when saving.
            m_pChannelRow->applyCheckLimit(0);
            selectQuietly(m_pEnableList, RecordFields::u8(r, CloudStorageBasicRecord::OffsetEnable));
            m_pChannelRow->setCheckedMask(int(RecordFields::u32(r, CloudStorageBasicRecord::OffsetChannels)));
            selectQuietly(m_pChoiceList, RecordFields::u8(r, CloudStorageBasicRecord::OffsetChoice));
            selectQuietly(m_pSwitchList, RecordFields::u8(r, CloudStorageBasicRecord::OffsetSwitch));
            m_pShortTextEdit->setText(RecordFields::text(
                r, CloudStorageBasicRecord::OffsetShortText, CloudStorageBasicRecord::ShortTextWidth));
            m_pAddressEdit->setText(RecordFields::text(
                r, CloudStorageBasicRecord::OffsetAddress, CloudStorageBasicRecord::AddressWidth));
            m_pChannelRow->setFourCellLimit(true);
            m_pChannelRow->applyHeaderLimit();
            m_pChannelRow->applyCheckLimit(1);
        }
    }
    // A failed load leaves the last good record and the fields as they were and disables the page;
    // the next load that succeeds enables it again.
    if (result != 0) {
        setEnabled(false);
        return result;
    }
    // The fields follow the recorder's switch on every load, also when the list already stood
    // where the recorder has it.
    OnCurrentIndexChanged(m_pEnableList->currentIndex());
    // This comes after the last field is filled. On a repeated load tracking may already be on, so
    // the dirty mark is cleared here to drop whatever filling the fields has set.
    paramTrackingState().tracking = 1;
    setEnabled(true);
    paramTrackingState().setDirty(Cloud, false);
    m_activation.reattach();
    return 0;
}

// Writes the fields into the kept record of the current form and sends that record whole. The
// edits go into the member itself, so record() shows the page's values once this has run, whatever
// the recorder answers.
int CloudStoragePage::saveParams()
{
    const quint32 mask = quint32(m_pChannelRow->checkedMask());
    // A row of more than 32 cells holds no mask: the recorder's channels then stay as it has them.
    const quint32 shown
        = m_pChannelRow->cellCount() > 32 ? 0 : AlarmControls::lowBits(m_pChannelRow->cellCount());
    int result = 0;
    if (longForm()) {
        // Checked before the first byte of the record changes, so a refusal leaves the record as
        // loaded and sends nothing. The limit applies to choice 0; with another choice, or with no
        // item shown, every number of channels passes.
        if (std::popcount(mask) > MostChannels && m_pChoiceList->currentIndex() == 0)
            return refuseAt(m_pChannelRow, TextTooManyChannels);
        QByteArray& r = m_longRecord;
        // The value already in the record is the fallback for a list that shows no item, so a
        // setting this page cannot display is not replaced by a made-up one. The other lists below
        // work the same way.
        RecordFields::setU8(r, CloudStorageRecord::OffsetEnable,
            quint8(chosenOr(m_pEnableList, RecordFields::u8(r, CloudStorageRecord::OffsetEnable))));
        RecordFields::setU32(r, CloudStorageRecord::OffsetChannels,
            AlarmControls::mergedMask(RecordFields::u32(r, CloudStorageRecord::OffsetChannels), mask, shown));
        RecordFields::setU8(r, CloudStorageRecord::OffsetChoice,
            quint8(chosenOr(m_pChoiceList, RecordFields::u8(r, CloudStorageRecord::OffsetChoice))));
        RecordFields::setU8(r, CloudStorageRecord::OffsetSwitch,
            quint8(chosenOr(m_pSwitchList, RecordFields::u8(r, CloudStorageRecord::OffsetSwitch))));
        RecordFields::setText(r, CloudStorageRecord::OffsetShortText, CloudStorageRecord::ShortTextWidth,
            m_pShortTextEdit->text());
        // The item's data is stored, not its position. If the recorder offers just the second
        // selection, the index is 0 and the byte written is 1.
        if (m_pSelectionList->currentIndex() >= 0)
            RecordFields::setU8(
                r, CloudStorageRecord::OffsetSelection, quint8(m_pSelectionList->currentData().toInt()));
        RecordFields::setU32(r, 0, CloudStorageRecord::Size);
        result = ParamRequests::set(m_handle, CloudStorageRecord::ParamId, r.constData(), nullptr, 0);
    } else {
        QByteArray& r = m_basicRecord;
        RecordFields::setU8(r, CloudStorageBasicRecord::OffsetEnable,
            quint8(chosenOr(m_pEnableList, RecordFields::u8(r, CloudStorageBasicRecord::OffsetEnable))));
        RecordFields::setU32(r, CloudStorageBasicRecord::OffsetChannels,
            AlarmControls::mergedMask(
                RecordFields::u32(r, CloudStorageBasicRecord::OffsetChannels), mask, shown));
        RecordFields::setU8(r, CloudStorageBasicRecord::OffsetChoice,
            quint8(chosenOr(m_pChoiceList, RecordFields::u8(r, CloudStorageBasicRecord::OffsetChoice))));
        RecordFields::setU8(r, CloudStorageBasicRecord::OffsetSwitch,
            quint8(chosenOr(m_pSwitchList, RecordFields::u8(r, CloudStorageBasicRecord::OffsetSwitch))));
        RecordFields::setText(r, CloudStorageBasicRecord::OffsetShortText,
            CloudStorageBasicRecord::ShortTextWidth, m_pShortTextEdit->text());
        RecordFields::setText(r, CloudStorageBasicRecord::OffsetAddress,
            CloudStorageBasicRecord::AddressWidth, m_pAddressEdit->text());
        RecordFields::setU32(r, 0, CloudStorageBasicRecord::Size);
        result = ParamRequests::set(m_handle, CloudStorageBasicRecord::ParamId, r.constData(), nullptr, 0);
    }
    // The page is clean only when the e-mail half is accepted too: the holder's caller decides.
    return result;
}

int CloudStoragePage::OnBtnCloudStorageTest()
{
    return m_activation.start();
}

void CloudStoragePage::stopActivation()
{
    m_activation.stop();
}

// Takes the outcome of the activation and hands every event that m_activation does not accept to
// the base class, which would otherwise never see it.
void CloudStoragePage::customEvent(QEvent* event)
{
    // The outcome is filed whatever test type the event names.
    if (m_activation.takeResult(event, false))
        return;
    ParamDlg::customEvent(event);
}
