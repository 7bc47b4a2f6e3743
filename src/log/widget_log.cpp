/*
 * Builds and runs the log search page: filter combos and a time range above a table of records. A
 * search takes two steps: the button writes a log entry, and once KVLogWriter reports it stored,
 * searchLogs turns the combo choices into objects and queries the model. The log kind decides the
 * minor types, and the minor type decides which object combos apply. Row 0 of the user, minor type
 * and object combos means no restriction, which several methods count on. Backups are written
 * from, and read into, the model that also holds the search results.
 */
#include "log/widget_log.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "log/kvlog.h"
#include "log/kvlogbackup.h"
#include "log/kvlogcategory.h"
#include "log/kvlogpageusers.h"
#include "log/kvlogsmodel.h"
#include "log/kvlogtypeitem.h"
#include "log/kvlogwriter.h"
#include "widgets/dialog_base.h"
#include "widgets/kvcombobox.h"
#include "widgets/kvdatetimeedit.h"
#include "widgets/kvitemdelegate.h"
#include "widgets/kvtableview.h"
#include "widgets/model_msghelper.h"
#include "widgets/qlinedelegate.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <optional>

namespace {

// IDs handed to KVLanguage::text. The text of TextBackupTooManyRows is completed with arg(), so it
// needs a place marker such as %1 for the row limit.
enum Text {
    TextUserName = 1003,
    TextLogType = 1004,
    TextMinorType = 1005,
    TextGroup = 1006,
    TextGroupDevice = 1007,
    TextGroupChannel = 1008,
    TextStartTime = 1009,
    TextEndTime = 1010,
    TextSearch = 1011,
    TextBackup = 1012,
    TextViewBackup = 1013,
    TextAlarmLog = 1014,
    TextOperationLog = 1015,
    TextSystemLog = 1016,
    TextAllUsers = 1017,
    TextAllGroups = 1018,
    TextAllGroupDevices = 1019,
    TextAllGroupChannels = 1020,
    TextChooserTitle = 1021,
    TextBackupFailed = 1022,
    TextBackupDamaged = 9721,
    TextBackupTooManyRows = 9788,
    TextSearchFailed = 9975,
};

const QString BackupSuffix = QStringLiteral("xml");

// Empty both when there is no user source and when it has no users; searchLogs treats the two
// alike and leaves the user filter off.
QList<KVLogPageUsers::User> pageUsers()
{
    KVLogPageUsers* users = KVLogPageUsers::instance();
    return users ? users->users() : QList<KVLogPageUsers::User>();
}

QList<KVGroup*> allGroups()
{
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    return groups ? groups->groups() : QList<KVGroup*>();
}

// Combos hold names only, so a choice is turned back into its object here, against the group list
// of the moment. Null entries are skipped; of two groups with the same name the first one wins.
KVGroup* groupNamed(const QString& name)
{
    const QList<KVGroup*> groups = allGroups();
    for (KVGroup* group : groups) {
        if (group && group->Name == name)
            return group;
    }
    return nullptr;
}

// The group must not be null: callers check it first. Only this group's devices are looked at, so
// a device of the same name in another group is never returned.
KVGroupDevice* groupDeviceNamed(const KVGroup* group, const QString& name)
{
    for (KVGroupDevice* device : group->groupDevices()) {
        if (device && device->Name == name)
            return device;
    }
    return nullptr;
}

// The device must not be null; as with groups, the first channel of that name is taken.
KVGroupChannel* channelNamed(const KVGroupDevice* device, const QString& name)
{
    for (KVGroupChannel* channel : device->channels()) {
        if (channel && channel->Name == name)
            return channel;
    }
    return nullptr;
}

void showNote(const QString& text)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(text);
}

