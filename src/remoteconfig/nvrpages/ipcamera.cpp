/*
 * Shows one table row per recorder channel and lets the operator add, edit or delete the IP camera
 * behind it. loadParams fetches the channel records and fillTable draws them, also rebuilding
 * m_occupiedMask and rowOccupied, which later decide what a click means and which channels quick
 * add may use. A click on an icon emits tableRequest; tableReponse notes the pending flag and row,
 * runs the dialog and calls saveParams, which writes the record of that row. After a successful
 * write the records are loaded again and the channel states are redrawn a little later, while a
 * failed write leaves the table alone and shows a message.
 */
#include "remoteconfig/nvrpages/ipcamera.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/nvrpages/ipcadd.h"
#include "remoteconfig/nvrpages/ipcaddquick.h"
#include "remoteconfig/nvrpages/ipcdialogform.h"
#include "remoteconfig/nvrpages/ipcedit.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_confirmbox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// This and the next constant are positions for the context's byte() accessor, read in initPage.
constexpr int ByteIpChannelCount = 245;
constexpr int BytePoePorts = 233;
constexpr int StateOnline = 2;
constexpr int StateSettleMs = 300;
constexpr int FirstTextColumn = 5; // the address; the columns before it have fixed widths

QTableWidgetItem* centred(const QString& text = QString())
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

