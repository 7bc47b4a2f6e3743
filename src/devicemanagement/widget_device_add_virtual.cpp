/*
 * Lets the user assemble virtual devices from channels of real ones: one tree lists the sources,
 * the other the virtual devices being edited, and the dialog connects them. The second tree works
 * on copies in m_devices, paired with its top-level items by index, and notes renames and
 * deletions of stored devices as marks on the stored objects. An import goes from selectedSource
 * through importChannels to addVirtualChannels on the working copy. OnYes calls handOver and sends
 * the device pointers out through doneRequest, for takeDevices to collect. While ownsDevices
 * holds, the tree's destructor takes the marks back and deletes the copies.
 */
#include "devicemanagement/widget_device_add_virtual.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devicemanagement/widget_device_group_input.h"
#include "devices/devmsgdistributor.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvvirtualchannel.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_confirmbox.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Keys for KVLanguage::text. kTextFullBefore and kTextFullAfter are two halves of one message,
// with the member limit printed between them.
constexpr int kTextNoSource = 528;
constexpr int kTextNewName = 581;
constexpr int kTextAddTitle = 582;
constexpr int kTextNameTaken = 583;
constexpr int kTextModifyTitle = 584;
constexpr int kTextDeviceBusy = 585;
constexpr int kTextChannelBusy = 586;
constexpr int kTextNoTarget = 587;
constexpr int kTextFullBefore = 589;
constexpr int kTextFullAfter = 590;
constexpr int kTextAllPresent = 591;
constexpr int kTextChannelPresent = 592;
constexpr int kTextOneAdded = 593;
constexpr int kTextSeveralAdded = 594;
constexpr int kTextNothingImported = 595;
constexpr int kTextImportDone = 596;
constexpr int kTextEmptyName = 953;
constexpr int kTextRealDevices = 965;
constexpr int kTextImport = 966;
constexpr int kTextImportAll = 967;
constexpr int kTextVirtualDevices = 968;
constexpr int kTextChannel = 1481;
constexpr int kTextYes = 1490;
constexpr int kTextCancel = 1488;
constexpr int kTextAdd = 1619;
constexpr int kTextModify = 1620;
constexpr int kTextDelete = 1621;
constexpr int kTextPrompt = 1622;

// Without a message helper the note is dropped, so no caller may depend on the user having seen
// it.
void showNote(const QString& text)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(text);
}

QIcon icon(const char* name)
{
    return QIcon(Model_ServiceLocator::iconPath(QLatin1String(name)));
}

// A void pointer has to be turned back into the type it came from, so writing here and reading in
// fromData both go through KVDevice*.
void* toData(KVDevice* device)
{
    return static_cast<void*>(device);
}

