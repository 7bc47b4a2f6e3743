/*
 * Edits recording strategies: each has a stream type, a file length in minutes and time masks by
 * day. Choosing one in the list runs CurItemChangedRes(), which stores the masks of the strategy
 * being left, empties the form and shows the new one; SaveStrategyResponse() writes the strategy,
 * the channel schedules and the masks in one transaction. Index 0 of m_dayEditors is the every-day
 * mask and 1 to 7 are Monday to Sunday, one more than the index in m_weekDayBoxes. An editor
 * closed to editing stands for a day without a row. Rows are replaced under the manager's
 * recordMutex, because the recorder reads them.
 */
#include "localrecord/widget_local_record_schedule.h"

#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupsmodel.h"
#include "localrecord/kvlocalrecordoperator.h"
#include "localrecord/kvlocalrecordschedule.h"
#include "localrecord/kvrecordschemodelmanager.h"
#include "localrecord/widget_recordsche_time.h"
#include "users/kvcuruserright.h"
#include "users/kvusersmodel.h"
#include "widgets/kvrecordscheludedelege.h"
#include "widgets/model_msghelper.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMutexLocker>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

constexpr int TextSchedulesNotSaved = 529;
constexpr int TextNotAChannel = 1272;
constexpr int TextNoStrategy = 1273;
constexpr int TextListEmpty = 1274;
constexpr int TextMinutesZero = 1275;
constexpr int TextMinutesRange = 1276;
constexpr int TextMinutesNotNumber = 1277;
constexpr int TextNoDay = 1278;
constexpr int TextNoCurrentItem = 1279;
constexpr int TextSaved = 1280;
constexpr int TextNoDayRows = 1281;
constexpr int TextUpdateFailed = 1282;

// Minutes for one record file, both ends included. The validator alone is not enough, as it lets
// unfinished input such as an empty field or a 3 stand, so SaveStrategyResponse() tests the same
// bounds.
constexpr int MinMinutes = 5;
constexpr int MaxMinutes = 60;
// One editor for every day plus seven for the single days; the index is also the weekDay number
// stored in the row.
constexpr int DayCount = 8;

void showText(int number)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(number));
}

KVRecordScheModelManager* manager()
{
    return KVRecordScheModelManager::instance();
}

} // namespace

KVRecordScheTreeView::~KVRecordScheTreeView() = default;

// buildForm() has to come first, since the list of day boxes copies the pointers it creates. The
// tree, list and editors are filled before connectSignals(), so the first strategy is shown
// without running the slots. applyRights() follows because it depends on which boxes and editors
// that left open.
Widget_local_record_schedule::Widget_local_record_schedule(QWidget* parent)
    : QFrame(parent)
    , m_pParentWindow(parent)
{
    buildForm();
    m_weekDayBoxes = { m_pMonday, m_pTuesday, m_pWednesday, m_pThursday, m_pFriday, m_pSaturday, m_Sunday };
    // Both stream boxes start without a parent; m_p2 becomes their parent when buildDetailGrid()
    // installs the grid.
    m_pMainStream = new QCheckBox(KVLanguage::text(1268));
    m_pMainStream->setObjectName(QStringLiteral("m_pMainStream"));
    m_pMainStream->setMinimumWidth(90);
    m_pSubStream = new QCheckBox(KVLanguage::text(1269));
    m_pSubStream->setObjectName(QStringLiteral("m_pSubStream"));
    m_pSubStream->setMinimumWidth(90);
    m_pSwitchTimeEdit = new QLineEdit(this);
    m_pSwitchTimeEdit->setObjectName(QStringLiteral("m_pSwitchTimeEdit"));
    m_pSwitchTimeEdit->setFixedWidth(50);
    m_pSwitchTimeEdit->setValidator(new QIntValidator(MinMinutes, MaxMinutes, this));
    initTreeAndList();
    connectSignals();
    applyRights();
    retranslate();
}

Widget_local_record_schedule::~Widget_local_record_schedule()
{
    // The editors belong to the page as widgets; the list keeps no copy beyond them.
    m_dayEditors.clear();
}

