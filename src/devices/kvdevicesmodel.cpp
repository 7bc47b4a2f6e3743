/*
 * Keeps the client's devices as a flat Qt table and carries each change on to the database, the
 * connections, the recorder and the group tree. deviceList holds the devices in row order; a
 * lookup by ID and a lazily built one by row must follow each append and removal. Adding, editing
 * and deleting keep a change in memory only once the database has taken it. Edits and removals
 * stop recordings before they close the connection, which happens under the recorder's schedule
 * mutex. Other subsystems are reached through their registered instances and skipped while none is
 * registered.
 */
#include "devices/kvdevicesmodel.h"

#include "common/kvdatabase.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicealarmactions.h"
#include "devices/kvdevicelistlog.h"
#include "devices/kvdevicelistrights.h"
#include "devices/kvdevicelistrouter.h"
#include "devices/kvdevicerecordhooks.h"
#include "devices/kvdevicetable.h"
#include "devices/kvgroup.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvgroupchanneltable.h"
#include "devices/kvgroupdevice.h"
#include "devices/kvgroupsmodel.h"
#include "devices/kvonlinedevicesmodel.h"
#include "devices/kvvirtualchannel.h"
#include "devices/kvvirtualchanneltable.h"
#include "widgets/dialog_base.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_confirmbox.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QSet>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcDevices)

namespace {

constexpr int kTextModifyBusy = 442;
constexpr int kTextDeleteBusy = 443;
constexpr int kTextConfirmTitle = 1622;
constexpr int kTextChangeNotStored = 9531;
constexpr int kTextNotDeleted = 9532;
constexpr int kTextChannelsNotTrimmed = 9533;

// Null while no recorder is registered. QMutexLocker accepts a null mutex and then locks nothing,
// so the callers need no case of their own for it.
QMutex* scheduleMutex()
{
    KVDeviceRecordHooks* records = KVDeviceRecordHooks::instance();
    return records ? records->scheduleMutex() : nullptr;
}

KVDeviceListLog* operationLog()
{
    return KVDeviceListLog::instance();
}

// Hands out a list of its own, so forgetDevice can walk it while the tree destroys the placements
// one after another.
QList<KVGroupDevice*> placementsOf(const KVDevice* device)
{
    QList<KVGroupDevice*> found;
    KVGroupsModel* tree = KVGroupsModel::activeModel();
    if (!tree || !device)
        return found;
    return tree->placementsOfDevice(device, false);
}

// The name is left out on purpose of this comparison: a device that differs only in its name keeps
// its running connection.
bool connectionDiffers(const KVDevice& stored, const KVDevice& edited)
{
    // Whatever the device is reached by, a new account or a new way to reach it needs a new
    // login; a cloud-identified device is no exception.
    return stored.DeviceID != edited.DeviceID || stored.IDType != edited.IDType
        || stored.Address != edited.Address || stored.Port != edited.Port || stored.User != edited.User
        || stored.Password != edited.Password;
}

} // namespace

KVDevicesModel::KVDevicesModel(QObject* parent)
    : KvTableModel(parent)
{
    qRegisterMetaType<QList<KVDevice*>>("QList<KVDevice*>");
    load();
    // Installed only after load() has filled the list, so whoever asks through the lookup finds
    // the devices already there.
    KVGroupTreeDeviceLookup::install(this);
}

KVDevicesModel::~KVDevicesModel()
{
    // Another model may have installed itself since; only this model's own registration is taken
    // back.
    if (KVGroupTreeDeviceLookup::instance() == this)
        KVGroupTreeDeviceLookup::install(nullptr);
    // The library must not post to a device object after it is gone, nor the distributor's
    // next flush reach it.
    KVDeviceListRouter* router = KVDeviceListRouter::instance();
    // Each device leaves the list and the ID lookup before its connection closes, so anything that
    // asks the model during the closing no longer finds it. The cached alarms go before the object
    // does, because they refer to it.
    while (!deviceList.isEmpty()) {
        KVDevice* device = deviceList.takeLast();
        m_rowIndexValid = false;
        if (m_devicesById.value(device->ID) == device)
            m_devicesById.remove(device->ID);
        device->closeConnection(true);
        if (router)
            router->dropDeviceAlarms(device);
        device->setParent(nullptr);
        delete device;
    }
}

void KVDevicesModel::registerService()
{
    Model_ServiceLocator::registerFactory<KVDevicesModel>(
        [](QObject* parent) { return new KVDevicesModel(parent); });
    Model_ServiceLocator::registerFactory<KVOnlineDevicesModel>(
        [](QObject* parent) { return new KVOnlineDevicesModel(parent); });
    Model_ServiceLocator::registerOnlineDevicesRetranslator(
        [](KVOnlineDevicesModel* model) { model->retranslateHeaders(); });
}