// Runs a file chooser in the client's dialog shell and returns the chosen file; empty when the
// chooser was left without a choice.
QString chooseFile(QFileDialog::AcceptMode mode)
{
    // Stays valid until the selected files are read below, which happens while the shell that
    // shows it still exists.
    auto* dialog = new QFileDialog(nullptr, QString(), QString(), QString());
    if (mode == QFileDialog::AcceptSave) {
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setNameFilter(QStringLiteral(".xml"));
        // The dialog adds the suffix, so the name it confirms (and asks about overwriting) is
        // the file that is written.
        dialog->setDefaultSuffix(BackupSuffix);
    } else {
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setNameFilter(QStringLiteral("*.xml"));
    }
    // setItemDelegate does not take ownership, so the delegate has to live as long as the views
    // use it. Being declared before the shell, it is destroyed after it.
    KvItemDelegate delegate;
    const auto views = dialog->findChildren<QAbstractItemView*>();
    for (QAbstractItemView* view : views)
        view->setItemDelegate(&delegate);

    Dialog_Base shell(dialog, KVLanguage::text(TextChooserTitle), nullptr);
    if (shell.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog->selectedFiles();
    qCDebug(lcLog) << "chosen files" << chosen;
    // value(0) gives an empty string for an empty list, so callers test a single condition for
    // both a cancelled and an empty choice.
    return chosen.value(0);
}

} // namespace

// Plain pointers to the page's controls and layouts, null until buildForm() has run. The Qt
// parents own the objects; destroying a Form deletes none of them.
struct Widget_Log::Form
{
    QVBoxLayout* verticalLayout_2 = nullptr;
    QGridLayout* gridLayout = nullptr;
    QFormLayout* formLayout = nullptr;
    QFormLayout* formLayout_2 = nullptr;
    QFormLayout* formLayout_3 = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QLabel* label_8 = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* label_5 = nullptr;
    QLabel* label_6 = nullptr;
    QLabel* label_7 = nullptr;
    KvComboBox* m_pCbUserName = nullptr;
    KvComboBox* m_pCbLogType = nullptr;
    KvComboBox* m_pCbMinorType = nullptr;
    KvComboBox* m_pCbGroup = nullptr;
    KvComboBox* m_pCbGroupDevice = nullptr;
    KvComboBox* m_pCbGroupChannel = nullptr;
    KvDateTimeEdit* m_pDateStart = nullptr;
    KvDateTimeEdit* m_pDateEnd = nullptr;
    QPushButton* m_pBtnSerch = nullptr;
    QPushButton* m_pBtnBackup = nullptr;
    QPushButton* m_pBtnImport = nullptr;
    KvTableView* m_tableView = nullptr;
};

// The order matters. buildForm() creates the controls that the other steps dereference.
// setUpFilters() gives the table its model before styleView() sets column widths, because a header
// ignores widths for columns it does not have yet. setTexts() comes last and replaces the captions
// that buildForm() put in.
Widget_Log::Widget_Log(QWidget* parent)
    : QFrame(parent)
    , ui(std::make_unique<Form>())
    , m_parentWindow(parent)
{
    buildForm();
    setUpFilters();
    styleView();
    connectControls();
    setTexts();
}

// Defaulted here rather than in the header because destroying the owned Form needs its complete
// type.
Widget_Log::~Widget_Log() = default;

QWidget* Widget_Log::parentWindow() const
{
    return m_parentWindow;
}

// Changes only the remembered window; the Qt parent, and with it the ownership of the page, stays
// as it was.
void Widget_Log::setParentWindow(QWidget* window)
{
    m_parentWindow = window;
}