// Places the tree, the strategy list and the frame m_p2. The label, day boxes and save button are
// only created here; buildDetailGrid() gives them their places. Three names set here are replaced
// later: the tree becomes TreeView, toolButton becomes forwordToolButton and m_p2 becomes
// StrategyConcrete.
void Widget_local_record_schedule::buildForm()
{
    setObjectName(QStringLiteral("Widget_local_record_schedule"));
    resize(670, 623);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);

    horizontalLayout_3 = new QHBoxLayout(this);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setContentsMargins(1, 1, 1, 1);
    m_pTreeView = new KVRecordScheTreeView(this);
    m_pTreeView->setObjectName(QStringLiteral("m_pTreeView"));
    m_pTreeView->setMaximumWidth(210);
    horizontalLayout_3->addWidget(m_pTreeView);

    auto* verticalLayout_2 = new QVBoxLayout;
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    groupBox = new QGroupBox(this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    verticalLayout_2->addWidget(groupBox, 1);
    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    verticalLayout_2->addLayout(horizontalLayout);
    horizontalLayout_3->addLayout(verticalLayout_2, 1);

    auto* horizontalLayout_2 = new QHBoxLayout(groupBox);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(3);
    horizontalLayout_2->setContentsMargins(6, 10, 10, 12);

    groupBox_3 = new QGroupBox(groupBox);
    groupBox_3->setObjectName(QStringLiteral("groupBox_3"));
    groupBox_3->setFixedWidth(201);
    auto* verticalLayout = new QVBoxLayout(groupBox_3);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(3);
    const QMargins defaults = verticalLayout->contentsMargins();
    verticalLayout->setContentsMargins(2, defaults.top(), 0, 0);
    m_pPolyceList = new QListWidget(groupBox_3);
    m_pPolyceList->setObjectName(QStringLiteral("m_pPolyceList"));
    m_pPolyceList->setMaximumWidth(200);
    verticalLayout->addWidget(m_pPolyceList, 1);
    auto* m_NewDelLayout = new QHBoxLayout;
    m_NewDelLayout->setObjectName(QStringLiteral("m_NewDelLayout"));
    m_NewDelLayout->addStretch();
    m_pNewStrategy = new QPushButton(groupBox_3);
    m_pNewStrategy->setObjectName(QStringLiteral("m_pNewStrategy"));
    m_NewDelLayout->addWidget(m_pNewStrategy);
    m_pDelStrategy = new QPushButton(groupBox_3);
    m_pDelStrategy->setObjectName(QStringLiteral("m_pDelStrategy"));
    m_pDelStrategy->setMaximumWidth(75);
    m_NewDelLayout->addWidget(m_pDelStrategy);
    verticalLayout->addLayout(m_NewDelLayout);
    horizontalLayout_2->addWidget(groupBox_3);

    toolButton = new QToolButton(groupBox);
    toolButton->setObjectName(QStringLiteral("toolButton"));
    toolButton->setMaximumWidth(15);
    toolButton->setText(QStringLiteral("..."));
    horizontalLayout_2->addWidget(toolButton);

    m_p2 = new QFrame(groupBox);
    m_p2->setObjectName(QStringLiteral("m_p2"));
    horizontalLayout_2->addWidget(m_p2, 1);

    label = new QLabel(m_p2);
    label->setObjectName(QStringLiteral("label"));
    auto makeDayBox = [this](const char* name) {
        auto* box = new QCheckBox(m_p2);
        box->setObjectName(QLatin1String(name));
        box->setFixedWidth(110);
        box->setFixedHeight(30);
        return box;
    };
    m_pEveryDay = makeDayBox("m_pEveryDay");
    m_pMonday = makeDayBox("m_pMonday");
    m_pTuesday = makeDayBox("m_pTuesday");
    m_pWednesday = makeDayBox("m_pWednesday");
    m_pThursday = makeDayBox("m_pThursday");
    m_pFriday = makeDayBox("m_pFriday");
    m_pSaturday = makeDayBox("m_pSaturday");
    m_Sunday = makeDayBox("m_Sunday");
    m_SavePolyce = new QPushButton(m_p2);
    m_SavePolyce->setObjectName(QStringLiteral("m_SavePolyce"));
    m_SavePolyce->setMaximumWidth(100);
}