void KVDevicesModel::load()
{
    // The indexes handed out by index() carry device pointers. The reset makes views discard them,
    // which is needed because all the old devices are deleted here.
    beginResetModel();
    m_devicesById.clear();
    m_rowIndexValid = false;
    while (!deviceList.isEmpty()) {
        KVDevice* device = deviceList.takeLast();
        device->closeConnection(true);
        device->setParent(nullptr);
        delete device;
    }
    deviceList = KVDeviceTable().getAllDevices();
    m_devicesById.clear();
    for (KVDevice* device : std::as_const(deviceList))
        indexDevice(device);
    // Three passes in this order: index all devices, load the members, then resolve each member's
    // RealDeviceID. A virtual device in row 0 may use a recorder in row 5, so its members can be
    // resolved only when the whole list is indexed.
    for (KVDevice* device : std::as_const(deviceList))
        device->loadVirtualChannels();
    for (KVDevice* device : std::as_const(deviceList)) {
        if (!device->IsVirtualDevice)
            continue;
        for (KVVirtualChannel* member : device->virtualChannels())
            member->realDevice = deviceById(member->RealDeviceID);
    }
    qCDebug(lcDevices) << "devices loaded:" << deviceList.size();

    headers.clear();
    // Five headings, 444 to 448, one for each column. columnCount() is the size of this list, so a
    // new column needs a heading here as well as a case in data().
    for (int text = 444; text <= 448; ++text)
        headers << KVLanguage::text(text);
    endResetModel();

    m_waitingConnections.clear();
    m_nextWaiting = 0;
    // With a delayed start the devices are only queued here, and nothing connects until
    // startConnections() or connectAll() is called. Otherwise every device is opened before load()
    // returns.
    if (s_connectionsStartLater) {
        m_waitingConnections.reserve(deviceList.size());
        for (KVDevice* device : std::as_const(deviceList))
            m_waitingConnections.append(device);
    } else {
        connectAll();
    }

    m_loggedInIcon = QIcon(Model_ServiceLocator::iconPath(QStringLiteral("device")));
    m_offlineIcon = QIcon(Model_ServiceLocator::iconPath(QStringLiteral("device-offline")));
    m_loggedOutIcon = QIcon(Model_ServiceLocator::iconPath(QStringLiteral("device-logout")));

    for (KVDevice* device : std::as_const(deviceList))
        connect(device, &KVDevice::updataChannelNum, this, &KVDevicesModel::updateChannelNumRes);
}

// --- Table ----------------------------------------------------------------------------------

QModelIndex KVDevicesModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || !hasIndex(row, column, parent))
        return {};
    // The device pointer travels in the index, and deleteDevices() reads it back from there. Such
    // a pointer can outlive its device, so it is compared with the list before it is used.
    return createIndex(row, column, row < deviceList.size() ? deviceList.at(row) : nullptr);
}

int KVDevicesModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: rows have no children.
    return parent.isValid() ? 0 : int(deviceList.size());
}

int KVDevicesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(headers.size());
}

QVariant KVDevicesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= deviceList.size())
        return {};
    // The hover tint is asked first, for any column; an invalid answer means that the normal roles
    // below apply.
    if (QVariant tint = hoverBackground(index, role); tint.isValid())
        return tint;
    const KVDevice* device = deviceList.at(index.row());
    if (role == Qt::DecorationRole && index.column() == StateColumn) {
        switch (device->loginState) {
        case DEV_LOGIN:
            return m_loggedInIcon;
        case DEV_LOGOUT:
            return m_loggedOutIcon;
        case DEV_OFFLINE:
            return m_offlineIcon;
        default:
            return {};
        }
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case NameColumn:
        return device->Name;
    case AddressColumn:
        return device->Address;
    case PortColumn:
        return int(device->Port);
    case ChannelsColumn:
        // load() takes the plain number out of the atomic wrapper, which does not convert to a
        // QVariant by itself.
        return device->ChannelNum.load();
    default:
        return {};
    }
}

QVariant KVDevicesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers.size())
        return headers.at(section);
    return {};
}

// --- Queries --------------------------------------------------------------------------------

KVDevice* KVDevicesModel::deviceAt(int row) const
{
    return row >= 0 && row < deviceList.size() ? deviceList.at(row) : nullptr;
}

