/*
 * Builds and runs the page with loop recording, the table of save folders and the table of channel
 * states. The widgets hold edits until OnSave() hands them to KVAppSettings and KVTreeModel.
 * OnSave() checks the days, takes over an open folder chooser, applies the folders, stores
 * settings and ticks, and emits StopOrStartRecord near the end, so a refusal on the way stops the
 * later steps. Rows of the folder table stand for entries of m_savePathInfos by position; that
 * list and its current index are read here under the model's mutex. The slots that save, open a
 * chooser, start or stop ask mayEdit() themselves.
 */
#include "localrecord/widget_local_record_runninginfo.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "localrecord/kvlocalrecordfilemng.h"
#include "localrecord/kvlocalrecordrunninginfomodel.h"
#include "localrecord/kvtreemodel.h"
#include "users/kvcuruserright.h"
#include "users/kvusersmodel.h"
#include "widgets/kvfilecombobox.h"
#include "widgets/kvtableview.h"
#include "widgets/model_msghelper.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QPushButton>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

constexpr int TextSaved = 840;
constexpr int TextPlaybackOpen = 1249;
constexpr int TextDriveInUse = 1250;
constexpr int TextChooseFolder = 1251;
constexpr int TextDaysNotNumber = 1252;

// The field's validator and OnSave() share these bounds. QIntValidator lets unfinished input such
// as an empty field stand, so the check in OnSave() decides.
constexpr int MinDays = 1;
constexpr int MaxDays = 999;

// The constructor reads both keys and OnSave() writes them; under a changed key the stored choice
// would fall back to the default, loop on or 30 days.
const QString LoopKey = QStringLiteral("localRecord/saveIsCover");
const QString DaysKey = QStringLiteral("localRecord/durationDays");

// Without a message helper the text is dropped, so callers need no check of their own.
void showText(int number)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(number));
}

QIcon icon(const char* name)
{
    return QIcon(Model_ServiceLocator::iconPath(QLatin1String(name)));
}

} // namespace

