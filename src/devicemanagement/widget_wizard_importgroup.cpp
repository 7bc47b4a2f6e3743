/*
 * Runs the page on which devices appear as cards and are put into the group tree. Button clicks
 * open dialogs or call the shared models, which are looked up again at each use and checked for
 * null. A newly added device gets its card by way of the device list's announcement, which ends in
 * refresh(), and not from the handler that added it. Virtual devices differ: the result of their
 * dialog is applied to the cards directly. What the current user may do is decided by enabling and
 * disabling the buttons.
 */
#include "devicemanagement/widget_wizard_importgroup.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devicemanagement/groupview.h"
#include "devicemanagement/widget_device_add.h"
#include "devicemanagement/widget_device_add_virtual.h"
#include "devicemanagement/widget_device_item.h"
#include "devicemanagement/widget_device_items.h"
#include "devicemanagement/widget_device_online.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "users/kvcuruserright.h"
#include "users/kvusersmodel.h"
#include "widgets/dialog_base.h"
#include "widgets/kvcombobox.h"
#include "widgets/kvitemdelegate.h"
#include "widgets/model_msghelper.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace {
constexpr int kTextDevices = 1191;
constexpr int kTextAddVirtualDevice = 1192;
constexpr int kTextAddDevice = 1193;
constexpr int kTextAddOnlineDevice = 1194;
constexpr int kTextImport = 1195;
constexpr int kTextImportAll = 1196;
constexpr int kTextGroups = 1197;
constexpr int kTextAllDevices = 1198;
constexpr int kTextChannelImported = 1199;
constexpr int kTextDeviceImported = 1200;
constexpr int kTextNothingToImport = 1201;
constexpr int kTextImportAllOnChannel = 1202;
constexpr int kTextImportAllDone = 1203;
constexpr int kTextOnlineDevices = 1204;
constexpr int kTextNoRealDevice = 1205;
constexpr int kTextModifyVirtualDevice = 1206;
constexpr int kTextDefaultGroup = 1207;
constexpr int kTextAdd = 1619;
constexpr int kTextModify = 1620;
constexpr int kTextDelete = 1621;

// Without a message helper the note is dropped silently, so callers need no check of their own.
void showNote(int textNumber)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(textNumber));
}

QIcon themedIcon(const char* name)
{
    return QIcon(Model_ServiceLocator::iconPath(QLatin1String(name)));
}

// A device the list did not take stays with the page, which lets it go.
} // namespace