void Widget_Log::buildForm()
{
    resize(906, 480);
    setAutoFillBackground(true);

    // These helpers parent each control to the page at once, so it has an owner before a layout
    // takes it in. The object names match the Form members.
    auto label = [this](const char* name, const char* caption) {
        auto* widget = new QLabel(QLatin1String(caption), this);
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    // A minimum of 180 together with the maximum of 180 fixes the width; with a minimum of 0, as
    // for the group combo, the layout may make it narrower.
    auto combo = [this](const char* name, int minimumWidth) {
        auto* widget = new KvComboBox(this);
        widget->setObjectName(QLatin1String(name));
        widget->setMinimumSize(minimumWidth, 20);
        widget->setMaximumSize(180, 25);
        return widget;
    };
    auto dateTime = [this](const char* name) {
        auto* widget = new KvDateTimeEdit(this);
        widget->setObjectName(QLatin1String(name));
        widget->setMinimumSize(180, 20);
        widget->setMaximumSize(180, 25);
        widget->setCalendarPopup(true);
        // Shows seconds, the precision the default range set in setUpFilters() needs: its end is
        // 23:59:59.
        widget->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return widget;
    };
    auto button = [this](const char* name, const char* caption, int maximumWidth) {
        auto* widget = new QPushButton(QLatin1String(caption), this);
        widget->setObjectName(QLatin1String(name));
        widget->setMaximumWidth(maximumWidth);
        return widget;
    };

    // The outer layout is installed on the page itself. It stacks the filter grid over the table,
    // and the grid has three columns: user and types, the group objects, then times and buttons.
    Form& f = *ui;
    f.verticalLayout_2 = new QVBoxLayout(this);
    f.verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    f.gridLayout = new QGridLayout();
    f.gridLayout->setObjectName(QStringLiteral("gridLayout"));
    f.gridLayout->setContentsMargins(15, 10, 15, 5);
    f.verticalLayout_2->addLayout(f.gridLayout);

    f.formLayout = new QFormLayout();
    f.formLayout->setObjectName(QStringLiteral("formLayout"));
    f.formLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    f.formLayout->setVerticalSpacing(10);
    // The English captions here and below last only until setTexts() runs at the end of the
    // constructor.
    f.label_8 = label("label_8", "User Name:");
    f.m_pCbUserName = combo("m_pCbUserName", 180);
    f.formLayout->addRow(f.label_8, f.m_pCbUserName);
    f.label = label("label", "Log Type:");
    f.m_pCbLogType = combo("m_pCbLogType", 180);
    f.formLayout->addRow(f.label, f.m_pCbLogType);
    f.label_2 = label("label_2", "Minor Type:");
    f.m_pCbMinorType = combo("m_pCbMinorType", 180);
    f.formLayout->addRow(f.label_2, f.m_pCbMinorType);
    f.gridLayout->addLayout(f.formLayout, 0, 0);

    f.formLayout_2 = new QFormLayout();
    f.formLayout_2->setObjectName(QStringLiteral("formLayout_2"));
    f.formLayout_2->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    f.formLayout_2->setHorizontalSpacing(30);
    f.formLayout_2->setVerticalSpacing(10);
    f.label_3 = label("label_3", "Group:");
    f.m_pCbGroup = combo("m_pCbGroup", 0);
    f.formLayout_2->addRow(f.label_3, f.m_pCbGroup);
    f.label_4 = label("label_4", "GroupDevice:");
    f.m_pCbGroupDevice = combo("m_pCbGroupDevice", 180);
    f.formLayout_2->addRow(f.label_4, f.m_pCbGroupDevice);
    f.label_5 = label("label_5", "GroupChannel:");
    f.m_pCbGroupChannel = combo("m_pCbGroupChannel", 180);
    f.formLayout_2->addRow(f.label_5, f.m_pCbGroupChannel);
    f.gridLayout->addLayout(f.formLayout_2, 0, 1);

    f.verticalLayout = new QVBoxLayout();
    f.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    f.horizontalLayout = new QHBoxLayout();
    f.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    f.formLayout_3 = new QFormLayout();
    f.formLayout_3->setObjectName(QStringLiteral("formLayout_3"));
    f.formLayout_3->setHorizontalSpacing(30);
    f.formLayout_3->setVerticalSpacing(10);
    f.label_6 = label("label_6", "Start Time:");
    f.m_pDateStart = dateTime("m_pDateStart");
    f.formLayout_3->addRow(f.label_6, f.m_pDateStart);
    f.label_7 = label("label_7", "End Time:");
    f.m_pDateEnd = dateTime("m_pDateEnd");
    f.formLayout_3->addRow(f.label_7, f.m_pDateEnd);
    f.horizontalLayout->addLayout(f.formLayout_3);
    f.verticalLayout->addLayout(f.horizontalLayout);

    f.horizontalLayout_3 = new QHBoxLayout();
    f.horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    f.horizontalLayout_3->addItem(new QSpacerItem(10, 20, QSizePolicy::Preferred, QSizePolicy::Minimum));
    f.horizontalLayout_2 = new QHBoxLayout();
    f.horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    f.m_pBtnSerch = button("m_pBtnSerch", "Search", 100);
    f.m_pBtnBackup = button("m_pBtnBackup", "Backup", 100);
    f.m_pBtnImport = button("m_pBtnImport", "View Backup", 120);
    f.horizontalLayout_2->addWidget(f.m_pBtnSerch);
    f.horizontalLayout_2->addWidget(f.m_pBtnBackup);
    f.horizontalLayout_2->addWidget(f.m_pBtnImport);
    f.horizontalLayout_3->addLayout(f.horizontalLayout_2);
    f.verticalLayout->addLayout(f.horizontalLayout_3);
    f.gridLayout->addLayout(f.verticalLayout, 0, 2);

    // The only part with an expanding vertical policy, so it takes the height left over when the
    // page grows. Whole single rows are selected, never separate cells.
    f.m_tableView = new KvTableView(this);
    f.m_tableView->setObjectName(QStringLiteral("m_tableView"));
    f.m_tableView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    f.m_tableView->setAutoFillBackground(true);
    f.m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    f.m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    f.m_tableView->horizontalHeader()->setStretchLastSection(true);
    f.verticalLayout_2->addWidget(f.m_tableView);
}

void Widget_Log::setUpFilters()
{
    Form& f = *ui;
    // Parented to the page because setModel() below does not take ownership.
    m_logsModel = new KVLogsModel(this);

    // The row number is used directly as the KVLogKind value, here by setCurrentIndex and later by
    // searchLogs() and applyFilterFlags(). The three items must therefore stay in the order of
    // that enumeration.
    f.m_pCbLogType->addItem(QIcon(), KVLanguage::text(TextAlarmLog));
    f.m_pCbLogType->addItem(QIcon(), KVLanguage::text(TextOperationLog));
    f.m_pCbLogType->addItem(QIcon(), KVLanguage::text(TextSystemLog));
    f.m_pCbLogType->setCurrentIndex(KVLogKind_Alarm);
    f.m_pCbMinorType->addItems(logTypeNames(KVLogKind_Alarm));

    // The all-users item must come first: searchLogs() reads row 0 as no user filter and looks
    // every other row up by its name.
    f.m_pCbUserName->addItem(QIcon(), KVLanguage::text(TextAllUsers));
    const QList<KVLogPageUsers::User> users = pageUsers();
    for (const KVLogPageUsers::User& user : users)
        f.m_pCbUserName->addItem(QIcon(), user.name);
    f.m_pCbGroup->addItem(QIcon(), KVLanguage::text(TextAllGroups));
    // A null entry still takes a row, with an empty name, so the rows keep step with the group
    // list.
    const QList<KVGroup*> groups = allGroups();
    for (const KVGroup* group : groups)
        f.m_pCbGroup->addItem(QIcon(), group ? group->Name : QString());
    // The device and channel combos start with their all-row only. groupCurrentIndexChangedRes()
    // and groupDeviceCurrentIndexChangedRes() add names once the user has chosen the object above
    // them.
    f.m_pCbGroupDevice->addItem(QIcon(), KVLanguage::text(TextAllGroupDevices));
    f.m_pCbGroupDevice->setEnabled(false);
    f.m_pCbGroupChannel->addItem(QIcon(), KVLanguage::text(TextAllGroupChannels));
    f.m_pCbGroupChannel->setEnabled(false);

    f.m_tableView->setModel(m_logsModel);

    // Read once, so that both ends fall on the same day even if midnight passes in between. The
    // default range is the whole of today, from 00:00:00 to 23:59:59.
    const QDate today = QDate::currentDate();
    f.m_pDateStart->setDateTime(QDateTime(today, QTime(0, 0, 0, 0)));
    f.m_pDateEnd->setDateTime(QDateTime(today, QTime(23, 59, 59, 0)));

    f.m_pBtnBackup->setEnabled(false);
    applyRights();
}

void Widget_Log::styleView()
{
    Form& f = *ui;
    // Both buttons give up the names from buildForm() and share this one, so looking them up by
    // their old names finds nothing; m_pBtnImport keeps its name.
    f.m_pBtnSerch->setObjectName(QStringLiteral("pushbutton"));
    f.m_pBtnBackup->setObjectName(QStringLiteral("pushbutton"));
    f.m_tableView->verticalHeader()->setDefaultSectionSize(28);
    f.m_tableView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft);
    // The view does not own its delegate, so the delegate is made a child of the view and goes
    // away with it.
    f.m_tableView->setItemDelegate(new QLineDelegate(f.m_tableView));
    f.m_tableView->setShowGrid(false);
    // Widths in column order. The header stretches its last section, so the model's last column
    // fills the remaining space whatever width is set for it.
    const int widths[] = { 50, 180, 200, 135, 135, 135 };
    for (int column = 0; column < 6; ++column)
        f.m_tableView->setColumnWidth(column, widths[column]);
}