// The widgets are made first, then filled, and only then are the signals connected, so filling the
// disk table calls none of the slots. applyRights() comes last because it touches the buttons, the
// table and m_pCheckAll, which must exist by then.
Widget_local_record_RunningInfo::Widget_local_record_RunningInfo(QWidget* parent)
    : QFrame(parent)
{
    buildForm();
    m_pBtnShowOrHide->setIcon(icon("hide-down"));
    // Replaces the name given in buildForm(), so findChild() and style sheet selectors have to use
    // this one.
    m_pBtnShowOrHide->setObjectName(QStringLiteral("showorhide"));

    m_pCheckLoop->setChecked(KVAppSettings::value(LoopKey, true).toBool());
    m_pEditDurationDay->setEnabled(m_pCheckLoop->isChecked());
    m_pEditDurationDay->setValidator(new QIntValidator(MinDays, MaxDays, this));
    // setText() does not pass through the validator: a stored number outside 1 to 999 is shown as
    // it is and refused at the next save.
    m_pEditDurationDay->setText(QString::number(KVAppSettings::value(DaysKey, 30).toInt()));

    KVTreeModel::instance()->fillSavePathTable(m_pTableDisk);

    m_pTableDisk->verticalHeader()->hide();
    m_pTableDisk->horizontalHeader()->show();
    m_pTableDisk->setShowGrid(false);
    m_pTableDisk->setFocusPolicy(Qt::NoFocus);
    m_pTableDisk->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTableDisk->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTableDisk->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pTableDisk->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);

    m_pTableInfo->verticalHeader()->hide();
    m_pTableInfo->horizontalHeader()->show();
    m_pTableInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pTableInfo->setShowGrid(true);
    m_pTableInfo->setFocusPolicy(Qt::NoFocus);
    m_pTableInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTableInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTableInfo->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pTableInfo->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_pModel = KVLocalRecordRunningInfoModel::instance();
    m_pTableInfo->setModel(m_pModel);
    m_pTableInfo->setItemDelegate(QTableDiskDelegate::instance());

    // The select-all box is no header section of its own. It lies at fixed coordinates over the
    // header's left end, as a child of the widget found there or of the viewport when childAt()
    // finds none, and no layout moves it.
    QHeaderView* header = m_pTableDisk->horizontalHeader();
    QWidget* host = header->viewport()->childAt(0, 0);
    m_pCheckAll = new QCheckBox(host ? host : header->viewport());
    m_pCheckAll->setObjectName(QStringLiteral("selectAllDisks"));
    m_pCheckAll->setGeometry(6, 7, 16, 16);
    m_pCheckAll->show();
    // cellChanged is not connected yet, so the box is brought in line with the filled ticks by a
    // direct call.
    OnDiskItemCheckeChanged(0, 0);

    connect(
        m_pBtnShowOrHide, &QPushButton::clicked, this, &Widget_local_record_RunningInfo::OnShowOrHideDisk);
    connect(m_pBtnSave, &QPushButton::clicked, this, &Widget_local_record_RunningInfo::OnSave);
    connect(m_pBtnStart, &QPushButton::clicked, this, &Widget_local_record_RunningInfo::OnStartCheckedRecord);
    connect(m_pBtnStop, &QPushButton::clicked, this, &Widget_local_record_RunningInfo::OnStopCheckedRecord);
    connect(m_pTableDisk, &QTableWidget::cellChanged, this,
        &Widget_local_record_RunningInfo::OnDiskItemCheckeChanged);
    connect(m_pTableDisk, &QTableWidget::itemDoubleClicked, this,
        &Widget_local_record_RunningInfo::OnDiskItemDoubleClick);
    connect(m_pTableDisk, &QTableWidget::currentItemChanged, this,
        &Widget_local_record_RunningInfo::currentItemChangedRes);
    connect(m_pCheckAll, &QCheckBox::clicked, this, &Widget_local_record_RunningInfo::OnCheckDisk);
    connect(
        m_pCheckLoop, &QCheckBox::stateChanged, this, &Widget_local_record_RunningInfo::OnLoopStateChanged);
    connect(m_pTableInfo->horizontalHeader(), &QHeaderView::sectionClicked, this,
        &Widget_local_record_RunningInfo::onHeaderClicked);
    if (KVLocalRecordFileMng* rotation = KVLocalRecordFileMng::instance())
        connect(this, &Widget_local_record_RunningInfo::StopOrStartRecord, rotation,
            &KVLocalRecordFileMng::dirFullNoRecordChanege);
    if (KVUsersModel* users = Model_ServiceLocator::usersModel())
        connect(
            users, &KVUsersModel::curUserChangeSingal, this, &Widget_local_record_RunningInfo::applyRights);

    m_pGroupBoxDisk->setTitle(KVLanguage::text(1253));
    m_pCheckLoop->setText(KVLanguage::text(1254));
    // The two labels have no members and are found by the names buildForm() gives them. The names
    // must stay the same in both places, as findChild() returns null for an unknown one.
    findChild<QLabel*>(QStringLiteral("label"))->setText(KVLanguage::text(1255));
    findChild<QLabel*>(QStringLiteral("label_2"))->setText(KVLanguage::text(1256));
    m_pBtnSave->setText(KVLanguage::text(1257));
    m_pGroupBoxInfo->setTitle(KVLanguage::text(1258));
    m_pBtnStart->setText(KVLanguage::text(1259));
    m_pBtnStop->setText(KVLanguage::text(1260));
    applyRights();
}

// Nothing is taken from the table here: ticks changed since the last OnSave() are not handed to
// the model before it writes.
Widget_local_record_RunningInfo::~Widget_local_record_RunningInfo()
{
    KVTreeModel::instance()->saveSavePaths();
}