KVDevice* fromData(const QTreeWidgetItem* item)
{
    return item ? static_cast<KVDevice*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

// Whether channel `number` of a real device is online: by its state table on a device of
// kind 3 that has one, else by its login.
bool channelOnline(const KVDevice* device, int number)
{
    if (!device)
        return false;
    if (device->deviceType == 3) {
        // A missing table or entry counts as offline, and 2 is the one connectionState taken as
        // online. The login state of such a device is not consulted.
        const KVChannelStatusEntry* entry = device->hasStatusTable() ? device->statusEntry(number) : nullptr;
        return entry && entry->connectionState == 2;
    }
    return device->status() == DEV_LOGIN;
}

QString memberText(const KVDevice* realDevice, int channelNo)
{
    // A member whose recorder no longer exists has no device name to show.
    if (!realDevice)
        return KVLanguage::text(kTextChannel) + QString::number(channelNo + 1);
    // Channels count from 0 inside and from 1 on screen: channelNo 2 of "Cam" ends in "(Cam_3)".
    // Passing the three texts in one arg() call keeps a "%1" inside a device name from being
    // replaced in turn.
    return QStringLiteral("%1(%2_%3)")
        .arg(KVLanguage::text(kTextChannel), realDevice->Name, QString::number(channelNo + 1));
}

bool confirmed(int textNumber, QWidget* parent)
{
    auto* box = new Widget_ConfirmBox(KVLanguage::text(textNumber));
    Dialog_Base shell(box, KVLanguage::text(kTextPrompt), parent);
    shell.activateWindow();
    // Any result other than Yes counts as a refusal.
    return shell.exec() == Yes;
}

// Runs the name dialog; an accepted, non-empty name, or nothing.
std::unique_ptr<QString> askName(const QString& initial, int titleNumber, QWidget* parent)
{
    auto* body = new Widget_Device_Group_Input(initial);
    Dialog_Base shell(body, KVLanguage::text(titleNumber), parent);
    shell.raise();
    shell.activateWindow();
    body->focusNameEdit();
    if (shell.exec() != Accept)
        return {};
    // An accepted but empty name is reported here, so callers can take null as a reason to stop
    // without a message of their own.
    std::unique_ptr<QString> name = Widget_Device_Group_Input::takeName(shell);
    if (name && name->isEmpty()) {
        showNote(KVLanguage::text(kTextEmptyName));
        return {};
    }
    return name;
}

// Created empty at the first call and shared by all trees. While it stays empty, deviceBusy asks
// the distributor instead.
KVVirtualDeviceTree::DeviceBusy& deviceBusyCheck()
{
    static KVVirtualDeviceTree::DeviceBusy check;
    return check;
}

KVVirtualDeviceTree::ChannelBusy& channelBusyCheck()
{
    static KVVirtualDeviceTree::ChannelBusy check;
    return check;
}

// An installed check replaces the distributor entirely. With neither of them the device counts as
// not busy, so deleting it asks no question. channelBusy follows the same order.
bool deviceBusy(qint64 id)
{
    if (deviceBusyCheck())
        return deviceBusyCheck()(id);
    DevMsgDistributor* distributor = Model_ServiceLocator::devMsgDistributor();
    return distributor && distributor->isDeviceIdBusy(id);
}

bool channelBusy(qint64 id, qint64 realId, int channel)
{
    if (channelBusyCheck())
        return channelBusyCheck()(id, realId, channel);
    DevMsgDistributor* distributor = Model_ServiceLocator::devMsgDistributor();
    return distributor && distributor->isDeviceChannelBusy(id, realId, channel);
}

void setUpTree(QTreeWidget* tree)
{
    tree->setHeaderHidden(true);
    tree->setAnimated(true);
    tree->setDragEnabled(false);
    tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree->setIconSize(QSize(25, 25));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// KVRealDeviceTree

KVRealDeviceTree::KVRealDeviceTree(QWidget* parent)
    : QTreeWidget(parent)
{
    setUpTree(this);
}

void KVRealDeviceTree::load()
{
    clear();
    KVDevicesModel* model = Model_ServiceLocator::devicesModel();
    if (!model)
        return;
    for (KVDevice* device : model->devices()) {
        // Only real devices can be sources, and one without channels has nothing to import.
        if (device->IsVirtualDevice || device->ChannelNum == 0)
            continue;
        auto* item = new QTreeWidgetItem(this, { device->Name });
        item->setData(0, Qt::UserRole, QVariant::fromValue(toData(device)));
        item->setIcon(0, icon(device->status() == DEV_LOGIN ? "device" : "device-offline"));
        // One child per channel, in ascending order and without gaps: selectedSource takes a
        // child's index as its channel number, so leaving out or sorting rows would import the
        // wrong channels.
        for (int i = 0; i < int(device->ChannelNum); ++i) {
            auto* child
                = new QTreeWidgetItem(item, { KVLanguage::text(kTextChannel) + QString::number(i + 1) });
            child->setIcon(0, icon(channelOnline(device, i) ? "channel" : "channel-disconnect"));
        }
    }
}

// A channel row gives its device and the zero-based channel number. A device row gives -1, which
// importChannels passes on as a request for the whole device. With nothing selected the result is
// null and *channel is left as it was.
KVDevice* KVRealDeviceTree::selectedSource(int* channel) const
{
    QTreeWidgetItem* item = currentItem();
    if (!item)
        return nullptr;
    if (QTreeWidgetItem* parent = item->parent()) {
        if (channel)
            *channel = parent->indexOfChild(item);
        return fromData(parent);
    }
    if (channel)
        *channel = -1;
    return fromData(item);
}

// The pointers are those stored by the last load(). They belong to the device list, not to this
// tree, so they hold only as long as the list keeps the devices.
QList<KVDevice*> KVRealDeviceTree::devices() const
{
    QList<KVDevice*> result;
    for (int i = 0; i < topLevelItemCount(); ++i)
        result.append(fromData(topLevelItem(i)));
    return result;
}

// ---------------------------------------------------------------------------------------------
// KVVirtualDeviceTree

KVVirtualDeviceTree::KVVirtualDeviceTree(QWidget* parent)
    : QTreeWidget(parent)
{
    setUpTree(this);
}

KVVirtualDeviceTree::~KVVirtualDeviceTree()
{
    // Once the devices belong to someone else, neither they nor the marks may be touched here: the
    // receiver needs both.
    if (!ownsDevices)
        return;
    clearMarks();
    qDeleteAll(m_devices);
    m_devices.clear();
}

// Takes effect for all trees at once. Passing empty functions brings the distributor back.
void KVVirtualDeviceTree::setBusyChecks(DeviceBusy device, ChannelBusy channel)
{
    deviceBusyCheck() = std::move(device);
    channelBusyCheck() = std::move(channel);
}

// Undoes what OnModify and OnDelete noted on stored devices, members included, so that an
// abandoned edit leaves no trace. The membership test compares pointers only and comes before
// anything is read through them.
void KVVirtualDeviceTree::clearMarks()
{
    KVDevicesModel* model = Model_ServiceLocator::devicesModel();
    for (KVDevice* stored : std::as_const(m_markedDevices)) {
        // A device the list let go of meanwhile is gone with its marks.
        if (model && !model->devices().contains(stored))
            continue;
        stored->pendingDelete = false;
        stored->renamePending = false;
        stored->pendingName.clear();
        for (KVVirtualChannel* member : stored->virtualChannels())
            member->markedForRemoval = false;
    }
    m_markedDevices.clear();
}

// The item carries the stored device when the tree edits a copy, and the working device itself
// when it is new. storedDevice tells the two apart by their ID.
QTreeWidgetItem* KVVirtualDeviceTree::addDeviceItem(const QString& name, KVDevice* data, bool online)
{
    auto* item = new QTreeWidgetItem(this, { name });
    item->setData(0, Qt::UserRole, QVariant::fromValue(toData(data)));
    item->setIcon(0, icon(online ? "device" : "device-offline"));
    return item;
}

// For a real device of kind 3 its own channel state decides, for other kinds the caller's
// virtualOnline, and a member without a real device is offline. The answer is also kept under
// UserRole + 1, from where load() works out the icon of the whole device.
void KVVirtualDeviceTree::addChannelItem(
    QTreeWidgetItem* deviceItem, const KVVirtualChannel* member, bool virtualOnline)
{
    KVDevice* real = member->realDevice;
    bool online = false;
    if (real && real->deviceType == 3)
        online = channelOnline(real, member->ChannelNo);
    else if (real)
        online = virtualOnline;
    auto* child = new QTreeWidgetItem(deviceItem, { memberText(real, member->ChannelNo) });
    child->setIcon(0, icon(online ? "channel" : "channel-disconnect"));
    child->setData(0, Qt::UserRole + 1, online);
}

// Each working device is appended together with its top-level item, because workingDevice pairs
// the two by index alone. For a stored device the list holds the copy to edit, while the item
// keeps the original to mark.
void KVVirtualDeviceTree::load()
{
    clear();
    qDeleteAll(m_devices);
    m_devices.clear();
    KVDevicesModel* model = Model_ServiceLocator::devicesModel();
    const QList<KVDevice*> stored = model ? model->devices() : QList<KVDevice*>();
    for (KVDevice* device : stored) {
        if (!device->IsVirtualDevice)
            continue;
        auto* copy = new KVDevice;
        *copy = *device;
        m_devices.append(copy);
        QTreeWidgetItem* item = addDeviceItem(copy->Name, device, false);
        // One online member is enough to show the device as online, so its icon is settled only
        // after all members have been added. A device without members stays offline.
        bool anyOnline = false;
        for (const KVVirtualChannel* member : copy->virtualChannels()) {
            addChannelItem(item, member, copy->status() == DEV_LOGIN);
            anyOnline = anyOnline || item->child(item->childCount() - 1)->data(0, Qt::UserRole + 1).toBool();
        }
        item->setIcon(0, icon(anyOnline ? "device" : "device-offline"));
    }
    // With no virtual device stored, a new one is offered so that an import has a target at once.
    // Its item points to the working device itself, as there is no original.
    if (m_devices.isEmpty()) {
        auto* device = new KVDevice;
        device->IsVirtualDevice = true;
        device->Name = KVLanguage::text(kTextNewName);
        m_devices.append(device);
        addDeviceItem(device->Name, device, true);
    }
    setCurrentItem(topLevelItem(0));
}

// Takes the device's row: a channel row is no top-level item, so its index is -1 and the result
// null.
KVDevice* KVVirtualDeviceTree::workingDevice(QTreeWidgetItem* deviceItem) const
{
    const int index = indexOfTopLevelItem(deviceItem);
    return index >= 0 && index < m_devices.size() ? m_devices.at(index) : nullptr;
}

// Null for a device not yet stored, recognised by the ID -1. Its item data is the working device,
// which must not be marked as if it were an original.
KVDevice* KVVirtualDeviceTree::storedDevice(QTreeWidgetItem* deviceItem)
{
    KVDevice* data = fromData(deviceItem);
    return data && data->ID != -1 ? data : nullptr;
}

// Compares the texts on display, so renamed and newly added devices count at once and a device
// removed from the tree frees its name. Upper and lower case differ.
bool KVVirtualDeviceTree::nameTaken(const QString& name) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->text(0) == name)
            return true;
    }
    return false;
}

