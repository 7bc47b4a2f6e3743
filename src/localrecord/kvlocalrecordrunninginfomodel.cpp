/*
 * Keeps a flat table with one row for each channel that has a recording status, and lets the user
 * check rows and start or stop the checked channels. Statuses come from the schedules at
 * construction and from later reports: the first for a channel adds its row, a later one replaces
 * the stored status. The row list and the status map change together, and the header mark is
 * counted from the rows' check marks. The delegate draws the first column and turns a press there
 * into a change through the model, then has the header mark counted again. Starting and stopping
 * do nothing while that mark is 0, so it has to follow the rows.
 */
#include "localrecord/kvlocalrecordrunninginfomodel.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "localrecord/kvlocalrecordfilemng.h"
#include "localrecord/kvlocalrecordschedule.h"
#include "localrecord/kvrecordschemodelmanager.h"
#include "widgets/model_msghelper.h"

#include <QApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QStyle>

namespace {
// Column i takes its heading from text 490 + i, so the heading texts must stay consecutive and in
// column order. Column 8 uses 498; a tenth column would run into 499, the message for nothing
// checked.
constexpr int kTextFirstHeader = 490;
constexpr int kTextNothingChecked = 499;
constexpr int kTextMainStream = 500;
constexpr int kTextSubStream = 501;
constexpr int kTextSchedulesNotSaved = 529;

int typeText(int type)
{
    switch (type) {
    case -1:
        return 502;
    case 0:
        return 503;
    case 1:
        return 504;
    default:
        return 505;
    }
}

// A code without a case of its own still gets a text, 514, so the status cell is not blank for a
// new code until a case is added here.
int codeText(int code)
{
    switch (code) {
    case LocalRecordRecording:
        return 506;
    case LocalRecordUnused:
        return 507;
    case LocalRecordNotRecording:
        return 509;
    case LocalRecordDeviceOffline:
        return 510;
    case LocalRecordNoStream:
        return 511;
    case LocalRecordDisksFull:
        return 512;
    case LocalRecordNoPath:
        return 513;
    case LocalRecordFileRefused:
        return 9871;
    case LocalRecordWriteFailed:
        return 9802;
    default:
        return 514;
    }
}

// Ownership in the object tree gives the place of a channel: its parent is the group device, and
// that one's parent is the group. A null channel or a parent of another class gives null, which
// callers must expect.
KVGroupDevice* groupDeviceOf(const KVGroupChannel* channel)
{
    return channel ? qobject_cast<KVGroupDevice*>(channel->parent()) : nullptr;
}

KVGroup* groupOf(const KVGroupChannel* channel)
{
    KVGroupDevice* device = groupDeviceOf(channel);
    return device ? qobject_cast<KVGroup*>(device->parent()) : nullptr;
}

// The strategies' channel lists change only on this thread, so a pointer found in one of them
// still names a live, linked channel.
bool isLinked(KVGroupChannel* channel)
{
    // Only addresses are compared and the channel itself is not read, so the question can be asked
    // of a pointer whose channel may already be gone.
    for (KVLocalRecordStrategy* strategy : KVRecordScheModelManager::instance()->strategies()) {
        if (strategy->channels.contains(channel))
            return true;
    }
    return false;
}

QMutex* recorderLock()
{
    return &KVRecordScheModelManager::instance()->recordMutex;
}
} // namespace

KVLocalRecordRunningInfoModel* KVLocalRecordRunningInfoModel::instance()
{
    static KVLocalRecordRunningInfoModel* const model = new KVLocalRecordRunningInfoModel;
    return model;
}

KVLocalRecordRunningInfoModel::KVLocalRecordRunningInfoModel(QObject* parent, bool fillFromSchedules)
    : KvTableModel(parent)
{
    // Queued signal connections can carry these pointer types only when they are registered under
    // the names used in the signal's signature.
    qRegisterMetaType<KVGroupChannel*>("KVGroupChannel*");
    qRegisterMetaType<LocalRecordResults*>("LocalRecordResults*");
    for (int i = 0; i < ColumnCount; ++i)
        headerTexts.append(KVLanguage::text(kTextFirstHeader + i));
    if (fillFromSchedules)
        loadScheduledChannels();
}