void Widget_local_record_RunningInfo::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget_local_record_manger"));
    resize(461, 400);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    auto* verticalLayout_3 = new QVBoxLayout(this);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    QMargins margins = verticalLayout_3->contentsMargins();
    margins.setTop(0);
    verticalLayout_3->setContentsMargins(margins);

    m_pGroupBoxDisk = new QGroupBox(this);
    m_pGroupBoxDisk->setObjectName(QStringLiteral("m_pGroupBoxDisk"));
    auto* verticalLayout = new QVBoxLayout(m_pGroupBoxDisk);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_pCheckLoop = new QCheckBox(m_pGroupBoxDisk);
    m_pCheckLoop->setObjectName(QStringLiteral("m_pCheckLoop"));
    horizontalLayout->addWidget(m_pCheckLoop);
    horizontalLayout->addStretch();
    auto* label = new QLabel(m_pGroupBoxDisk);
    label->setObjectName(QStringLiteral("label"));
    horizontalLayout->addWidget(label);
    m_pEditDurationDay = new QLineEdit(m_pGroupBoxDisk);
    m_pEditDurationDay->setObjectName(QStringLiteral("m_pEditDurationDay"));
    m_pEditDurationDay->setFixedWidth(30);
    horizontalLayout->addWidget(m_pEditDurationDay);
    auto* label_2 = new QLabel(m_pGroupBoxDisk);
    label_2->setObjectName(QStringLiteral("label_2"));
    horizontalLayout->addWidget(label_2);
    horizontalLayout->addStretch();
    verticalLayout->addLayout(horizontalLayout);
    m_pTableDisk = new QTableWidget(m_pGroupBoxDisk);
    m_pTableDisk->setObjectName(QStringLiteral("m_pTableDisk"));
    m_pTableDisk->horizontalHeader()->setStretchLastSection(true);
    verticalLayout->addWidget(m_pTableDisk);
    auto* horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->addStretch();
    m_pBtnSave = new QPushButton(m_pGroupBoxDisk);
    m_pBtnSave->setObjectName(QStringLiteral("m_pBtnSave"));
    horizontalLayout_2->addWidget(m_pBtnSave);
    horizontalLayout_2->addStretch();
    verticalLayout->addLayout(horizontalLayout_2);
    verticalLayout_3->addWidget(m_pGroupBoxDisk);

    // The fold button sits between the two groups and outside the disk group, so it stays
    // reachable while that group is hidden.
    m_pBtnShowOrHide = new QPushButton(this);
    m_pBtnShowOrHide->setObjectName(QStringLiteral("m_pBtnShowOrHide"));
    m_pBtnShowOrHide->setFixedHeight(16);
    verticalLayout_3->addWidget(m_pBtnShowOrHide);

    m_pGroupBoxInfo = new QGroupBox(this);
    m_pGroupBoxInfo->setObjectName(QStringLiteral("m_pGroupBoxInfo"));
    auto* verticalLayout_2 = new QVBoxLayout(m_pGroupBoxInfo);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    m_pTableInfo = new KvTableView(m_pGroupBoxInfo);
    m_pTableInfo->setObjectName(QStringLiteral("m_pTableInfo"));
    m_pTableInfo->horizontalHeader()->setStretchLastSection(true);
    m_pTableInfo->verticalHeader()->setCascadingSectionResizes(true);
    verticalLayout_2->addWidget(m_pTableInfo);
    auto* horizontalLayout_3 = new QHBoxLayout;
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->addStretch();
    m_pBtnStart = new QPushButton(m_pGroupBoxInfo);
    m_pBtnStart->setObjectName(QStringLiteral("m_pBtnStart"));
    horizontalLayout_3->addWidget(m_pBtnStart);
    m_pBtnStop = new QPushButton(m_pGroupBoxInfo);
    m_pBtnStop->setObjectName(QStringLiteral("m_pBtnStop"));
    horizontalLayout_3->addWidget(m_pBtnStop);
    horizontalLayout_3->addStretch();
    verticalLayout_2->addLayout(horizontalLayout_3);
    verticalLayout_3->addWidget(m_pGroupBoxInfo);
}

// Asked anew at each use, so a change of user counts at once. No right object means no editing.
bool Widget_local_record_RunningInfo::mayEdit() const
{
    KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    return right && right->canLocalRecordSchuOP();
}

// The loop box and the days field are left out, since their values take effect only through
// OnSave(), which checks the right itself.
void Widget_local_record_RunningInfo::applyRights()
{
    const bool allowed = mayEdit();
    m_pBtnSave->setEnabled(allowed);
    m_pBtnStart->setEnabled(allowed);
    m_pBtnStop->setEnabled(allowed);
    m_pCheckAll->setEnabled(allowed);
    m_pTableDisk->setEnabled(allowed);
}

void Widget_local_record_RunningInfo::OnShowOrHideDisk()
{
    if (m_pGroupBoxDisk->isVisible()) {
        m_pGroupBoxDisk->hide();
        m_pBtnShowOrHide->setIcon(icon("show-up"));
    } else {
        m_pGroupBoxDisk->show();
        m_pBtnShowOrHide->setIcon(icon("hide-down"));
    }
}

void Widget_local_record_RunningInfo::OnLoopStateChanged()
{
    m_pEditDurationDay->setEnabled(m_pCheckLoop->isChecked());
}

