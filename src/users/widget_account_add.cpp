/*
 * Shows the dialog that adds a user or edits one, with a list of privileges beside a tree of
 * channels and a list of devices. Each channel and device has a record with two right objects:
 * right is what the edited user gets, limit is what may be granted to it. Only one privilege row
 * is on view at a time: showRow turns the records into check states and storeRow turns them back,
 * so a row must be stored before another is shown or the rights are saved. Saving checks the
 * fields, then writes user and rights in one transaction.
 */
#include "users/widget_account_add.h"

#include "common/kvappsettings.h"
#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "users/kvaccountform.h"
#include "users/kvchannelright.h"
#include "users/kvdeviceright.h"
#include "users/kvrightlistwidget.h"
#include "users/kvuser.h"
#include "users/kvuserbaseright.h"
#include "users/kvuserrighttable.h"
#include "users/kvusersmodel.h"
#include "users/kvusertable.h"
#include "widgets/kvcheckeditemdelegate.h"
#include "widgets/kvcombobox.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_playback_grouptree.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

Q_DECLARE_LOGGING_CATEGORY(lcUsers)

namespace {

enum : int {
    TextNameUsed = 768,
    TextNameEmpty = 769,
    TextType = 770,
    TextRights = 771,
    TextName = 772,
    TextHeading = 773,
    TextTwoLevelUser = 774,
    TextSuperUser = 776,
    TextSave = 777,
    TextPasswordShort = 783,
    TextPasswordEmpty = 784,
    TextPassword = 785,
    TextOperator = 786,
    TextConfirmDiffers = 790,
    TextDefault = 796,
    TextAdministrator = 799,
    TextTwoLevelAdmin = 800,
    TextConfirm = 1625,
    TextNotSaved = 9571,
};

// Captions of the privilege rows, by row key.
constexpr int RowTexts[Widget_Account_Add::RowCount]
    = { 789, 781, 797, 780, 782, 793, 778, 788, 795, 775, 787, 792, 779, 798, 794, 791 };

// The row key is the index, so the order has to follow the row enumeration, and rows below
// RowDeviceConfig may not outnumber these eight entries.
constexpr bool KVChannelRight::*ChannelFlags[] = { &KVChannelRight::LiveView, &KVChannelRight::PTZControl,
    &KVChannelRight::Capture, &KVChannelRight::Record, &KVChannelRight::Playback,
    &KVChannelRight::DownloadRecord, &KVChannelRight::RemoteRecord, &KVChannelRight::LocalPlayBack };
// Entry 0 belongs to RowDeviceConfig and entry 1 to the row after it. The bound 2 in deviceFlag
// and setDeviceRight is this array's length and has to grow with it.
constexpr bool KVDeviceRight::*DeviceFlags[] = { &KVDeviceRight::DeviceConfig, &KVDeviceRight::Dualtalk };
// Counted from RowLogOP on. The bound 6 in operationFlag and setOperationRight repeats the length,
// as an index past the end would read outside the array.
constexpr bool KVUserBaseRight::*OperationFlags[]
    = { &KVUserBaseRight::LogOP, &KVUserBaseRight::EmapOP, &KVUserBaseRight::LocalRecordSchuOP,
          &KVUserBaseRight::AlarmConfig, &KVUserBaseRight::DeviceOP, &KVUserBaseRight::GroupOP };

constexpr Qt::ItemFlags EnabledFlags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
constexpr Qt::ItemFlags DisabledFlags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;

// A missing right object reads as a flag not held. The cast is unchecked, so only the right or
// limit of a channel record may be passed in.
bool channelFlag(const QObject* right, int row)
{
    const auto* channel = static_cast<const KVChannelRight*>(right);
    return channel && row >= 0 && row < Widget_Account_Add::RowDeviceConfig && channel->*ChannelFlags[row];
}

bool deviceFlag(const QObject* right, int row)
{
    const auto* device = static_cast<const KVDeviceRight*>(right);
    const int flag = row - Widget_Account_Add::RowDeviceConfig;
    return device && flag >= 0 && flag < 2 && device->*DeviceFlags[flag];
}

bool operationFlag(const KVUserBaseRight* right, int row)
{
    const int flag = row - Widget_Account_Add::RowLogOP;
    return right && flag >= 0 && flag < 6 && right->*OperationFlags[flag];
}

Qt::CheckState checkOf(bool on)
{
    return on ? Qt::Checked : Qt::Unchecked;
}

} // namespace

// A null user makes the add form, a given one the modify form. The steps build on each other:
// initRightViews puts its lists into the layout from buildForm and creates the records, and
// initTypesAndRows loads rights into those records and into the pair m_pBaseRights points to.
Widget_Account_Add::Widget_Account_Add(KVUser* user, QWidget* parent)
    : Widget_DialogBase(parent)
    , m_pUser(user)
{
    buildForm();
    initRightViews();
    m_pBaseRights = std::make_unique<KVBaseRightPair>();
    initTypesAndRows();

    // Connected after the first fill, so the check states and the current row set while loading do
    // not run these handlers.
    connect(m_pListPrivilege, &KvRightListWidget::itemStateChanged, this,
        qOverload<QListWidgetItem*>(&Widget_Account_Add::itemChangedResponse));
    connect(m_pListPrivilege, &QListWidget::currentItemChanged, this,
        &Widget_Account_Add::currentItemChangedResponse);
    connect(m_pTreeGroup, &QTreeWidget::itemChanged, this,
        qOverload<QTreeWidgetItem*, int>(&Widget_Account_Add::itemChangedResponse));
    connect(m_pDefault, &QPushButton::clicked, this, &Widget_Account_Add::defaultUserRight);
    connect(m_pBtnSave, &QPushButton::clicked, this, &Widget_Account_Add::save);
    connect(m_pEdtPassword, &QLineEdit::textChanged, this, &Widget_Account_Add::myselfPassChange);

    KVAccountForm::finishForm(this);
    m_pTreeGroup->show();
    m_pDeviceList->hide();
    m_pPlaceholderList->hide();
    retranslate();
}

Widget_Account_Add::~Widget_Account_Add()
{
    // The channel and device rights have the dialog as parent and go with it. The two operation
    // rights are freed here; loadRights leaves them without a parent.
    if (m_pBaseRights) {
        delete m_pBaseRights->right;
        delete m_pBaseRights->limit;
    }
}