QTableWidgetItem* iconItem(const QIcon& icon)
{
    auto* item = new QTableWidgetItem;
    item->setIcon(icon);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

// Adds this page on top of the factory registered before it. That factory is captured here and
// answers for kind 4, so it has to be registered before install runs; without one, kind 4 gets no
// page.
void IPCamera::install()
{
    const auto previous = RemoteSetWidget::pageFactory(RemoteConfigPage::IPCamera);
    RemoteSetWidget::setPageFactory(
        RemoteConfigPage::IPCamera, [previous](RemoteSetWidget* frame) -> ParamDlg* {
            // The frame places the button on kind 3 and on every kind but 4 whose recorder
            // has IP channels: the page opens wherever the button is.
            if (frame->deviceKind() != 4)
                return new class IPCamera(frame);
            return previous ? previous(frame) : nullptr;
        });
}

IPCamera::IPCamera(QWidget* parent)
    : ParamDlg(parent)
{
    setObjectName(QStringLiteral("pageWidget"));
    m_pInfoLabel->setText(KVLanguage::text(172));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(0);
    outer->addSpacing(6);
    outer->addWidget(m_pInfoLabel);
    outer->addSpacing(30);
    auto* inner = new QVBoxLayout;
    inner->setSpacing(10);
    inner->setContentsMargins(10, 10, 10, 0);
    m_pTable = new QTableWidget(this);
    inner->addWidget(m_pTable);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_pDeleteBtn = new QPushButton(KVLanguage::text(1621), this);
    m_pDeleteBtn->setFixedSize(120, 23);
    m_pQuickAddBtn = new QPushButton(KVLanguage::text(180), this);
    m_pQuickAddBtn->setFixedSize(120, 23);
    row->addStretch();
    row->addWidget(m_pDeleteBtn);
    row->addSpacing(10);
    row->addWidget(m_pQuickAddBtn);
    inner->addLayout(row);
    outer->addLayout(inner);
    connect(this, &IPCamera::tableRequest, this, &IPCamera::tableReponse);
    connect(m_pDeleteBtn, &QPushButton::clicked, this, &IPCamera::OnDeleteClicked);
    connect(m_pTable, &QTableWidget::cellClicked, this, &IPCamera::OnCellClicked);
    connect(m_pTable, &QTableWidget::cellChanged, this, &IPCamera::OnCellChanged);
    connect(m_pQuickAddBtn, &QPushButton::clicked, this, &IPCamera::OnQuickAddClicked);
}

void IPCamera::initPage()
{
    m_pTable->setColumnCount(13);
    // Columns 0, 2 and 3 keep empty headers, as they hold the check box and the two action icons.
    // The arrays below pair up by position: text 1481 goes over column 1, text 177 over column 4.
    QStringList headers(13);
    const int texts[] = { 1481, 177, 175, 181, 176, 182, 183, 184, 186, 187 };
    const int columns[] = { 1, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    for (int i = 0; i < 10; ++i)
        headers[columns[i]] = KVLanguage::text(texts[i]);
    m_pTable->setHorizontalHeaderLabels(headers);
    m_pTable->setRowCount(qMin(m_channelCount, IpcChannelRecord::MostChannels));
    setUpCheckTable(m_pTable);
    const int widths[] = { 32, 60, 80, 32, 50 };
    for (int column = 0; column < 5; ++column)
        m_pTable->setColumnWidth(column, widths[column]);
    m_iconAdd = QIcon(Model_ServiceLocator::iconPath(QStringLiteral("ipc_add")));
    m_iconDelete = QIcon(Model_ServiceLocator::iconPath(QStringLiteral("ipc_delete")));
    m_iconEdit = QIcon(Model_ServiceLocator::iconPath(QStringLiteral("ipc_edit")));
    m_iconOn = QIcon(Model_ServiceLocator::iconPath(QStringLiteral("ipc_on")));
    m_iconOff = QIcon(Model_ServiceLocator::iconPath(QStringLiteral("ipc_off")));
    // Without a context the count is 0, which switches the POE restrictions off.
    m_poePortCount = m_pContext ? m_pContext->byte(BytePoePorts) : 0;
    const int ipChannels = m_pContext ? m_pContext->byte(ByteIpChannelCount) : 0;
    // Analogue channels come first in the table. With 16 channels of which 4 are IP, the count is
    // 12, so rows 0 to 11 are analogue and 12 to 15 take cameras. qMax keeps it at 0 if the
    // recorder reports more IP channels than channels.
    m_analogCount = m_deviceKind == 3 ? 0 : qMax(0, m_channelCount - ipChannels);
}

bool IPCamera::isAnalogRow(int row) const
{
    return m_deviceKind != 3 && row < m_analogCount;
}

// Collects one record per call into m_arrived; the position in the list is the channel number.
// Records beyond MostChannels are dropped, because that position also indexes the per-row arrays.
void IPCamera::recordArrived(const void* record, void* user)
{
    if (!record || !user)
        return;
    auto* page = static_cast<IPCamera*>(user);
    if (page->m_arrived.size() < IpcChannelRecord::MostChannels)
        page->m_arrived.append(QByteArray(static_cast<const char*>(record), IpcChannelRecord::Size));
}

int IPCamera::loadParams()
{
    // The records arrive into a list of their own: a refused query leaves the last good load's
    // records and table in place.
    m_arrived.clear();
    const ParamSelector selector = RecordFields::allChannels();
    const int result = ParamRequests::queryAsync(m_handle, IpcChannelRecord::ParamId, &selector, 0, nullptr,
        IpcChannelRecord::Size, &IPCamera::recordArrived, this);
    if (result != 0) {
        // A refused query may have delivered some records first; they are dropped and the page is
        // disabled.
        m_arrived.clear();
        setEnabled(false);
        return result;
    }
    // fillTable only sets bits, so without this reset a channel whose camera is gone would still
    // count as occupied.
    m_occupiedMask = 0;
    // Moves the new records in and leaves m_arrived empty for the next load.
    m_records = std::exchange(m_arrived, {});
    {
        const QSignalBlocker blocker(m_pTable);
        // fillTable writes only the cells a row needs; without clearing, a removed camera's
        // address and texts would stay beside the add icon.
        m_pTable->clearContents();
    }
    fillTable();
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return result;
}

void IPCamera::fillTable()
{
    const QSignalBlocker blocker(m_pTable);
    const int rows
        = int(qMin<qsizetype>(m_records.size(), qMin(m_channelCount, IpcChannelRecord::MostChannels)));
    // The table keeps a row for each channel even when fewer records came; the rows past the last
    // record stay blank.
    m_pTable->setRowCount(qMin(m_channelCount, IpcChannelRecord::MostChannels));
    for (int h = 0; h < rows; ++h) {
        const QByteArray& record = m_records.at(h);
        const QString name = KVLanguage::text(1479) + QString::number(h + 1);
        if (isAnalogRow(h)) {
            m_pTable->setItem(h, 0, centred());
            m_pTable->setItem(h, 1, centred(name));
            m_pTable->setItem(h, 2, centred(QStringLiteral("Analog Channel")));
            // Counted as occupied so that quick add does not give the channel away. The bit in
            // m_occupiedMask stays clear, since that mask stands for cameras alone.
            rowOccupied[h] = 1;
            continue;
        }
        auto* box = new QTableWidgetItem;
        box->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        box->setCheckState(Qt::Unchecked);
        m_pTable->setItem(h, 0, box);
        m_pTable->setItem(h, 1, centred(m_deviceKind == 3 ? name : name + QStringLiteral("-IP")));
        if (RecordFields::u8(record, IpcChannelRecord::OffsetConfigured) == 1) {
            // The one is widened before the shift: a plain int would not hold the bit of row 31
            // and above.
            m_occupiedMask |= quint64(1) << h;
            m_pTable->setItem(h, 2, iconItem(m_iconDelete));
            m_pTable->setItem(h, 3, iconItem(m_iconEdit));
            rowOccupied[h] = 1;
            // Has to follow the mask update above, because showChannelState ignores rows whose bit
            // is clear.
            showChannelState(h);
            m_pTable->setItem(h, 5, centred(IpcChannelRecord::address(record)));
            m_pTable->setItem(h, 6, centred(IpcChannelRecord::netmaskText(record)));
            m_pTable->setItem(
                h, 7, centred(QString::number(RecordFields::i32(record, IpcChannelRecord::OffsetPort))));
            m_pTable->setItem(h, 8,
                centred(RecordFields::text(
                    record, IpcChannelRecord::OffsetText212, IpcChannelRecord::TextWidth)));
            m_pTable->setItem(h, 9,
                centred(RecordFields::text(
                    record, IpcChannelRecord::OffsetText176, IpcChannelRecord::TextWidth)));
            m_pTable->setItem(h, 11,
                centred(RecordFields::text(
                    record, IpcChannelRecord::OffsetText104, IpcChannelRecord::TextWidth)));
            m_pTable->setItem(h, 12,
                centred(RecordFields::text(
                    record, IpcChannelRecord::OffsetText248, IpcChannelRecord::TextWidth)));
        } else {
            // The other cells stay empty. A click on this icon is taken as an add because the
            // row's mask bit is clear.
            m_pTable->setItem(h, 2, iconItem(m_iconAdd));
            rowOccupied[h] = 0;
        }
    }
    fitTextColumns();
}

void IPCamera::fitTextColumns()
{
    // Addresses, netmasks and the recorder's texts are shown whole; a column never gets
    // narrower than it starts. The check, name and icon columns keep their fixed widths.
    const int least = m_pTable->horizontalHeader()->defaultSectionSize();
    for (int column = FirstTextColumn; column < m_pTable->columnCount(); ++column) {
        m_pTable->resizeColumnToContents(column);
        if (m_pTable->columnWidth(column) < least)
            m_pTable->setColumnWidth(column, least);
    }
}

// Fills the online icon and the protocol, which come from the channel status table and not from
// the record. Leaves the row as it is when there is no status table, the row lies past its end, or
// no camera is set up on it.
void IPCamera::showChannelState(int row)
{
    if (!m_pChannelStatus || row < 0 || row >= m_channelStatusCount || !((m_occupiedMask >> row) & 1))
        return;
    const QSignalBlocker blocker(m_pTable);
    const KVChannelStatusEntry& entry = m_pChannelStatus[row];
    m_pTable->setItem(row, 4, iconItem(entry.connectionState == StateOnline ? m_iconOn : m_iconOff));
    m_pTable->setItem(row, 10, centred(ipcProtocolName(int(entry.protocol))));
}

void IPCamera::showChannelStatesLater()
{
    // The recorder tells the channels' new states in messages that reach the device after the
    // write has returned.
    QTimer::singleShot(StateSettleMs, this, [this] {
        // Works on the records held when the timer fires, which may be newer than those at the
        // call. Rows without a camera are passed over by showChannelState.
        for (int row = 0; row < m_records.size(); ++row)
            showChannelState(row);
        // The protocol text in column 10 may have changed its width.
        fitTextColumns();
    });
}

// A click anywhere in a camera row updates the check flag, and columns 2 and 3 also start an
// operation. The flag is settled first because the signal runs the whole operation, including a
// reload that deletes the item box points to.
void IPCamera::OnCellClicked(int row, int column)
{
    if (row < 0 || column < 0 || row >= m_records.size() || isAnalogRow(row))
        return;
    if (QTableWidgetItem* box = m_pTable->item(row, 0))
        rowChecked[row] = checkAsSelected(m_pTable, box, row) ? 1 : 0;
    const bool occupied = (m_occupiedMask >> row) & 1;
    // Column 2 holds either icon, so the mask decides between delete and add. Column 3 has an icon
    // only on occupied rows.
    if (column == 2)
        Q_EMIT tableRequest(occupied ? OPERATION_DELETE : OPERATION_ADD, row);
    else if (column == 3 && occupied)
        Q_EMIT tableRequest(OPERATION_EDIT, row);
}

void IPCamera::OnCellChanged(int row, int column)
{
    // The selection follows the row's box; the checked flags follow clicks only (OnCellClicked).
    if (row < 0 || column != 0 || row >= IpcChannelRecord::MostChannels)
        return;
    QTableWidgetItem* box = m_pTable->item(row, 0);
    if (!box)
        return;
    selectRowAsChecked(m_pTable, row, box->checkState() == Qt::Checked);
}

// The release byte of the first record speaks for the whole recorder: 0 keeps the POE channels
// closed to manual changes. With no records loaded there is no restriction.
bool IPCamera::poeRestricted() const
{
    return m_poePortCount > 0 && !m_records.isEmpty()
        && RecordFields::u8(m_records.first(), IpcChannelRecord::OffsetPoeRelease) == 0;
}

// With 8 POE ports and the restriction in force, rows 0 to 7 are reserved and row 8 is the first
// one open to changes.
bool IPCamera::poeReserved(int row) const
{
    return poeRestricted() && row < m_poePortCount;
}

bool IPCamera::mayWrite()
{
    if (configurationAllowed())
        return true;
    Model_MsgHelper::instance()->showMessage(KVLanguage::text(1474));
    return false;
}

void IPCamera::writeFailed()
{
    // The table stays as it was: no reload, which could only empty it when the recorder no
    // longer answers. The operator is told, as the dialog closed as if the write was done.
    Model_MsgHelper::instance()->showMessage(KVLanguage::text(9206));
}

// Runs the body in a modal shell and writes the record it returns. tableReponse must have set the
// pending flag and the same row before, because saveParams takes no arguments and reads both from
// the members.
void IPCamera::runRecordDialog(QWidget* body, int row)
{
    Dialog_Base shell(body, KVLanguage::text(202), this);
    shell.raise();
    shell.activateWindow();
    const int answer = shell.exec();
    // The result belongs to this function from here and is freed on return; clearing m_pResult
    // leaves the shell without a pointer to it.
    std::unique_ptr<QObject> result(answer == Accept ? shell.m_pResult : nullptr);
    shell.m_pResult = nullptr;
    // The cast gives null for a cancelled dialog as well as for a result of another type, and
    // nothing is written then.
    if (auto* record = dynamic_cast<IpcRecordResult*>(result.get())) {
        const QByteArray previous = m_records.at(row);
        // The new record has to be in the list before saveParams, which picks it up from there. On
        // success the reload replaces the whole list with what the recorder returned.
        m_records[row] = record->record;
        if (saveParams() != 0) {
            // The row keeps what the recorder holds, so the next operation starts from that.
            if (row < m_records.size())
                m_records[row] = previous;
            writeFailed();
        }
    }
}

void IPCamera::tableReponse(OPERATION_FLAG flag, int nRow)
{
    m_pendingFlag = flag;
    m_pendingRow = nRow;
    if (nRow < 0 || nRow >= m_records.size())
        return;
    // Reserved rows are turned away before any dialog opens, whichever operation was asked for.
    if (poeReserved(nRow)) {
        // Indexed by the flag itself, so the texts have to stay in the order of the enum values:
        // add, delete, edit.
        static const char* const notes[]
            = { "POE you cant add IPC", "POE you cant delete IPC", "POE you cant edit IPC" };
        if (flag >= OPERATION_ADD && flag <= OPERATION_EDIT)
            Model_MsgHelper::instance()->showMessage(QString::fromLatin1(notes[flag]));
        return;
    }
    switch (flag) {
    case OPERATION_ADD: {
        if (isAnalogRow(nRow) || !mayWrite())
            return;
        auto* body = new IPCAdd;
        runRecordDialog(body, nRow);
        break;
    }
    case OPERATION_DELETE: {
        if (!mayWrite())
            return;
        Dialog_Base shell(new Widget_ConfirmBox(KVLanguage::text(188)), KVLanguage::text(1622), this);
        shell.activateWindow();
        // The record needs no change here: the pending delete flag makes writeOperation prepare it
        // as a removal.
        if (shell.exec() == Yes && saveParams() != 0)
            writeFailed();
        break;
    }
    case OPERATION_EDIT: {
        if (!mayWrite())
            return;
        auto* body = new IPCEdit(m_records.at(nRow));
        body->setRecordList(m_records);
        runRecordDialog(body, nRow);
        break;
    }
    default:
        break;
    }
}

int IPCamera::saveParams()
{
    return writeOperation();
}

int IPCamera::writeOperation()
{
    // tableReponse stores the flag and row before it checks them, so a row out of range can still
    // be pending and is caught here.
    if (m_pendingFlag < OPERATION_ADD || m_pendingFlag > OPERATION_EDIT || m_pendingRow < 0
        || m_pendingRow >= m_records.size() || m_pendingRow >= IpcChannelRecord::MostChannels)
        return 1;
    if (!configurationAllowed())
        return 1;
    // A copy is prepared, so a refused write leaves m_records without the changes made by prepare.
    QByteArray record = m_records.at(m_pendingRow);
    IpcChannelRecord::prepare(record, m_pendingRow, m_pendingFlag != OPERATION_DELETE);
    const int result
        = ParamRequests::set(m_handle, IpcChannelRecord::ParamId, nullptr, record.constData(), 1);
    if (result == 0) {
        // The caller gets the result of the write, not that of this reload.
        loadParams();
        showChannelStatesLater();
    }
    return result;
}

// Removes the cameras of all checked rows with a single request, unlike the delete icon, which
// writes one row. Rows are taken by the flags set in OnCellClicked; on kind 3, POE channels are
// left out while the restriction holds.
void IPCamera::OnDeleteClicked()
{
    QList<QByteArray> taken;
    QList<int> takenRows;
    for (int i = 0; i < m_channelCount && i < m_records.size() && i < IpcChannelRecord::MostChannels; ++i) {
        bool take = false;
        if (m_deviceKind == 3)
            take = rowChecked[i] == 1 && (!poeRestricted() || i >= m_poePortCount);
        else if (isAnalogRow(i))
            rowOccupied[i] = 1;
        else
            take = rowChecked[i] == 1;
        if (take) {
            taken.append(m_records.at(i));
            takenRows.append(i);
        }
    }
    for (int& checked : rowChecked)
        checked = 0;
    if (taken.isEmpty() || !mayWrite())
        return;
    // rowOccupied is changed before the write. If the recorder refuses, no reload follows to
    // rebuild it, so the old values are put back from this copy.
    int occupiedBefore[IpcChannelRecord::MostChannels];
    std::copy(std::begin(rowOccupied), std::end(rowOccupied), std::begin(occupiedBefore));
    for (int n = 0; n < taken.size(); ++n) {
        // The channel comes from takenRows, not from the position in the list: with rows 2 and 5
        // checked, taken[1] is prepared for channel 5.
        IpcChannelRecord::prepare(taken[n], takenRows.at(n), false);
        rowOccupied[takenRows.at(n)] = 0;
    }
    const QByteArray array = RecordFields::joinedRecords(taken, IpcChannelRecord::Size);
    const int result = ParamRequests::set(
        m_handle, IpcChannelRecord::ParamId, nullptr, array.constData(), int(taken.size()));
    if (result == 0) {
        loadParams();
        showChannelStatesLater();
    } else {
        std::copy(std::begin(occupiedBefore), std::end(occupiedBefore), std::begin(rowOccupied));
        writeFailed();
    }
}

void IPCamera::OnQuickAddClicked()
{
    if (!mayWrite())
        return;
    auto* body = new IPCAddQuick(this, m_pContext);
    // rowOccupied covers analogue rows and rows with a camera, so quick add chooses among the
    // remaining ones. The dialog works on its own copy.
    body->setChannelState(rowOccupied, m_channelCount, m_poePortCount);
    // Detached from the page so that the shell receives it without a parent, like the body of the
    // add dialog.
    body->setParent(nullptr);
    Dialog_Base shell(body, KVLanguage::text(180), this);
    shell.raise();
    shell.activateWindow();
    // Yes follows every press of Add, even if some cameras were refused, so the reload shows what
    // the recorder now holds.
    if (shell.exec() == Yes) {
        loadParams();
        showChannelStatesLater();
    }
}

void IPCamera::refrush()
{
    loadParams();
}