KVDevice* KVDevicesModel::deviceById(qint64 id) const
{
    // Every placement of the group tree asks at start-up: a search of the list made that
    // quadratic in the size of the site.
    KVDevice* device = m_devicesById.value(id, nullptr);
    // ID is a public field and may change after the device was indexed. The second check makes
    // such an outdated entry count as not found rather than return a device under its former ID.
    return device && device->ID == id ? device : nullptr;
}

// Call this after the device was appended: before that, lastIndexOf() gives -1 and the row lookup
// would keep it. While the row lookup is not valid it is left alone, since rowOf() rebuilds it in
// full.
void KVDevicesModel::indexDevice(KVDevice* device)
{
    // Devices are only ever appended: the new one takes the last row.
    if (m_rowIndexValid)
        m_rowOfDevice.insert(device, int(deviceList.lastIndexOf(device)));
    // The first device of the list wins, as a search from the top would find it.
    if (!m_devicesById.contains(device->ID))
        m_devicesById.insert(device->ID, device);
}

// Gives -1 for null and for a device not in the list. The pointer serves only as a key and is not
// followed, so asking about a device that has already been deleted does no harm. After a removal
// the first call rebuilds the lookup in one pass over the list; later calls are plain hash
// lookups.
int KVDevicesModel::rowOf(const KVDevice* device) const
{
    if (!device)
        return -1;
    if (!m_rowIndexValid) {
        m_rowOfDevice.clear();
        m_rowOfDevice.reserve(deviceList.size());
        for (int row = 0; row < deviceList.size(); ++row)
            m_rowOfDevice.insert(deviceList.at(row), row);
        m_rowIndexValid = true;
    }
    return m_rowOfDevice.value(device, -1);
}

// Call this after the device was taken out of deviceList, or the loop below would find it again
// and put it back. If two devices share ID 7 and the indexed one leaves, the next one with ID 7
// takes over the entry.
void KVDevicesModel::unindexDevice(KVDevice* device)
{
    // Rows after the one that left have moved up.
    m_rowIndexValid = false;
    if (m_devicesById.value(device->ID) != device)
        return;
    m_devicesById.remove(device->ID);
    for (KVDevice* other : std::as_const(deviceList)) {
        if (other->ID == device->ID) {
            m_devicesById.insert(other->ID, other);
            break;
        }
    }
}

void KVDevicesModel::searchDevice(const QString&) { }

// Returns 1 when another device has the same name or, without byName, the same address and port
// together. Devices with the candidate's own ID are skipped, so a device is not its own duplicate.
// Null gives 0.
int KVDevicesModel::isDuplicate(KVDevice* candidate, bool byName) const
{
    if (!candidate)
        return 0;
    for (const KVDevice* device : deviceList) {
        if (device->ID == candidate->ID)
            continue;
        if (byName ? device->Name == candidate->Name
                   : device->Address == candidate->Address && device->Port == candidate->Port)
            return 1;
    }
    return 0;
}

int KVDevicesModel::isNameOrIdUsed(const qint64* id, const QString& text, bool byName) const
{
    // Without an ID the search excludes -1, the ID a device has before it is stored, so stored
    // devices are all compared.
    const qint64 self = id ? *id : -1;
    for (const KVDevice* device : deviceList) {
        if (device->ID == self)
            continue;
        if ((byName ? device->Name : device->DeviceID) == text)
            return 1;
    }
    return 0;
}

int KVDevicesModel::isAddressUsed(const qint64* id, const QString& address, int port) const
{
    const qint64 self = id ? *id : -1;
    for (const KVDevice* device : deviceList) {
        // The stored 16-bit port is widened to int rather than the argument narrowed: 70000
        // matches nothing, where a cast to 16 bits would turn it into 4464 and could match a real
        // port.
        if (device->ID != self && device->Address == address && int(device->Port) == port)
            return 1;
    }
    return 0;
}

// --- Adding ---------------------------------------------------------------------------------

