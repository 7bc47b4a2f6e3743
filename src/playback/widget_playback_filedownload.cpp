/*
 * Runs the download dialog of a playback tile, which fetches recordings whole from a table or cut
 * to a time span. Starting a batch marks entries as queued; a timer then starts one transfer at a
 * time, and the recorder library reports progress, completion or failure back as events. Record
 * statuses live in the tile's ruler row when there is one, so they outlast the dialog, while the
 * table keeps its own copy for display and for the by-file queue. The mode flag selects which of
 * the two queues the shared batch counters refer to, so the mode buttons are locked while entries
 * are queued.
 */
#include "playback/widget_playback_filedownload.h"

#include "common/filesearch.h"
#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "devices/filesearchchannelpaths.h"
#include "devices/kvdevice.h"
#include "devices/kvgroupchannel.h"
#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvosadapter.h"
#include "playback/widget_playback_timectrl.h"
#include "playback/widget_playback_video.h"
#include "widgets/dialog_base.h"
#include "widgets/kvcheckeditemdelegate.h"
#include "widgets/kvdatetimeedit.h"
#include "widgets/model_msghelper.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStorageInfo>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

Q_LOGGING_CATEGORY(lcFileDownload, "kv.playback.download")

namespace {

// Texts of the language file.
constexpr int TextTimeSpan = 1107;
// This text takes the folder as its argument, and the one for a file that could not be named takes
// the whole path.
constexpr int TextDownloadBroken = 9773;
constexpr int TextStartTime = 1111;
constexpr int TextEndTime = 1112;
constexpr int TextDownload = 1115;
constexpr int TextStop = 1116;
constexpr int TextByFiles = 1117;
constexpr int TextByDate = 1118;
constexpr int TextSelectedSize = 1119;
constexpr int TextFreeSpace = 1120;
constexpr int TextNumber = 1121;
constexpr int TextSize = 1122;
constexpr int TextStatus = 1123;
constexpr int TextNotQueued = 1124;
constexpr int TextQueued = 1125;
constexpr int TextDownloading = 1126;
constexpr int TextDone = 1127;
constexpr int TextSpanReversed = 1128;
constexpr int TextSpanOutside = 1129;
constexpr int TextSpanDone = 1130;
constexpr int TextDialogTitle = 1147;
constexpr int TextCancel = 1488;
constexpr int TextOtherDay = 1753;
constexpr int TextDownloadNotNamed = 9981;

// File-name code of downloaded record files.
constexpr int DownloadCode = 0x101;
// The format number goes to the library with the path and has to agree with the suffix: 2 is sent
// together with .avi, 1 with the suffix the path came with.
constexpr int FormatElementary = 1;
constexpr int FormatAvi = 2;

// The order is also that of the header labels in applyTexts, and ColumnCount has to stay last
// because it sizes the table.
enum Column { ColumnNumber, ColumnStart, ColumnEnd, ColumnSize, ColumnStatus, ColumnCount };

// It has to match the layout timeText writes: timeOut parses the table's start texts with it, and
// checkSpan compares strings made by both.
const QString TimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const char* const ShellName = "fileDownloadShell";

#pragma pack(push, 1)
// The request as the library reads it, zero-filled first.
struct RequestBlock
{
    // The request holds pointers to the two members after it, so requestTransfer fills all three
    // in one block.
    KVDownloadRequest request;
    KVDownloadTarget target;
    KVRecordSegment segment;
};
#pragma pack(pop)

// Each field is zero-padded to a fixed width, so comparing two of these texts as strings orders
// them by time. checkSpan relies on that.
QString timeText(const KVAdapterTime& t)
{
    return QString::asprintf(
        "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// Seconds of a recorder or editor time on one scale (its fields read as UTC).
qint64 secondsOf(const KVAdapterTime& t)
{
    // Reading the fields as UTC keeps daylight saving out of the differences: 10:00:00 to 10:30:00
    // is 1800 seconds on any day.
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), Qt::UTC)
        .toSecsSinceEpoch();
}

// Takes the date and clock fields and drops the editor's time zone, which puts the result on the
// same scale as the recorder times above.
qint64 secondsOf(const QDateTime& time)
{
    return QDateTime(time.date(), time.time(), Qt::UTC).toSecsSinceEpoch();
}

// Turns an editor time into the recorder's form for the cut ends of a segment; fields not set here
// stay zero from the initializer.
KVAdapterTime adapterTimeOf(const QDateTime& time)
{
    KVAdapterTime t {};
    t.year = quint16(time.date().year());
    t.month = quint8(time.date().month());
    t.day = quint8(time.date().day());
    t.hour = quint8(time.time().hour());
    t.minute = quint8(time.time().minute());
    t.second = quint8(time.time().second());
    return t;
}

// Gives a local time, unlike secondsOf, because the result names a file and is not used to compute
// lengths.
QDateTime dateTimeOf(const KVAdapterTime& t)
{
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}

// One megabyte is 1048576 bytes here, so 1572864 bytes read as 1.50M.
QString megabytes(quint64 bytes)
{
    return QString::asprintf("%0.2fM", double(bytes) / double(1 << 20));
}

} // namespace

// The order of the steps matters: buildForm creates the widgets, setupTable adds the check-all
// box, and both must exist before the connections. The data is loaded after them, because
// selecting the first row fills the free-space label through selectionChanged.
Widget_Playback_FileDownload::Widget_Playback_FileDownload(KVGroupChannel* channel, QWidget* tile)
    : Widget_DialogBase(tile)
    , m_channel(channel)
{
    buildForm();
    setupTable();
    initControls();
    connect(m_downfilesButton, &QPushButton::clicked, this, &Widget_Playback_FileDownload::slot);
    connect(m_downdateButton, &QPushButton::clicked, this, &Widget_Playback_FileDownload::slot_1);
    connect(m_filetable, &QTableWidget::itemChanged, this, &Widget_Playback_FileDownload::changeTest);
    connect(m_filetable, &QTableWidget::itemSelectionChanged, this,
        &Widget_Playback_FileDownload::selectionChanged);
    connect(m_checkAll, &QCheckBox::clicked, this, &Widget_Playback_FileDownload::checkAllstate);
    connect(m_downloadButton, &QPushButton::clicked, this, &Widget_Playback_FileDownload::download);
    connect(m_stopButton, &QPushButton::clicked, this, &Widget_Playback_FileDownload::stopdownload);
    connect(m_cancelButton, &QPushButton::clicked, this, &Widget_Playback_FileDownload::cancel);
    connect(m_durationBox, &QCheckBox::clicked, this, &Widget_Playback_FileDownload::durationstatus1);
    // download() makes the end editor report its time and reads m_planAccepted straight after, so
    // this connection has to run GetFileNumAndSize at once and not queued. The start editor has no
    // such connection: a new start time counts at the next plan.
    connect(
        m_pDateEnd, &KvDateTimeEdit::dateChangeEvent, this, &Widget_Playback_FileDownload::GetFileNumAndSize);
    m_stackedWidget->setCurrentIndex(0);
    m_stopButton->setEnabled(false);
    m_downloadButton->setEnabled(true);
    loadFromTile();
    // The timer is only prepared here; download() starts it once a batch is queued.
    m_timer = new QTimer(this);
    m_timer->setInterval(QueueInterval);
    connect(m_timer, &QTimer::timeout, this, &Widget_Playback_FileDownload::timeOut);
    applyTexts();
}