void Widget_Log::connectControls()
{
    Form& f = *ui;
    // Only the user's own choices cascade: indexes the page sets itself start nothing.
    connect(f.m_pCbLogType, &QComboBox::activated, this, &Widget_Log::logTypeCurrentIndexChangedRes);
    connect(f.m_pCbMinorType, &QComboBox::activated, this, &Widget_Log::logSubTypeCurrentIndexChangedRes);
    connect(f.m_pCbGroup, &QComboBox::activated, this, &Widget_Log::groupCurrentIndexChangedRes);
    connect(f.m_pCbGroupDevice, &QComboBox::activated, this, &Widget_Log::groupDeviceCurrentIndexChangedRes);
    connect(f.m_pBtnSerch, &QPushButton::clicked, this, &Widget_Log::searchBtnOnClicked);
    connect(f.m_pBtnBackup, &QPushButton::clicked, this, &Widget_Log::backupBtnOnClicked);
    connect(f.m_pBtnImport, &QPushButton::clicked, this, &Widget_Log::importBtnOnClicked);
    if (KVLogPageUsers* users = KVLogPageUsers::instance())
        users->onCurUserChanged(this, [this] { curuserChangeRes(); });
    // The writer may live on its own thread while the page is on the GUI thread. The default
    // connection type then queues the call, so searchLogs() runs on the GUI thread and may touch
    // widgets. Each signal starts one search: two quick clicks give two entries, two signals and
    // two searches.
    connect(KVLogWriter::instance(), &KVLogWriter::wrLogComplete, this, &Widget_Log::searchLogs);
}

