/*
 * Queries the disk parameter and builds the page from two callbacks: the header sets the overwrite
 * choice and the numbering rule, and an item adds at most one table row. initPage has to fill the
 * overwrite list before a load, or there is no entry to select. The table is display only; saving
 * sends nothing but the overwrite position in a fresh header. A refused query leaves the table
 * empty and the page disabled.
 */
#include "remoteconfig/pages/hddpage.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/servedvalue.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "remoteconfig/pages/hddrecord.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int TextTitle = 160;
constexpr int TextOverwrite = 161;
constexpr int TextUnits = 171;
constexpr int Headers[] = { 164, 165, 166, 167, 168 };
// initPage reads exactly eight entries of the list it picks, so all three must keep that length.
// The same position has a different text in each: position 3 is text 1519, 1518 or 1514.
constexpr int ListA[] = { 1484, 162, 1517, 1519, 1520, 1521, 1522, 1523 };
constexpr int ListB[] = { 1484, 162, 1517, 1518, 1519, 1520, 1522, 163 };
constexpr int ListC[] = { 1484, 162, 1512, 1514, 1517, 1520, 1522, 1523 };

int stateText(quint64 state)
{
    // A state outside 1 to 5 gives 0, which itemCallback turns into an empty cell instead of
    // looking up a text.
    switch (state) {
    case 1:
        return 170;
    case 2:
        return 1487;
    case 3:
        return 1783;
    case 4:
        return 1788;
    case 5:
        return 1787;
    default:
        return 0;
    }
}

} // namespace

void HDDPage::install()
{
    RemoteSetWidget::setPageFactory(
        HDD, [](RemoteSetWidget* frame) -> ParamDlg* { return new HDDPage(frame); });
}

QString HDDPage::capacityText(quint64 value)
{
    // The shift drops the remainder: 1572864 gives 1 and shows as 1G. Below 2^20 the value is
    // divided by 1024, so 1048575 shows as 1023M and anything under 1024 as 0M.
    const quint64 large = value >> 20;
    if (large != 0)
        return QString::number(large) + QLatin1Char('G');
    return QString::number(value / 1024) + QLatin1Char('M');
}

HDDPage::HDDPage(QWidget* parent)
    : ParamDlg(parent)
{
    setObjectName(QStringLiteral("pageWidget"));
    m_pInfoLabel->setText(KVLanguage::text(TextTitle));
    m_pOverwriteLabel = new QLabel(KVLanguage::text(TextOverwrite), this);
    m_pOverwrite = new ParamTracking::ComboBox(this);
    m_pOverwrite->setFixedSize(180, 23);
    m_pTable = new QTableWidget(0, 5, this);
    m_pTable->setFixedHeight(450);
    m_pTable->horizontalHeader()->setStretchLastSection(true);

    auto* row = new QHBoxLayout;
    row->addSpacing(10);
    row->addWidget(m_pOverwriteLabel);
    row->addSpacing(20);
    row->addWidget(m_pOverwrite);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);
    layout->addSpacing(6);
    layout->addWidget(m_pInfoLabel);
    layout->addSpacing(10);
    layout->addLayout(row);
    layout->addSpacing(10);
    layout->addWidget(m_pTable);
    layout->addStretch();
}

void HDDPage::setHeaders()
{
    QStringList headers;
    for (int number : Headers)
        headers << KVLanguage::text(number);
    m_pTable->setHorizontalHeaderLabels(headers);
    m_pTable->horizontalHeader()->show();
    m_pTable->verticalHeader()->hide();
}

void HDDPage::initPage()
{
    const KVAppSettings* s = Model_ServiceLocator::appSettings();
    const bool bit20 = m_pContext && (m_pContext->byte(228) & 0x20);
    const int* list = ListC;
    // The order of the tests decides. With isGalvo and device kind 0 the bit picks ListB over
    // ListA; with another device kind the tests below apply, where the bit leads to ListA instead.
    // Without a context the bit counts as clear.
    if (s && s->isGalvo && m_deviceKind == 0)
        list = bit20 ? ListB : ListA;
    else if (s && s->isZemro)
        list = ListB;
    else if (bit20)
        list = ListA;
    for (int i = 0; i < 8; ++i)
        m_pOverwrite->addItem(KVLanguage::text(list[i]));
    m_pOverwrite->setCurrentIndex(0);
    setHeaders();
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void HDDPage::headerCallback(const void* record, void* user)
{
    auto* page = static_cast<HDDPage*>(user);
    const HddRecord::Header header
        = HddRecord::header(QByteArray(static_cast<const char*>(record), HddRecord::HeaderSize));
    ServedValue::showChoice(page->m_pOverwrite, header.overwrite);
    // itemCallback reads this for each disk, so the header has to arrive before the first item.
    page->m_numberByRow = header.numberByRow;
}

void HDDPage::itemCallback(const void* record, void* user)
{
    auto* page = static_cast<HDDPage*>(user);
    QTableWidget* table = page->m_pTable;
    // The next free row, not the slot's position, so an empty slot leaves no gap. With slots
    // filled, empty, filled, the disks take rows 0 and 1 and, when numbered by row, show 1 and 2.
    const int row = table->rowCount();
    const HddRecord::Disk disk = HddRecord::disk(
        QByteArray(static_cast<const char*>(record), HddRecord::ItemSize), row, page->m_numberByRow);
    if (disk.state == 0)
        return;
    table->insertRow(row);
    const int stateNumber = stateText(disk.state);
    const QString cells[] = { QString::number(disk.number),
        stateNumber ? KVLanguage::text(stateNumber) : QString(), capacityText(disk.capacity),
        capacityText(disk.freeSpace), QString::number(disk.recordingHours) + KVLanguage::text(TextUnits) };
    for (int column = 0; column < 5; ++column)
        table->setItem(row, column, new QTableWidgetItem(cells[column]));
}

int HDDPage::loadParams()
{
    // itemCallback appends at the end, so the rows of an earlier load must go first or a reload
    // would list the disks twice.
    m_pTable->clearContents();
    m_pTable->setRowCount(0);
    setHeaders();
    const int result = ParamRequests::queryAsync(m_handle, HddRecord::ParamId, nullptr, HddRecord::HeaderSize,
        &HDDPage::headerCallback, HddRecord::ItemSize, &HDDPage::itemCallback, this);
    if (result == 0) {
        paramTrackingState().tracking = 1;
        setEnabled(true);
    } else {
        setEnabled(false);
    }
    return result;
}

int HDDPage::saveParams()
{
    // Every byte besides the size and the overwrite position goes out as zero.
    QByteArray record(HddRecord::HeaderSize, '\0');
    RecordFields::setU32(record, 0, HddRecord::HeaderSize);
    RecordFields::setU8(record, HddRecord::OffsetOverwrite, quint8(ServedValue::choice(m_pOverwrite)));
    return ParamRequests::set(m_handle, HddRecord::ParamId, record.constData(), nullptr, 0);
}