Widget_Playback_FileDownload::~Widget_Playback_FileDownload()
{
    // An open transfer names this object as its receiver, so it has to be stopped before the
    // object goes. Stopping also puts its entry back to queued.
    if (m_handle)
        stopdownload();
}

// ---------------------------------------------------------------------------------------------
// Form

void Widget_Playback_FileDownload::buildForm()
{
    // button() and label() find the widgets by the object names given in this method, so a renamed
    // widget is no longer found by its old name.
    setObjectName(QStringLiteral("Widget_Playback_FileDownload"));
    setWindowTitle(QStringLiteral("Form"));
    // The size is fixed because the children are placed by absolute geometry and no layout would
    // move them.
    setFixedSize(641, 600);

    m_downfilesButton = new QPushButton(this);
    m_downfilesButton->setObjectName(QStringLiteral("downfilesButton"));
    m_downfilesButton->setGeometry(12, 8, 121, 29);
    m_downdateButton = new QPushButton(this);
    m_downdateButton->setObjectName(QStringLiteral("downdateButton"));
    m_downdateButton->setGeometry(137, 8, 121, 29);

    m_loadfileframe = new QFrame(this);
    m_loadfileframe->setObjectName(QStringLiteral("loadfileframe"));
    m_loadfileframe->setFrameShape(QFrame::StyledPanel);
    m_loadfileframe->setFrameShadow(QFrame::Raised);
    m_loadfileframe->setGeometry(12, 40, 621, 471);
    m_stackedWidget = new QStackedWidget(m_loadfileframe);
    m_stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    m_stackedWidget->setGeometry(10, 12, 598, 447);

    // The pages need no parent here, since the stacked widget takes them over in addWidget. The
    // order of adding gives the indexes that slot() and slot_1() select: 0 for the table, 1 for
    // the time span.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    m_filetable = new QTableWidget(page);
    m_filetable->setObjectName(QStringLiteral("filetable"));
    m_filetable->setGeometry(0, 0, 597, 441);
    m_stackedWidget->addWidget(page);

    auto* page2 = new QWidget;
    page2->setObjectName(QStringLiteral("page_2"));
    m_durationBox = new QCheckBox(page2);
    m_durationBox->setObjectName(QStringLiteral("durationBox"));
    m_durationBox->setGeometry(10, 35, 85, 20);
    m_label = new QLabel(page2);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setGeometry(100, 10, 150, 20);
    m_label2 = new QLabel(page2);
    m_label2->setObjectName(QStringLiteral("label_2"));
    m_label2->setGeometry(260, 10, 150, 20);
    m_pDateStart = new KvDateTimeEdit(page2);
    m_pDateStart->setObjectName(QStringLiteral("m_pDateStart"));
    m_pDateStart->setGeometry(100, 35, 150, 20);
    m_pDateEnd = new KvDateTimeEdit(page2);
    m_pDateEnd->setObjectName(QStringLiteral("m_pDateEnd"));
    m_pDateEnd->setGeometry(260, 35, 150, 20);
    m_durationBar = new QProgressBar(page2);
    m_durationBar->setObjectName(QStringLiteral("durationBar"));
    m_durationBar->setGeometry(420, 37, 100, 16);
    m_labelDownNo = new QLabel(page2);
    m_labelDownNo->setObjectName(QStringLiteral("label_downNo"));
    m_labelDownNo->setGeometry(530, 35, 71, 20);
    m_labelDownNo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_stackedWidget->addWidget(page2);

    m_downloadButton = new QPushButton(this);
    m_downloadButton->setObjectName(QStringLiteral("downloadButton"));
    m_downloadButton->setGeometry(343, 560, 90, 25);
    m_stopButton = new QPushButton(this);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setGeometry(443, 560, 90, 25);
    m_cancelButton = new QPushButton(this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setGeometry(543, 560, 90, 25);

    m_sfsize = new QLabel(this);
    m_sfsize->setObjectName(QStringLiteral("sfsize"));
    m_sfsize->setGeometry(12, 520, 200, 20);
    m_sfsizedisplay = new QLabel(this);
    m_sfsizedisplay->setObjectName(QStringLiteral("sfsizedisplay"));
    m_sfsizedisplay->setGeometry(215, 520, 120, 20);
    m_dspacesize = new QLabel(this);
    m_dspacesize->setObjectName(QStringLiteral("dspacesize"));
    m_dspacesize->setGeometry(12, 545, 200, 20);
    m_dspacesizedisplay = new QLabel(this);
    m_dspacesizedisplay->setObjectName(QStringLiteral("dspacesizedisplay"));
    m_dspacesizedisplay->setGeometry(215, 545, 120, 20);
}

void Widget_Playback_FileDownload::setupTable()
{
    // The columns have to exist before their widths and, later, their header labels are set.
    m_filetable->setColumnCount(ColumnCount);
    QHeaderView* header = m_filetable->horizontalHeader();
    header->setFixedHeight(30);
    m_filetable->setColumnWidth(ColumnNumber, 80);
    m_filetable->setColumnWidth(ColumnStart, 140);
    m_filetable->setColumnWidth(ColumnEnd, 140);
    m_filetable->setColumnWidth(ColumnSize, 110);
    // The status column gets no width of its own because it takes what the other four leave.
    header->setStretchLastSection(true);
    m_filetable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_filetable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_filetable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_filetable->setShowGrid(false);
    m_filetable->setAlternatingRowColors(false);
    m_filetable->verticalHeader()->setVisible(false);
    m_filetable->setFocusPolicy(Qt::NoFocus);
    m_filetable->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The view does not take ownership of a delegate, so the table is passed as its parent to have
    // it deleted along.
    m_filetable->setItemDelegateForColumn(ColumnNumber, new KvCheckedItemDelegate(m_filetable));
    // The box is a child of the header placed by hand over the left of the number column, above
    // the rows' own check boxes.
    m_checkAll = new QCheckBox(header);
    m_checkAll->setObjectName(QStringLiteral("checkAll"));
    m_checkAll->setGeometry(6, 7, 16, 16);
}

void Widget_Playback_FileDownload::initControls()
{
    m_durationBar->setRange(0, 100);
    m_durationBar->setValue(0);
    m_durationBar->setTextVisible(true);
    m_labelDownNo->setText(QStringLiteral("0/0"));
    // Both editors stay disabled until the span box is ticked. The current time set here is kept
    // as the time of day when loadFromTile puts in the searched day.
    for (KvDateTimeEdit* edit : { m_pDateStart, m_pDateEnd }) {
        edit->setDisplayFormat(QStringLiteral("yyyy-M-d H:mm:ss"));
        edit->setDateRange(QDate(2000, 1, 1), QDate(2036, 12, 31));
        edit->setCalendarPopup(true);
        edit->setDateTime(QDateTime::currentDateTime());
        edit->setEnabled(false);
    }
}

void Widget_Playback_FileDownload::applyTexts()
{
    m_downfilesButton->setText(KVLanguage::text(TextByFiles));
    m_downdateButton->setText(KVLanguage::text(TextByDate));
    m_durationBox->setText(KVLanguage::text(TextTimeSpan));
    m_label->setText(KVLanguage::text(TextStartTime));
    m_label2->setText(KVLanguage::text(TextEndTime));
    m_downloadButton->setText(KVLanguage::text(TextDownload));
    m_stopButton->setText(KVLanguage::text(TextStop));
    m_cancelButton->setText(KVLanguage::text(TextCancel));
    m_sfsize->setText(KVLanguage::text(TextSelectedSize));
    m_dspacesize->setText(KVLanguage::text(TextFreeSpace));
    // The labels follow the order of the Column enum.
    m_filetable->setHorizontalHeaderLabels({ KVLanguage::text(TextNumber), KVLanguage::text(TextStartTime),
        KVLanguage::text(TextEndTime), KVLanguage::text(TextSize), KVLanguage::text(TextStatus) });
}

QPushButton* Widget_Playback_FileDownload::button(const char* objectName) const
{
    // Gives null when no child has this name and type.
    return findChild<QPushButton*>(QLatin1String(objectName));
}

QLabel* Widget_Playback_FileDownload::label(const char* objectName) const
{
    return findChild<QLabel*>(QLatin1String(objectName));
}

// ---------------------------------------------------------------------------------------------
// Record list

KVRecordEntryList Widget_Playback_FileDownload::records() const
{
    // With a ruler the entries are those of the tile's row there, otherwise the dialog's own list.
    // The caller gets a copy, so a status written into it would be lost; setEntryStatus writes to
    // the real list.
    if (m_ruler) {
        if (KVRecordEntryList* list = m_ruler->editableRowEntries(m_row))
            return *list;
        return {};
    }
    return m_ownRecords;
}

// An index outside the list gives a default entry, so callers may pass an index kept from earlier
// although the ruler's list has since become shorter.
KVRecordEntry Widget_Playback_FileDownload::entryAt(int index) const
{
    const KVRecordEntryList list = records();
    return index >= 0 && index < list.size() ? list.at(index) : KVRecordEntry();
}

// Chooses the list in the same way as records() but writes in place, so a status set here is what
// the next call of records() returns. An index outside the list is ignored.
void Widget_Playback_FileDownload::setEntryStatus(int index, int status)
{
    KVRecordEntryList* list = m_ruler ? m_ruler->editableRowEntries(m_row) : &m_ownRecords;
    if (list && index >= 0 && index < list->size())
        (*list)[index].status = status;
}

QString Widget_Playback_FileDownload::statusText(int status)
{
    switch (status) {
    case KVDownloadStatus_None:
        return KVLanguage::text(TextNotQueued);
    case KVDownloadStatus_Queued:
        return KVLanguage::text(TextQueued);
    case KVDownloadStatus_Downloading:
        return KVLanguage::text(TextDownloading);
    // Any status other than the three above reads as done.
    default:
        return KVLanguage::text(TextDone);
    }
}

// Has to run from the constructor, while the parent is still the tile. openForTile then hands the
// dialog to a shell, and dialogOf finds it under that shell, so the cast below would no longer
// succeed.
void Widget_Playback_FileDownload::loadFromTile()
{
    auto* tile = qobject_cast<Widget_Playback_Video*>(parentWidget());
    if (tile) {
        m_searchDay = tile->date();
        m_ruler = tile->timeCtrl();
        m_row = tile->index();
    }
    for (KvDateTimeEdit* edit : { m_pDateStart, m_pDateEnd }) {
        // Only the day is replaced and the time of day stays. Without a valid search day the
        // editors keep the current date.
        if (m_searchDay.isValid())
            edit->setDateTime(QDateTime(m_searchDay, edit->time()));
    }
    const KVRecordEntryList list = records();
    // One size sum and check-all state after the rows are in, not one per cell placed.
    {
        const QSignalBlocker blocker(m_filetable);
        m_filetable->setRowCount(0);
        m_filetable->setRowCount(int(list.size()));
        for (int i = 0; i < list.size(); ++i)
            addFileRow(i, list.at(i));
    }
    updateSelectedSize();
    // Selecting happens after the blocker is gone, so selectionChanged runs and shows the free
    // space.
    if (!list.isEmpty())
        m_filetable->selectRow(0);
}

// Fills one row whose index equals the entry's index in records(); later code uses either as the
// other, so the table must not be sorted or filtered. The status and start items carry their
// working values under Qt::UserRole, apart from the text shown.
void Widget_Playback_FileDownload::addFileRow(int index, const KVRecordEntry& entry)
{
    auto* number = new QTableWidgetItem(QString::number(index + 1));
    number->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    number->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // An entry left queued by a stopped batch is still queued in the ruler's list, so a newly
    // opened dialog shows it ticked and the next download takes it up again.
    number->setCheckState(entry.status == KVDownloadStatus_Queued ? Qt::Checked : Qt::Unchecked);
    m_filetable->setItem(index, ColumnNumber, number);
    const QString start = timeText(entry.segment.start);
    auto* startItem = new QTableWidgetItem(start);
    // timeOut parses this value back into the time that names the file.
    startItem->setData(Qt::UserRole, start);
    m_filetable->setItem(index, ColumnStart, startItem);
    m_filetable->setItem(index, ColumnEnd, new QTableWidgetItem(timeText(entry.segment.end)));
    m_filetable->setItem(index, ColumnSize, new QTableWidgetItem(megabytes(entry.segment.size)));
    auto* status = new QTableWidgetItem;
    // The number under Qt::UserRole is the row's status; the text may show a percentage instead
    // while the transfer runs.
    status->setData(Qt::UserRole, entry.status);
    showStatusText(status);
    m_filetable->setItem(index, ColumnStatus, status);
}

void Widget_Playback_FileDownload::showStatusText(QTableWidgetItem* item)
{
    if (item)
        item->setText(statusText(item->data(Qt::UserRole).toInt()));
}

// Writes the status to the table and to the record list together. The by-file queue reads the
// table and a later dialog reads the list, so changing one alone would let them disagree.
void Widget_Playback_FileDownload::setRowStatus(int row, int status)
{
    if (QTableWidgetItem* item = m_filetable->item(row, ColumnStatus)) {
        item->setData(Qt::UserRole, status);
        showStatusText(item);
    }
    setEntryStatus(row, status);
}

void Widget_Playback_FileDownload::setCurrentStatus(int status)
{
    // By file the current download is a table row; by time, an entry of the span.
    if (!m_byDate)
        setRowStatus(m_current, status);
    else
        setEntryStatus(m_current, status);
}

// ---------------------------------------------------------------------------------------------
// Selection, sizes, free space

void Widget_Playback_FileDownload::changeTest(QTableWidgetItem* item)
{
    // Progress and status texts change cells too, but only the number column has check marks, so
    // other cells cause no new sum. A null item falls through and recomputes.
    if (item && item->column() != ColumnNumber)
        return;
    updateSelectedSize();
}

// Derives the check-all box and the size label from the rows' check marks. With 2 of 3 rows ticked
// the box is partial and the label shows the sum of those two.
void Widget_Playback_FileDownload::updateSelectedSize()
{
    m_checkAll->setTristate(true);
    const KVRecordEntryList list = records();
    const int rows = m_filetable->rowCount();
    int checked = 0;
    // The sum has 64 bits so that several large recordings together do not wrap.
    quint64 sum = 0;
    for (int row = 0; row < rows; ++row) {
        const QTableWidgetItem* item = m_filetable->item(row, ColumnNumber);
        if (item && item->checkState() == Qt::Checked) {
            ++checked;
            // The ruler's list can be shorter than the table filled from it earlier; a row without
            // an entry adds nothing.
            if (row < list.size())
                sum += list.at(row).segment.size;
        }
    }
    // Zero is tested first because in an empty table checked equals rows as well, and the box
    // would show as ticked. Setting the state here does not call checkAllstate, which listens to
    // clicked and not to state changes.
    if (checked == 0)
        m_checkAll->setCheckState(Qt::Unchecked);
    else
        m_checkAll->setCheckState(checked == rows ? Qt::Checked : Qt::PartiallyChecked);
    m_sfsizedisplay->setText(megabytes(sum));
}

void Widget_Playback_FileDownload::checkAllstate()
{
    m_checkAll->setTristate(false);
    // Anything but unchecked counts as checked, so a click that lands on the partial state ticks
    // all rows.
    const Qt::CheckState state = m_checkAll->checkState() == Qt::Unchecked ? Qt::Unchecked : Qt::Checked;
    {
        // Without the blocker each row would trigger changeTest, and with it a pass over the whole
        // table; one sum after the loop is enough.
        const QSignalBlocker blocker(m_filetable);
        for (int row = 0; row < m_filetable->rowCount(); ++row) {
            if (QTableWidgetItem* item = m_filetable->item(row, ColumnNumber))
                item->setCheckState(state);
        }
    }
    m_filetable->viewport()->update();
    updateSelectedSize();
    // updateSelectedSize has switched the third state on again; it goes off so that the next click
    // toggles between all and none.
    m_checkAll->setTristate(false);
}

void Widget_Playback_FileDownload::selectionChanged()
{
    // Only the folder matters here: a whole file name would use up a time stamp, and the names
    // of the files downloaded next would move on to the clock's time.
    const QString folder
        = m_channel ? FileSearch::makeSettingsDateFolder(QDateTime::currentDateTime(), 1) : QString();
    // freeDiskSpaceMB expects a file path and drops its last part, so a dummy name is added to
    // make it look at the folder itself and not at its parent. An empty folder is passed on as it
    // is and shows 0M.
    m_dspacesizedisplay->setText(
        QString::asprintf("%lldM", freeDiskSpaceMB(folder.isEmpty() ? folder : folder + QStringLiteral("/x"))));
}

// Gives whole megabytes rounded down, and 0 both for an empty path and when the volume cannot be
// read, so 0 does not prove that the disk is full.
qint64 Widget_Playback_FileDownload::freeDiskSpaceMB(const QString& path) const
{
    if (path.isEmpty())
        return 0;
    const QStorageInfo storage(QFileInfo(path).absolutePath());
    if (!storage.isValid()) {
        qCDebug(lcFileDownload) << "free space of the record folder is unknown";
        return 0;
    }
    return storage.bytesAvailable() >> 20;
}

// ---------------------------------------------------------------------------------------------
// Modes

void Widget_Playback_FileDownload::slot()
{
    m_stackedWidget->setCurrentIndex(0);
    // The batch code branches on this flag to tell table rows from span entries. It must not
    // change while entries are queued, which is why the other mode's button is disabled then.
    m_byDate = 0;
}

void Widget_Playback_FileDownload::slot_1()
{
    m_stackedWidget->setCurrentIndex(1);
    m_byDate = 1;
}

void Widget_Playback_FileDownload::durationstatus1()
{
    // Both editors follow the box, which setBusy locks during a batch.
    const bool on = m_durationBox->isChecked();
    m_pDateStart->setEnabled(on);
    m_pDateEnd->setEnabled(on);
}

// Download and Stop are enabled in turn, never both. The mode buttons are left alone here because
// they depend on what was queued.
void Widget_Playback_FileDownload::setBusy(bool busy)
{
    m_busy = busy ? 1 : 0;
    m_downloadButton->setEnabled(!busy);
    m_stopButton->setEnabled(busy);
    m_durationBox->setEnabled(!busy);
}

// Without a message helper the text is dropped silently.
void Widget_Playback_FileDownload::showText(int number) const
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(number));
}