int KVDevicesModel::addDeviceRecord(KVDevice* device)
{
    // A device already in the list is refused like null, because appending it again would give one
    // object two rows and have it deleted twice.
    if (!device || deviceList.contains(device))
        return -1;
    // What counts as a duplicate depends on how the device is identified: by its DeviceID if it
    // has one, otherwise by name for a virtual device and by address and port for a real one. Two
    // recorders behind one address on ports 8000 and 8001 are therefore both accepted. A duplicate
    // is refused without a message; only a failed store shows one.
    const bool duplicate = !device->DeviceID.isEmpty() ? isNameOrIdUsed(&device->ID, device->DeviceID, false)
                                                       : isDuplicate(device, device->IsVirtualDevice);
    if (duplicate) {
        qCDebug(lcDevices) << "device is exist!";
        return -1;
    }

    {
        // Row and member rows together: a virtual device is never stored without its members.
        // Nothing is written without the transaction: a row written on its own would stay
        // behind when a later part fails, with nothing to take it back.
        KVDatabase db;
        const bool begun = db.beginTransaction();
        // Remembered so that a failed store hands the device back with the ID it came with,
        // whatever the insert set meanwhile.
        const qint64 idBefore = device->ID;
        bool stored = begun && KVDeviceTable().addDevice(device) == 0;
        if (stored && device->IsVirtualDevice) {
            device->renumberVirtualChannels();
            stored = KVVirtualChannelTable().insertChannels(device);
        }
        if (stored && !db.commitTransaction())
            stored = false;
        if (!stored) {
            if (begun)
                db.rollbackTransaction();
            device->ID = idBefore;
            qCDebug(lcDevices) << "device not stored:" << device->Name;
            // Refused by the database, not for a name or address in use: nothing was kept.
            noteFailure(device, kTextChangeNotStored);
            return -1;
        }
    }

    // The right is granted before the row appears: endInsertRows() makes views react at once, and
    // by then the user's right on the new device is in place.
    if (KVDeviceListRights* rights = KVDeviceListRights::instance())
        rights->grantAddedDevice(device->ID);
    if (KVDeviceListLog* log = operationLog())
        log->writeAddDeviceLog(device);

    // From here the list owns the device. A parent left in place, such as the dialog that made it,
    // would delete it together with itself.
    device->setParent(nullptr);
    const int row = deviceList.size();
    beginInsertRows(QModelIndex(), row, row);
    deviceList.append(device);
    indexDevice(device);
    endInsertRows();

    if (!device->IsVirtualDevice) {
        // Connected before the device is opened, so that its first channel count is heard.
        // UniqueConnection prevents a second link, which would run updateChannelNumRes() twice for
        // one report.
        connect(device, &KVDevice::updataChannelNum, this, &KVDevicesModel::updateChannelNumRes,
            Qt::UniqueConnection);
        device->openConnection();
    }
    return 0;
}

int KVDevicesModel::addDevice(KVDevice* device, bool announce)
{
    // On -2 the list has not taken the device over, and it stays the caller's to keep or delete.
    if (addDeviceRecord(device) != 0)
        return -2;
    if (announce)
        emit refresh({ device }, DevicesChanged);
    return 0;
}

int KVDevicesModel::addDevices(QList<KVDevice*> devices)
{
    QList<KVDevice*> added;
    for (KVDevice* device : std::as_const(devices)) {
        if (addDeviceRecord(device) == 0)
            added.append(device);
    }
    // One accepted device is enough for success: with three devices of which one is a duplicate,
    // two are added, one refresh names both, and the result is 0. The refused one is still the
    // caller's.
    if (added.isEmpty())
        return -2;
    emit refresh(added, DevicesChanged);
    return 0;
}

// --- Changing -------------------------------------------------------------------------------

bool KVDevicesModel::confirm(int textNumber) const
{
    auto* box = new Widget_ConfirmBox(KVLanguage::text(textNumber));
    // exec() runs an event loop of its own, so device events are handled while the box is open. A
    // device pointer held across this call may no longer be in the list when it returns.
    Dialog_Base shell(box, KVLanguage::text(kTextConfirmTitle), QApplication::activeWindow());
    shell.activateWindow();
    return shell.exec() == 0;
}

void KVDevicesModel::noteFailure(KVDevice* device, int textNumber) const
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(device->Name + KVLanguage::text(textNumber));
}

void KVDevicesModel::redrawRow(KVDevice* device, bool wholeRow)
{
    const int row = rowOf(device);
    if (row < 0)
        return;
    // With five headings the whole row runs from column 0 to 4; otherwise only column 0 is
    // redrawn. The lower bound keeps the column from becoming -1 while there are no headings.
    const int last = wholeRow ? std::max<int>(int(headers.size()) - 1, 0) : 0;
    emit dataChanged(index(row, 0), index(row, last));
}