void Widget_local_record_schedule::initTreeAndList()
{
    if (KVGroupsModel* groups = Model_ServiceLocator::groupsModel())
        m_pTreeView->setModel(groups);
    m_pTreeView->setObjectName(QStringLiteral("TreeView"));
    m_pTreeView->setHeaderHidden(true);
    m_pTreeView->setAnimated(true);
    m_pTreeView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_pTreeView->setItemDelegate(new KVRecordScheludeDelege(m_pTreeView));
    m_pTreeView->setIconSize(QSize(25, 25));

    // The list must be filled before the grid is built, because buildDetailGrid() shows the
    // strategy of the current list item.
    manager()->fillStrategyList(m_pPolyceList);
    // The page always starts with a strategy to edit.
    if (m_pPolyceList->count() == 0)
        manager()->newStrategy(m_pPolyceList);
    makeHighlightedStrategyCurrent();
    buildDetailGrid();
    initArrowButton();
}

// The groups model holds one current strategy, while a page has its own highlighted item. It is
// set only when the two differ, and is left alone when no strategy is highlighted.
void Widget_local_record_schedule::makeHighlightedStrategyCurrent()
{
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    KVLocalRecordStrategy* strategy = currentStrategy();
    if (groups && strategy && groups->currentRecordStrategy != strategy)
        groups->setCurrentRecordStrategy(strategy);
}

void Widget_local_record_schedule::showEvent(QShowEvent* event)
{
    // The page of another window may have made its own strategy current meanwhile.
    makeHighlightedStrategyCurrent();
    QFrame::showEvent(event);
}

// Row 0 holds the file length, row 1 the stream, row 2 every day, rows 3 to 9 Monday to Sunday and
// row 10 the save button. A box at index i goes to row 3 + i and the editor of a day to row 2 +
// day, so Wednesday's box (index 2) and editor (index 3) meet in row 5.
void Widget_local_record_schedule::buildDetailGrid()
{
    m_dayEditors.clear();
    m_pDetailGrid = new QGridLayout;
    m_pDetailGrid->setContentsMargins(10, 10, 10, 1);
    m_pDetailGrid->setVerticalSpacing(20);

    m_pSwitchTimeLabel = new QLabel(KVLanguage::text(1270));
    m_pSwitchTimeLabel->setFixedWidth(115);
    m_pMinuteLabel = new QLabel(KVLanguage::text(1271));
    m_pMinutesRow = new QHBoxLayout;
    m_pMinutesRow->setSpacing(3);
    m_pMinutesRow->setContentsMargins(1, 1, 1, 1);
    m_pMinutesRow->addWidget(m_pSwitchTimeEdit);
    m_pMinutesRow->addWidget(m_pMinuteLabel);
    m_pMinutesRow->addStretch();
    m_pDetailGrid->addWidget(m_pSwitchTimeLabel, 0, 0);
    m_pDetailGrid->addLayout(m_pMinutesRow, 0, 1);

    m_pStreamRow = new QHBoxLayout;
    m_pStreamRow->setContentsMargins(1, 1, 1, 1);
    m_pStreamRow->setSpacing(3);
    m_pStreamRow->addWidget(m_pMainStream);
    m_pStreamRow->addWidget(m_pSubStream);
    m_pStreamRow->addStretch();
    m_pDetailGrid->addWidget(label, 1, 0);
    m_pDetailGrid->addLayout(m_pStreamRow, 1, 1);

    m_pDetailGrid->addWidget(m_pEveryDay, 2, 0);
    for (int i = 0; i < m_weekDayBoxes.size(); ++i)
        m_pDetailGrid->addWidget(m_weekDayBoxes.at(i), 3 + i, 0);
    for (int day = 0; day < DayCount; ++day) {
        auto* editor = new Widget_RecordSche_time(this);
        // Editors start closed; showStrategy() opens the ones that have a stored row.
        editor->setEditDisabled(true);
        editor->raise();
        m_dayEditors.append(editor);
        m_pDetailGrid->addWidget(editor, 2 + day, 1);
        editor->show();
        editor->setEditDisabled(true);
    }
    m_pDetailGrid->addWidget(m_SavePolyce, 10, 1);
    m_pDetailGrid->setRowStretch(10, 1);
    // Installing the grid makes m_p2 the parent of the widgets in it and in its nested rows,
    // including the editors and the minutes field that were created with the page as parent.
    m_p2->setLayout(m_pDetailGrid);

    // showStrategy() returns early for an ID of -1, so the file length is set here as well.
    // Without a strategy the field starts at 30.
    if (KVLocalRecordStrategy* strategy = currentStrategy()) {
        showStrategy(strategy);
        m_pSwitchTimeEdit->setText(QString::number(strategy->SwitchFileTime));
    } else {
        m_pSwitchTimeEdit->setText(QStringLiteral("30"));
    }
}