// Derives the select-all box from the ticks in column 0; text changes in the path column raise
// cellChanged too and are skipped. With 3 rows, 0 ticks give unchecked, 1 or 2 partially checked
// and 3 checked. An empty table gives unchecked, because the test for 0 comes before the
// comparison with the row count.
void Widget_local_record_RunningInfo::OnDiskItemCheckeChanged(int, int column)
{
    if (column != 0 || !m_pCheckAll)
        return;
    int checked = 0;
    const int rows = m_pTableDisk->rowCount();
    for (int row = 0; row < rows; ++row) {
        const QTableWidgetItem* item = m_pTableDisk->item(row, 0);
        if (item && item->checkState() == Qt::Checked)
            ++checked;
    }
    m_pCheckAll->setTristate(true);
    if (checked == 0)
        m_pCheckAll->setCheckState(Qt::Unchecked);
    else if (checked == rows)
        m_pCheckAll->setCheckState(Qt::Checked);
    else
        m_pCheckAll->setCheckState(Qt::PartiallyChecked);
}

// Connected to clicked, which a state set by code does not emit, so the updates made during the
// loop do not come back here. A partially checked box also counts as isChecked(): a click on an
// unchecked or partly checked box ticks all rows, a click on a checked one clears them.
void Widget_local_record_RunningInfo::OnCheckDisk()
{
    m_pCheckAll->setTristate(false);
    // Read once before the loop, since each changed tick raises cellChanged and
    // OnDiskItemCheckeChanged() rewrites the box: starting from no ticks, it is partially checked
    // after the first of 3 rows.
    const Qt::CheckState state = m_pCheckAll->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int row = 0; row < m_pTableDisk->rowCount(); ++row) {
        if (QTableWidgetItem* item = m_pTableDisk->item(row, 0))
            item->setCheckState(state);
    }
}

void Widget_local_record_RunningInfo::OnDiskItemDoubleClick(QTableWidgetItem* item)
{
    if (!item || item->tableWidget() != m_pTableDisk || item->column() != 1)
        return;
    if (!mayEdit())
        return;
    KVTreeModel* model = KVTreeModel::instance();
    if (model->m_localPlaybackOpen) {
        showText(TextPlaybackOpen);
        return;
    }
    {
        // The index is read under the mutex, and the lock is released before the message appears,
        // so no other thread waits behind it.
        QMutexLocker locker(&model->mutex());
        if (item->row() == model->m_curSavePathInfoIndex) {
            locker.unlock();
            showText(TextDriveInUse);
            return;
        }
    }
    auto* chooser = new KvFileComboBox;
    chooser->addItem(item->text());
    chooser->setTitle(KVLanguage::text(TextChooseFolder));
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly);
    chooser->setDefaultDirectory(item->text());
    // Connected after addItem(), because the first item added to an empty combo box becomes
    // current and would already emit currentTextChanged.
    connect(chooser, &QComboBox::currentTextChanged, this,
        &Widget_local_record_RunningInfo::currentIndexChangedRes);
    // The table owns the chooser from here on and deletes it when the cell widget is removed.
    m_pTableDisk->setCellWidget(item->row(), 1, chooser);
}

// Writes to the current cell, not to one looked up from the chooser. The two agree because a
// double click makes its cell current and currentItemChangedRes() closes the chooser when another
// cell becomes current. Without a signal sender() is null and nothing changes.
void Widget_local_record_RunningInfo::currentIndexChangedRes(const QString&)
{
    auto* chooser = qobject_cast<QComboBox*>(sender());
    QTableWidgetItem* current = m_pTableDisk->currentItem();
    if (chooser && current)
        current->setText(chooser->currentText());
}

// The text is taken over before the chooser goes. A cell without one, as in the tick column, is
// left alone, so OnSave() can pass whatever item is current.
void Widget_local_record_RunningInfo::closeChooser(QTableWidgetItem* item)
{
    if (!item)
        return;
    if (auto* chooser = qobject_cast<QComboBox*>(m_pTableDisk->cellWidget(item->row(), item->column()))) {
        item->setText(chooser->currentText());
        m_pTableDisk->removeCellWidget(item->row(), item->column());
    }
}

void Widget_local_record_RunningInfo::currentItemChangedRes(
    QTableWidgetItem* current, QTableWidgetItem* previous)
{
    if (!previous || previous == current || previous->column() != 1)
        return;
    QWidget* widget = m_pTableDisk->cellWidget(previous->row(), 1);
    if (widget && widget->isVisible())
        closeChooser(previous);
}