// ---------------------------------------------------------------------------------------------
// Batches

void Widget_Playback_FileDownload::download()
{
    // Starts a batch by queuing entries and starting the timer; the first transfer is made at the
    // first tick and not here.
    if (!m_channel)
        return;
    if (m_byDate) {
        // Checked ahead of the planning, because the lines below would reset the total of a batch
        // that is still running.
        if (m_batch)
            return;
        m_total = 0;
        // The days are checked before anything is planned, so a refusal leaves the statuses.
        if (m_pDateStart->date() != m_searchDay || m_pDateEnd->date() != m_searchDay) {
            showText(TextOtherDay);
            return;
        }
        // The flag is cleared, then the end editor reports its time, which runs GetFileNumAndSize.
        // It stays false if that refuses the span, and nothing is started.
        m_planAccepted = false;
        m_pDateEnd->currentDateTimeChanged(m_pDateEnd->dateTime());
        if (!m_planAccepted)
            return;
    }
    if (records().isEmpty() || m_batch)
        return;
    m_batch = 1;
    setBusy(true);
    // Brings the statuses in line with the check marks. For rows ticked and idle, ticked and
    // queued, unticked and queued, ticked and done, the first is queued, the second counted again,
    // the third withdrawn and the fourth left alone, so m_total becomes 2.
    if (!m_byDate) {
        for (int row = 0; row < m_filetable->rowCount(); ++row) {
            const QTableWidgetItem* check = m_filetable->item(row, ColumnNumber);
            const QTableWidgetItem* statusItem = m_filetable->item(row, ColumnStatus);
            if (!check || !statusItem)
                continue;
            const bool checked = check->checkState() == Qt::Checked;
            const int status = statusItem->data(Qt::UserRole).toInt();
            if (checked && status == KVDownloadStatus_None) {
                setRowStatus(row, KVDownloadStatus_Queued);
                ++m_total;
                // Locks the other mode only when something is really queued.
                m_downdateButton->setEnabled(false);
            } else if (checked && status == KVDownloadStatus_Queued) {
                ++m_total;
                m_downdateButton->setEnabled(false);
            } else if (!checked && status == KVDownloadStatus_Queued) {
                setRowStatus(row, KVDownloadStatus_None);
            }
        }
    } else {
        if (!m_durationBox->isChecked())
            return;
        qCDebug(lcFileDownload) << "span download of" << m_total << "files";
    }
    // If nothing was queued, the first tick finds no work and ends the batch.
    m_timer->start();
}