// The button stays disabled and is connected to no slot here; it only shows an arrow between the
// list and the details.
void Widget_local_record_schedule::initArrowButton()
{
    toolButton->setObjectName(QStringLiteral("forwordToolButton"));
    m_p2->setObjectName(QStringLiteral("StrategyConcrete"));
    toolButton->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("emap-next"))));
    toolButton->setIconSize(QSize(30, 30));
    toolButton->setDisabled(true);
}

// Clicking another list item raises both currentItemChanged and itemClicked, clicking the current
// one only itemClicked. The day boxes use stateChanged, which setChecked() in code raises too, so
// showing a strategy also runs their slots. The stream boxes use clicked, which only a user's
// click or click() raises, so SetStreamType() does not call itself.
void Widget_local_record_schedule::connectSignals()
{
    connect(m_pTreeView, &QTreeView::doubleClicked, this, &Widget_local_record_schedule::clickTreeItemRes);
    connect(m_pPolyceList, &QListWidget::itemClicked, this,
        &Widget_local_record_schedule::clickStrategyWidgetItem);
    connect(m_pPolyceList, &QListWidget::currentItemChanged, this,
        &Widget_local_record_schedule::CurItemChangedRes);
    for (QCheckBox* box : std::as_const(m_weekDayBoxes))
        connect(box, &QCheckBox::stateChanged, this, &Widget_local_record_schedule::stateChangedRes);
    connect(m_pEveryDay, &QCheckBox::stateChanged, this, &Widget_local_record_schedule::everyDayClickedRes);
    connect(m_pNewStrategy, &QPushButton::clicked, this, &Widget_local_record_schedule::newStrateGyResponse);
    connect(m_pDelStrategy, &QPushButton::clicked, this, &Widget_local_record_schedule::delStrateGyResponse);
    connect(m_SavePolyce, &QPushButton::clicked, this, &Widget_local_record_schedule::SaveStrategyResponse);
    connect(m_pMainStream, &QCheckBox::clicked, this, &Widget_local_record_schedule::SetStreamType);
    connect(m_pSubStream, &QCheckBox::clicked, this, &Widget_local_record_schedule::SetStreamType);
    if (KVUsersModel* users = Model_ServiceLocator::usersModel())
        connect(
            users, &KVUsersModel::curUserChangeSingal, this, &Widget_local_record_schedule::curUserChangeRes);
}

void Widget_local_record_schedule::retranslate()
{
    groupBox->setTitle(KVLanguage::text(1261));
    groupBox_3->setTitle(KVLanguage::text(1262));
    m_pNewStrategy->setText(KVLanguage::text(1263));
    m_pDelStrategy->setText(KVLanguage::text(1264));
    m_SavePolyce->setText(KVLanguage::text(1265));
    m_pEveryDay->setText(KVLanguage::text(1266));
    label->setText(KVLanguage::text(1267));
    // Sunday is last in m_weekDayBoxes but its text number comes first, so it is set apart. The
    // loop covers Monday to Saturday: index 2, Wednesday, takes text 1541.
    m_Sunday->setText(KVLanguage::text(1538));
    for (int i = 0; i < 6; ++i)
        m_weekDayBoxes.at(i)->setText(KVLanguage::text(1539 + i));
}

KVLocalRecordStrategy* Widget_local_record_schedule::currentStrategy() const
{
    return manager()->strategyOfItem(m_pPolyceList->currentItem());
}

bool Widget_local_record_schedule::mayEdit() const
{
    KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    return right && right->canLocalRecordSchuOP();
}