KVLocalRecordRunningInfoModel::~KVLocalRecordRunningInfoModel()
{
    // The model owns the status objects; the channels in the rows belong to others and are left
    // alone.
    qDeleteAll(statusByChannel);
}

// Gives each channel of a scheduled strategy a starting row, shown as not recording, before any
// report comes in. When two schedules share a strategy, the second visit only replaces the status,
// so no channel gets two rows.
void KVLocalRecordRunningInfoModel::loadScheduledChannels()
{
    const QList<KVLocalRecordSchedule*> schedules = KVRecordScheModelManager::instance()->schedules();
    for (KVLocalRecordSchedule* schedule : schedules) {
        if (!schedule->strategy)
            continue;
        for (KVGroupChannel* channel : std::as_const(schedule->strategy->channels))
            localRecordStatusChanegeRes(channel, new LocalRecordResults { -1, LocalRecordNotRecording });
    }
    KVLocalRecordFileMng::instance()->resumeCheck();
}

QModelIndex KVLocalRecordRunningInfoModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= rows.size() || column < 0 || column >= ColumnCount)
        return QModelIndex();
    return createIndex(row, column, rows.at(row));
}

int KVLocalRecordRunningInfoModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a cell, and cells of a flat table have no children, so the count there
    // is 0.
    return parent.isValid() ? 0 : int(rows.size());
}

int KVLocalRecordRunningInfoModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(headerTexts.size());
}

QVariant KVLocalRecordRunningInfoModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return QVariant();
    KVGroupChannel* channel = rows.at(index.row());
    // The hover colour covers the whole row, because the test looks at the row and not at the
    // column.
    if (role == Qt::BackgroundRole)
        return index.row() == m_hoveredRow ? QVariant(QBrush(QColor(251, 251, 194, 255))) : QVariant();
    if (role == Qt::CheckStateRole)
        return index.column() == 0 ? QVariant(bool(channel->IsChecked)) : QVariant();
    if (role != Qt::DisplayRole)
        return QVariant();
    const LocalRecordResults* status = statusByChannel.value(channel, nullptr);
    switch (index.column()) {
    case 0:
        return index.row() + 1;
    case 1: {
        const KVGroup* group = groupOf(channel);
        return group ? group->Name : QString();
    }
    case 2: {
        const KVGroupDevice* device = groupDeviceOf(channel);
        return device ? device->Name : QString();
    }
    case 3:
        return channel->Name;
    case 4:
        return channel->device ? channel->device->Address : QString();
    case 5:
        // Channel numbers are stored from 0 and shown from 1, so NO 0 reads "1".
        return QStringLiteral("%1").arg(int(channel->NO) + 1, 0, 10, QLatin1Char(' '));
    case 6: {
        const KVLocalRecordStrategy* strategy = channel->localRecordStrategy;
        // Only stream types 0 and 1 have a text; a channel without a strategy or with another type
        // leaves the cell empty.
        if (!strategy || strategy->LocalRecordStreamType > 1)
            return QString();
        return KVLanguage::text(strategy->LocalRecordStreamType == 0 ? kTextMainStream : kTextSubStream);
    }
    case 7:
        return status ? KVLanguage::text(typeText(status->type)) : QString();
    case 8:
        return status ? KVLanguage::text(codeText(status->code)) : QString();
    default:
        return QVariant();
    }
}

// Changes only the check mark. The header mark is not counted here, so the caller does that after
// this returns, as the delegate does.
bool KVLocalRecordRunningInfoModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= rows.size())
        return false;
    // The recorder's pass reads the mark on its own thread.
    QMutexLocker locker(recorderLock());
    rows.at(index.row())->IsChecked = value.toBool();
    return true;
}

QVariant KVLocalRecordRunningInfoModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section >= 0 && section < headerTexts.size())
            return headerTexts.at(section);
        if (role == Qt::DecorationRole && section == 0) {
            // Pictures exist for the states 0, 1 and 2 as used here; any other value falls back to
            // 0, since the setter takes any number.
            const int state = headerCheckState >= 0 && headerCheckState <= 2 ? headerCheckState : 0;
            return QIcon(QStringLiteral(":/icons/res/gray1/CheckBox_%1.png").arg(state));
        }
    }
    return KvTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags KVLocalRecordRunningInfoModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The cells are not marked as user checkable, because the delegate handles the press in the
    // first column by itself.
    return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled;
}