// Returns the dialog to idle after the queue has run dry. The timer keeps running; its later ticks
// see m_batch at 0 and start nothing.
void Widget_Playback_FileDownload::endBatch()
{
    m_batch = 0;
    m_total = m_started = 0;
    m_downdateButton->setEnabled(true);
    m_downfilesButton->setEnabled(true);
    setBusy(false);
}

// Each tick starts the next queued entry unless a transfer is running. The end of a batch is also
// noticed here, on a tick that finds nothing queued and nothing running.
void Widget_Playback_FileDownload::timeOut()
{
    if (!m_channel) {
        // Nothing more can be fetched: what is still queued goes back to idle.
        if (m_batch && !m_running) {
            // The by-file queue is kept in the table and the by-time queue in the record list, so
            // each is cleared where it is read.
            if (!m_byDate) {
                for (int row = 0; row < m_filetable->rowCount(); ++row) {
                    const QTableWidgetItem* statusItem = m_filetable->item(row, ColumnStatus);
                    if (statusItem && statusItem->data(Qt::UserRole).toInt() == KVDownloadStatus_Queued)
                        setRowStatus(row, KVDownloadStatus_None);
                }
            } else {
                const KVRecordEntryList list = records();
                for (int j = 0; j < list.size(); ++j) {
                    if (entryAt(j).status == KVDownloadStatus_Queued)
                        setEntryStatus(j, KVDownloadStatus_None);
                }
            }
            endBatch();
        }
        return;
    }
    if (!m_byDate) {
        bool found = false;
        for (int row = 0; row < m_filetable->rowCount(); ++row) {
            const QTableWidgetItem* statusItem = m_filetable->item(row, ColumnStatus);
            if (!statusItem || statusItem->data(Qt::UserRole).toInt() != KVDownloadStatus_Queued || !m_batch
                || m_running)
                continue;
            // Set even if the start fails below, so a tick that handled a row never ends the
            // batch; the following tick looks for the next row.
            found = true;
            const QString text = m_filetable->item(row, ColumnStart)->data(Qt::UserRole).toString();
            const QDateTime start = QDateTime::fromString(text, TimeFormat);
            qCDebug(lcFileDownload) << "startTime =" << text;
            // A start that fails counts as well, so the number tells how many entries the queue
            // has gone through.
            ++m_started;
            m_current = row;
            if (start.isValid())
                startFileDownload(row, start);
            else
                setRowStatus(row, KVDownloadStatus_None);
            break;
        }
        // A running transfer also leaves found false, so m_running has to be tested before the
        // batch is ended.
        if (!found && m_batch && !m_running)
            endBatch();
        return;
    }

    const KVRecordEntryList list = records();
    if (list.isEmpty())
        return;
    const qint64 start = secondsOf(m_pDateStart->dateTime());
    const qint64 end = secondsOf(m_pDateEnd->dateTime());
    // Only the range found by planSpan is visited. It can contain recordings already done or lying
    // outside, which the status test skips.
    for (int j = m_firstIndex; j < m_firstIndex + m_spanCount && j < list.size(); ++j) {
        const KVRecordEntry entry = entryAt(j);
        if (entry.status != KVDownloadStatus_Queued || !m_batch || m_running)
            continue;
        const qint64 s = secondsOf(entry.segment.start);
        const qint64 e = secondsOf(entry.segment.end);
        KVRecordSegment copy = entry.segment;
        QDateTime nameTime;
        // A span from 10:30 to 12:00 takes the recording from 10:00 to 11:00 as Head: the copy
        // starts at 10:30, keeps its end, and the file is named after 10:30, the time its content
        // begins. The entry in the list keeps its full times.
        switch (clipOf(s, e, start, end)) {
        case Clip::Head:
            copy.start = adapterTimeOf(m_pDateStart->dateTime());
            // planSpan keeps one portion for each kind of cut. That suffices for recordings that
            // do not overlap, since at most one of them contains the start of the span and one the
            // end.
            copy.size = quint32(m_headPortion);
            nameTime = m_pDateStart->dateTime();
            break;
        case Clip::Inner:
            copy.start = adapterTimeOf(m_pDateStart->dateTime());
            copy.end = adapterTimeOf(m_pDateEnd->dateTime());
            copy.size = quint32(m_innerPortion);
            nameTime = m_pDateStart->dateTime();
            break;
        case Clip::Tail:
            copy.end = adapterTimeOf(m_pDateEnd->dateTime());
            copy.size = quint32(m_tailPortion);
            nameTime = dateTimeOf(entry.segment.start);
            break;
        case Clip::Whole:
            nameTime = dateTimeOf(entry.segment.start);
            break;
        case Clip::None:
            // Inside the switch this continues the loop, so nothing is started for the entry.
            continue;
        }
        // Unlike the by-file queue, a start that fails lets the loop try the next entry in the
        // same tick. After one that succeeds, m_running makes the remaining iterations skip.
        startSpanDownload(nameTime, copy, j);
        ++m_started;
        m_current = j;
    }
    if (m_batch && !m_running)
        endBatch();
}

