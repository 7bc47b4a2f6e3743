/*
 * Searches for cameras through a temporary parameter query, lists them in a table with check boxes
 * and writes the checked ones to the recorder. Showing the dialog starts a delayed search; its
 * callback collects raw entries in m_entries, and fillTable turns each into a row. A row number is
 * the index into the table, m_entries and m_checked alike, so the three have to change together.
 * The click and change slots keep m_checked up to date, and addChecked reads it to build one
 * channel record per camera and pick a channel from the state given by setChannelState, which the
 * page has to call before the dialog runs.
 */
#include "remoteconfig/nvrpages/ipcaddquick.h"

#include "common/kvlanguage.h"
#include "platform/adapter/qkvosadapter.h"
#include "platform/records/ipcsearchentry.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/frame/paramdlg.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/nvrpages/ipcchannelrecord.h"
#include "remoteconfig/nvrpages/ipcdialogform.h"
#include "widgets/model_msghelper.h"

#include <QGridLayout>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cstring>

Q_LOGGING_CATEGORY(lcIpcQuickAdd, "kv.remoteconfig.ipc")

namespace {

// Byte offset into the device context's info block from which search() copies the four-byte query
// argument.
constexpr int ByteSearchArgument = 160;

QTableWidgetItem* centred(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

IPCAddQuick::IPCAddQuick(QWidget* parent, RemoteDeviceContext* context)
    : Widget_DialogBase(parent)
    , m_pContext(context)
{
    setMinimumSize(770, 468);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    m_pTable = new QTableWidget(this);
    m_pTable->setObjectName(QStringLiteral("IPCtableView"));
    m_pTable->setMinimumSize(500, 420);
    grid->addWidget(m_pTable, 0, 0, 1, 3);
    m_pSearchBtn = new QPushButton(this);
    m_pAddBtn = new QPushButton(this);
    m_pCancelBtn = new QPushButton(this);
    grid->addWidget(m_pSearchBtn, 1, 0);
    grid->addWidget(m_pAddBtn, 1, 1);
    grid->addWidget(m_pCancelBtn, 1, 2);
    // Called from the constructor, this virtual runs the version of this class even for a
    // subclass. It comes before the connections, so signals raised while the table is set up reach
    // none of the slots below.
    initDialog();
    connect(m_pSearchBtn, &QPushButton::clicked, this, &IPCAddQuick::Refresh);
    connect(m_pCancelBtn, &QPushButton::clicked, this, &IPCAddQuick::OnCancelClicked);
    connect(m_pTable, &QTableWidget::cellClicked, this, &IPCAddQuick::OnCellClicked);
    connect(m_pTable, &QTableWidget::cellChanged, this, &IPCAddQuick::OnCellChanged);
    connect(m_pAddBtn, &QPushButton::clicked, this, &IPCAddQuick::OnAddClicked);
}

IPCAddQuick::~IPCAddQuick() = default;

void IPCAddQuick::initDialog()
{
    m_pSearchBtn->setText(KVLanguage::text(609));
    m_pAddBtn->setText(KVLanguage::text(767));
    m_pCancelBtn->setText(KVLanguage::text(1488));
    m_pTable->setColumnCount(8);
    // The empty first header stands over the check box column; the seven texts follow over columns
    // 1 to 7.
    QStringList headers { QString() };
    for (int text : { 164, 175, 176, 182, 183, 186, 205 })
        headers << KVLanguage::text(text);
    m_pTable->setHorizontalHeaderLabels(headers);
    const int widths[8] = { 20, 32, 120, 50, 120, 120, 140, 140 };
    for (int column = 0; column < 8; ++column)
        m_pTable->setColumnWidth(column, widths[column]);
    setUpCheckTable(m_pTable);
    // The buttons wait for the first search, which enables them once the query has returned.
    m_pSearchBtn->setEnabled(false);
    m_pAddBtn->setEnabled(false);
    m_pCancelBtn->setEnabled(false);
}

// Copies the flags, because addChecked marks channels as it gives them out and must leave the
// caller's array alone. A null array counts as all channels free. The channel count is bounded
// since it limits the loop over m_occupied.
void IPCAddQuick::setChannelState(const int occupied[32], int channelCount, int poePortCount)
{
    for (int i = 0; i < 32; ++i)
        m_occupied[i] = occupied ? occupied[i] : 0;
    m_channelCount = qBound(0, channelCount, IpcChannelRecord::MostChannels);
    m_poePortCount = qMax(0, poePortCount);
}

void IPCAddQuick::showEvent(QShowEvent* event)
{
    // The delay lets the show event finish before the query runs. Passing this as the context
    // drops the call if the dialog is destroyed in the meantime.
    QTimer::singleShot(400, this, &IPCAddQuick::Refresh);
    Widget_DialogBase::showEvent(event);
}

// Receives the entries of the query started in search(), which passes the dialog as user.
// QByteArray copies the bytes, so the list does not depend on the callback's buffer afterwards.
void IPCAddQuick::entryArrived(const void* entry, void* user)
{
    if (!entry || !user)
        return;
    static_cast<IPCAddQuick*>(user)->m_entries.append(
        QByteArray(static_cast<const char*>(entry), IpcSearchEntry::Size));
}

int IPCAddQuick::search()
{
    m_entries.clear();
    // While m_checked is empty, both cell slots return at their row check, so no event can touch a
    // flag of the old list.
    m_checked.clear();
    {
        const QSignalBlocker blocker(m_pTable);
        m_pTable->clearContents();
        m_pTable->setRowCount(0);
    }
    quint32 argument = 0;
    // memcpy reads the four bytes without asking for an aligned address; with no context the
    // argument stays 0.
    if (m_pContext)
        std::memcpy(&argument, reinterpret_cast<const char*>(&m_pContext->info) + ByteSearchArgument, 4);
    TemporaryParamRequest request;
    std::memset(&request, 0, sizeof request);
    request.paramId = IpcSearchEntry::ParamId;
    request.argument = &argument;
    request.entrySize = IpcSearchEntry::Size;
    request.entryCallback = &IPCAddQuick::entryArrived;
    request.user = this;
    const int result = QKVAdapterQueryTemporaryParam(m_pContext ? m_pContext->handle : nullptr, &request);
    qCDebug(lcIpcQuickAdd) << "quickAddRet" << result;
    if (result == 0) {
        // fillTable reads m_entries straight away, so this relies on the callbacks having run by
        // the time the query returns.
        fillTable();
        paramTrackingState().tracking = 1;
        setEnabled(true);
    } else {
        // Entries that arrived before a failure are dropped, so addChecked cannot work from a
        // partial list.
        m_entries.clear();
        setEnabled(false);
    }
    // fill also resizes: five entries give five zeros, and a failed search leaves no flags.
    m_checked.fill(0, m_entries.size());
    m_pSearchBtn->setEnabled(true);
    m_pAddBtn->setEnabled(true);
    m_pCancelBtn->setEnabled(true);
    return result;
}

void IPCAddQuick::fillTable()
{
    // Each setItem would otherwise emit cellChanged and run OnCellChanged during the filling.
    const QSignalBlocker blocker(m_pTable);
    m_pTable->setRowCount(int(m_entries.size()));
    for (int row = 0; row < m_entries.size(); ++row) {
        const QByteArray& entry = m_entries.at(row);
        auto* box = new QTableWidgetItem;
        box->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        box->setCheckState(Qt::Unchecked);
        m_pTable->setItem(row, 0, box);
        m_pTable->setItem(row, 1, centred(QString::number(row + 1)));
        // Each address byte is padded to three digits, so 192, 168, 1, 20 shows as
        // 192.168.001.020.
        m_pTable->setItem(row, 2,
            centred(QString::asprintf("%03d.%03d.%03d.%03d",
                RecordFields::u8(entry, IpcSearchEntry::OffsetAddress),
                RecordFields::u8(entry, IpcSearchEntry::OffsetAddress + 1),
                RecordFields::u8(entry, IpcSearchEntry::OffsetAddress + 2),
                RecordFields::u8(entry, IpcSearchEntry::OffsetAddress + 3))));
        m_pTable->setItem(
            row, 3, centred(QString::number(RecordFields::i32(entry, IpcSearchEntry::OffsetPort))));
        m_pTable->setItem(row, 4,
            centred(RecordFields::text(entry, IpcSearchEntry::OffsetModel, IpcSearchEntry::TextWidth)));
        m_pTable->setItem(row, 5,
            centred(RecordFields::text(entry, IpcSearchEntry::OffsetName, IpcSearchEntry::NameWidth)));
        m_pTable->setItem(
            row, 6, centred(RecordFields::text(entry, IpcSearchEntry::OffsetMac, IpcSearchEntry::TextWidth)));
        m_pTable->setItem(row, 7,
            centred(RecordFields::text(entry, IpcSearchEntry::OffsetVersion, IpcSearchEntry::TextWidth)));
    }
}

void IPCAddQuick::OnCancelClicked()
{
    Q_EMIT doneRequest(Cancel, nullptr);
}

void IPCAddQuick::Refresh()
{
    search();
}

void IPCAddQuick::OnAddClicked()
{
    // The write comes before the signal, as the signal ends the dialog. Yes makes
    // IPCamera::OnQuickAddClicked reload its records; messages about refused cameras or a failed
    // write have been shown by then.
    addChecked();
    Q_EMIT doneRequest(Yes, nullptr);
}

void IPCAddQuick::OnCellClicked(int row, int column)
{
    if (row < 0 || column < 0 || row >= m_checked.size())
        return;
    QTableWidgetItem* box = m_pTable->item(row, 0);
    if (!box)
        return;
    m_checked[row] = checkAsSelected(m_pTable, box, row) ? 1 : 0;
}

void IPCAddQuick::OnCellChanged(int row, int column)
{
    qCDebug(lcIpcQuickAdd) << "OnCellChanged";
    // A change in any cell of a row makes the row's selection follow its box.
    if (row < 0 || column < 0 || row >= m_checked.size())
        return;
    QTableWidgetItem* box = m_pTable->item(row, 0);
    if (!box)
        return;
    // Here the flag comes from the box itself, so a box changed without a cell click is still seen
    // by addChecked.
    const bool checked = box->checkState() == Qt::Checked;
    m_checked[row] = checked ? 1 : 0;
    selectRowAsChecked(m_pTable, row, checked);
}

// Goes through the checked rows once, builds a record for each, chooses its channel and sends all
// records in one request. A camera that gets no channel is counted and skipped, so it does not
// hold back the others.
int IPCAddQuick::addChecked()
{
    QList<QByteArray> records;
    int anyChecked = 0;
    int withoutChannel = 0;
    int poeRefused = 0;
    // Bit n stands for channel n, so channel 3 sets 0x8. The POE branch notes its choice here and
    // not in m_occupied, which is why the search for a free channel tests both.
    quint32 poeTaken = 0; // POE channels given in this request
    for (int row = 0; row < m_checked.size() && row < m_entries.size(); ++row) {
        if (!m_checked.at(row))
            continue;
        m_checked[row] = 0;
        ++anyChecked;
        const QByteArray& entry = m_entries.at(row);
        QByteArray record = IpcChannelRecord::blank();
        // The padded text is only an intermediate form; normalizedAddress makes the text that is
        // stored, as in the manual dialog.
        const QString address = normalizedAddress(
            QString::asprintf("%03d.%03d.%03d.%03d", RecordFields::u8(entry, IpcSearchEntry::OffsetAddress),
                RecordFields::u8(entry, IpcSearchEntry::OffsetAddress + 1),
                RecordFields::u8(entry, IpcSearchEntry::OffsetAddress + 2),
                RecordFields::u8(entry, IpcSearchEntry::OffsetAddress + 3)));
        RecordFields::setText(
            record, IpcChannelRecord::OffsetAddress, IpcChannelRecord::AddressWidth, address);
        std::memcpy(record.data() + IpcChannelRecord::OffsetNetmask,
            entry.constData() + IpcSearchEntry::OffsetNetmask, 4);
        std::memcpy(record.data() + 392, entry.constData() + IpcSearchEntry::OffsetWords12,
            IpcSearchEntry::Words12Bytes);
        std::memcpy(record.data() + 404, entry.constData() + IpcSearchEntry::OffsetWord28, 4);
        RecordFields::setI32(
            record, IpcChannelRecord::OffsetPort, RecordFields::i32(entry, IpcSearchEntry::OffsetPort));
        std::memcpy(record.data() + IpcChannelRecord::OffsetText176,
            entry.constData() + IpcSearchEntry::OffsetName, 8);
        std::memcpy(record.data() + IpcChannelRecord::OffsetPassword,
            entry.constData() + IpcSearchEntry::OffsetPassword, IpcSearchEntry::TextWidth);
        // The copy takes the full width, and a source text that fills it brings no terminator.
        // Zeroing the last byte makes readers stop inside the field.
        record[IpcChannelRecord::OffsetPassword + IpcSearchEntry::TextWidth - 1] = '\0';
        std::memcpy(record.data() + IpcChannelRecord::OffsetText140,
            entry.constData() + IpcSearchEntry::OffsetText112, IpcSearchEntry::TextWidth);
        record[IpcChannelRecord::OffsetText140 + IpcSearchEntry::TextWidth - 1] = '\0';
        RecordFields::setU8(record, IpcChannelRecord::OffsetProtocol,
            RecordFields::u8(entry, IpcSearchEntry::OffsetProtocol));
        RecordFields::setU8(record, 91, RecordFields::u8(entry, IpcSearchEntry::OffsetByte149));
        RecordFields::setU8(record, 93, RecordFields::u8(entry, IpcSearchEntry::OffsetByte150));
        RecordFields::setU8(record, IpcChannelRecord::OffsetPoeRelease,
            RecordFields::u8(entry, IpcSearchEntry::OffsetPoeRelease));
        // The MAC, version and model texts are stored where IPCamera::fillTable reads them: they
        // appear there in columns 11, 12 and 8.
        RecordFields::setText(record, IpcChannelRecord::OffsetText104, IpcSearchEntry::TextWidth,
            RecordFields::text(entry, IpcSearchEntry::OffsetMac, IpcSearchEntry::TextWidth));
        RecordFields::setU8(record, IpcChannelRecord::OffsetOnPoePort,
            RecordFields::u8(entry, IpcSearchEntry::OffsetOnPoePort));
        RecordFields::setU8(record, IpcChannelRecord::OffsetPoePortChannel,
            RecordFields::u8(entry, IpcSearchEntry::OffsetPoePortChannel));
        RecordFields::setU32(record, 96, RecordFields::u32(entry, IpcSearchEntry::OffsetWord192));
        RecordFields::setU32(record, 100, RecordFields::u32(entry, IpcSearchEntry::OffsetWord196));
        RecordFields::setText(record, IpcChannelRecord::OffsetText248, IpcSearchEntry::TextWidth,
            RecordFields::text(entry, IpcSearchEntry::OffsetVersion, IpcSearchEntry::TextWidth));
        RecordFields::setText(record, IpcChannelRecord::OffsetText212, IpcSearchEntry::TextWidth,
            RecordFields::text(entry, IpcSearchEntry::OffsetModel, IpcSearchEntry::TextWidth));
        RecordFields::setText(
            record, IpcChannelRecord::OffsetUser, IpcChannelRecord::CredentialWidth, QStringLiteral("admin"));

        int channel = -1;
        // The POE rule holds when the recorder has POE ports and the entry's release byte is not
        // 1. A camera on a POE port then has to take that port's channel, and other cameras have
        // to stay off the first m_poePortCount channels.
        const bool poeRule
            = RecordFields::u8(entry, IpcSearchEntry::OffsetPoeRelease) != 1 && m_poePortCount != 0;
        if (poeRule && RecordFields::u8(entry, IpcSearchEntry::OffsetOnPoePort) == 1) {
            const int poeChannel = RecordFields::u8(entry, IpcSearchEntry::OffsetPoePortChannel);
            // Only a channel the recorder has, and only one camera per POE channel per write.
            if (poeChannel < m_channelCount && poeChannel < IpcChannelRecord::MostChannels
                && !(poeTaken & (quint32(1) << poeChannel))) {
                channel = poeChannel;
                poeTaken |= quint32(1) << poeChannel;
            } else {
                // There is no fallback to another free channel: the camera is counted for the
                // message and left out.
                ++poeRefused;
                continue;
            }
        } else {
            // Takes the lowest usable channel. With 8 channels, 4 POE ports, the rule in force and
            // channel 4 occupied, channels 0 to 3 are passed over, 4 is taken, and the camera gets
            // channel 5.
            for (int u = 0; u < m_channelCount; ++u) {
                if (m_occupied[u] || (poeRule && u < m_poePortCount) || (poeTaken & (quint32(1) << u)))
                    continue;
                channel = u;
                // Marked at once, so the next checked row in this pass gets a different channel.
                m_occupied[u] = 1;
                qCDebug(lcIpcQuickAdd) << "chMaskAvailable" << u;
                break;
            }
        }
        // Only the free-channel loop can arrive here with -1; the POE branch has either set a
        // channel or moved on to the next row.
        if (channel < 0) {
            ++withoutChannel;
            continue;
        }
        // Comes last because it needs the chosen channel. IPCamera passes true for adding and
        // editing as well, and false for deleting.
        IpcChannelRecord::prepare(record, channel, true);
        records.append(record);
    }
    if (anyChecked == 0)
        return 1;
    // Skipped cameras are reported before the write, so the operator hears of them even when no
    // record is left to send.
    if (poeRefused > 0)
        Model_MsgHelper::instance()->showMessage(KVLanguage::text(9204).arg(poeRefused));
    if (withoutChannel > 0)
        Model_MsgHelper::instance()->showMessage(KVLanguage::text(9203).arg(withoutChannel));
    if (records.isEmpty())
        return 1;
    // The request takes one contiguous block and a record count, so the separate records are
    // joined first.
    const QByteArray array = RecordFields::joinedRecords(records, IpcChannelRecord::Size);
    const int result = ParamRequests::set(m_pContext ? m_pContext->handle : nullptr,
        IpcChannelRecord::ParamId, nullptr, array.constData(), int(records.size()));
    if (result != 0)
        Model_MsgHelper::instance()->showMessage(KVLanguage::text(9205));
    return result;
}