void KVVirtualDeviceTree::OnAddDev()
{
    std::unique_ptr<QString> name = askName(QString(), kTextAddTitle, this);
    if (!name)
        return;
    if (nameTaken(*name)) {
        showNote(KVLanguage::text(kTextNameTaken));
        return;
    }
    auto* device = new KVDevice;
    device->IsVirtualDevice = true;
    device->Name = *name;
    // Item and device both go to the end of their lists, which keeps their indexes equal.
    // Selecting the item makes it the target of the next import.
    QTreeWidgetItem* item = addDeviceItem(*name, device, true);
    m_devices.append(device);
    setCurrentItem(item);
}

void KVVirtualDeviceTree::OnModify()
{
    QTreeWidgetItem* item = currentItem();
    // Channel rows have no name of their own to edit; their text is built from the real device and
    // the channel number.
    if (!item || item->parent())
        return;
    std::unique_ptr<QString> name = askName(item->text(0), kTextModifyTitle, this);
    if (!name)
        return;
    if (nameTaken(*name)) {
        showNote(KVLanguage::text(kTextNameTaken));
        return;
    }
    KVDevice* working = workingDevice(item);
    if (!working)
        return;
    // The original keeps its Name and only notes the new one, while the copy and the row change at
    // once. It is remembered a single time, however often it is renamed, so that clearMarks can
    // find it.
    if (KVDevice* stored = working->ID != -1 ? storedDevice(item) : nullptr) {
        stored->pendingName = *name;
        stored->renamePending = true;
        if (!m_markedDevices.contains(stored))
            m_markedDevices.append(stored);
    }
    working->Name = *name;
    item->setText(0, *name);
}