// Covers labels and buttons only; the combo items get their texts at the moment they are filled.
void Widget_Log::setTexts()
{
    Form& f = *ui;
    f.label_8->setText(KVLanguage::text(TextUserName));
    f.label->setText(KVLanguage::text(TextLogType));
    f.label_2->setText(KVLanguage::text(TextMinorType));
    f.label_3->setText(KVLanguage::text(TextGroup));
    f.label_4->setText(KVLanguage::text(TextGroupDevice));
    f.label_5->setText(KVLanguage::text(TextGroupChannel));
    f.label_6->setText(KVLanguage::text(TextStartTime));
    f.label_7->setText(KVLanguage::text(TextEndTime));
    f.m_pBtnSerch->setText(KVLanguage::text(TextSearch));
    f.m_pBtnBackup->setText(KVLanguage::text(TextBackup));
    f.m_pBtnImport->setText(KVLanguage::text(TextViewBackup));
}

// Runs at set-up and again whenever the current user changes. It switches controls on or off
// without touching the chosen rows or the table's contents.
void Widget_Log::applyRights()
{
    Form& f = *ui;
    KVLogPageUsers* users = KVLogPageUsers::instance();
    // Having no user source counts as having no right, so the page is then locked.
    const bool allowed = users && users->canLogOP();
    // Stays off even for a user with the right, until searchLogs() finds rows to back up.
    f.m_pBtnBackup->setEnabled(false);
    for (QWidget* control : std::initializer_list<QWidget*> { f.m_pBtnSerch, f.m_pCbLogType, f.m_pCbMinorType,
             f.m_pCbUserName, f.m_pDateStart, f.m_pDateEnd, f.m_pCbGroup, f.m_pBtnImport })
        control->setEnabled(allowed);
    // Off in both cases: whether these two apply depends on the minor type, and applyFilterFlags()
    // enables them after the next choice in the minor type, group or device combo.
    f.m_pCbGroupDevice->setEnabled(false);
    f.m_pCbGroupChannel->setEnabled(false);
}