// Takes ownership of the results in every case: they are deleted when refused and otherwise kept
// until replaced, removed or the model ends. The caller must not touch them afterwards. Returns
// true only when the status was stored.
bool KVLocalRecordRunningInfoModel::localRecordStatusChanegeRes(
    KVGroupChannel* channel, LocalRecordResults* results)
{
    if (!results)
        return false;
    // A queued report may arrive after its channel was unlinked, so the link is checked before
    // anything reads the channel.
    if (!channel || (results->queued && !isLinked(channel))) {
        delete results;
        return false;
    }
    if (LocalRecordResults* old = statusByChannel.value(channel, nullptr)) {
        // Type -1 means the report does not say how the recording was started, so the known one
        // stays. With an old type of 1 and a report of type -1, the row still shows type 1.
        if (results->type == -1)
            results->type = old->type;
        delete old;
        statusByChannel.insert(channel, results);
        refreshChannelRow(channel);
    } else {
        const int position = insertPosition(channel);
        beginInsertRows(QModelIndex(), position, position);
        rows.insert(position, channel);
        statusByChannel.insert(channel, results);
        endInsertRows();
        // An insertion shifts the rows below it, and the first column shows the row's position, so
        // every row is announced again and not just the new one.
        for (KVGroupChannel* row : std::as_const(rows))
            refreshChannelRow(row);
    }
    headerCheckState = checkedRowsState();
    emit headerDataChanged(Qt::Horizontal, 0, 0);
    return true;
}

// Finds the row that keeps a group's channels together, within it a device's channels together,
// and those in order of NO. With rows X0, X2, Y0 in one group, X1 goes to 1, between the two X
// rows, and the first channel of a new device Z goes to 3, the end of the group. A group not in
// the table yet is added at the end.
int KVLocalRecordRunningInfoModel::insertPosition(KVGroupChannel* channel) const
{
    const KVGroup* group = groupOf(channel);
    const KVGroupDevice* device = groupDeviceOf(channel);
    const int count = int(rows.size());
    int i = 0;
    while (i < count) {
        if (groupOf(rows.at(i)) != group) {
            ++i;
            continue;
        }
        if (groupDeviceOf(rows.at(i)) == device) {
            // An equal number also stops here, so the new channel goes before the one already
            // present.
            if (channel->NO <= rows.at(i)->NO)
                return i;
            for (int j = i + 1; j < count; ++j) {
                if (groupDeviceOf(rows.at(j)) != device || rows.at(j)->NO > channel->NO)
                    return j;
            }
            return count;
        }
        // The row is of the right group but another device. The search moves on only if the wanted
        // device has rows further down; otherwise the new device goes behind the group's last row.
        bool deviceFurtherDown = false;
        for (int j = i + 1; j < count; ++j) {
            if (groupDeviceOf(rows.at(j)) == device) {
                deviceFurtherDown = true;
                break;
            }
        }
        if (deviceFurtherDown) {
            ++i;
            continue;
        }
        for (int j = i + 1; j < count; ++j) {
            if (groupOf(rows.at(j)) != group)
                return j;
        }
        return count;
    }
    return count;
}

void KVLocalRecordRunningInfoModel::refreshChannelRow(KVGroupChannel* channel)
{
    const int row = int(rows.indexOf(channel));
    if (row < 0)
        return;
    for (int column = 0; column < ColumnCount; ++column)
        emit dataChanged(index(row, column), index(row, column));
}

// The status and the row go between the begin and end calls, so views never see one without the
// other. A channel without a row is ignored, and the channel object is not deleted.
void KVLocalRecordRunningInfoModel::removeChannel(KVGroupChannel* channel)
{
    const int row = int(rows.indexOf(channel));
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    delete statusByChannel.take(channel);
    rows.removeAt(row);
    endRemoveRows();
}

// Gives 0 for none, 1 for all and 2 for some: two checked rows of three give 2. None is tested
// first, so an empty table gives 0 and not 1.
int KVLocalRecordRunningInfoModel::checkedRowsState() const
{
    int checked = 0;
    for (const KVGroupChannel* channel : rows) {
        if (channel->IsChecked)
            ++checked;
    }
    if (checked == 0)
        return 0;
    return checked == rows.size() ? 1 : 2;
}