void Widget_Account_Add::buildForm()
{
    setObjectName(QStringLiteral("Widget_Account_Add"));
    setMinimumSize(650, 560);
    setMaximumSize(650, 560);

    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));

    auto* heading = new QHBoxLayout;
    heading->setObjectName(QStringLiteral("horizontalLayout_3"));
    m_pLabelTitle = new QLabel(this);
    m_pLabelTitle->setObjectName(QStringLiteral("label"));
    heading->addWidget(m_pLabelTitle);
    heading->addStretch();
    layout->addLayout(heading);

    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto edit = [this](const char* name, bool password) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMinimumSize(150, 25);
        if (password)
            e->setEchoMode(QLineEdit::Password);
        return e;
    };
    m_pLabelType = label("label_2");
    m_pCbUserType = new KvComboBox(this);
    m_pCbUserType->setObjectName(QStringLiteral("m_pCbUserType"));
    m_pCbUserType->setMinimumSize(150, 25);
    m_pCbUserType->setFrame(false);
    m_pLabelName = label("label_4");
    m_pEdtUserName = edit("m_pEdtUserName", false);
    m_pLabelPassword = label("label_3");
    m_pEdtPassword = edit("m_pEdtPassword", true);
    m_pLabelConfirm = label("label_5");
    m_pEdtConfirm = edit("m_pEdtConfirm", true);
    grid->addWidget(m_pLabelType, 0, 0);
    grid->addWidget(m_pCbUserType, 0, 1);
    grid->addWidget(m_pLabelName, 0, 2);
    grid->addWidget(m_pEdtUserName, 0, 3);
    grid->addWidget(m_pLabelPassword, 1, 0);
    grid->addWidget(m_pEdtPassword, 1, 1);
    grid->addWidget(m_pLabelConfirm, 1, 2);
    grid->addWidget(m_pEdtConfirm, 1, 3);
    layout->addLayout(grid);

    auto* saveLine = new QHBoxLayout;
    saveLine->setObjectName(QStringLiteral("horizontalLayout_5"));
    saveLine->addStretch();
    m_pBtnSave = new QPushButton(this);
    m_pBtnSave->setObjectName(QStringLiteral("m_pBtnSave"));
    saveLine->addWidget(m_pBtnSave);
    layout->addLayout(saveLine);

    auto* rightsHeading = new QHBoxLayout;
    rightsHeading->setObjectName(QStringLiteral("horizontalLayout_4"));
    m_pLabelRights = label("label_6");
    rightsHeading->addWidget(m_pLabelRights);
    rightsHeading->addStretch();
    layout->addLayout(rightsHeading);

    // initRightViews adds the device list and the placeholder to this layout. The tree and these
    // two take turns beside the privilege list, and showRow and applyRowCheck choose which is
    // visible.
    m_pRightsLayout = new QHBoxLayout;
    m_pRightsLayout->setObjectName(QStringLiteral("horizontalLayout_needChange"));
    m_pListPrivilege = new KvRightListWidget(this);
    m_pListPrivilege->setObjectName(QStringLiteral("m_pListPrivilege"));
    m_pListPrivilege->setSelectionRectVisible(false);
    m_pTreeGroup = new Widget_Playback_GroupTree(this);
    m_pTreeGroup->setObjectName(QStringLiteral("m_pTreeGroup"));
    m_pTreeGroup->setHeaderHidden(true);
    m_pRightsLayout->addWidget(m_pListPrivilege);
    m_pRightsLayout->addWidget(m_pTreeGroup);
    layout->addLayout(m_pRightsLayout, 1);

    auto* defaultLine = new QHBoxLayout;
    defaultLine->setObjectName(QStringLiteral("horizontalLayout_6"));
    defaultLine->addStretch();
    m_pDefault = new QPushButton(this);
    m_pDefault->setObjectName(QStringLiteral("m_pDefault"));
    defaultLine->addWidget(m_pDefault);
    layout->addLayout(defaultLine);
}

void Widget_Account_Add::retranslate()
{
    m_pLabelTitle->setText(KVLanguage::text(TextHeading));
    m_pLabelType->setText(KVLanguage::text(TextType));
    m_pLabelName->setText(KVLanguage::text(TextName));
    m_pLabelPassword->setText(KVLanguage::text(TextPassword));
    m_pLabelConfirm->setText(KVLanguage::text(TextConfirm));
    m_pBtnSave->setText(KVLanguage::text(TextSave));
    m_pLabelRights->setText(KVLanguage::text(TextRights));
    m_pDefault->setText(KVLanguage::text(TextDefault));
}

// With two levels a new user becomes an operator, the rows of RowDeviceOP and RowGroupOP are left
// out, and writeRights saves those two rights as false.
bool Widget_Account_Add::twoLevels() const
{
    return Model_ServiceLocator::appSettings()->twoLevelPermission.boolValue();
}

// Makes the dialog the owner, so a right lives as long as the records that point to it, even when
// the user it was read from is gone earlier.
QObject* Widget_Account_Add::keep(QObject* right)
{
    if (right)
        right->setParent(this);
    return right;
}

void Widget_Account_Add::setInitialFocus()
{
    if (m_pUser)
        m_pEdtPassword->setFocus(Qt::OtherFocusReason);
    else
        m_pCbUserType->setFocus(Qt::OtherFocusReason);
}

// Enter works like a click on the save button and does nothing while that is disabled; in both
// cases the key goes no further.
void Widget_Account_Add::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_pBtnSave->isEnabled())
            save();
        event->accept();
        return;
    }
    Widget_DialogBase::keyPressEvent(event);
}

// --- Views -----------------------------------------------------------------------------------

void Widget_Account_Add::initRightViews()
{
    // Both lists exist from the start and are only shown or hidden later. The placeholder stays
    // empty: it fills the place of the tree when an operation right is selected, which has no
    // objects to choose from.
    m_pDeviceList = new QListWidget(this);
    m_pDeviceList->setObjectName(QStringLiteral("m_pDeviceList"));
    m_pPlaceholderList = new QListWidget(this);
    m_pPlaceholderList->setObjectName(QStringLiteral("m_pPlaceholderList"));
    m_pPlaceholderList->clear();
    fillDeviceList(true);
    for (QListWidget* list : { m_pDeviceList, m_pPlaceholderList }) {
        list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_pRightsLayout->addWidget(list, 0);
    }
    // Depth 3 is needed here, since the records for channel rights are made at the channel level
    // only.
    fillGroupTree(3, true);
}