// Which part of a recording the span takes. A recording that starts exactly at the span's start
// and ends after it is clipped at the end, one that starts before it and ends exactly at its end
// is clipped at the start: both are fetched like their neighbours.
Widget_Playback_FileDownload::Clip Widget_Playback_FileDownload::clipOf(
    qint64 s, qint64 e, qint64 start, qint64 end) const
{
    // Ranges that merely touch do not count as overlapping. For a span from 100 to 200, a
    // recording from 0 to 100 gives None, 50 to 150 Head, 50 to 250 Inner, 120 to 180 Whole and
    // 150 to 250 Tail.
    if (e <= start || end <= s)
        return Clip::None;
    if (s < start)
        return e <= end ? Clip::Head : Clip::Inner;
    return e <= end ? Clip::Whole : Clip::Tail;
}

// ---------------------------------------------------------------------------------------------
// Transfers

KVAdapterHandle Widget_Playback_FileDownload::requestTransfer(
    const QDateTime& nameTime, const KVRecordSegment& segment, bool byFiles)
{
    // Builds the request and starts the transfer. On any failure the result is null and the
    // members stay as they were, so the callers only have to reset the entry's status.
    if (!m_channel || !m_channel->device || !m_channel->device->handle())
        return nullptr;
    QString path = FileSearch::recordFilePath(nameTime, m_channel, DownloadCode);
    if (path.isEmpty())
        return nullptr;
    int format = FormatElementary;
    // The AVI setting applies to whole files only; parts of a span keep the elementary format and
    // its suffix.
    if (byFiles && KVAppSettings::value(QStringLiteral("file/RecordType"), 0).toInt() != 0) {
        path.replace(QStringLiteral(".264"), QStringLiteral(".avi"));
        format = FormatAvi;
    }
    // Written under a name the file lists pass over and renamed once complete, so a transfer
    // cut by a crash is never taken for a whole recording. The suffix stays: it names the format.
    const QFileInfo finished(path);
    // For example, a.264 is written as a.part.264.
    const QString writing = finished.path() + QLatin1Char('/') + finished.completeBaseName()
        + QStringLiteral(".part.") + finished.suffix();
    RequestBlock block;
    // Fields not set below reach the library as zero.
    std::memset(&block, 0, sizeof block);
    // A path the field cannot hold whole would name another file.
    if (!FileSearch::fillCharBuffer(block.target.path, writing, int(sizeof block.target.path)))
        return nullptr;
    block.target.format = format;
    block.segment = segment;
    // The channel number is cut to its low 16 bits before widening, so it cannot arrive negative.
    block.request.channel = qint32(quint16(m_channel->NO));
    block.request.segment = &block.segment;
    block.request.target = &block.target;
    // The library sends its progress events to this object, where customEvent takes them.
    block.request.receiver = this;
    block.request.context = this;
    const KVAdapterHandle connection = m_channel->device->handle();
    const KVAdapterHandle handle = QKVAdapterStartDownloadRecord(connection, &block.request);
    if (handle) {
        // The connection is stored with the handle because stopping needs both, and the stop has
        // to use the connection the transfer was started on.
        m_connection = connection;
        m_writingPath = writing;
        m_finishedPath = path;
        qCDebug(lcFileDownload) << "download to" << path << "started";
    }
    return handle;
}