// Takes the row in the minor type combo, not the type's value. The flags for that row and the
// current log kind say which object combos make sense.
void Widget_Log::applyFilterFlags(int typeIndex)
{
    Form& f = *ui;
    const quint8 flags = logTypeFilterFlags(f.m_pCbLogType->currentIndex(), typeIndex);
    const std::pair<KvComboBox*, quint8> filters[] = {
        { f.m_pCbGroup, KVLogTypeItem::GroupFilter },
        { f.m_pCbGroupDevice, KVLogTypeItem::GroupDeviceFilter },
        { f.m_pCbGroupChannel, KVLogTypeItem::GroupChannelFilter },
    };
    // A combo that does not apply goes back to its all-row as well as being disabled, since
    // searchLogs() reads the rows without asking whether a combo is enabled. With only the group
    // bit set, for example, the chosen group stays while device and channel return to row 0.
    for (const auto& [combo, bit] : filters) {
        const bool applies = (flags & bit) != 0;
        if (!applies)
            combo->setCurrentIndex(0);
        combo->setEnabled(applies);
    }
}

void Widget_Log::curuserChangeRes()
{
    applyRights();
}

void Widget_Log::logTypeCurrentIndexChangedRes(int kind)
{
    Form& f = *ui;
    // Each kind has its own minor types, so the old names go before the new ones are added further
    // down.
    f.m_pCbMinorType->clear();
    if (kind == KVLogKind_Alarm || kind == KVLogKind_Operation || kind == KVLogKind_System) {
        // The items below stay: a later minor type may enable those combos again with them.
        f.m_pCbGroup->setCurrentIndex(0);
        // System log records carry no group, only a user, so there is nothing to filter by.
        f.m_pCbGroup->setEnabled(kind != KVLogKind_System);
        f.m_pCbGroupDevice->setCurrentIndex(0);
        f.m_pCbGroupDevice->setEnabled(false);
        f.m_pCbGroupChannel->setCurrentIndex(0);
        f.m_pCbGroupChannel->setEnabled(false);
    }
    f.m_pCbMinorType->addItems(logTypeNames(kind));
    // Setting the row from code does not emit activated, so applyFilterFlags() is not run for it.
    // The states set above stand for row 0: group on except for system logs, device and channel
    // off.
    f.m_pCbMinorType->setCurrentIndex(0);
}

void Widget_Log::logSubTypeCurrentIndexChangedRes(int index)
{
    applyFilterFlags(index);
}