// edited is a separate copy that carries the ID of the device to change; passing the live device
// itself does nothing, as there would be no old values to compare with. Returns 0 when the change
// is done or there was nothing to do, and -1 when the user refused or the store failed.
int KVDevicesModel::modifyDevice(KVDevice* edited)
{
    if (!edited)
        return 0;
    KVDevice* device = deviceById(edited->ID);
    if (!device || device == edited)
        return 0;

    const bool nameChanged = device->Name != edited->Name;
    if (!connectionDiffers(*device, *edited)) {
        if (!nameChanged)
            return 0;
        const QString oldName = device->Name;
        // The table writes what the object holds, so the new name is set first and put back if the
        // store fails. The connection is not touched on this path.
        device->Name = edited->Name;
        if (KVDeviceTable().updateDevice(device) != 0) {
            device->Name = oldName;
            noteFailure(device, kTextChangeNotStored);
            return -1;
        }
        if (KVDeviceListLog* log = operationLog())
            log->writeModifyDeviceLog(device);
        redrawRow(device, true);
        emit refresh({ device }, DevicesChanged);
        if (KVGroupsModel* tree = KVGroupsModel::activeModel())
            tree->renameDevice(edited->ID, edited->Name);
        return 0;
    }

    // The channel count comes from the device and is not edited by the user. Taking the live one
    // over replaces whatever older count the copy was made with.
    edited->ChannelNum = device->ChannelNum;
    KVDeviceListRouter* views = KVDeviceListRouter::instance();
    const bool wasBusy = views && views->isDeviceBusy(device);
    if (wasBusy) {
        if (!confirm(kTextModifyBusy))
            return -1;
        // The device may have gone while the question was open.
        if (!deviceList.contains(device))
            return -1;
    }

    // Stored first: a refused or failed store leaves the device as it was, still connected.
    {
        // The new row is written from a temporary object, so the live device still holds its old
        // values if the store is refused.
        KVDevice stored;
        stored.ID = device->ID;
        stored.Name = edited->Name;
        stored.Address = edited->Address;
        stored.DeviceID = edited->DeviceID;
        stored.IDType = edited->IDType;
        stored.Port = edited->Port;
        stored.User = edited->User;
        stored.Password = edited->Password;
        stored.ChannelNum = device->ChannelNum;
        stored.IsVirtualDevice = device->IsVirtualDevice;
        if (KVDeviceTable().updateDevice(&stored) != 0) {
            noteFailure(device, kTextChangeNotStored);
            return -1;
        }
    }
    if (KVDeviceAlarmActions* alarms = KVDeviceAlarmActions::instance())
        alarms->stopDeviceAlarmActions(device);
    // Called before the mutex is taken, because the recorder locks the schedule itself while it
    // stops the records. Under the lock below it would wait for a mutex that this thread holds.
    if (KVDeviceRecordHooks* records = KVDeviceRecordHooks::instance())
        records->stopDeviceRecords(device);
    {
        QMutexLocker locker(scheduleMutex());
        device->closeConnection(false);
        edited->setStatus(DEV_LOGOUT);
    }

    // Only the stored columns and the password flag and state come from the copy: the live parts
    // of the device (its member channels, status table, analytics) stay its own.
    device->Name = edited->Name;
    device->Address = edited->Address;
    device->DeviceID = edited->DeviceID;
    device->IDType = edited->IDType;
    device->Port = edited->Port;
    device->User = edited->User;
    device->Password = edited->Password;
    device->mustChangePassword = edited->mustChangePassword;
    device->passwordState = edited->passwordState;
    // The handle and the talk belong to the connection just closed. They are cleared and the state
    // set to logged out before openConnection() starts a new login with the new values.
    device->clearTalkAndHandle();
    device->loginState = DEV_LOGOUT;

    if (KVDeviceListLog* log = operationLog())
        log->writeModifyDeviceLog(device);
    redrawRow(device, true);
    // Announced once the change is stored and applied: whoever reacts reads the new values.
    if (wasBusy)
        emit modifyDev();
    device->openConnection();

    emit refresh({ device }, DevicesChanged);
    if (nameChanged) {
        if (KVGroupsModel* tree = KVGroupsModel::activeModel())
            tree->renameDevice(edited->ID, edited->Name);
    }
    return 0;
}

// --- Removing -------------------------------------------------------------------------------

void KVDevicesModel::forgetDevice(KVDevice* device)
{
    // Expects that the device's row is already deleted, its recordings are stopped and the caller
    // holds the schedule mutex; deleteDevices() sees to all three. The object stays alive on
    // return, since the caller still announces it before deleting it.
    KVGroupsModel* tree = KVGroupsModel::activeModel();
    if (KVDeviceAlarmActions* alarms = KVDeviceAlarmActions::instance())
        alarms->stopDeviceAlarmActions(device);
    if (tree)
        tree->uncheckDeviceChannels(device);
    if (KVDeviceListRights* rights = KVDeviceListRights::instance())
        rights->removeDeviceRight(device->ID);

    const int row = deviceList.indexOf(device);
    beginRemoveRows(QModelIndex(), row, row);
    // The argument tells the device to skip its list row, which is just being removed between
    // beginRemoveRows() and endRemoveRows().
    device->closeConnection(true);
    if (KVDeviceListRouter* router = KVDeviceListRouter::instance())
        router->dropDeviceAlarms(device);
    if (tree) {
        for (KVGroupDevice* groupDevice : placementsOf(device))
            tree->destroyDevResponse(groupDevice);
        // Channels of virtual devices served by this recorder have nothing to show any more.
        tree->detachRealDevice(device);
    }
    letGoOf(device);
    deviceList.removeAt(row);
    unindexDevice(device);
    endRemoveRows();
}