// Derives the state from the every-day box and the editors as they are now, so it has to run after
// they have been changed, as at the end of CurItemChangedRes().
void Widget_local_record_schedule::applyRights()
{
    const bool allowed = mayEdit();
    const QList<QWidget*> controls = { m_SavePolyce, m_pNewStrategy, m_pDelStrategy, m_pSwitchTimeEdit,
        m_pMainStream, m_pSubStream, m_pEveryDay };
    for (QWidget* control : controls)
        control->setEnabled(allowed);
    // While every day is chosen the single days stay closed: their boxes would only disagree
    // with the every-day mask that applies to them.
    for (QCheckBox* box : std::as_const(m_weekDayBoxes))
        box->setEnabled(allowed && !m_pEveryDay->isChecked());
    // Without the right the day bars are closed as well: their masks are stored when the
    // strategy changes, which would let such a user change every strategy's times. The bars keep
    // their own state for when the right comes back.
    for (Widget_RecordSche_time* editor : std::as_const(m_dayEditors))
        editor->setEnabled(allowed && !editor->isEditDisabled());
}

void Widget_local_record_schedule::curUserChangeRes()
{
    applyRights();
}

void Widget_local_record_schedule::clearEditors()
{
    for (Widget_RecordSche_time* editor : std::as_const(m_dayEditors))
        editor->clearSchedule();
}

// Adds the stored rows to the form without emptying it first; a caller that switches strategies
// has to clear editors and boxes before. A row with a weekDay outside 0 to 7 is skipped, as no
// editor exists for it.
void Widget_local_record_schedule::showStrategy(KVLocalRecordStrategy* strategy)
{
    if (!strategy || strategy->ID == -1)
        return;
    const QList<KVLocalRecordStrategyTime*> rows = manager()->strategyTimes(strategy->ID);
    for (const KVLocalRecordStrategyTime* row : rows) {
        if (row->weekDay == 0) {
            m_dayEditors.at(0)->setSchedule(row->NomalRecord);
            m_pEveryDay->setChecked(true);
            // Needed although ticking the box runs everyDayClickedRes(): during construction the
            // signal is not connected, and a box that is already ticked emits nothing.
            m_dayEditors.at(0)->setEditDisabled(false);
        } else if (row->weekDay >= 1 && row->weekDay <= 7) {
            m_dayEditors.at(row->weekDay)->setSchedule(row->NomalRecord);
            m_dayEditors.at(row->weekDay)->setEditDisabled(false);
            m_weekDayBoxes.at(row->weekDay - 1)->setChecked(true);
        }
    }
    // Done after all rows, so their order does not matter. With rows for 0 and 3, the loop above
    // may open editor 3; here it is closed again, and the next writeDayMasks() stores row 0 alone.
    // Within this loop the box is ticked before its editor is closed, because ticking opens the
    // editor through stateChangedRes().
    if (m_pEveryDay->isChecked()) {
        for (int i = 0; i < m_weekDayBoxes.size(); ++i) {
            m_weekDayBoxes.at(i)->setChecked(true);
            m_weekDayBoxes.at(i)->setEnabled(false);
            m_dayEditors.at(i + 1)->setEditDisabled(true);
        }
    }
    // 0 is the main stream and 1 the sub stream; with another value both boxes keep their state.
    if (strategy->LocalRecordStreamType == 0) {
        m_pMainStream->setChecked(true);
        m_pSubStream->setChecked(false);
    } else if (strategy->LocalRecordStreamType == 1) {
        m_pMainStream->setChecked(false);
        m_pSubStream->setChecked(true);
    }
    m_pSwitchTimeEdit->setText(QString::number(strategy->SwitchFileTime));
    // The steps above may have opened editors, so they are closed again for a user without the
    // right.
    if (!mayEdit()) {
        for (Widget_RecordSche_time* editor : std::as_const(m_dayEditors))
            editor->setEnabled(false);
    }
}

// For callers that do not hold recordMutex; it is kept until the old rows are removed and the new
// ones added.
int Widget_local_record_schedule::storeDayMasks(qint64 strategyId)
{
    if (strategyId == -1)
        return -1;
    // The recorder reads the day rows on its pass; it must see neither freed rows nor the
    // strategy without rows in between.
    QMutexLocker locker(&manager()->recordMutex);
    return writeDayMasks(strategyId);
}