// Refills the device combo for the chosen group and drops the channels, which belonged to a device
// of the earlier choice.
void Widget_Log::groupCurrentIndexChangedRes(int index)
{
    if (index < 0)
        return;
    Form& f = *ui;
    f.m_pCbGroupDevice->clear();
    // The all-row goes back in first and becomes the current one, because the combo was just
    // emptied. It is the only row when all groups are chosen.
    f.m_pCbGroupDevice->addItem(QIcon(), KVLanguage::text(TextAllGroupDevices));
    if (f.m_pCbGroup->currentText() != KVLanguage::text(TextAllGroups)) {
        const KVGroup* group = groupNamed(f.m_pCbGroup->currentText());
        if (!group)
            return;
        for (const KVGroupDevice* device : group->groupDevices())
            f.m_pCbGroupDevice->addItem(QIcon(), device ? device->Name : QString());
    }
    f.m_pCbGroupChannel->clear();
    f.m_pCbGroupChannel->addItem(QIcon(), KVLanguage::text(TextAllGroupChannels));
    // The minor type has not changed, but its flags now have to be applied to the rebuilt combos.
    // This is where the device combo becomes usable after a group is chosen, provided the type
    // allows it.
    applyFilterFlags(f.m_pCbMinorType->currentIndex());
}

// Does for channels what groupCurrentIndexChangedRes() does for devices.
void Widget_Log::groupDeviceCurrentIndexChangedRes(int index)
{
    if (index < 0)
        return;
    Form& f = *ui;
    f.m_pCbGroupChannel->clear();
    f.m_pCbGroupChannel->addItem(QIcon(), KVLanguage::text(TextAllGroupChannels));
    if (f.m_pCbGroupDevice->currentText() != KVLanguage::text(TextAllGroupDevices)) {
        // The device is looked up inside the chosen group, because its name alone could also fit a
        // device of another group.
        const KVGroup* group = groupNamed(f.m_pCbGroup->currentText());
        const KVGroupDevice* device
            = group ? groupDeviceNamed(group, f.m_pCbGroupDevice->currentText()) : nullptr;
        if (!device)
            return;
        for (const KVGroupChannel* channel : device->channels())
            f.m_pCbGroupChannel->addItem(QIcon(), channel ? channel->Name : QString());
    }
    // Enables the channel combo if the minor type allows that filter, otherwise returns it to its
    // all-row.
    applyFilterFlags(f.m_pCbMinorType->currentIndex());
}

void Widget_Log::searchBtnOnClicked()
{
    // The query runs once the writer has stored this entry (searchLogs on wrLogComplete).
    KVLog::writeLogSearchLog();
}