// The working device and the index are both looked up before the item leaves the tree, since its
// position is their only link. The item and the device are then removed together, or all later
// pairs would be shifted by one.
void KVVirtualDeviceTree::removeDeviceItem(QTreeWidgetItem* deviceItem)
{
    KVDevice* working = workingDevice(deviceItem);
    const int index = indexOfTopLevelItem(deviceItem);
    delete takeTopLevelItem(index);
    m_devices.removeAll(working);
    delete working;
}

// Removes the selected channel, or the whole device when its own row is selected. Working copies
// are changed for real, while stored objects are only marked. The questions about busy channels
// and devices come before any mark or removal, so a refusal leaves everything as it was.
void KVVirtualDeviceTree::OnDelete()
{
    QTreeWidgetItem* item = currentItem();
    if (!item)
        return;
    QTreeWidgetItem* deviceItem = item->parent() ? item->parent() : item;
    KVDevice* working = workingDevice(deviceItem);
    if (!working)
        return;
    KVDevice* stored = working->ID != -1 ? storedDevice(deviceItem) : nullptr;
    auto remember = [this](KVDevice* device) {
        if (!m_markedDevices.contains(device))
            m_markedDevices.append(device);
    };

    if (item->parent()) {
        // Child rows and the members of the working device stand in the same order, so one
        // position serves for both and both have to be removed.
        const int position = deviceItem->indexOfChild(item);
        KVVirtualChannel* member = working->virtualChannelAt(position);
        // A member with the ID -1 has no stored counterpart, so there is nothing to ask about or
        // to mark.
        if (stored && member && member->ID != -1) {
            if (channelBusy(stored->ID, member->RealDeviceID, member->ChannelNo)
                && !confirmed(kTextChannelBusy, this))
                return;
            // The stored member with the same ID, wherever it stands: the numbers of a stored
            // device keep the gaps that a real device's removal left, so a RowNo is no position.
            const QList<KVVirtualChannel*> storedMembers = stored->virtualChannels();
            stored->setVirtualChannelMarked(
                int(storedMembers.indexOf(stored->virtualChannelById(member->ID))), true);
            remember(stored);
        }
        delete deviceItem->takeChild(position);
        working->removeVirtualChannelAt(position);
        // The pointer was fetched before the removal, because afterwards the position names
        // another member. It is detached from its parent object and then deleted here.
        if (member) {
            member->setParent(nullptr);
            delete member;
        }
        if (deviceItem->childCount() > 0)
            return;
        // The last member is gone, so the device goes as well. A stored one gets the same mark as
        // when its own row is deleted, without a second question.
        if (stored) {
            stored->pendingDelete = true;
            remember(stored);
        }
        removeDeviceItem(deviceItem);
        return;
    }

    if (stored) {
        if (deviceBusy(stored->ID) && !confirmed(kTextDeviceBusy, this))
            return;
        stored->pendingDelete = true;
        remember(stored);
    }
    removeDeviceItem(deviceItem);
}