void Widget_Account_Add::fillDeviceList(bool checkable)
{
    m_deviceItems.clear();
    m_deviceRecords.clear();
    KVDevicesModel* devices = Model_ServiceLocator::devicesModel();
    if (!devices)
        return;
    for (KVDevice* device : devices->devices()) {
        // Each record sits in its own allocation, so the raw pointers kept in the item and in
        // m_deviceRecords stay valid while m_records grows.
        m_records.push_back(std::make_unique<KVRightItem>());
        KVRightItem* record = m_records.back().get();
        record->object = device;
        auto* item = new QListWidgetItem(device->Name);
        item->setData(Qt::UserRole, QVariant::fromValue<void*>(record));
        item->setSizeHint(QSize(0, 20));
        if (checkable) {
            item->setFlags(DisabledFlags);
            item->setCheckState(Qt::Unchecked);
        }
        m_deviceItems.append(item);
        m_deviceRecords.append(record);
        m_pDeviceList->insertItem(m_pDeviceList->count(), item);
    }
}

// Depth 1 builds groups alone, 2 adds their devices and 3 the channels. The group items get no
// tree here: they wait in m_groupItems until initTypesAndRows adds them.
void Widget_Account_Add::fillGroupTree(int depth, bool checkable)
{
    m_groupItems.clear();
    m_groupDeviceItems.clear();
    m_channelItems.clear();
    m_channelRecords.clear();
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    if (!groups)
        return;
    auto makeItem = [checkable](QTreeWidgetItem* parent, const QString& text, void* data) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem;
        item->setText(0, text);
        // The pointer kept here differs by level: the model's own object for a group or a device,
        // but a KVRightItem for a channel. recordOf therefore checks the level before it casts.
        item->setData(0, Qt::UserRole, QVariant::fromValue(data));
        if (checkable) {
            item->setFlags(EnabledFlags);
            item->setCheckState(0, Qt::Unchecked);
        }
        return item;
    };
    for (KVGroup* group : groups->groups()) {
        QTreeWidgetItem* groupItem = makeItem(nullptr, group->Name, group);
        if (depth > 1) {
            for (KVGroupDevice* groupDevice : group->groupDevices()) {
                QTreeWidgetItem* deviceItem = makeItem(groupItem, groupDevice->Name, groupDevice);
                m_groupDeviceItems.append(deviceItem);
                if (depth <= 2)
                    continue;
                for (KVGroupChannel* channel : groupDevice->channels()) {
                    m_records.push_back(std::make_unique<KVRightItem>());
                    KVRightItem* record = m_records.back().get();
                    record->object = channel;
                    m_channelItems.append(makeItem(deviceItem, channel->Name, record));
                    m_channelRecords.append(record);
                }
            }
        }
        m_groupItems.append(groupItem);
    }
}

// Counts the ancestors: 0 for a group, 1 for a device, 2 for a channel. Null, or an item with more
// than two ancestors, gives -1.
int Widget_Account_Add::treeItemLevel(const QTreeWidgetItem* item)
{
    if (!item)
        return -1;
    int level = 0;
    for (const QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent()) {
        if (++level > 2)
            return -1;
    }
    return level;
}

KVRightItem* Widget_Account_Add::recordOf(const QTreeWidgetItem* item)
{
    return item && treeItemLevel(item) == 2
        ? static_cast<KVRightItem*>(item->data(0, Qt::UserRole).value<void*>())
        : nullptr;
}