// The last steps of taking a device out of the list: virtual members it served point nowhere,
// the list hears nothing more from it, and its owner is told to destroy it.
void KVDevicesModel::letGoOf(KVDevice* device)
{
    for (KVDevice* other : std::as_const(deviceList)) {
        if (!other->IsVirtualDevice)
            continue;
        for (KVVirtualChannel* member : other->virtualChannels()) {
            if (member->realDevice == device)
                member->realDevice = nullptr;
        }
    }
    // Cuts the device's signals to this model, so a late channel count cannot reach
    // updateChannelNumRes() for a device that has left the list.
    disconnect(device, nullptr, this, nullptr);
    device->setParent(nullptr);
    emit device->destroyedRequest(device);
}

void KVDevicesModel::deleteDevices(QList<QModelIndex>* rows)
{
    if (!rows)
        return;
    // Every question is asked before anything is locked: device events handled while a
    // question is open take the schedule lock themselves.
    QList<KVDevice*> chosen;
    for (const QModelIndex& index : std::as_const(*rows)) {
        auto* device = static_cast<KVDevice*>(index.internalPointer());
        // The list is searched by pointer before anything in the device is read, so an index whose
        // device is gone is dropped. A fully selected row yields five indexes with the same
        // pointer, which count as one device.
        if (!device || index.model() != this || !deviceList.contains(device) || chosen.contains(device))
            continue;
        chosen.append(device);
    }
    QList<KVDevice*> confirmed;
    for (KVDevice* device : std::as_const(chosen)) {
        KVDeviceListRouter* views = KVDeviceListRouter::instance();
        // Refusing the question spares only this device; the others go on. A device that is not
        // shown anywhere is deleted without a question here.
        if (views && views->isDeviceBusy(device) && !confirm(kTextDeleteBusy))
            continue;
        confirmed.append(device);
    }

    QList<KVDevice*> removed;
    {
        QMutexLocker locker(scheduleMutex());
        // The rows go in one transaction, and nothing leaves memory before it is committed:
        // devices must not vanish from the list only to come back at the next start.
        KVDatabase db;
        QList<KVDevice*> deleted;
        if (db.beginTransaction()) {
            for (KVDevice* device : std::as_const(confirmed)) {
                // A device deleted elsewhere while a question was open is gone already.
                if (deviceList.contains(device) && KVDeviceTable().deleteDevice(device))
                    deleted.append(device);
            }
            if (!db.commitTransaction()) {
                db.rollbackTransaction();
                deleted.clear();
            }
        }
        // The recorder takes the schedule lock itself to close the devices' record files and
        // previews (as on a lost connection): it is let go for that, and the devices stay in
        // the list until the recordings are stopped.
        if (!deleted.isEmpty()) {
            if (KVDeviceRecordHooks* records = KVDeviceRecordHooks::instance()) {
                locker.unlock();
                for (KVDevice* device : std::as_const(deleted))
                    records->stopDeviceRecords(device);
                locker.relock();
            }
        }
        // The recorder lets go of the devices' channels before their connections close.
        if (KVDeviceRecordHooks* records = KVDeviceRecordHooks::instance()) {
            for (KVDevice* device : std::as_const(deleted))
                records->dropDeviceChannels(device);
        }
        for (KVDevice* device : std::as_const(deleted)) {
            forgetDevice(device);
            removed.append(device);
        }
    }
    for (KVDevice* device : std::as_const(confirmed)) {
        if (!removed.contains(device) && deviceList.contains(device))
            noteFailure(device, kTextNotDeleted);
    }

    // Sent after the mutex is released, so receivers may take it themselves. The devices still
    // exist during the signal but are deleted right after it, so a receiver must not keep the
    // pointers.
    if (!removed.isEmpty())
        emit refresh(removed, DevicesRemoved);
    qDeleteAll(removed);
}