// Replaces all day rows of the strategy by one row for each open editor. The caller must hold
// recordMutex: SaveStrategyResponse() has it already and therefore calls this instead of
// storeDayMasks(), which would lock it again.
int Widget_local_record_schedule::writeDayMasks(qint64 strategyId)
{
    if (strategyId == -1)
        return -1;
    manager()->removeStrategyTimes(strategyId);
    for (int day = 0; day < m_dayEditors.size(); ++day) {
        Widget_RecordSche_time* editor = m_dayEditors.at(day);
        // With every day chosen only editor 0 is open and one row with weekDay 0 results; with
        // Monday and Sunday ticked, rows 1 and 7 do. With no editor open the strategy is left
        // without rows.
        if (editor->isEditDisabled())
            continue;
        auto* row = new KVLocalRecordStrategyTime;
        row->StrategyID = strategyId;
        row->weekDay = day;
        row->NomalRecord = editor->schedule();
        manager()->addStrategyTime(row);
    }
    return 0;
}

// The outgoing masks are stored before anything is cleared, otherwise the emptied editors would be
// written for the strategy being left. Only the masks are kept this way; file length and stream
// type are stored by SaveStrategyResponse() alone.
void Widget_local_record_schedule::CurItemChangedRes(QListWidgetItem* current, QListWidgetItem* previous)
{
    // Leaving a strategy keeps its masks as shown; a user who may not change strategies has
    // nothing to keep.
    if (KVLocalRecordStrategy* left = manager()->strategyOfItem(previous); left && mayEdit())
        storeDayMasks(left->ID);
    clearEditors();
    // Unticking a box closes its editor through stateChangedRes(). The every-day box follows, and
    // its slot closes editor 0 and opens the day boxes again, so showStrategy() starts with no day
    // chosen.
    for (QCheckBox* box : std::as_const(m_weekDayBoxes))
        box->setChecked(false);
    m_pEveryDay->setChecked(false);
    if (KVLocalRecordStrategy* strategy = manager()->strategyOfItem(current)) {
        if (KVGroupsModel* groups = Model_ServiceLocator::groupsModel())
            groups->setCurrentRecordStrategy(strategy);
        showStrategy(strategy);
    }
    // Last, because the slots that ran above may have enabled boxes and editors that this user
    // must not change.
    applyRights();
}

// Shared by a click on a list item and by the buttons for a new and a deleted strategy. It does
// not store the masks of the strategy shown before; CurItemChangedRes() does that.
void Widget_local_record_schedule::openStrategy(KVLocalRecordStrategy* strategy)
{
    if (!strategy) {
        showText(TextNoStrategy);
        return;
    }
    if (KVGroupsModel* groups = Model_ServiceLocator::groupsModel())
        groups->setCurrentRecordStrategy(strategy);
    showStrategy(strategy);
}

void Widget_local_record_schedule::clickStrategyWidgetItem(QListWidgetItem* item)
{
    openStrategy(manager()->strategyOfItem(item));
}

void Widget_local_record_schedule::newStrateGyResponse()
{
    manager()->newStrategy(m_pPolyceList);
    clearEditors();
    openStrategy(currentStrategy());
}

void Widget_local_record_schedule::delStrateGyResponse()
{
    // The manager asks first and takes the recorder lock only around the deletion itself, so
    // no modal loop runs while the GUI thread holds it.
    manager()->deleteCurrentStrategy(m_pPolyceList);
    // The current item is shown again whether or not a strategy was deleted. With no item left,
    // the groups model's pointer is set to null so that it does not go on naming a strategy that
    // is gone.
    if (QListWidgetItem* item = m_pPolyceList->currentItem()) {
        clickStrategyWidgetItem(item);
    } else if (KVGroupsModel* groups = Model_ServiceLocator::groupsModel()) {
        groups->setCurrentRecordStrategy(nullptr);
    }
}