KVRightItem* Widget_Account_Add::recordOf(const QListWidgetItem* item)
{
    return item ? static_cast<KVRightItem*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

// Changes the flags only when the enabled bit differs, because setFlags makes the tree emit
// itemChanged and so runs itemChangedResponse.
void Widget_Account_Add::setItemEnabled(QTreeWidgetItem* item, bool enabled)
{
    if (item && bool(item->flags() & Qt::ItemIsEnabled) != enabled)
        item->setFlags(enabled ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
}

void Widget_Account_Add::setItemEnabled(QListWidgetItem* item, bool enabled)
{
    if (item && bool(item->flags() & Qt::ItemIsEnabled) != enabled)
        item->setFlags(enabled ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
}

bool Widget_Account_Add::channelLimitHolds(const KVRightItem* record, int row) const
{
    return record && channelFlag(record->limit, row);
}

bool Widget_Account_Add::channelRightHolds(const KVRightItem* record, int row) const
{
    return record && channelFlag(record->right, row);
}

// Changes the right object in memory; the table sees it in writeRights. The limit is not tested
// here, so callers ask channelLimitHolds first.
void Widget_Account_Add::setChannelRight(KVRightItem* record, int row, bool on)
{
    if (record && record->right && row >= 0 && row < RowDeviceConfig)
        static_cast<KVChannelRight*>(record->right)->*ChannelFlags[row] = on;
}

bool Widget_Account_Add::deviceLimitHolds(const KVRightItem* record, int row) const
{
    return record && deviceFlag(record->limit, row);
}

bool Widget_Account_Add::deviceRightHolds(const KVRightItem* record, int row) const
{
    return record && deviceFlag(record->right, row);
}

void Widget_Account_Add::setDeviceRight(KVRightItem* record, int row, bool on)
{
    const int flag = row - RowDeviceConfig;
    if (record && record->right && flag >= 0 && flag < 2)
        static_cast<KVDeviceRight*>(record->right)->*DeviceFlags[flag] = on;
}

bool Widget_Account_Add::operationLimitHolds(int row) const
{
    return operationFlag(m_pBaseRights->limit, row);
}

bool Widget_Account_Add::operationRightHolds(int row) const
{
    return operationFlag(m_pBaseRights->right, row);
}

// Operation rights belong to the user as a whole, so there is one pair for the dialog instead of a
// record per object.
void Widget_Account_Add::setOperationRight(int row, bool on)
{
    const int flag = row - RowLogOP;
    if (m_pBaseRights->right && flag >= 0 && flag < 6)
        m_pBaseRights->right->*OperationFlags[flag] = on;
}

// --- Loading ---------------------------------------------------------------------------------

void Widget_Account_Add::loadRights(KVUser* source)
{
    // Serves two cases. For a new user the source is its creator, whose rights become the limit
    // and, as a copy, the starting rights. For the own account the source is the user shown and
    // m_bReadOnly is already set.
    const qint64 parentId = source->ParentUserID;
    // A super user's channel and device rows are not looked up; right and limit are both granted
    // in full, as two objects, so clearing a right later leaves the limit alone.
    if (source->Type == KVUserType_Super) {
        for (KVRightItem* record : std::as_const(m_channelRecords)) {
            const qint64 channelId = static_cast<KVGroupChannel*>(record->object)->ID;
            auto* right = new KVChannelRight(this);
            right->grantAll(source->ID, channelId);
            auto* limit = new KVChannelRight(this);
            limit->grantAll(source->ID, channelId);
            record->right = right;
            record->limit = limit;
        }
        for (KVRightItem* record : std::as_const(m_deviceRecords)) {
            const qint64 deviceId = static_cast<KVDevice*>(record->object)->ID;
            auto* right = new KVDeviceRight(this);
            right->grantAll(source->ID, deviceId);
            auto* limit = new KVDeviceRight(this);
            limit->grantAll(source->ID, deviceId);
            record->right = right;
            record->limit = limit;
        }
    } else {
        const QList<KVChannelRight*> channelRows = source->channelRights();
        const QList<KVDeviceRight*> deviceRows = source->deviceRights();
        for (KVChannelRight* row : channelRows)
            keep(row);
        for (KVDeviceRight* row : deviceRows)
            keep(row);
        for (KVRightItem* record : std::as_const(m_channelRecords)) {
            const qint64 channelId = static_cast<KVGroupChannel*>(record->object)->ID;
            KVChannelRight* found = nullptr;
            for (KVChannelRight* row : channelRows) {
                if (row->GroupChannelID == channelId) {
                    found = row;
                    break;
                }
            }
            // Example: a creator holding LiveView but not Capture on a channel gives a limit with
            // LiveView and without Capture, and a copy of it as the right. The form then opens
            // with LiveView ticked and Capture disabled. The copy keeps later unticking away from
            // the limit.
            if (found && !m_bReadOnly) {
                record->limit = found;
                record->right = new KVChannelRight(*found, this);
            } else if (found) {
                // In the own account's view the row found is the right itself. The full limit lets
                // showRow take the ticks from the right, and the boxes stay disabled through
                // m_bReadOnly.
                auto* limit = new KVChannelRight(this);
                limit->grantAll(parentId, channelId);
                record->limit = limit;
                record->right = found;
            } else {
                // A creator can pass on only what it holds: without a row of its own it
                // holds nothing on the channel.
                auto* right = new KVChannelRight(this);
                right->clearAll(parentId, channelId);
                auto* limit = new KVChannelRight(this);
                limit->clearAll(parentId, channelId);
                record->right = right;
                record->limit = limit;
            }
        }
        for (KVRightItem* record : std::as_const(m_deviceRecords)) {
            const qint64 deviceId = static_cast<KVDevice*>(record->object)->ID;
            KVDeviceRight* found = nullptr;
            for (KVDeviceRight* row : deviceRows) {
                if (row->DeviceID == deviceId) {
                    found = row;
                    break;
                }
            }
            // No read-only case is needed for devices: a flag that is not held shows unticked
            // whether the limit or the right lacks it.
            if (found) {
                record->limit = found;
                record->right = new KVDeviceRight(*found, this);
            } else {
                auto* right = new KVDeviceRight(this);
                right->clearAll(parentId, deviceId);
                auto* limit = new KVDeviceRight(this);
                limit->clearAll(parentId, deviceId);
                record->right = right;
                record->limit = limit;
            }
        }
    }
    // Without readable operation rights nothing of them is held, so nothing is grantable.
    KVUserBaseRight* base = KVUserRightTable().getUserRights(source);
    m_pBaseRights->right = base ? base : new KVUserBaseRight;
    // The destructor deletes this object, so it must not have another owner.
    m_pBaseRights->right->setParent(nullptr);
    // A copy, because setOperationRight writes to right while limit has to keep what the source
    // holds.
    m_pBaseRights->limit = new KVUserBaseRight(*m_pBaseRights->right, nullptr);
}

void Widget_Account_Add::loadModifyRights(KVUser* user)
{
    KVUser* current = Model_ServiceLocator::curUser();
    // One's own rights are shown, not edited. The flag has to be set before loadRights, which
    // chooses between right and limit by it.
    if (current && user->ID == current->ID) {
        m_bReadOnly = true;
        loadRights(user);
        return;
    }
    // This record lives only until the method returns. Its rows go to the dialog through keep,
    // since the limits of the channel and device records point at them afterwards.
    std::unique_ptr<KVUser> parent(user->parentUser());
    const bool parentIsSuper = parent && parent->Type == KVUserType_Super;
    // Without a parent record the stored ID still labels the blank objects, and each limit ends up
    // cleared, so nothing can be granted.
    const qint64 parentId = parent ? parent->ID : user->ParentUserID;
    QList<KVChannelRight*> parentChannels;
    QList<KVDeviceRight*> parentDevices;
    if (parent && !parentIsSuper) {
        parentChannels = parent->channelRights();
        parentDevices = parent->deviceRights();
    }
    const QList<KVChannelRight*> ownChannels = user->channelRights();
    const QList<KVDeviceRight*> ownDevices = user->deviceRights();
    for (QObject* row : parentChannels)
        keep(row);
    for (QObject* row : parentDevices)
        keep(row);
    for (QObject* row : ownChannels)
        keep(row);
    for (QObject* row : ownDevices)
        keep(row);

    for (KVRightItem* record : std::as_const(m_channelRecords)) {
        const qint64 channelId = static_cast<KVGroupChannel*>(record->object)->ID;
        KVChannelRight* limit = nullptr;
        if (parentIsSuper) {
            limit = new KVChannelRight(this);
            limit->grantAll(parentId, channelId);
        } else {
            for (KVChannelRight* row : std::as_const(parentChannels)) {
                if (row->GroupChannelID == channelId) {
                    limit = row;
                    break;
                }
            }
            if (!limit) {
                // The creator holds nothing here, so nothing here can be granted.
                limit = new KVChannelRight(this);
                limit->clearAll(parentId, channelId);
            }
        }
        KVChannelRight* right = nullptr;
        for (KVChannelRight* row : ownChannels) {
            if (row->GroupChannelID == channelId) {
                right = row;
                break;
            }
        }
        // The user has no row for this channel. The blank right gives setChannelRight something to
        // write to and collectRights something to save.
        if (!right) {
            right = new KVChannelRight(this);
            right->clearAll(parentId, channelId);
        }
        record->limit = limit;
        record->right = right;
    }
    // Devices follow the same rule as channels: creator's row as limit, user's own row as right,
    // and cleared objects where a row is missing.
    for (KVRightItem* record : std::as_const(m_deviceRecords)) {
        const qint64 deviceId = static_cast<KVDevice*>(record->object)->ID;
        KVDeviceRight* limit = nullptr;
        if (parentIsSuper) {
            limit = new KVDeviceRight(this);
            limit->grantAll(parentId, deviceId);
        } else {
            for (KVDeviceRight* row : std::as_const(parentDevices)) {
                if (row->DeviceID == deviceId) {
                    limit = row;
                    break;
                }
            }
            if (!limit) {
                limit = new KVDeviceRight(this);
                limit->clearAll(parentId, deviceId);
            }
        }
        KVDeviceRight* right = nullptr;
        for (KVDeviceRight* row : ownDevices) {
            if (row->DeviceID == deviceId) {
                right = row;
                break;
            }
        }
        if (!right) {
            right = new KVDeviceRight(this);
            right->clearAll(parentId, deviceId);
        }
        record->limit = limit;
        record->right = right;
    }

    KVUserBaseRight* own = KVUserRightTable().getUserRights(user);
    // The operation limit is read from the creator's stored rights even when the creator is a
    // super user; without a creator or its rights a blank object stands in.
    KVUserBaseRight* granting = parent ? KVUserRightTable().getUserRights(parent.get()) : nullptr;
    m_pBaseRights->right = own ? own : new KVUserBaseRight;
    m_pBaseRights->limit = granting ? granting : new KVUserBaseRight;
}

void Widget_Account_Add::initTypesAndRows()
{
    m_bReadOnly = false;
    const bool two = twoLevels();
    KVUser* current = Model_ServiceLocator::curUser();
    // Without a logged-in user the type counts as operator, and for that type the add form puts no
    // entry into the type box.
    const int currentType = current ? int(current->Type) : int(KVUserType_Operator);

    if (m_pUser) {
        int text = TextOperator;
        if (!two)
            text = m_pUser->Type == KVUserType_Super        ? TextSuperUser
                : m_pUser->Type == KVUserType_Administrator ? TextAdministrator
                                                            : TextOperator;
        else
            text = m_pUser->Type == KVUserType_Super ? TextTwoLevelAdmin : TextTwoLevelUser;
        m_pCbUserType->addItem(KVLanguage::text(text));
        // With two levels, a viewer who is not a super user sees the rights of an account below
        // super user without being able to change them.
        if (two && m_pUser->Type != KVUserType_Super && currentType != KVUserType_Super)
            m_bReadOnly = true;
        loadModifyRights(m_pUser);
        // Typing a password enables the button again through myselfPassChange: the password is
        // what can still be changed in the read-only form.
        if (m_bReadOnly)
            m_pBtnSave->setEnabled(false);
        m_pCbUserType->setEnabled(false);
        m_pEdtUserName->setEnabled(false);
        m_pEdtUserName->setText(m_pUser->Name);
        // The stored password is never shown: empty fields leave it as it is.
        m_pEdtPassword->clear();
        m_pEdtConfirm->clear();
    } else {
        if (current) {
            loadRights(current);
        } else {
            m_pBaseRights->right = new KVUserBaseRight;
            m_pBaseRights->limit = new KVUserBaseRight;
        }
        // saveAdd derives the type from the position in this box, so the order here and the choice
        // there have to change together. For a super user position 0 is administrator and 1
        // operator; for an administrator position 0 is operator.
        if (!two && currentType == KVUserType_Super) {
            m_pCbUserType->addItem(KVLanguage::text(TextAdministrator));
            m_pCbUserType->addItem(KVLanguage::text(TextOperator));
        } else if (!two && currentType == KVUserType_Administrator) {
            m_pCbUserType->addItem(KVLanguage::text(TextOperator));
        } else if (two && currentType == KVUserType_Super) {
            m_pCbUserType->addItem(KVLanguage::text(TextTwoLevelUser));
        }
    }

    // The methods below use the position in the list as the row key. This holds while the keys
    // skipped here are the last ones; skipping one in the middle would shift the rows after it
    // onto wrong flags.
    for (int key = 0; key < RowCount; ++key) {
        if (two && (key == RowDeviceOP || key == RowGroupOP))
            continue;
        const int kind = key < RowDeviceConfig ? ChannelRightRow
            : key < RowLogOP                   ? DeviceRightRow
                                               : OperationRightRow;
        m_rowKinds.insert(key, kind);
        auto* row = new QListWidgetItem(KVLanguage::text(RowTexts[key]));
        row->setSizeHint(QSize(0, 20));
        // Channel and device rows start enabled, since the limit differs from object to object and
        // showRow applies it there.
        if (kind != OperationRightRow) {
            row->setFlags(EnabledFlags);
            row->setCheckState(Qt::Unchecked);
        } else if (operationLimitHolds(key)) {
            row->setFlags(EnabledFlags);
            row->setCheckState(checkOf(operationRightHolds(key)));
        } else {
            row->setFlags(DisabledFlags);
            row->setCheckState(Qt::Unchecked);
        }
        m_pListPrivilege->insertItem(m_pListPrivilege->count(), row);
    }

    m_pTreeGroup->addTopLevelItems(m_groupItems);
    m_pTreeGroup->setItemDelegate(new KvCheckedItemDelegate(m_pTreeGroup));
    m_pTreeGroup->setItemDragEnabled(false);
    m_pTreeGroup->expandAll();
    m_pListPrivilege->setItemDelegate(new KvCheckedItemDelegate(m_pListPrivilege));
    m_pDeviceList->setItemDelegate(new KvCheckedItemDelegate(m_pDeviceList));
    initPrivilegeRows();
}

void Widget_Account_Add::initPrivilegeRows()
{
    for (int row = 0; row < m_pListPrivilege->count(); ++row) {
        QListWidgetItem* item = m_pListPrivilege->item(row);
        if (rowKind(row) == ChannelRightRow) {
            // One channel with the right is enough to tick the row: with Record held on one
            // channel of twenty, the row is ticked.
            bool any = false;
            for (const KVRightItem* record : std::as_const(m_channelRecords))
                any = any || channelRightHolds(record, row);
            item->setCheckState(checkOf(any));
        } else if (rowKind(row) == DeviceRightRow) {
            bool any = false;
            for (const KVRightItem* record : std::as_const(m_deviceRecords))
                any = any || deviceRightHolds(record, row);
            item->setCheckState(checkOf(any));
        } else if (operationLimitHolds(row)) {
            item->setCheckState(checkOf(operationRightHolds(row)));
        }
    }
    if (m_pListPrivilege->count() > 0) {
        m_pListPrivilege->setCurrentRow(0, QItemSelectionModel::Select);
        m_pListPrivilege->setCurrentItem(m_pListPrivilege->item(0));
        // currentItemChanged is not connected yet, so row 0 has to be shown by hand.
        showRow(0);
    }
    if (m_pUser && m_bReadOnly) {
        m_pListPrivilege->setCheckEnabled(false);
        m_pDefault->setEnabled(false);
    }
}

// --- Rows ------------------------------------------------------------------------------------

void Widget_Account_Add::showCurrentRow()
{
    const int row = m_pListPrivilege->currentRow();
    if (row < 0)
        return;
    m_pTreeGroup->expandAll();
    showRow(row);
}

// Fills the view for one row from the records. Limit decides which boxes are enabled, right which
// are ticked; where the limit does not hold, the box is unticked and disabled.
void Widget_Account_Add::showRow(int row)
{
    switch (rowKind(row)) {
    case ChannelRightRow:
        m_pDeviceList->hide();
        m_pPlaceholderList->hide();
        for (QTreeWidgetItem* item : std::as_const(m_channelItems)) {
            const KVRightItem* record = recordOf(item);
            if (channelLimitHolds(record, row)) {
                // In the read-only form the device and group above are disabled as well, so that
                // their boxes cannot be changed either. Channel items sit at level 2, so both
                // parents exist.
                if (m_bReadOnly) {
                    setItemEnabled(item, false);
                    setItemEnabled(item->parent(), false);
                    setItemEnabled(item->parent()->parent(), false);
                } else {
                    setItemEnabled(item, true);
                }
                item->setCheckState(0, checkOf(channelRightHolds(record, row)));
            } else {
                setItemEnabled(item, false);
                item->setCheckState(0, Qt::Unchecked);
            }
            item->setHidden(false);
        }
        m_pTreeGroup->show();
        break;
    case DeviceRightRow:
        m_pTreeGroup->hide();
        m_pPlaceholderList->hide();
        m_pDeviceList->show();
        for (QListWidgetItem* item : std::as_const(m_deviceItems)) {
            const KVRightItem* record = recordOf(item);
            if (deviceLimitHolds(record, row)) {
                setItemEnabled(item, !m_bReadOnly);
                item->setCheckState(checkOf(deviceRightHolds(record, row)));
            } else {
                setItemEnabled(item, false);
                item->setCheckState(Qt::Unchecked);
            }
        }
        break;
    case OperationRightRow:
        m_pTreeGroup->hide();
        m_pDeviceList->hide();
        m_pPlaceholderList->show();
        // An operation right has no objects, so the box of the privilege row itself is the right,
        // and here it is set from the pair.
        if (QListWidgetItem* item = m_pListPrivilege->item(row)) {
            if (operationLimitHolds(row)) {
                setItemEnabled(item, true);
                item->setCheckState(checkOf(operationRightHolds(row)));
            } else {
                setItemEnabled(item, false);
                item->setCheckState(Qt::Unchecked);
            }
        }
        break;
    default:
        break;
    }
}

// The reverse of showRow. The tree and the device list hold the ticks of one row at a time, so
// rowItem has to be the row they show; with another row its rights would be overwritten by foreign
// ticks.
void Widget_Account_Add::storeRow(QListWidgetItem* rowItem)
{
    if (m_bReadOnly || !rowItem)
        return;
    const int row = m_pListPrivilege->row(rowItem);
    switch (rowKind(row)) {
    case ChannelRightRow:
        for (QTreeWidgetItem* item : std::as_const(m_channelItems)) {
            KVRightItem* record = recordOf(item);
            // A box outside the limit was unticked by showRow for display, so its state is not
            // taken as the user's choice.
            if (channelLimitHolds(record, row))
                setChannelRight(record, row, item->checkState(0) == Qt::Checked);
        }
        break;
    case DeviceRightRow:
        for (QListWidgetItem* item : std::as_const(m_deviceItems)) {
            KVRightItem* record = recordOf(item);
            if (deviceLimitHolds(record, row))
                setDeviceRight(record, row, item->checkState() == Qt::Checked);
        }
        break;
    case OperationRightRow:
        if (operationLimitHolds(row))
            setOperationRight(row, rowItem->checkState() == Qt::Checked);
        break;
    default:
        break;
    }
}

// Mode 0 grants the row in full within the limit and writes the records at once. Another mode
// copies state to the boxes of a channel or device row and leaves the records to storeRow. In
// both, object boxes outside the limit end up disabled and unticked.
void Widget_Account_Add::applyRowCheck(Qt::CheckState state, QListWidgetItem* rowItem, int mode)
{
    if (!rowItem)
        return;
    const int row = m_pListPrivilege->row(rowItem);
    const int kind = rowKind(row);
    if (kind == OperationRightRow) {
        // A click on an operation row needs no spreading: the box already holds the choice, and
        // storeRow reads it from there.
        if (mode != 0)
            return;
        const bool grantable = operationLimitHolds(row);
        rowItem->setCheckState(checkOf(grantable));
        if (grantable)
            setOperationRight(row, true);
        return;
    }
    if (kind == ChannelRightRow) {
        m_pDeviceList->hide();
        m_pPlaceholderList->hide();
        m_pTreeGroup->show();
        bool anyGrantable = false;
        for (QTreeWidgetItem* item : std::as_const(m_channelItems)) {
            KVRightItem* record = recordOf(item);
            if (!channelLimitHolds(record, row)) {
                setItemEnabled(item, false);
                item->setCheckState(0, Qt::Unchecked);
                continue;
            }
            anyGrantable = true;
            if (mode == 0) {
                setItemEnabled(item, true);
                item->setCheckState(0, Qt::Checked);
                // Written straight to the record, because defaultUserRight runs through the rows
                // while the tree is reused for each, so the ticks of this row may be replaced
                // before storeRow could read them.
                setChannelRight(record, row, true);
            } else {
                item->setCheckState(0, state);
            }
        }
        if (mode == 0 && anyGrantable)
            rowItem->setCheckState(Qt::Checked);
        return;
    }
    if (kind == DeviceRightRow) {
        m_pTreeGroup->hide();
        m_pPlaceholderList->hide();
        m_pDeviceList->show();
        bool anyGrantable = false;
        for (QListWidgetItem* item : std::as_const(m_deviceItems)) {
            KVRightItem* record = recordOf(item);
            if (!deviceLimitHolds(record, row)) {
                setItemEnabled(item, false);
                item->setCheckState(Qt::Unchecked);
                continue;
            }
            anyGrantable = true;
            if (mode == 0) {
                setItemEnabled(item, true);
                item->setCheckState(Qt::Checked);
                setDeviceRight(record, row, true);
            } else {
                item->setCheckState(state);
            }
        }
        if (mode == 0 && anyGrantable)
            rowItem->setCheckState(Qt::Checked);
    }
}

void Widget_Account_Add::itemChangedResponse(QListWidgetItem* item)
{
    if (!item)
        return;
    // Ticking a row that is not current makes it current first. currentItemChangedResponse then
    // stores the row left behind and shows this one, so the spreading below works on the right
    // boxes.
    if (item != m_pListPrivilege->currentItem())
        m_pListPrivilege->setCurrentItem(item);
    applyRowCheck(item->checkState(), m_pListPrivilege->currentItem(), 1);
}

void Widget_Account_Add::currentItemChangedResponse(QListWidgetItem* current, QListWidgetItem* previous)
{
    // Order matters: the boxes still hold the previous row's ticks, and showing the new row
    // overwrites them.
    if (previous)
        storeRow(previous);
    if (current)
        showCurrentRow();
}

void Widget_Account_Add::itemChangedResponse(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(column)
    QListWidgetItem* rowItem = m_pListPrivilege->currentItem();
    // A group or device item carries no right of its own, so only a change at the channel level
    // counts.
    if (!rowItem || treeItemLevel(item) != 2)
        return;
    const int row = m_pListPrivilege->row(rowItem);
    if (rowKind(row) != ChannelRightRow || m_bReadOnly)
        return;
    int checked = 0;
    QTreeWidgetItem* deviceItem = item->parent();
    for (int i = 0; i < deviceItem->childCount(); ++i) {
        const QTreeWidgetItem* sibling = deviceItem->child(i);
        if (sibling->checkState(0) == Qt::Checked && channelLimitHolds(recordOf(sibling), row))
            ++checked;
    }
    const Qt::CheckState state = checkOf(checked > 0);
    if (rowItem->checkState() != state)
        rowItem->setCheckState(state);
}

void Widget_Account_Add::defaultUserRight()
{
    // One's own rights are only shown: nothing here may change what the view shows.
    if (m_bReadOnly)
        return;
    for (int row = 0; row < m_pListPrivilege->count(); ++row)
        applyRowCheck(Qt::Checked, m_pListPrivilege->item(row), 0);
    // Each pass over a channel or device row reuses the same views. When the current row is one of
    // these, repeating it last brings back its own view and ticks.
    applyRowCheck(Qt::Checked, m_pListPrivilege->currentItem(), 0);
}

// --- Saving ----------------------------------------------------------------------------------

void Widget_Account_Add::myselfPassChange(const QString& text)
{
    // The stored password is not known here (only its hash is kept): any typed one is a change.
    if (m_pUser && m_bReadOnly && !text.isEmpty())
        m_pBtnSave->setEnabled(true);
}

void Widget_Account_Add::save()
{
    const QString name = m_pEdtUserName->text();
    const QString password = m_pEdtPassword->text();
    if (!m_pUser && name.isEmpty()) {
        KVAccountForm::refuse(m_pEdtUserName, KVLanguage::text(TextNameEmpty));
        return;
    }
    // In the modify form both fields left empty keep the stored password.
    const bool keepPassword = m_pUser && password.isEmpty() && m_pEdtConfirm->text().isEmpty();
    if (!keepPassword) {
        // Also reached when only the confirmation was filled: that counts as a change, and a new
        // password may not be empty.
        if (password.isEmpty()) {
            KVAccountForm::refuse(m_pEdtPassword, KVLanguage::text(TextPasswordEmpty));
            return;
        }
        if (password.size() < KVAccountForm::MinimumPasswordLength) {
            KVAccountForm::refuse(m_pEdtPassword, KVLanguage::text(TextPasswordShort));
            return;
        }
        if (m_pEdtConfirm->text() != password) {
            // The password is what gets typed again; the tip points at the confirmation.
            m_pEdtPassword->setFocus(Qt::OtherFocusReason);
            QToolTip::showText(m_pEdtConfirm->mapToGlobal(QPoint(0, 0)), KVLanguage::text(TextConfirmDiffers),
                m_pEdtConfirm);
            return;
        }
    }
    if (m_pUser)
        saveModify(password);
    else
        saveAdd(name, password);
}

// Gathers the rights to write, channels or devices by the type of the object. A record missing
// either object, or whose limit has UserID -1, is left out.
QList<QObject*> Widget_Account_Add::collectRights(const QList<KVRightItem*>& records, qint64 userId) const
{
    QList<QObject*> rights;
    for (KVRightItem* record : records) {
        if (!record->right || !record->limit)
            continue;
        if (auto* channel = qobject_cast<KVChannelRight*>(record->right)) {
            if (static_cast<KVChannelRight*>(record->limit)->UserID == -1)
                continue;
            // Until here a right may carry another ID: a copy of the creator's row holds the
            // creator's, a cleared one the ID it was made with. With creator 3 and new user 8, the
            // copies change from 3 to 8 here; otherwise the rows would name user 3.
            channel->UserID = userId;
            channel->GroupChannelID = static_cast<KVGroupChannel*>(record->object)->ID;
            rights.append(channel);
        } else if (auto* device = qobject_cast<KVDeviceRight*>(record->right)) {
            if (static_cast<KVDeviceRight*>(record->limit)->UserID == -1)
                continue;
            device->UserID = userId;
            device->DeviceID = static_cast<KVDevice*>(record->object)->ID;
            rights.append(device);
        }
    }
    return rights;
}

// Writes operation, channel and device rights in this order and stops at the first failure. It
// opens no transaction, so the caller has to hold one and roll back on false. The user's ID must
// be set, which for a new user is done by addUser.
bool Widget_Account_Add::writeRights(KVUser* user)
{
    if (twoLevels()) {
        // These two rows do not exist in the form with two levels, so a value taken over from the
        // creator would otherwise be saved unseen.
        m_pBaseRights->right->DeviceOP = false;
        m_pBaseRights->right->GroupOP = false;
    }
    if (!KVUserRightTable().saveUserRights(user, m_pBaseRights->right))
        return false;
    QList<KVChannelRight*> channels;
    for (QObject* right : collectRights(m_channelRecords, user->ID)) {
        channels.append(static_cast<KVChannelRight*>(right));
        qCDebug(lcUsers) << "input:" << channels.size() - 1;
    }
    QList<KVDeviceRight*> devices;
    for (QObject* right : collectRights(m_deviceRecords, user->ID))
        devices.append(static_cast<KVDeviceRight*>(right));
    return user->saveChannelRights(channels) && user->saveDeviceRights(devices);
}

void Widget_Account_Add::reportNotSaved()
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(TextNotSaved));
}

void Widget_Account_Add::saveModify(const QString& password)
{
    KVUsersModel* users = Model_ServiceLocator::usersModel();
    if (!users)
        return;
    // The model's row keeps no password: the typed one travels on a copy only.
    KVUser edited(*m_pUser);
    edited.Password = password;

    KVDatabase db;
    if (!db.beginTransaction()) {
        reportNotSaved();
        return;
    }
    bool written = true;
    // In the read-only form only the user row is written, for its password; the rights on view are
    // not saved.
    if (m_bReadOnly) {
        if (users->nameUsedByOther(&edited) == 1) {
            db.rollbackTransaction();
            KVAccountForm::refuse(m_pEdtUserName, KVLanguage::text(TextNameUsed));
            return;
        }
    } else {
        // The row on view has not been left yet, so its ticks are still missing in the records.
        storeRow(m_pListPrivilege->currentItem());
        written = writeRights(&edited);
    }
    // Comes after the rights and only if they were written, since modifyUser also changes the
    // listed user.
    written = written && users->modifyUser(&edited) == 0;
    edited.Password.clear();
    if (!written || !db.commitTransaction()) {
        // Rolled back before the list is refreshed: showStoredUser reads the row again and would
        // otherwise see the values not kept.
        db.rollbackTransaction();
        // The list took the new values with the row; it shows again what is stored.
        users->showStoredUser(edited.ID);
        qCWarning(lcUsers) << "user" << edited.ID << "and its rights not saved";
        reportNotSaved();
        return;
    }
    m_pEdtPassword->clear();
    m_pEdtConfirm->clear();
    // Reached only after the commit, so the receiver may take the change as stored.
    Q_EMIT doneRequest(Yes, nullptr);
}

// Checks the name, finds the type, then adds the user and its rights in one transaction. The user
// comes first, because the rights need the ID that adding gives it.
void Widget_Account_Add::saveAdd(const QString& name, const QString& password)
{
    KVUsersModel* users = Model_ServiceLocator::usersModel();
    KVUser* current = Model_ServiceLocator::curUser();
    if (!users || !current)
        return;
    // The model lists only this user's part of the tree; the name must be free among all.
    if (users->containsName(name) == 1 || std::unique_ptr<KVUser>(KVUserTable().getUserByName(name))) {
        KVAccountForm::refuse(m_pEdtUserName, KVLanguage::text(TextNameUsed));
        return;
    }
    const int index = m_pCbUserType->currentIndex();
    // Stays -1 when no entry can be matched, for example with an empty type box, whose index is
    // -1; the method then ends with nothing written. A super user picking index 1 gets an
    // operator, and so does an administrator picking index 0.
    int type = -1;
    if (!twoLevels()) {
        if (index == 0 && current->Type == KVUserType_Super)
            type = KVUserType_Administrator;
        else if (index == 0 && current->Type == KVUserType_Administrator)
            type = KVUserType_Operator;
        else if (index == 1)
            type = KVUserType_Operator;
    } else if (index == 0) {
        type = KVUserType_Operator;
    }
    if (type < 0)
        return;
    storeRow(m_pListPrivilege->currentItem());

    KVDatabase db;
    if (!db.beginTransaction()) {
        reportNotSaved();
        return;
    }
    // No delete follows on the paths below: addUser takes the record over, or deletes it when it
    // refuses.
    auto* user = new KVUser;
    user->Name = name;
    user->Password = password;
    user->Type = quint8(type);
    user->ParentUserID = current->ID;
    // A refused record is gone once addUser returns; only an added one may be used further.
    if (users->addUser(user) != 0) {
        db.rollbackTransaction();
        reportNotSaved();
        return;
    }
    if (!writeRights(user) || !db.commitTransaction()) {
        // The row goes from the list; the rollback takes it from the table with all it got.
        users->deleteUsers({ user });
        db.rollbackTransaction();
        qCWarning(lcUsers) << "new user and its rights not saved";
        reportNotSaved();
        return;
    }
    m_pEdtPassword->clear();
    m_pEdtConfirm->clear();
    Q_EMIT doneRequest(Yes, nullptr);
}