// Removes without asking, unlike deleteDevices(), and also deletes the member rows of a virtual
// device. On return the caller's list holds only what was not removed, and the removed devices are
// deleted.
void KVDevicesModel::removeDevices(QList<KVDevice*>* devices, bool announce)
{
    if (!devices)
        return;
    // Rows first, in one transaction; memory follows only what was committed.
    QList<KVDevice*> deleted;
    {
        KVDatabase db;
        if (db.beginTransaction()) {
            for (KVDevice* device : std::as_const(*devices)) {
                if (!deviceList.contains(device) || deleted.contains(device))
                    continue;
                if (!KVDeviceTable().deleteDevice(device))
                    continue;
                if (device->IsVirtualDevice)
                    KVVirtualChannelTable().removeByVirtualDevice(device);
                deleted.append(device);
            }
            if (!db.commitTransaction()) {
                db.rollbackTransaction();
                deleted.clear();
            }
        }
    }
    for (KVDevice* device : std::as_const(*devices)) {
        if (!deleted.contains(device) && deviceList.contains(device))
            noteFailure(device, kTextNotDeleted);
    }

    QList<KVDevice*> removed;
    for (KVDevice* device : std::as_const(deleted)) {
        KVGroupsModel* tree = KVGroupsModel::activeModel();
        if (KVDeviceAlarmActions* alarms = KVDeviceAlarmActions::instance())
            alarms->stopDeviceAlarmActions(device);
        if (tree)
            tree->uncheckDeviceChannels(device);
        if (KVDeviceListRights* rights = KVDeviceListRights::instance())
            rights->removeDeviceRight(device->ID);
        if (KVDeviceRecordHooks* records = KVDeviceRecordHooks::instance())
            records->stopDeviceRecords(device);
        {
            // The mutex is taken for each device and only around these steps, because
            // stopDeviceRecords() above locks it itself. The channels leave the recorder before
            // the connection closes, so its thread does not work on with a closed handle.
            QMutexLocker locker(scheduleMutex());
            if (KVDeviceRecordHooks* records = KVDeviceRecordHooks::instance())
                records->dropDeviceChannels(device);
            device->closeConnection(true);
        }
        if (KVDeviceListRouter* router = KVDeviceListRouter::instance())
            router->dropDeviceAlarms(device);
        if (tree) {
            tree->removeDeviceItems(device);
            tree->detachRealDevice(device);
        }
        const int row = deviceList.indexOf(device);
        beginRemoveRows(QModelIndex(), row, row);
        letGoOf(device);
        deviceList.removeAt(row);
        unindexDevice(device);
        endRemoveRows();
        removed.append(device);
    }
    // The caller's list gives up the pointers before the devices are deleted, so it is never left
    // with dangling ones.
    for (KVDevice* device : std::as_const(removed))
        devices->removeAll(device);
    if (announce && !removed.isEmpty())
        emit refresh(removed, DevicesRemoved);
    qDeleteAll(removed);
}

bool KVDevicesModel::removeVirtualChannel(KVDevice* virtualDevice, KVVirtualChannel* channel)
{
    if (!virtualDevice || !channel || !deviceList.contains(virtualDevice))
        return false;
    // The row goes first: when it cannot be deleted, the views and tree items stay as they are and
    // the caller gets false.
    if (!KVVirtualChannelTable().remove(channel))
        return false;
    dropVirtualChannelItems(virtualDevice, channel);
    return true;
}

void KVDevicesModel::dropVirtualChannelItems(KVDevice* virtualDevice, KVVirtualChannel* channel)
{
    if (!virtualDevice || !channel)
        return;
    // The tree's removal below stops the alarm actions and the local recording of every
    // channel that shows the member.
    KVGroupsModel* tree = KVGroupsModel::activeModel();
    if (tree)
        tree->uncheckVirtualChannel(channel->ID);
    // A logged-out virtual device has no open views to close. The tree items below are removed in
    // either state.
    if (virtualDevice->status() != DEV_LOGOUT) {
        if (KVDeviceListRouter* router = KVDeviceListRouter::instance())
            router->closeVirtualChannelViews(virtualDevice->ID, channel->ID);
    }
    if (tree && !tree->removeVirtualChannelItems(virtualDevice->ID, channel->ID))
        noteFailure(virtualDevice, kTextChannelsNotTrimmed);
}

// --- Following the devices ------------------------------------------------------------------

void KVDevicesModel::refreshDevice(KVDevice* device)
{
    if (rowOf(device) < 0)
        return;
    redrawRow(device, false);
    emit refresh({ device }, DevicesChanged);
}