void Widget_local_record_schedule::showMinutesTip(int text)
{
    m_pSwitchTimeEdit->setFocus(Qt::OtherFocusReason);
    QToolTip::showText(
        m_pSwitchTimeEdit->mapToGlobal(QPoint(0, 0)), KVLanguage::text(text), m_pSwitchTimeEdit);
}

// All input is checked before the lock is taken and the transaction begins, so a refusal for bad
// input changes nothing. After that, each way out that shows a message releases the lock first, so
// the recorder does not wait behind the message.
void Widget_local_record_schedule::SaveStrategyResponse()
{
    if (m_pPolyceList->count() == 0) {
        showText(TextListEmpty);
        return;
    }
    bool isNumber = false;
    const int minutes = m_pSwitchTimeEdit->text().toInt(&isNumber, 10);
    if (!isNumber) {
        showMinutesTip(TextMinutesNotNumber);
        return;
    }
    // Tested before the range, since 0 is below 5 too and would otherwise get the range message. A
    // 4 reaches the range test and is refused there, while 5 and 60 pass.
    if (minutes == 0) {
        showMinutesTip(TextMinutesZero);
        return;
    }
    // Below five minutes, and past the hour that the field's validator allows, the length is
    // refused alike.
    if (minutes < MinMinutes || minutes > MaxMinutes) {
        showMinutesTip(TextMinutesRange);
        return;
    }
    bool anyDay = m_pEveryDay->isChecked();
    for (QCheckBox* box : std::as_const(m_weekDayBoxes))
        anyDay = anyDay || box->isChecked();
    if (!anyDay) {
        showText(TextNoDay);
        return;
    }
    QListWidgetItem* item = m_pPolyceList->currentItem();
    if (!item) {
        showText(TextNoCurrentItem);
        return;
    }
    KVLocalRecordStrategy* strategy = manager()->strategyOfItem(item);
    if (!strategy)
        return;

    // The strategy row, the channels' schedules and the day rows are one save: stored together
    // or not at all, so that what the page then says holds for all of them. Only a stored row
    // changes what the recorder uses.
    const quint16 streamType = m_pMainStream->isChecked() ? 0 : 1;
    // The new values travel to the table in a local copy. The strategy object itself changes only
    // after the commit, so a failure needs no undoing there.
    KVLocalRecordStrategy stored;
    stored.ID = strategy->ID;
    stored.Name = strategy->Name;
    stored.LocalRecordStreamType = streamType;
    stored.SwitchFileTime = quint16(minutes);
    // The recorder lock before the database's, as the recorder takes them.
    QMutexLocker locker(&manager()->recordMutex);
    KVDatabase db;
    const bool begun = db.beginTransaction();
    // Without a transaction updateStrategy() is not called at all, and a rollback is made only for
    // a transaction that has begun.
    if (!begun || !manager()->updateStrategy(&stored)) {
        if (begun)
            db.rollbackTransaction();
        locker.unlock();
        showText(TextUpdateFailed);
        return;
    }
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    // A failure here also takes back the strategy row updated just before, because both are in the
    // same transaction. Without a groups model this step is left out.
    if (groups && !groups->saveRecordSchedules()) {
        db.rollbackTransaction();
        locker.unlock();
        showText(TextSchedulesNotSaved);
        return;
    }
    // Runs inside both the lock and the transaction. The result is false only for an ID of -1; a
    // valid ID gives 0 even when no editor is open.
    const bool daysStored = writeDayMasks(strategy->ID) == 0;
    const bool committed = db.commitTransaction();
    if (!committed)
        db.rollbackTransaction();
    locker.unlock();
    if (!committed) {
        // The day masks stay as shown, as leaving the strategy would keep them; the strategy
        // keeps what the table holds.
        showText(TextUpdateFailed);
        return;
    }
    strategy->SwitchFileTime = quint16(minutes);
    // An unchanged type is not passed on. With a recorder the change is handed to it, and this
    // code does not set the field itself; without one the field is simply set.
    if (streamType != strategy->LocalRecordStreamType) {
        if (KVLocalRecordOperator* recorder = KVLocalRecordOperator::existing())
            recorder->changeStrategyStreamType(strategy, streamType);
        else
            strategy->LocalRecordStreamType = streamType;
    }
    showText(daysStored ? TextSaved : TextNoDayRows);
}