// Adds channels to the device of the selected row, which may be the device's own row or one of its
// channels. A channel of -1 asks for the whole real device. The result is the number of members
// added or a negative code: -1 when there is no target or source, other codes as
// addVirtualChannels returns them.
int KVVirtualDeviceTree::importChannels(KVDevice* realDevice, int channel, bool loud)
{
    QTreeWidgetItem* item = currentItem();
    if (!item) {
        if (!loud)
            showNote(KVLanguage::text(kTextNoTarget));
        return -1;
    }
    QTreeWidgetItem* deviceItem = item->parent() ? item->parent() : item;
    KVDevice* target = workingDevice(deviceItem);
    if (!target || !realDevice)
        return -1;

    quint64 mask = 0;
    const int result = target->addVirtualChannels(realDevice, channel, &mask);
    if (result > 0) {
        // The new members are the last ones of the list, in ascending channel number.
        const QList<KVVirtualChannel*> members = target->virtualChannels();
        // With 5 members after adding 2, i takes the values 3 and 4, so rows are made for the new
        // members alone and the older ones are not doubled.
        for (qsizetype i = members.size() - result; i < members.size(); ++i)
            addChannelItem(deviceItem, members.at(i), realDevice->status() == DEV_LOGIN);
    }
    // -2 tells that the target is full, -3 that all channels of the device are present already,
    // and -4 the same for a single channel. importAll keeps this off, so as not to raise a note
    // for each device.
    if (loud) {
        if (result == -2)
            showNote(KVLanguage::text(kTextFullBefore) + QString::number(target->maxVirtualChannels)
                + KVLanguage::text(kTextFullAfter));
        else if (result == -3)
            showNote(KVLanguage::text(kTextAllPresent));
        else if (result == -4)
            showNote(KVLanguage::text(kTextChannelPresent));
        else if (result == 1)
            showNote(KVLanguage::text(kTextOneAdded));
        else if (result > 1)
            showNote(QString::number(result) + KVLanguage::text(kTextSeveralAdded));
    }
    return result;
}