void KVDevicesModel::updateChannelNumRes(int channelNum)
{
    // The device is known only as the sender of the signal. Called directly, outside a signal, the
    // slot finds no sender and does nothing.
    auto* device = qobject_cast<KVDevice*>(sender());
    if (!device || rowOf(device) < 0)
        return;
    redrawRow(device, true);
    // A count of 0 removes nothing; otherwise every channel of the device's placements would be
    // deleted. The trimming itself compares with the device's ChannelNum, not with the argument.
    if (channelNum > 0) {
        if (removeChannelRowsBeyondCount(device)) {
            clearMembersBeyondCount(device);
            if (KVGroupsModel* tree = KVGroupsModel::activeModel())
                tree->trimDeviceChannels(device);
        } else {
            noteFailure(device, kTextChannelsNotTrimmed);
        }
    }
    emit refresh({ device }, channelNum);
}

bool KVDevicesModel::removeChannelRowsBeyondCount(KVDevice* device)
{
    KVGroupsModel* tree = KVGroupsModel::activeModel();
    if (!tree)
        return true;
    // The rows of the channels the recorder no longer has go first, in one transaction, and the
    // tree lets go of its items only once that is committed; the tree's own deletes then find
    // nothing left to do.
    KVDatabase db;
    if (!db.beginTransaction())
        return false;
    bool deleted = true;
    for (KVGroup* group : tree->groups()) {
        for (KVGroupDevice* groupDevice : group->groupDevices()) {
            if (!groupDevice->device() || groupDevice->device()->ID != device->ID)
                continue;
            for (KVGroupChannel* channel : std::as_const(groupDevice->channels())) {
                // Channel numbers start at 0: when the count falls from 16 to 8, channels 0 to 7
                // stay and 8 to 15 go. After a failed delete the loop runs on, but the commit
                // below is skipped and the rollback keeps all the rows.
                if (channel->NO >= device->ChannelNum && !KVGroupChannelTable().deleteGroupChannel(channel))
                    deleted = false;
            }
        }
    }
    if (deleted && db.commitTransaction())
        return true;
    db.rollbackTransaction();
    return false;
}

void KVDevicesModel::clearMembersBeyondCount(KVDevice* device)
{
    // A virtual device's member on a channel the recorder no longer has has nothing to show.
    for (KVDevice* other : std::as_const(deviceList)) {
        if (!other->IsVirtualDevice)
            continue;
        for (KVVirtualChannel* member : other->virtualChannels()) {
            // The sign is tested before the cast, as -1 would become 4294967295 and look like a
            // channel beyond the count. With a count of 8, a member on channel 12 loses its real
            // device but stays in the virtual device.
            if (member->realDevice == device && member->ChannelNo >= 0
                && unsigned(member->ChannelNo) >= device->ChannelNum)
                member->realDevice = nullptr;
        }
    }
}

void KVDevicesModel::connectAll()
{
    // Whatever was still waiting starts now, with the rest.
    m_waitingConnections.clear();
    // A pass of startConnections() that is still scheduled then finds an empty queue, opens
    // nothing and only resets its running flag.
    m_nextWaiting = 0;
    for (KVDevice* device : std::as_const(deviceList))
        device->openConnection();
}

// Takes effect in load(), which the constructor calls, so it has to be set before the model is
// created.
void KVDevicesModel::setConnectionsStartLater(bool later)
{
    s_connectionsStartLater = later;
}

// Opens the queued devices a few at a time and returns to the event loop between passes, so the
// window stays responsive on a large site. Ten devices with perPass 4 go in passes of 4, 4 and 2;
// skipped devices count as well. A call during a running start, or with nothing left to open, does
// nothing.
void KVDevicesModel::startConnections(int perPass)
{
    if (m_connectionsStarting || m_nextWaiting >= m_waitingConnections.size())
        return;
    m_connectionsStarting = true;
    // With 0 a pass would open nothing and schedule itself again without end.
    perPass = std::max(perPass, 1);
    // The lambda receives itself as an argument in order to schedule its next pass. Each timer
    // holds its own copy, so it stays usable after startConnections() has returned.
    const auto batch = [this, perPass](const auto& self) -> void {
        const qsizetype end = std::min(m_waitingConnections.size(), m_nextWaiting + perPass);
        for (; m_nextWaiting < end; ++m_nextWaiting) {
            KVDevice* device = m_waitingConnections.at(m_nextWaiting);
            // Gone, or opened by an edit meanwhile: not ours to start (a second connection
            // would leak the first).
            if (!device || rowOf(device) < 0 || device->handle() || device->loginState != DEV_LOGOUT)
                continue;
            device->openConnection();
        }
        if (m_nextWaiting < m_waitingConnections.size()) {
            // Having the model as context cancels the pending pass when the model is destroyed.
            QTimer::singleShot(0, this, [self] { self(self); });
            return;
        }
        m_waitingConnections.clear();
        m_nextWaiting = 0;
        m_connectionsStarting = false;
    };
    QTimer::singleShot(0, this, [batch] { batch(batch); });
}