// Fetches the whole recording of a row. Selecting the row also refreshes the free-space label
// before each file, through selectionChanged.
void Widget_Playback_FileDownload::startFileDownload(int row, const QDateTime& start)
{
    m_filetable->selectRow(row);
    const KVRecordEntry entry = entryAt(row);
    const KVAdapterHandle handle = requestTransfer(start, entry.segment, true);
    if (handle) {
        m_handle = handle;
        setRowStatus(row, KVDownloadStatus_Downloading);
        m_running = 1;
    } else {
        // Whatever kept the start from being made, the queue moves on.
        setRowStatus(row, KVDownloadStatus_None);
        m_running = 0;
    }
}

void Widget_Playback_FileDownload::startSpanDownload(
    const QDateTime& nameTime, const KVRecordSegment& segment, int index)
{
    // The segment is the clipped copy made by timeOut, while index names the original entry whose
    // status is tracked.
    const KVAdapterHandle handle = requestTransfer(nameTime, segment, false);
    if (handle) {
        m_handle = handle;
        setEntryStatus(index, KVDownloadStatus_Downloading);
        m_running = 1;
    } else {
        // An idle status keeps later ticks from trying the same entry again.
        setEntryStatus(index, KVDownloadStatus_None);
        m_running = 0;
    }
}