// Runs for clicks and for setChecked() in code. Choosing every day ticks and locks the single days
// and leaves only editor 0 open; giving it up clears the single days as well, so Monday and
// Tuesday ticked before are not ticked again afterwards.
void Widget_local_record_schedule::everyDayClickedRes(int state)
{
    if (m_pPolyceList->count() == 0) {
        showText(TextListEmpty);
        return;
    }
    if (state == Qt::Checked) {
        // The ticks come first because each one opens its day's editor through stateChangedRes();
        // the loop further down then closes them all.
        for (QCheckBox* box : std::as_const(m_weekDayBoxes)) {
            if (!box->isChecked())
                box->setChecked(true);
        }
        m_dayEditors.at(0)->setEditDisabled(false);
        for (int i = 0; i < m_weekDayBoxes.size(); ++i) {
            m_weekDayBoxes.at(i)->setEnabled(false);
            m_dayEditors.at(i + 1)->setEditDisabled(true);
        }
    } else if (state == Qt::Unchecked) {
        for (QCheckBox* box : std::as_const(m_weekDayBoxes)) {
            if (box->isChecked())
                box->setChecked(false);
        }
        m_dayEditors.at(0)->setEditDisabled(true);
        for (int i = 0; i < m_weekDayBoxes.size(); ++i) {
            m_weekDayBoxes.at(i)->setEnabled(true);
            m_dayEditors.at(i + 1)->setEditDisabled(true);
        }
    }
    // The branches above enable boxes and open editors without asking for the right, so the state
    // is derived again for a user who lacks it.
    if (!mayEdit())
        applyRights();
}

// Opens or closes the editor that belongs to the box which sent the signal. This decides what is
// stored, since writeDayMasks() makes rows for open editors only.
void Widget_local_record_schedule::stateChangedRes(int state)
{
    if (m_pPolyceList->count() == 0) {
        showText(TextListEmpty);
        return;
    }
    // Wednesday's box has index 2 and its editor index 3, as editor 0 belongs to every day.
    // Outside a signal there is no sender, the search gives -1 and nothing happens.
    const qsizetype index = m_weekDayBoxes.indexOf(qobject_cast<QCheckBox*>(sender()));
    if (index < 0)
        return;
    if (state == Qt::Checked)
        m_dayEditors.at(index + 1)->setEditDisabled(false);
    else if (state == Qt::Unchecked)
        m_dayEditors.at(index + 1)->setEditDisabled(true);
    if (!mayEdit())
        m_dayEditors.at(index + 1)->setEnabled(false);
}

// Keeps exactly one box ticked after a click: unticking the main stream ticks the sub stream, and
// the other way round. The save relies on this, as it looks only at the main box and stores 1 when
// that is clear.
void Widget_local_record_schedule::SetStreamType()
{
    if (sender() == m_pMainStream)
        m_pSubStream->setChecked(!m_pMainStream->isChecked());
    else if (sender() == m_pSubStream)
        m_pMainStream->setChecked(!m_pSubStream->isChecked());
}

// Shows the strategy of a double-clicked channel. Items on the top two levels of the tree are
// answered with a message; deeper items that are no channel, or a channel without a stored
// strategy, are passed over silently.
void Widget_local_record_schedule::clickTreeItemRes(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    if (!index.parent().isValid() || !index.parent().parent().isValid()) {
        showText(TextNotAChannel);
        return;
    }
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    if (!groups)
        return;
    auto* channel = dynamic_cast<KVGroupChannel*>(groups->itemFromIndex(index));
    KVLocalRecordStrategy* strategy = channel ? channel->localRecordStrategy : nullptr;
    if (!strategy || strategy->ID == -1 || strategy == groups->currentRecordStrategy)
        return;
    QListWidgetItem* item = manager()->itemOfStrategy(strategy);
    if (!item)
        return;
    // Changing the item runs CurItemChangedRes(), which keeps the masks of the strategy being
    // left. If the item was already current no signal comes, so the groups model is set by the
    // next call in either case.
    m_pPolyceList->setCurrentItem(item);
    groups->setCurrentRecordStrategy(strategy);
}