// The order of the steps matters: buildForm() creates the widgets that the rest uses, the card
// list must exist before fillDeviceComboBox() fills it, and the tree must exist before its
// selection model is fetched and its signals are connected.
Widget_Wizard_ImportGroup::Widget_Wizard_ImportGroup(QWidget* parent)
    : QFrame(parent)
    , m_parentWindow(parent)
{
    buildForm();

    // The first page ever built gives an empty tree its default group; every later one finds it.
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    if (groups && groups->groups().isEmpty())
        groups->addGroup(KVLanguage::text(kTextDefaultGroup));

    m_deviceComboBox->setItemDelegate(new KvItemDelegate(m_deviceComboBox));
    m_deviceItems = new Widget_Device_Items;
    m_deviceItems->setObjectName(QStringLiteral("deviceitems"));
    connect(m_deviceItems, &Widget_Device_Items::modifyVirtualDevRequest, this,
        &Widget_Wizard_ImportGroup::modifyVirtualDeviceRequest);
    // setWidget() takes ownership, which is why the card list is created without a parent.
    m_deviceScrollArea->setWidget(m_deviceItems);

    m_groupView = new GroupView(this);
    m_groupView->setAcceptDrops(true);
    m_groupView->setDragEnabled(true);
    m_groupView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_groupView->setAnimated(true);
    m_groupView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The column is found by the object name that buildForm() gives it; if the layout is renamed
    // there, this lookup returns null.
    findChild<QVBoxLayout*>(QStringLiteral("m_pGroupLayout"))->addWidget(m_groupView);
    // Fetched once and kept. If the view were given another model later, Qt would create a new
    // selection model for it, and this pointer and the connection below would still belong to the
    // old one.
    m_selectionModel = m_groupView->selectionModel();

    m_modifyGroupButton->setEnabled(false);
    m_deleteGroupButton->setEnabled(false);
    // Runs before the combo box is connected; the first set of cards comes from the direct call at
    // the end of that method.
    fillDeviceComboBox();
    applyRights();

    connect(m_addVirtualDevButton, &QPushButton::clicked, this, &Widget_Wizard_ImportGroup::addVirtualDevice);
    connect(m_addDevButton, &QPushButton::clicked, this, &Widget_Wizard_ImportGroup::addDevice);
    connect(m_showOnlineDevButton, &QPushButton::clicked, this, &Widget_Wizard_ImportGroup::showOnlineDev);
    connect(m_allShowButton, &QPushButton::clicked, this, &Widget_Wizard_ImportGroup::showall);
    connect(m_allHideButton, &QPushButton::clicked, this, &Widget_Wizard_ImportGroup::hideall);
    connect(m_deviceComboBox, &QComboBox::currentIndexChanged, this,
        &Widget_Wizard_ImportGroup::currentIndexChangedResponse);
    connect(m_importButton, &QPushButton::clicked, this, &Widget_Wizard_ImportGroup::import);
    connect(m_importAllButton, &QPushButton::clicked, this, &Widget_Wizard_ImportGroup::importAll);
    if (m_selectionModel) {
        connect(m_selectionModel, &QItemSelectionModel::selectionChanged, this,
            &Widget_Wizard_ImportGroup::selectionChangedResponse);
    }
    if (KVDevicesModel* devices = Model_ServiceLocator::devicesModel())
        connect(devices, &KVDevicesModel::refresh, this, &Widget_Wizard_ImportGroup::refresh);
    // The tree reports through the same slot as the device list, so its flags are read in the same
    // way.
    connect(m_groupView, &GroupView::refresh, this, &Widget_Wizard_ImportGroup::refresh);
    if (KVUsersModel* users = Model_ServiceLocator::usersModel())
        connect(
            users, &KVUsersModel::curUserChangeSingal, this, &Widget_Wizard_ImportGroup::curuserChangeRes);
    connect(m_groupView, &QAbstractItemView::clicked, this,
        &Widget_Wizard_ImportGroup::treeItemGroupDevMapToRealDev);
    // Group edits go straight to the tree view; this page only decides whether their buttons are
    // enabled.
    connect(m_addGroupButton, &QPushButton::clicked, m_groupView, &GroupView::addGroup);
    connect(m_modifyGroupButton, &QPushButton::clicked, m_groupView, qOverload<>(&GroupView::modifyItem));
    connect(m_deleteGroupButton, &QPushButton::clicked, m_groupView, &GroupView::deleteItem);

    // With the filter hidden, the user has no way to leave entry 0, which shows all devices.
    m_deviceComboBox->hide();
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    // Either of the two settings is enough to show the button; without a settings object it stays
    // hidden.
    m_addVirtualDevButton->setVisible(settings && (settings->isObrant || settings->isTamsel));
}

// The card list is a child of the scroll area and goes with the form.
Widget_Wizard_ImportGroup::~Widget_Wizard_ImportGroup() = default;