void Widget_Playback_FileDownload::customEvent(QEvent* event)
{
    if (int(event->type()) != KVEventDownloadProgress)
        return;
    // The type number alone does not prove the class, so an event of another class is ignored.
    const auto* e = dynamic_cast<KVDeviceEvent*>(event);
    if (!e)
        return;
    switch (e->code()) {
    case KVDownloadComplete:
        endCurrentDownload(EndFinished);
        break;
    case KVDownloadFailed:
        failCurrentDownload();
        break;
    case KVDownloadProgress: {
        // Progress that was still waiting when the transfer ended finds no handle and is dropped;
        // the complete and failed cases make the same test in their methods.
        if (!m_handle)
            return;
        // The value is capped as unsigned, so a negative one turns into a huge number and shows as
        // 100.
        const int percent = int(qMin<quint32>(quint32(e->value()), 100));
        if (!m_byDate) {
            // Only the text changes; the status under Qt::UserRole stays at downloading, and
            // changeTest ignores this column.
            if (QTableWidgetItem* item = m_filetable->item(m_current, ColumnStatus))
                item->setText(QString::asprintf("%d%%", percent));
        } else {
            m_labelDownNo->setText(QString::asprintf("%d / %d", m_started, m_total));
            m_durationBar->setValue(percent);
        }
        break;
    }
    default:
        break;
    }
}

// Closes the current transfer, either finished or stopped by the user. Finished means renamed,
// marked done and counted; stopped means queued again, so that the next batch fetches the
// recording from its beginning.
void Widget_Playback_FileDownload::endCurrentDownload(int reason)
{
    if (!m_handle)
        return;
    // A completed transfer is closed through the same call as a stopped one, and before its file
    // is renamed.
    QKVAdapterStopDownloadRecord(m_connection, m_handle);
    // Clearing the handle makes later events of this transfer find nothing to act on, and clearing
    // m_running lets the next tick start another.
    m_handle = nullptr;
    m_connection = nullptr;
    m_running = 0;
    // QFile::rename does not overwrite: it returns false if a file already has the final name.
    if (reason == EndFinished && !QFile::rename(m_writingPath, m_finishedPath)) {
        // The name was free when the transfer began; whatever took it since, a file left under
        // its writing name is never listed and goes at the next start, so the row is not done.
        qCWarning(lcFileDownload) << "a downloaded file could not take its name" << m_finishedPath;
        QFile::remove(m_writingPath);
        if (Model_MsgHelper* helper = Model_MsgHelper::instance())
            helper->showMessage(
                KVLanguage::text(TextDownloadNotNamed).arg(QDir::toNativeSeparators(m_finishedPath)));
        m_writingPath.clear();
        m_finishedPath.clear();
        setCurrentStatus(KVDownloadStatus_None);
        return;
    }
    m_writingPath.clear();
    m_finishedPath.clear();
    if (reason == EndFinished) {
        if (!m_byDate) {
            setRowStatus(m_current, KVDownloadStatus_Done);
            // Unticking the row fires itemChanged, which takes its size out of the selected sum.
            if (QTableWidgetItem* item = m_filetable->item(m_current, ColumnNumber))
                item->setCheckState(Qt::Unchecked);
            // After the last file the other mode is unlocked at once, while m_batch stays set
            // until the next tick calls endBatch.
            if (m_started == m_total) {
                m_downdateButton->setEnabled(true);
                m_total = m_started = 0;
            }
        } else {
            m_durationBar->setValue(100);
            setEntryStatus(m_current, KVDownloadStatus_Done);
            if (m_started == m_total) {
                m_downfilesButton->setEnabled(true);
                m_total = m_started = 0;
                m_firstFound = 0;
                m_doneInSpan = 0;
                // With an empty range the next tick finds no entry to visit and ends the batch.
                m_firstIndex = 0;
                m_spanCount = 0;
                m_labelDownNo->setText(KVLanguage::text(TextDone));
            }
        }
    } else {
        if (!m_byDate) {
            // The row stays ticked as well as queued, because download() withdraws queued rows
            // that are not ticked.
            setRowStatus(m_current, KVDownloadStatus_Queued);
            if (QTableWidgetItem* item = m_filetable->item(m_current, ColumnNumber))
                item->setCheckState(Qt::Checked);
        } else {
            setEntryStatus(m_current, KVDownloadStatus_Queued);
            m_durationBar->setValue(0);
            m_labelDownNo->setText(QStringLiteral("0/0"));
        }
    }
}

// Differs from a stop in that the entry becomes idle and not queued. The batch goes on, and a
// queued entry would be tried again at the next tick.
void Widget_Playback_FileDownload::failCurrentDownload()
{
    if (!m_handle)
        return;
    qCDebug(lcFileDownload) << "a download failed midway";
    QKVAdapterStopDownloadRecord(m_connection, m_handle);
    m_handle = nullptr;
    m_connection = nullptr;
    m_running = 0;
    // The file could not be written (disk full, folder gone) or the recorder stopped sending.
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(TextDownloadBroken)
                                .arg(QDir::toNativeSeparators(QFileInfo(m_writingPath).absolutePath())));
    // The paths are cleared after the message, which still needs the folder.
    m_writingPath.clear();
    m_finishedPath.clear();
    setCurrentStatus(KVDownloadStatus_None);
}

// Serves the Stop button, the closing of the shell, the cancel button and the destructor. Entries
// that were queued but not started keep that status, so a later batch can take them up.
void Widget_Playback_FileDownload::stopdownload()
{
    m_batch = 0;
    m_timer->stop();
    if (!m_byDate) {
        m_downdateButton->setEnabled(true);
        // Does nothing when no transfer is open, so stopping between two files is fine.
        endCurrentDownload(EndStopped);
    } else {
        m_downfilesButton->setEnabled(true);
        endCurrentDownload(EndStopped);
        m_firstFound = 0;
        m_doneInSpan = 0;
    }
    // endCurrentDownload resets the counters only after the last finished file, so a stop has to
    // do it here.
    m_started = m_total = 0;
    setBusy(false);
}

void Widget_Playback_FileDownload::cancel()
{
    if (m_handle)
        stopdownload();
    // Asks the surrounding dialog to close; the transfer has been stopped by then.
    Q_EMIT doneRequest(ResultType(-1), nullptr);
}

// ---------------------------------------------------------------------------------------------
// By date: check and plan of the span