// Sets only the picture in the header; the check marks of the rows stay as they are.
void KVLocalRecordRunningInfoModel::setHeaderCheckState(int state)
{
    headerCheckState = state;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

void KVLocalRecordRunningInfoModel::startCheckedChannels()
{
    switchCheckedChannels(true);
}

void KVLocalRecordRunningInfoModel::stopCheckedChannels()
{
    switchCheckedChannels(false);
}

void KVLocalRecordRunningInfoModel::switchCheckedChannels(bool start)
{
    if (headerCheckState == 0) {
        if (Model_MsgHelper* helper = Model_ServiceLocator::msgHelper())
            helper->showMessage(KVLanguage::text(kTextNothingChecked));
        return;
    }
    // Holds only the channels whose switch really changed. Those already in the wanted state are
    // left out, so undoing with the opposite value restores each one exactly.
    QList<KVGroupChannel*> switched;
    {
        // The recorder reads the switches on its own thread, so they change under its lock. The
        // block ends before the schedules are saved, so the lock is not held during the write.
        QMutexLocker locker(recorderLock());
        for (KVGroupChannel* channel : std::as_const(rows)) {
            if (channel->IsChecked && channel->IsStart != start) {
                channel->IsStart = start;
                switched << channel;
            }
        }
    }
    // Stored at once: after a crash the channels record again as the operator left them.
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    if (!groups || groups->saveRecordSchedules())
        return;
    // Not stored: the channels go back to what the table holds, so the recorder does not run
    // on a switch the next start would not know, and the operator hears of it.
    {
        QMutexLocker locker(recorderLock());
        for (KVGroupChannel* channel : std::as_const(switched))
            channel->IsStart = !start;
    }
    if (Model_MsgHelper* helper = Model_ServiceLocator::msgHelper())
        helper->showMessage(KVLanguage::text(kTextSchedulesNotSaved));
}

// --- Delegate -----------------------------------------------------------------------------------

QTableDiskDelegate* QTableDiskDelegate::instance()
{
    static QTableDiskDelegate* const delegate = new QTableDiskDelegate;
    return delegate;
}

QTableDiskDelegate::QTableDiskDelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

// Centres an indicator of the style's own size in the cell. For a cell at x 0 with width 60 and an
// indicator 14 wide, the left edge is 0 + 30 - 7 = 23.
QRect QTableDiskDelegate::checkBoxRect(const QStyleOptionViewItem& option)
{
    QStyleOptionButton button;
    QStyle* style = QApplication::style();
    const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &button);
    const int w = indicator.width();
    const int h = indicator.height();
    const QRect& cell = option.rect;
    return QRect(cell.x() + cell.width() / 2 - w / 2, cell.y() + cell.height() / 2 - h / 2, w, h);
}

void QTableDiskDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() != 0) {
        QItemDelegate::paint(painter, option, index);
        return;
    }
    const bool checked = index.data(Qt::CheckStateRole).toBool();
    QStyleOptionButton button;
    button.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    button.rect = checkBoxRect(option);
    QApplication::style()->drawControl(QStyle::CE_CheckBox, &button, painter);
    QRect text = button.rect;
    // The number starts 5 pixels right of the box: a box at 23 with width 14 puts it at 42.
    text.moveLeft(button.rect.left() + button.rect.width() + 5);
    painter->drawText(text, QString::number(index.row() + 1), QTextOption());
}

// A press anywhere in a first-column cell flips its mark, not just one on the box, so the cell's
// geometry is not needed. Other events and columns are left to the view by returning false.
bool QTableDiskDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    Q_UNUSED(option)
    if (event->type() != QEvent::MouseButtonPress || index.column() != 0 || !model)
        return false;
    const QVariant value = index.data(Qt::CheckStateRole);
    model->setData(index, value.isValid() ? !value.toBool() : true, Qt::CheckStateRole);
    // Comes after setData, because the count reads the marks and must include the one just
    // changed.
    if (auto* status = qobject_cast<KVLocalRecordRunningInfoModel*>(model))
        status->setHeaderCheckState(status->checkedRowsState());
    return true;
}
