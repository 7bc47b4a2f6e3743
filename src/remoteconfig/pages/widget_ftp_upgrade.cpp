/*
 * Keeps one shared list of recorders with new firmware on offer, shows it in a shell at the edge
 * of the screen, and sends the upgrade command to the ticked ones. addDevice() makes an entry and
 * its table row, a tick or startUpgradeNow() marks it, OnClickBtnStart() sends the command, and
 * updateProgress() writes the state or removes the row. Entries are keyed by device ID and guarded
 * by m_mutex, while the table is changed outside the lock with its signals blocked. An entry holds
 * its row number, so entries and table rows have to change together.
 */
#include "remoteconfig/pages/widget_ftp_upgrade.h"

#include "common/kvlanguage.h"
#include "devices/kvdevice.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/dialog_base.h"
#include "widgets/kvscreenfit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLayout>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcFtpUpgrade, "orvik.remoteconfig.upgradelist")

namespace {

constexpr int TextTitle = 1754;
constexpr int TextStart = 116;
constexpr int TextHeaderNumber = 522;
constexpr int TextHeaderName = 445;
constexpr int TextHeaderAddress = 446;
constexpr int TextHeaderPort = 447;
constexpr int TextHeaderState = 444;
constexpr int TextAdded = 1471;
constexpr int TextDone = 645;
constexpr int TextFailed = 646;
constexpr int TextNoRight = 1474;
constexpr quint8 ConfigurationRight = 0x01;

QPointer<Dialog_Base> s_shell;
// s_shell turns null by itself when the shell is deleted and s_list does not, so s_list counts
// only while s_shell is set.
Widget_Ftp_Upgrade* s_list = nullptr;
bool s_popupAllowed = false;

QString text(int number)
{
    return KVLanguage::text(number);
}

QTableWidgetItem* centred(const QString& value)
{
    auto* item = new QTableWidgetItem(value);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// Tests bit 0x01 of the first rights byte: 0x05 passes, 0x04 does not. A null device has no right.
bool mayConfigure(const KVDevice* device)
{
    return device && (device->accountRights()[0] & ConfigurationRight);
}

} // namespace

Widget_Ftp_Upgrade* Widget_Ftp_Upgrade::instance()
{
    if (s_shell && s_list)
        return s_list;
    auto* list = new Widget_Ftp_Upgrade;
    auto* shell = new Dialog_Base(list, text(TextTitle), nullptr);
    s_shell = shell;
    s_list = list;
    shell->raise();
    connect(shell, &Dialog_Base::sendCloseReq, list, &Widget_Ftp_Upgrade::CloseRsp);
    return list;
}

bool Widget_Ftp_Upgrade::isCreated()
{
    return s_shell && s_list;
}

Dialog_Base* Widget_Ftp_Upgrade::shell()
{
    return s_shell;
}

void Widget_Ftp_Upgrade::installProvider()
{
    // With create false a caller can look for the list without bringing it into being; it gets
    // null until something has created it.
    KVUpgradeList::setProvider([](bool create) -> KVUpgradeList* {
        if (!create && !isCreated())
            return nullptr;
        return instance();
    });
}

void Widget_Ftp_Upgrade::setPopupAllowed(bool allowed)
{
    s_popupAllowed = allowed;
    if (isCreated() && s_shell->isHidden() && s_list->m_pending)
        s_list->showShell();
}

bool Widget_Ftp_Upgrade::popupAllowed()
{
    return s_popupAllowed;
}

void Widget_Ftp_Upgrade::destroy()
{
    // Deleting a null pointer does nothing, so this may run without a list or twice. With the
    // popup flag reset, addDevice() on a later list does not bring up the shell until popups are
    // allowed again.
    delete s_shell.data();
    s_shell = nullptr;
    s_list = nullptr;
    s_popupAllowed = false;
}

Widget_Ftp_Upgrade::Widget_Ftp_Upgrade()
    : Widget_DialogBase(nullptr)
{
    setObjectName(QStringLiteral("Widget_Ftp_Upgrade"));
    resize(486, 357);
    setFixedSize(500, 350);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    m_pTable = new QTableWidget(0, ColumnCount, this);
    m_pTable->setObjectName(QStringLiteral("tableWidget"));
    m_pTable->setHorizontalHeaderLabels({ text(TextHeaderNumber), text(TextHeaderName),
        text(TextHeaderAddress), text(TextHeaderPort), text(TextHeaderState) });
    m_pTable->horizontalHeader()->setFixedHeight(30);
    m_pTable->verticalHeader()->setVisible(false);
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pTable->setFocusPolicy(Qt::NoFocus);
    m_pTable->setShowGrid(false);
    m_pTable->setAlternatingRowColors(false);
    m_pTable->setColumnWidth(NumberColumn, 80);
    m_pTable->setColumnWidth(PortColumn, 80);
    m_pTable->horizontalHeader()->setSectionResizeMode(StateColumn, QHeaderView::Stretch);
    m_pTable->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(m_pTable);
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setContentsMargins(0, 0, 10, 0);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pStartButton = new QPushButton(text(TextStart), this);
    m_pStartButton->setObjectName(QStringLiteral("pushButton"));
    m_pStartButton->setMinimumWidth(80);
    buttons->addWidget(m_pStartButton);
    layout->addLayout(buttons);

    connect(m_pStartButton, &QPushButton::clicked, this, &Widget_Ftp_Upgrade::OnClickBtnStart);
    // cellChanged also fires for changes made by code, which is why the methods below block the
    // table's signals while they write to it.
    connect(m_pTable, &QTableWidget::cellChanged, this, &Widget_Ftp_Upgrade::OnFtpItemCheckeChanged);
}

void Widget_Ftp_Upgrade::addDevice(KVDevice* device)
{
    if (!device)
        return;
    int row = -1;
    {
        QMutexLocker locker(&m_mutex);
        // Noted even for a recorder already listed, so that startUpgradeNow() acts on the latest
        // offer and not on the latest new row.
        m_lastAdded = device->ID;
        if (m_entries.contains(device->ID))
            return; // listed once
        // Rows run from 0 without gaps, so the entry count is the next free row: with three
        // entries the new one gets row 3 and shows number 4. updateProgress() keeps this true when
        // it removes one.
        row = int(m_entries.size());
        Entry entry;
        entry.device = device;
        entry.row = row;
        m_entries.insert(device->ID, entry);
        m_pending = true;
    }
    {
        const QSignalBlocker blocker(m_pTable);
        m_pTable->setRowCount(row + 1);
        auto* number = new QTableWidgetItem(QString::number(row + 1));
        number->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        number->setCheckState(Qt::Unchecked);
        m_pTable->setItem(row, NumberColumn, number);
        m_pTable->setItem(row, NameColumn, centred(device->Name));
        m_pTable->setItem(row, AddressColumn, centred(device->Address));
        m_pTable->setItem(row, PortColumn, centred(QString::number(device->Port)));
        m_pTable->setItem(row, StateColumn, centred(text(TextAdded)));
    }
    qCDebug(lcFtpUpgrade) << "recorder offers new firmware, row" << row;
    if (s_popupAllowed && s_shell && s_shell->isHidden())
        showShell();
}

void Widget_Ftp_Upgrade::showShell()
{
    // Shown without a loop of its own: the list may come up from inside a device message.
    // It comes unasked, so it neither takes the keyboard from the operator's work nor covers
    // the middle of the main window: it waits at the right edge of the screen.
    if (!s_shell)
        return;
    s_shell->setAttribute(Qt::WA_ShowWithoutActivating);
    // Sized by its rows before it is placed, so that the whole list lies on the screen.
    if (QLayout* layout = s_shell->layout())
        layout->activate();
    placeShell();
    s_shell->show();
    // Showing may have grown it to its contents: placed again with its final size.
    placeShell();
    s_shell->raise();
}

void Widget_Ftp_Upgrade::placeShell()
{
    const QScreen* screen = s_shell->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size = s_shell->frameGeometry().size();
    // QRect::right() is left + width - 1, hence the + 1 that lines up the right edges. For an area
    // of 1920 by 1040 at 0,0 and a shell of 520 by 400, x is 1919 - 520 + 1 = 1400 and y is 519 -
    // 200 = 319.
    const QRect wanted(QPoint(area.right() - size.width() + 1, area.center().y() - size.height() / 2), size);
    s_shell->move(KvScreenFit::fitted(wanted, area).topLeft());
}

void Widget_Ftp_Upgrade::startUpgradeNow()
{
    int askedRow = -1;
    {
        QMutexLocker locker(&m_mutex);
        const auto it = m_entries.find(m_lastAdded);
        // The entry is marked here because the table's signals are blocked below, so the tick
        // handler does not do it. An entry already started or removed is left alone.
        if (it != m_entries.end() && !it->started) {
            it->checked = true;
            askedRow = it->row;
        }
        // Used up: a second call without a new offer ticks nothing more.
        m_lastAdded = -1;
    }
    if (askedRow >= 0) {
        const QSignalBlocker blocker(m_pTable);
        if (QTableWidgetItem* item = m_pTable->item(askedRow, NumberColumn))
            item->setCheckState(Qt::Checked);
    }
    m_pStartButton->setEnabled(false);
    // Goes through all ticked entries, not just the latest one, and enables the button again at
    // its end.
    OnClickBtnStart();
}

void Widget_Ftp_Upgrade::OnClickBtnStart()
{
    QList<QPointer<KVDevice>> collected;
    QList<int> refusedRows;
    {
        // Entries are collected under the lock and the commands sent after its release, so no
        // device command runs while m_mutex is held.
        QMutexLocker locker(&m_mutex);
        m_lastAdded = -1;
        for (Entry& entry : m_entries) {
            if (!entry.checked || entry.started)
                continue;
            // Upgrading is a configuration change: the account must be allowed to make one.
            if (entry.device && !mayConfigure(entry.device)) {
                // A refused entry stays ticked and not started, so the next press tries it again.
                // An entry with a null device passes the test above and is skipped in the sending
                // loop.
                refusedRows << entry.row;
                continue;
            }
            // Marked before anything is sent, so that a second press does not send the command
            // again.
            entry.started = true;
            collected << entry.device;
        }
    }
    for (const int row : std::as_const(refusedRows))
        setStateText(row, text(TextNoRight));
    for (const QPointer<KVDevice>& device : std::as_const(collected)) {
        if (!device || device->status() != DEV_LOGIN || !device->handle())
            continue; // stays started: the recorder is not asked again
        QKVAdapterSimpleCmd(device->handle(), KVSimpleCmdUpgradeCode, KVSimpleCmdUpgradeValue, 0, 0);
    }
    m_pStartButton->setEnabled(true);
}

void Widget_Ftp_Upgrade::OnFtpItemCheckeChanged(int row, int column)
{
    if (column != NumberColumn)
        return;
    QTableWidgetItem* item = m_pTable->item(row, NumberColumn);
    if (!item)
        return;
    const bool ticked = item->checkState() == Qt::Checked;
    bool keepTicked = false;
    {
        QMutexLocker locker(&m_mutex);
        for (Entry& entry : m_entries) {
            if (entry.row != row)
                continue;
            if (entry.started)
                keepTicked = true;
            else
                entry.checked = ticked;
            break;
        }
    }
    // A started entry cannot be unticked: the box is set back, with signals blocked so that this
    // does not call the handler again.
    if (keepTicked && !ticked) {
        const QSignalBlocker blocker(m_pTable);
        item->setCheckState(Qt::Checked);
    }
}

void Widget_Ftp_Upgrade::CloseRsp() { }

void Widget_Ftp_Upgrade::updateProgress(KVDevice* device, int state, int percent, bool remove)
{
    if (!device)
        return;
    // Only the low byte selects the text: state 0x0101 counts as 1, so with percent 42 the cell
    // reads 42%.
    const int lowState = state & 0xFF;
    int row = -1;
    bool empty = false;
    {
        QMutexLocker locker(&m_mutex);
        const auto it = m_entries.find(device->ID);
        if (it == m_entries.end())
            return;
        row = it->row;
        if (remove) {
            m_entries.erase(it);
            // Closes the gap in the row numbers. With rows 0, 1 and 2, removing row 1 moves the
            // entry of row 2 to row 1, and the table loop below changes its shown number from 3 to
            // 2.
            for (Entry& entry : m_entries) {
                if (entry.row > row)
                    --entry.row;
            }
            empty = m_entries.isEmpty();
        }
    }
    if (!remove) {
        QString value;
        if (lowState == 1)
            value = QStringLiteral("%1%").arg(quint8(percent));
        else if (lowState == 0 || lowState == 2)
            value = text(TextDone);
        else
            value = text(TextFailed);
        setStateText(row, value);
        return;
    }
    {
        const QSignalBlocker blocker(m_pTable);
        m_pTable->removeRow(row);
        for (int r = row; r < m_pTable->rowCount(); ++r) {
            if (QTableWidgetItem* number = m_pTable->item(r, NumberColumn))
                number->setText(QString::number(r + 1));
        }
    }
    // The shell is only hidden when the last row goes, so the next addDevice() can bring the same
    // one up again.
    if (empty && s_shell && s_shell->isVisible())
        s_shell->hide();
}

void Widget_Ftp_Upgrade::setStateText(int row, const QString& value)
{
    const QSignalBlocker blocker(m_pTable);
    if (QTableWidgetItem* item = m_pTable->item(row, StateColumn))
        item->setText(value);
    else
        m_pTable->setItem(row, StateColumn, centred(value));
}

int Widget_Ftp_Upgrade::rowOf(const KVDevice* device) const
{
    QMutexLocker locker(&m_mutex);
    return device && m_entries.contains(device->ID) ? m_entries.value(device->ID).row : -1;
}

bool Widget_Ftp_Upgrade::isStarted(const KVDevice* device) const
{
    QMutexLocker locker(&m_mutex);
    // For an ID that is not listed, value() returns a default-constructed Entry and adds nothing
    // to the list.
    return device && m_entries.value(device->ID).started;
}