void KVVirtualDeviceTree::importAll(const QList<KVDevice*>& devices)
{
    int passed = 0;
    int last = 0;
    for (KVDevice* device : devices) {
        last = importChannels(device, -1, false);
        // -1 and -2 end the run; a full target would refuse the later devices too. Other results
        // count as passed, even -3: the results 4, -3, -2 give passed 2 and report the import as
        // done, while -2 at the first device reports that nothing was imported.
        if (last == -1 || last == -2)
            break;
        ++passed;
    }
    showNote(KVLanguage::text(passed > 0 || last >= 0 ? kTextImportDone : kTextNothingImported));
}

// ---------------------------------------------------------------------------------------------
// Widget_Device_Add_Virtual

Widget_Device_Add_Virtual::Widget_Device_Add_Virtual(QWidget* parent)
    : Widget_DialogBase(parent)
{
    // Has to come first, because the connections and both load() calls use the widgets it creates.
    buildForm();
    connect(m_pBtnImport, &QPushButton::clicked, this, &Widget_Device_Add_Virtual::OnImport);
    connect(m_pBtnImportAll, &QPushButton::clicked, this, &Widget_Device_Add_Virtual::OnImportAll);
    connect(m_pTreeVirtualDev, &QTreeWidget::itemClicked, this,
        &Widget_Device_Add_Virtual::OnRightTreeItemClicked);
    connect(m_pBtnOk, &QPushButton::clicked, this, &Widget_Device_Add_Virtual::OnYes);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &Widget_Device_Add_Virtual::OnCancel);
    connect(m_pBtnAdd, &QPushButton::clicked, m_pTreeVirtualDev, &KVVirtualDeviceTree::OnAddDev);
    connect(m_pBtnModify, &QPushButton::clicked, m_pTreeVirtualDev, &KVVirtualDeviceTree::OnModify);
    connect(m_pBtnDelete, &QPushButton::clicked, m_pTreeVirtualDev, &KVVirtualDeviceTree::OnDelete);
    m_pTreeRealDev->load();
    m_pTreeVirtualDev->load();
}

Widget_Device_Add_Virtual::~Widget_Device_Add_Virtual() = default;

void Widget_Device_Add_Virtual::buildForm()
{
    setObjectName(QStringLiteral("Widget_Device_Add_Virtual"));
    setFixedSize(700, 500);
    auto* outer = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    outer->addLayout(columns);

    // The accessible name carries the button's own name, since several buttons are given a common
    // object name further down.
    auto button = [this](const char* name, int textNumber) {
        auto* b = new QPushButton(KVLanguage::text(textNumber), this);
        b->setAccessibleName(QLatin1String(name));
        return b;
    };

    auto* left = new QVBoxLayout;
    auto* realLabel = new QLabel(KVLanguage::text(kTextRealDevices), this);
    realLabel->setMinimumHeight(23);
    left->addWidget(realLabel);
    left->addSpacerItem(new QSpacerItem(40, 23, QSizePolicy::Fixed, QSizePolicy::Fixed));
    m_pTreeRealDev = new KVRealDeviceTree(this);
    m_pTreeRealDev->setObjectName(QStringLiteral("m_pTreeRealDev"));
    left->addWidget(m_pTreeRealDev);
    columns->addLayout(left);

    auto* middle = new QVBoxLayout;
    middle->addStretch();
    m_pBtnImport = button("m_pBtnImport", kTextImport);
    m_pBtnImportAll = button("m_pBtnImportAll", kTextImportAll);
    middle->addWidget(m_pBtnImport);
    middle->addWidget(m_pBtnImportAll);
    middle->addStretch();
    columns->addLayout(middle);

    auto* right = new QVBoxLayout;
    auto* virtualLabel = new QLabel(KVLanguage::text(kTextVirtualDevices), this);
    virtualLabel->setMinimumHeight(23);
    right->addWidget(virtualLabel);
    auto* editRow = new QHBoxLayout;
    editRow->setContentsMargins(10, 0, 0, 0);
    m_pBtnAdd = button("m_pBtnAdd", kTextAdd);
    m_pBtnModify = button("m_pBtnModify", kTextModify);
    m_pBtnDelete = button("m_pBtnDelete", kTextDelete);
    editRow->addWidget(m_pBtnAdd);
    editRow->addWidget(m_pBtnModify);
    editRow->addWidget(m_pBtnDelete);
    right->addLayout(editRow);
    m_pTreeVirtualDev = new KVVirtualDeviceTree(this);
    m_pTreeVirtualDev->setObjectName(QStringLiteral("m_pTreeVirtualDev"));
    right->addWidget(m_pTreeVirtualDev);
    columns->addLayout(right);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    m_pBtnOk = button("m_pBtnOk", kTextYes);
    m_pBtnCancel = button("m_pBtnCancel", kTextCancel);
    m_pBtnOk->setMinimumWidth(75);
    m_pBtnCancel->setMinimumWidth(75);
    bottom->addWidget(m_pBtnOk);
    bottom->addWidget(m_pBtnCancel);
    outer->addLayout(bottom);

    // These five share one object name, so a single one of them can be told apart only by its
    // accessible name.
    for (QPushButton* b : { m_pBtnImport, m_pBtnImportAll, m_pBtnAdd, m_pBtnDelete, m_pBtnModify })
        b->setObjectName(QStringLiteral("pushbutton"));
    m_pBtnOk->setObjectName(QStringLiteral("m_pBtnOk"));
    m_pBtnCancel->setObjectName(QStringLiteral("m_pBtnCancel"));
    const std::pair<QPushButton*, const char*> icons[]
        = { { m_pBtnAdd, "add" }, { m_pBtnDelete, "delete" }, { m_pBtnModify, "modify" } };
    for (const auto& [b, name] : icons) {
        b->setIcon(icon(name));
        b->setIconSize(QSize(18, 18));
    }
}