// Runs when the writer reports the search entry stored, not at the click, so it uses the filters
// as they stand at that moment. The choices are resolved from the outside in: user, group, device,
// channel.
void Widget_Log::searchLogs()
{
    Form& f = *ui;
    // Cleared before anything is resolved, so each early return below leaves an empty table and
    // not the rows of the previous search.
    m_logsModel->setLogs({});

    // A name that no longer matches (renamed or deleted since the combos were filled) ends the
    // search with the empty table; an empty list leaves that filter off.
    std::optional<qint64> user;
    if (f.m_pCbUserName->currentIndex() != 0) {
        const QList<KVLogPageUsers::User> users = pageUsers();
        if (!users.isEmpty()) {
            for (const KVLogPageUsers::User& candidate : users) {
                if (candidate.name == f.m_pCbUserName->currentText()) {
                    user = candidate.id;
                    break;
                }
            }
            // There are users, but none has the chosen name. Going on without an ID would widen
            // the search to all users.
            if (!user)
                return;
        }
    }

    KVGroup* group = nullptr;
    if (f.m_pCbGroup->currentIndex() != 0) {
        if (!allGroups().isEmpty()) {
            group = groupNamed(f.m_pCbGroup->currentText());
            if (!group)
                return;
        }
    }

    KVGroupDevice* groupDevice = nullptr;
    if (f.m_pCbGroupDevice->currentIndex() != 0) {
        // A device is found only through its group. If the group was not resolved, for instance
        // because the group list is empty by now, a chosen device ends the search.
        if (!group)
            return;
        // A group that has no devices left is searched as a whole.
        if (!group->groupDevices().isEmpty()) {
            groupDevice = groupDeviceNamed(group, f.m_pCbGroupDevice->currentText());
            if (!groupDevice)
                return;
        }
    }

    KVGroupChannel* channel = nullptr;
    if (f.m_pCbGroupChannel->currentIndex() != 0) {
        // The same rule one step down: no channel without a resolved device.
        if (!groupDevice)
            return;
        if (!groupDevice->channels().isEmpty()) {
            channel = channelNamed(groupDevice, f.m_pCbGroupChannel->currentText());
            if (!channel)
                return;
        }
    }

    // Minor type and log kind go in as combo rows, not as stored type values: row 0 of the minor
    // types means all types of that kind.
    const bool searched
        = m_logsModel->search(user, group, groupDevice, channel, f.m_pCbMinorType->currentIndex(),
            f.m_pDateStart->dateTime(), f.m_pDateEnd->dateTime(), f.m_pCbLogType->currentIndex());
    // Backup writes what the table shows, so it is offered only when there is at least one row.
    f.m_pBtnBackup->setEnabled(m_logsModel->rowCount() > 0);
    // An empty table alone would read as "nothing found".
    if (!searched)
        showNote(KVLanguage::text(TextSearchFailed));
}

void Widget_Log::keyPressEvent(QKeyEvent* event)
{
    // Enter searches as the button does, and only when the button may be used.
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        // Asks for the right itself because a key press does not pass through the button and its
        // disabled state.
        const KVLogPageUsers* users = KVLogPageUsers::instance();
        if (users && users->canLogOP())
            searchBtnOnClicked();
    }
    // Every key still goes on to the parent.
    event->ignore();
}

// Writes the rows the model holds now, without a new query. Each failure is reported to the user
// here, so a caller can ignore the result without hiding one.
bool Widget_Log::backupTo(const QString& path)
{
    const KVLogBackup::WriteResult result = KVLogBackup::write(path, *m_logsModel);
    if (result == KVLogBackup::WriteResult::Written)
        return true;
    if (result == KVLogBackup::WriteResult::TooManyRows)
        showNote(KVLanguage::text(TextBackupTooManyRows).arg(KVLogBackup::rowLimit()));
    else
        showNote(KVLanguage::text(TextBackupFailed));
    return false;
}

// The outcome decides what happens to the table: a file that cannot be opened leaves it alone, one
// that holds no logs empties it, and a damaged one shows the records that came back together with
// a note.
void Widget_Log::importFrom(const QString& path)
{
    KVLogBackup::ReadResult result = KVLogBackup::read(path);
    switch (result.status) {
    case KVLogBackup::ReadStatus::OpenFailed:
        return;
    case KVLogBackup::ReadStatus::NotLogs:
        m_logsModel->setLogs({});
        return;
    case KVLogBackup::ReadStatus::Damaged:
        // The records are shown first, so the note about the damage appears over what could be
        // recovered.
        m_logsModel->setLogs(result.logs);
        showNote(KVLanguage::text(TextBackupDamaged));
        return;
    case KVLogBackup::ReadStatus::Read:
        m_logsModel->setLogs(result.logs);
        return;
    }
}

void Widget_Log::backupBtnOnClicked()
{
    const QString chosen = chooseFile(QFileDialog::AcceptSave);
    // Leaving the chooser without a choice is no error: nothing is written and no note appears.
    if (chosen.isEmpty())
        return;
    backupTo(chosen);
}

void Widget_Log::importBtnOnClicked()
{
    const QString chosen = chooseFile(QFileDialog::AcceptOpen);
    if (chosen.isEmpty())
        return;
    importFrom(chosen);
}