// Lays out three columns: devices, import buttons and groups. It only creates widgets and layouts;
// the card list, the tree and the signal connections are added afterwards by the constructor.
void Widget_Wizard_ImportGroup::buildForm()
{
    setObjectName(QStringLiteral("Widget_Wizard_ImportGroup"));
    resize(985, 440);
    setMinimumWidth(440);
    auto* columns = new QHBoxLayout(this);
    columns->setObjectName(QStringLiteral("horizontalLayout_2"));
    columns->setContentsMargins(10, 10, 10, 4);

    // Buttons carry the style sheet's selector as object name; tests and tools find them by
    // their accessible name.
    auto button = [this](const char* name, int textNumber, const char* icon) {
        // Text number 0 makes a button without a caption and skips the language lookup; the two
        // icon-only buttons use this.
        auto* b = new QPushButton(textNumber ? KVLanguage::text(textNumber) : QString(), this);
        b->setAccessibleName(QLatin1String(name));
        b->setObjectName(QStringLiteral("pushbutton"));
        b->setIconSize(QSize(18, 18));
        if (icon)
            b->setIcon(themedIcon(icon));
        return b;
    };

    auto* deviceColumn = new QVBoxLayout;
    deviceColumn->setObjectName(QStringLiteral("verticalLayout"));
    m_devicesLabel = new QLabel(KVLanguage::text(kTextDevices), this);
    m_devicesLabel->setObjectName(QStringLiteral("label_2"));
    m_devicesLabel->setFont(QFont(QStringLiteral("Arial Unicode MS")));
    m_devicesLabel->setMaximumHeight(25);
    deviceColumn->addWidget(m_devicesLabel);
    auto* deviceRow = new QHBoxLayout;
    deviceRow->setObjectName(QStringLiteral("horizontalLayout"));
    m_deviceComboBox = new KvComboBox(this);
    m_deviceComboBox->setObjectName(QStringLiteral("Device_comboBox"));
    m_deviceComboBox->setMinimumSize(190, 25);
    m_deviceComboBox->setMaximumSize(200, 25);
    deviceRow->addWidget(m_deviceComboBox);
    deviceRow->addSpacerItem(new QSpacerItem(13, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_addVirtualDevButton = button("Add_VirtualDev_Btn", kTextAddVirtualDevice, "add");
    m_addVirtualDevButton->setFixedSize(150, 25);
    m_addDevButton = button("Add_dev_Btn", kTextAddDevice, "add");
    m_addDevButton->setFixedSize(150, 25);
    m_showOnlineDevButton = button("m_pShowOnlineDev", kTextAddOnlineDevice, "add-online-device");
    // Not a selector of the style sheet: it keeps the look of the row's plain buttons.
    m_showOnlineDevButton->setObjectName(QStringLiteral("m_pShowOnlineDev"));
    m_allShowButton = button("AllShowBtn", 0, "statusbarhide");
    m_allShowButton->setObjectName(QStringLiteral("AllShowBtn"));
    m_allShowButton->setMaximumSize(25, 25);
    m_allHideButton = button("AllHideBtn", 0, "doubel_up");
    m_allHideButton->setObjectName(QStringLiteral("AllHideBtn"));
    m_allHideButton->setMaximumSize(25, 25);
    for (QWidget* w : { static_cast<QWidget*>(m_addVirtualDevButton), static_cast<QWidget*>(m_addDevButton),
             static_cast<QWidget*>(m_showOnlineDevButton), static_cast<QWidget*>(m_allShowButton),
             static_cast<QWidget*>(m_allHideButton) })
        deviceRow->addWidget(w);
    deviceColumn->addLayout(deviceRow);
    m_deviceScrollArea = new QScrollArea(this);
    m_deviceScrollArea->setObjectName(QStringLiteral("deviceScrollArea"));
    m_deviceScrollArea->setMinimumWidth(440);
    m_deviceScrollArea->setWidgetResizable(true);
    deviceColumn->addWidget(m_deviceScrollArea);
    columns->addLayout(deviceColumn);

    auto* middleColumn = new QVBoxLayout;
    middleColumn->setObjectName(QStringLiteral("verticalLayout_2"));
    // This expanding spacer and the one after the buttons share the spare height, which keeps both
    // buttons in the vertical middle.
    middleColumn->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_importButton = button("m_pImportBtn", kTextImport, nullptr);
    m_importButton->setFixedSize(140, 25);
    m_importAllButton = button("m_pImporAllBtn", kTextImportAll, nullptr);
    m_importAllButton->setFixedSize(140, 25);
    middleColumn->addWidget(m_importButton);
    middleColumn->addWidget(m_importAllButton);
    middleColumn->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    columns->addLayout(middleColumn);

    auto* groupColumn = new QVBoxLayout;
    groupColumn->setObjectName(QStringLiteral("m_pGroupLayout"));
    m_groupsLabel = new QLabel(KVLanguage::text(kTextGroups), this);
    m_groupsLabel->setObjectName(QStringLiteral("label"));
    m_groupsLabel->setMaximumHeight(25);
    groupColumn->addWidget(m_groupsLabel);
    auto* groupRow = new QHBoxLayout;
    groupRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    m_addGroupButton = button("AddGroup_Btn", kTextAdd, "add");
    m_modifyGroupButton = button("ModifyGroup_Btn", kTextModify, "modify");
    m_deleteGroupButton = button("DeleteGroup_Btn", kTextDelete, "delete");
    for (QPushButton* b : { m_addGroupButton, m_modifyGroupButton, m_deleteGroupButton }) {
        b->setMinimumSize(85, 25);
        b->setMaximumSize(100, 25);
        groupRow->addWidget(b);
    }
    groupRow->addSpacerItem(new QSpacerItem(13, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    groupColumn->addLayout(groupRow);
    columns->addLayout(groupColumn);
}

bool Widget_Wizard_ImportGroup::canDeviceOP()
{
    // A missing rights object counts as no permission, here and in canGroupOP().
    KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    return right && right->canDeviceOP();
}

bool Widget_Wizard_ImportGroup::canGroupOP()
{
    KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    return right && right->canGroupOP();
}

void Widget_Wizard_ImportGroup::applyRights()
{
    // The device right covers the three ways to add a device. Importing changes the group tree, so
    // both import buttons follow the group right instead.
    const bool devices = canDeviceOP();
    m_addVirtualDevButton->setEnabled(devices);
    m_addDevButton->setEnabled(devices);
    m_showOnlineDevButton->setEnabled(devices);
    const bool groups = canGroupOP();
    for (QPushButton* b :
        { m_addGroupButton, m_modifyGroupButton, m_deleteGroupButton, m_importButton, m_importAllButton })
        b->setEnabled(groups);
}

void Widget_Wizard_ImportGroup::curuserChangeRes()
{
    applyRights();
}

// The two arguments hold only what changed, so they are ignored and the full selection is read
// from the selection model.
void Widget_Wizard_ImportGroup::selectionChangedResponse(const QItemSelection&, const QItemSelection&)
{
    // The right is checked again here; otherwise a mere click in the tree would enable the buttons
    // for a user who may not edit groups.
    const bool one = m_selectionModel && m_selectionModel->selectedRows().size() == 1 && canGroupOP();
    m_modifyGroupButton->setEnabled(one);
    m_deleteGroupButton->setEnabled(one);
}

void Widget_Wizard_ImportGroup::fillDeviceComboBox()
{
    // Clearing and filling the box changes its current index. With signals blocked this cannot
    // rebuild the cards in between; the slot is called once by hand at the end.
    const QSignalBlocker quiet(m_deviceComboBox);
    m_deviceComboBox->clear();
    m_deviceComboBox->addItem(KVLanguage::text(kTextAllDevices));
    if (KVDevicesModel* devices = Model_ServiceLocator::devicesModel()) {
        // Entries keep the order of the device list, shifted by one for the "all devices" entry.
        // currentIndexChangedResponse() relies on that to find the device again.
        for (KVDevice* device : devices->devices())
            m_deviceComboBox->addItem(device->Name);
    }
    m_deviceComboBox->setCurrentIndex(0);
    currentIndexChangedResponse(0);
}

// Rebuilds the cards for one filter entry. Entry 0 means all devices, and entry 3 means
// deviceAt(2). An index of -1, which a combo box reports when it has no current entry, leaves the
// cards alone, while a position without a device leaves the list empty, because the old cards are
// cleared first.
void Widget_Wizard_ImportGroup::currentIndexChangedResponse(int index)
{
    KVDevicesModel* devices = Model_ServiceLocator::devicesModel();
    if (index < 0 || !devices)
        return;
    m_deviceItems->clearItems();
    if (index == 0)
        m_deviceItems->addDeviceItems(devices->devices());
    else if (KVDevice* device = devices->deviceAt(index - 1))
        m_deviceItems->addDeviceItem(device);
}

void Widget_Wizard_ImportGroup::showall()
{
    m_deviceItems->showAll();
}

void Widget_Wizard_ImportGroup::hideall()
{
    m_deviceItems->hideAll();
}

// Puts the current card's selected channel, or the whole device if no channel is selected, at the
// tree's current index. Card, device, target and group model must all be there; if one is missing,
// the user gets a note and nothing changes.
void Widget_Wizard_ImportGroup::import()
{
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    Widget_Device_Item* card = m_deviceItems->currentItem();
    const QModelIndex target = m_groupView->currentIndex();
    if (!card || !card->device() || !target.isValid() || !groups) {
        showNote(kTextNothingToImport);
        return;
    }
    // A selected channel takes precedence, and the return at the end of this block keeps its
    // device from being imported as well.
    if (KVGroupChannel* channel = card->selectedChannel()) {
        // The tree takes the channel, and deletes it when it refuses.
        if (groups->addChannel(channel, target) == 0)
            showNote(kTextChannelImported);
        return;
    }
    // The note appears on a result of 1 here but on 0 for addChannel() above, so the two return
    // values must not be tested alike.
    if (groups->importDevice(card->device(), target) == 1)
        showNote(kTextDeviceImported);
}

void Widget_Wizard_ImportGroup::importAll()
{
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    const QModelIndex target = m_groupView->currentIndex();
    if (!groups)
        return;
    // A channel as target ends the run before any card is imported.
    if (groups->itemType(target) == OBJECT_CHANNEL) {
        showNote(kTextImportAllOnChannel);
        return;
    }
    if (target.isValid()) {
        // Works through the cards on the page and not through the device list, so with the filter
        // set to one device only that device would be imported.
        for (Widget_Device_Item* card : m_deviceItems->items()) {
            // A card whose device went while an earlier import ran has none any more.
            if (KVDevice* device = card->device())
                groups->importDevice(device, target);
        }
    }
    showNote(kTextImportAllDone);
}

// Selects the card that belongs to a clicked tree item. A device in a group is used directly, a
// channel leads to its device through its parent, and a click on anything else leaves the card
// selection as it is.
void Widget_Wizard_ImportGroup::treeItemGroupDevMapToRealDev(const QModelIndex& index)
{
    KVGroupsModel* groups = Model_ServiceLocator::groupsModel();
    if (!index.isValid() || !groups)
        return;
    QModelIndex placement;
    switch (groups->itemType(index)) {
    case OBJECT_GROUP_DEVICE:
        placement = index;
        break;
    case OBJECT_CHANNEL:
        placement = index.parent();
        break;
    default:
        return;
    }
    // The cast gives null for a missing item or one of another type, and a placement may have no
    // device; in both cases the selected card stays.
    auto* groupDevice = dynamic_cast<KVGroupDevice*>(groups->itemFromIndex(placement));
    if (groupDevice && groupDevice->device())
        m_deviceItems->selectDevice(groupDevice->device());
}

// Brings the cards in line with an announcement. Removed devices lose their cards. Devices
// announced with DevicesChanged or with a flag of 0 or more are updated, or get a card if they
// have none. Other negative flags are ignored.
void Widget_Wizard_ImportGroup::refresh(QList<KVDevice*> devices, int flag)
{
    // Handled before the loop, so this method itself never reads from a device that is reported as
    // removed.
    if (flag == KVDevicesModel::DevicesRemoved) {
        m_deviceItems->removeDeviceItems(devices);
        return;
    }
    if ((flag < 0 && flag != KVDevicesModel::DevicesChanged) || devices.isEmpty())
        return;
    // Say the cards show device 1 and a virtual device 9, and the list holds devices 1 and 4. Card
    // 1 is refreshed, card 9 is handed both devices, and only device 4 ends up in this list and
    // gets a new card.
    QList<KVDevice*> withoutCard;
    for (KVDevice* device : std::as_const(devices)) {
        if (!device)
            continue;
        bool hasCard = false;
        for (Widget_Device_Item* card : m_deviceItems->items()) {
            KVDevice* shown = card->device();
            if (!shown)
                continue;
            // Cards are matched by ID, so a different object with the same ID still counts as
            // shown. The loop does not stop at a match, because virtual cards further on must hear
            // of the device too.
            if (shown->ID == device->ID) {
                card->refresh();
                hasCard = true;
            } else if (shown->IsVirtualDevice) {
                card->refreshVirtualChannels(device);
            }
        }
        // Only the devices without a card get one: a list that mixes shown and new devices
        // must not give the shown ones a second card.
        if (!hasCard)
            withoutCard.append(device);
    }
    m_deviceItems->addDeviceItems(withoutCard);
}

void Widget_Wizard_ImportGroup::addDevice()
{
    auto* body = new Widget_Device_Add(nullptr);
    Dialog_Base shell(body, KVLanguage::text(kTextAddDevice), this);
    shell.activateWindow();
    shell.raise();
    body->focusName();
    // Any other result leaves the device list untouched.
    if (shell.exec() != Accept)
        return;
    // Stored first: the list's announcement gives it its card, so that a device the list
    // refuses (and that goes with this call) never has one.
    if (std::unique_ptr<KVDevice> device = Widget_Device_Add::takeDevice(shell))
        Widget_Device_Add::addToList(std::move(device));
}

void Widget_Wizard_ImportGroup::showOnlineDev()
{
    auto* search = new Widget_Device_Online;
    Dialog_Base searchShell(search, KVLanguage::text(kTextOnlineDevices), this);
    searchShell.activateWindow();
    if (searchShell.exec() == Accept)
        Widget_Device_Add::addFoundDevices(search->chosenDevices, KVLanguage::text(kTextAddDevice), this);
    // Reached on accept and on cancel alike, so a search that is still running is ended either
    // way.
    search->stopSearch();
}

// Serves two requests, told apart by modifyVirtualDevice. Adding needs at least one real device
// with channels and otherwise ends with a note; modifying skips that check. Both then use the same
// dialog, under different titles.
void Widget_Wizard_ImportGroup::addVirtualDevice()
{
    KVDevicesModel* devices = Model_ServiceLocator::devicesModel();
    // However this run ends, the next one adds unless asked again to modify.
    const auto endOfRequest = qScopeGuard([this] { modifyVirtualDevice = false; });
    int title = kTextModifyVirtualDevice;
    if (!modifyVirtualDevice) {
        bool anyRealWithChannels = false;
        if (devices) {
            for (KVDevice* device : devices->devices()) {
                // One match is enough. Virtual devices do not count, even if they have channels of
                // their own.
                if (!device->IsVirtualDevice && unsigned(device->ChannelNum) != 0) {
                    anyRealWithChannels = true;
                    break;
                }
            }
        }
        if (!anyRealWithChannels) {
            showNote(kTextNoRealDevice);
            return;
        }
        title = kTextAddVirtualDevice;
    }
    auto* body = new Widget_Device_Add_Virtual;
    Dialog_Base shell(body, KVLanguage::text(title), this);
    shell.activateWindow();
    shell.raise();
    // The flag keeps its value while the dialog is open, so isModifyingVirtualDevice() tells
    // during that time which request is running.
    if (shell.exec() != Accept)
        return;
    // A null result means there is nothing to apply, even though the dialog was accepted.
    std::unique_ptr<QList<KVDevice*>> result = Widget_Device_Add_Virtual::takeDevices(shell);
    if (!result)
        return;
    m_deviceItems->applyVirtualDevices(*result);
    // The unique_ptr frees only the list, so the devices in it are deleted here. This must come
    // after applyVirtualDevices(), which in turn must not keep pointers to them.
    qDeleteAll(*result);
}

void Widget_Wizard_ImportGroup::modifyVirtualDeviceRequest()
{
    // Must be set before the call; addVirtualDevice() clears it again on every way out.
    modifyVirtualDevice = true;
    addVirtualDevice();
}