void Widget_Device_Add_Virtual::OnImport()
{
    // Stays -1 when a device row is selected, so that all its channels are imported. The call
    // below reports its outcome to the user.
    int channel = -1;
    KVDevice* source = m_pTreeRealDev->selectedSource(&channel);
    if (!source) {
        showNote(KVLanguage::text(kTextNoSource));
        return;
    }
    m_pTreeVirtualDev->importChannels(source, channel, true);
}

void Widget_Device_Add_Virtual::OnImportAll()
{
    const QList<KVDevice*> devices = m_pTreeRealDev->devices();
    // Without this, importAll would find nothing to do, keep last at 0 and still report the import
    // as done.
    if (devices.isEmpty())
        return;
    m_pTreeVirtualDev->importAll(devices);
}

void Widget_Device_Add_Virtual::OnRightTreeItemClicked(QTreeWidgetItem* item, int)
{
    // Only devices can be renamed, so a click on a channel row switches the button off. This runs
    // on clicks alone; a selection changed by code leaves the button as it is, and OnModify
    // therefore checks the row again.
    m_pBtnModify->setEnabled(item && !item->parent());
}

void Widget_Device_Add_Virtual::OnYes()
{
    m_pTreeVirtualDev->handOver();
    // A separate list on the heap, holding the pointers only, so that it can outlive the dialog
    // and its tree.
    auto* list = new QList<KVDevice*>(m_pTreeVirtualDev->devices());
    // The list is no QObject: it travels in the result pointer and takeDevices() turns it back.
    Q_EMIT doneRequest(Accept, reinterpret_cast<QObject*>(list));
}

void Widget_Device_Add_Virtual::OnCancel()
{
    Q_EMIT doneRequest(Cancel, nullptr);
}

// Only for a shell that ran this dialog, as reinterpret_cast checks nothing and another kind of
// result would be misread. The returned pointer frees the list but not the devices in it, which
// the caller has to look after. A null result stays null.
std::unique_ptr<QList<KVDevice*>> Widget_Device_Add_Virtual::takeDevices(Dialog_Base& shell)
{
    QObject* result = shell.m_pResult;
    shell.m_pResult = nullptr;
    return std::unique_ptr<QList<KVDevice*>>(reinterpret_cast<QList<KVDevice*>*>(result));
}