// From a header state of 1 a click clears all rows; from any other state it checks them all.
void Widget_local_record_RunningInfo::onHeaderClicked(int section)
{
    if (section != 0 || !m_pModel)
        return;
    const bool checkAll = m_pModel->headerCheckState != 1;
    m_pModel->setHeaderCheckState(checkAll ? 1 : 0);
    for (int row = 0; row < m_pModel->rowCount(); ++row)
        m_pModel->setData(m_pModel->index(row, 0), checkAll, Qt::CheckStateRole);
    m_pTableInfo->viewport()->update();
}

void Widget_local_record_RunningInfo::OnStartCheckedRecord()
{
    if (m_pModel && mayEdit())
        m_pModel->startCheckedChannels();
}

void Widget_local_record_RunningInfo::OnStopCheckedRecord()
{
    if (m_pModel && mayEdit())
        m_pModel->stopCheckedChannels();
}

// Gathers the rows whose text differs from the model, then refuses or applies them. Without a
// changed row it returns true before the refusals, so days and ticks can be saved while playback
// is open.
bool Widget_local_record_RunningInfo::applyChosenFolders()
{
    KVTreeModel* model = KVTreeModel::instance();
    QList<int> changed;
    {
        QMutexLocker locker(&model->mutex());
        // Bounded by the table and by the list, as their lengths may differ. Texts are compared as
        // plain strings: against a stored "D:/Rec/", the text "D:/Rec" counts as changed.
        for (int row = 0; row < m_pTableDisk->rowCount() && row < model->m_savePathInfos.size(); ++row) {
            const QTableWidgetItem* item = m_pTableDisk->item(row, 1);
            if (item && item->text() != model->m_savePathInfos.at(row)->path)
                changed.append(row);
        }
    }
    if (changed.isEmpty())
        return true;
    // The same refusals as when the chooser is opened: the playback page reads the save paths,
    // and the recorder writes into the current one.
    if (model->m_localPlaybackOpen) {
        showText(TextPlaybackOpen);
        return false;
    }
    int inUse = -1;
    {
        QMutexLocker locker(&model->mutex());
        inUse = model->m_curSavePathInfoIndex;
    }
    // A negative index equals no row number, so no folder then counts as in use.
    if (changed.contains(inUse)) {
        showText(TextDriveInUse);
        return false;
    }
    // The first refusal ends the whole save; folders accepted before it stay set in the model.
    for (int row : std::as_const(changed)) {
        if (!model->setSavePathFolder(row, m_pTableDisk->item(row, 1)->text()))
            return false;
    }
    return true;
}

void Widget_local_record_RunningInfo::OnSave()
{
    if (!mayEdit())
        return;
    bool isNumber = false;
    // An empty field leaves isNumber false. The check applies with loop recording off as well,
    // because the days are stored in both cases.
    const int days = m_pEditDurationDay->text().toInt(&isNumber, 10);
    // Loop recording due at once with 0 days would delete a day of recordings.
    if (!isNumber || days < MinDays || days > MaxDays) {
        m_pEditDurationDay->setFocus();
        QToolTip::showText(m_pEditDurationDay->mapToGlobal(QPoint(0, 0)), KVLanguage::text(TextDaysNotNumber),
            m_pEditDurationDay);
        return;
    }
    // The text of an open chooser must be in its item before the folders are compared. Folders go
    // before the settings, so a refused one leaves the stored loop switch and days as they were.
    closeChooser(m_pTableDisk->currentItem());
    if (!applyChosenFolders())
        return;
    KVAppSettings::setValue(LoopKey, m_pCheckLoop->isChecked());
    KVAppSettings::setValue(DaysKey, days);
    KVTreeModel* model = KVTreeModel::instance();
    // Row numbers are passed on as save path indexes, so the table must keep the order of the
    // model's list.
    for (int row = 0; row < m_pTableDisk->rowCount(); ++row) {
        if (const QTableWidgetItem* item = m_pTableDisk->item(row, 0))
            model->setSavePathChecked(row, item->checkState());
    }
    // The chosen folders outlive a crash as the ticks do.
    model->saveSavePaths();
    // Sent after the settings are stored: the signal carries only the loop switch, and a receiver
    // that reads the days from the settings finds the new number.
    emit StopOrStartRecord(m_pCheckLoop->isChecked());
    showText(TextSaved);
}