void Widget_Playback_FileDownload::GetFileNumAndSize(const QDateTime& end)
{
    // A running batch keeps its plan.
    if (m_batch)
        return;
    const QDateTime start = m_pDateStart->dateTime();
    // Refused until both the check and the plan succeed; download() reads the result.
    m_planAccepted = false;
    if (!checkSpan(start, end)) {
        // A refused span puts the buttons and flags back to idle, since an earlier plan may have
        // locked the by-file mode.
        m_downfilesButton->setEnabled(true);
        m_downloadButton->setEnabled(true);
        m_durationBox->setEnabled(true);
        m_stopButton->setEnabled(false);
        m_busy = 0;
        m_batch = 0;
        return;
    }
    if (planSpan(start, end)) {
        m_planAccepted = true;
        m_labelDownNo->setText(QString::asprintf("0 / %d", m_total));
    }
}

bool Widget_Playback_FileDownload::checkSpan(const QDateTime& start, const QDateTime& end)
{
    // Equal times are refused too, as the span would be empty.
    if (!(start < end)) {
        showText(TextSpanReversed);
        return false;
    }
    const KVRecordEntryList list = records();
    // Nothing recorded that day: no span lies within it.
    if (list.isEmpty()) {
        showText(TextSpanOutside);
        return false;
    }
    // Both sides use the same zero-padded layout, so comparing the strings compares the times. The
    // first and last entries stand for the whole day, which needs the list to be in time order.
    const QString startText = start.toString(TimeFormat);
    const QString endText = end.toString(TimeFormat);
    const QString firstStart = timeText(list.first().segment.start);
    const QString lastEnd = timeText(list.last().segment.end);
    // With recordings from 08:00 to 18:00, a span from 17:00 to 19:00 passes and one from 18:00 to
    // 19:00 is refused.
    if (startText < lastEnd && firstStart < endText)
        return true;
    showText(TextSpanOutside);
    return false;
}

// Queues the recordings the span touches, estimates the bytes to fetch and notes the index range
// for timeOut. A span that falls into a gap between recordings is accepted with a total of 0.
bool Widget_Playback_FileDownload::planSpan(const QDateTime& startTime, const QDateTime& endTime)
{
    m_total = 0;
    m_doneInSpan = 0;
    m_spanCount = 0;
    m_firstFound = 0;
    m_firstIndex = 0;
    quint64 sum = 0;
    const qint64 start = secondsOf(startTime);
    const qint64 end = secondsOf(endTime);
    const KVRecordEntryList list = records();
    for (int j = 0; j < list.size(); ++j) {
        const KVRecordEntry& entry = list.at(j);
        const qint64 s = secondsOf(entry.segment.start);
        const qint64 e = secondsOf(entry.segment.end);
        const Clip clip = clipOf(s, e, start, end);
        if (clip == Clip::None)
            continue;
        if (!m_firstFound) {
            m_firstIndex = j;
            m_firstFound = 1;
        }
        // The range runs from the first touched entry to the latest one: entries 2 to 4 give a
        // first index of 2 and a count of 3.
        m_spanCount = j - m_firstIndex + 1;
        // At least one second, so a recording without length does not divide by zero.
        const double length = double(qMax<qint64>(e - s, 1));
        const double size = double(entry.segment.size);
        qint64 portion = 0;
        switch (clip) {
        case Clip::Head:
            // The size is estimated from the share of time, as if data were spread evenly: if 900
            // of 3600 seconds are taken from 360000000 bytes, the portion is 90000000.
            portion = qint64(double(e - start) / length * size);
            m_headPortion = portion;
            break;
        case Clip::Tail:
            portion = qint64(double(end - s) / length * size);
            m_tailPortion = portion;
            break;
        case Clip::Inner:
            portion = qint64(double(end - start) / length * size);
            m_innerPortion = portion;
            break;
        case Clip::Whole:
            // Only a recording taken whole is left out when done. A clipped one is queued whatever
            // its status, because the part asked for is another file.
            if (entry.status == KVDownloadStatus_Done) {
                ++m_doneInSpan;
                continue;
            }
            portion = entry.segment.size;
            break;
        case Clip::None:
            continue;
        }
        sum += quint64(portion);
        setEntryStatus(j, KVDownloadStatus_Queued);
        // Locks the by-file mode as soon as one entry is queued, which can happen while the end
        // time is still being edited.
        m_downfilesButton->setEnabled(false);
        ++m_total;
    }
    m_sfsizedisplay->setText(megabytes(sum));
    // Everything in the span has been fetched already, so the plan is refused with its own
    // message.
    if (m_total == 0 && m_doneInSpan > 0) {
        showText(TextSpanDone);
        m_downfilesButton->setEnabled(true);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The tile's dialog

Widget_Playback_FileDownload* Widget_Playback_FileDownload::dialogOf(Widget_Playback_Video* tile)
{
    if (!tile)
        return nullptr;
    // The shell is looked up by name among the tile's direct children, and the dialog anywhere
    // below the shell.
    auto* shell = tile->findChild<Dialog_Base*>(QLatin1String(ShellName), Qt::FindDirectChildrenOnly);
    return shell ? shell->findChild<Widget_Playback_FileDownload*>() : nullptr;
}

// Replaces the tile's dialog with a new one, so the record list is read afresh on every opening. A
// tile without a channel has nothing to fetch and gets none.
void Widget_Playback_FileDownload::openForTile(Widget_Playback_Video* tile)
{
    if (!tile || !tile->channel())
        return;
    // One dialog per tile: the previous one is idle (closing it stopped it) and goes.
    if (auto* previous = tile->findChild<Dialog_Base*>(QLatin1String(ShellName), Qt::FindDirectChildrenOnly))
        delete previous;
    // The dialog is created on the tile first because its constructor reads the day, ruler and row
    // from its parent; the shell takes it afterwards.
    auto* body = new Widget_Playback_FileDownload(tile->channel(), tile);
    auto* shell = new Dialog_Base(body, KVLanguage::text(TextDialogTitle), tile);
    // dialogOf and the next opening find the shell by this name.
    shell->setObjectName(QLatin1String(ShellName));
    // Closing the window by its own button has to end the transfer too, since the shell is kept
    // until the next opening.
    connect(shell, &Dialog_Base::sendCloseReq, body, &Widget_Playback_FileDownload::stopdownload);
    shell->setWindowModality(Qt::WindowModal);
    // The call returns at once, and the transfers go on from the event loop while the dialog is
    // open.
    shell->show();
}

// Does nothing for a null tile, a tile without a dialog or an idle dialog.
void Widget_Playback_FileDownload::stopBusyDownloadOf(Widget_Playback_Video* tile)
{
    Widget_Playback_FileDownload* dialog = dialogOf(tile);
    if (dialog && dialog->isBusy())
        dialog->stopdownload();
}
