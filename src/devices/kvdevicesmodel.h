#pragma once

#include "devices/kvgrouptreedevicelookup.h"
#include "widgets/kvtablemodel.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QStringList>

class KVDevice;
class KVVirtualChannel;

// The one list of every device of the client (TDevice), shown as a table by the device pages
// and asked for devices by ID everywhere else. Created once in the service locator's second
// stage: it loads every device and starts the connections of the real ones at once, so that
// the logins run while the main window is being built. It is the only place that adds, changes
// and deletes devices, and keeps the database, the device objects, the group tree, the rights
// of the current user, alarms, local recording and open views in step, announcing every change
// with refresh().
//
// The model owns the devices. Devices handed to addDevice/addDevices become the model's only
// when they were added; on any refusal or failure the caller keeps them.
class KVDevicesModel : public KvTableModel, public KVGroupTreeDeviceLookup
{
    Q_OBJECT

public:
    // Second argument of refresh().
    enum RefreshFlag { DevicesChanged = -2, DevicesRemoved = -3 };

    explicit KVDevicesModel(QObject* parent = nullptr);
    ~KVDevicesModel() override;

    // Lets the service locator create the device list and the online-device list in its
    // second stage.
    static void registerService();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QList<KVDevice*> devices() const { return deviceList; }
    KVDevice* deviceAt(int row) const;
    KVDevice* deviceById(qint64 id) const override;
    // The list is never filtered; the device page's search box calls this all the same.
    void searchDevice(const QString& text);

    // 1 when another device (another ID) has the candidate's Name (byName) or its Address and
    // Port (not byName), else 0.
    int isDuplicate(KVDevice* candidate, bool byName) const;
    // 1 when a device other than *id has Name (byName) or DeviceID (not byName) equal to text.
    int isNameOrIdUsed(const qint64* id, const QString& text, bool byName) const;
    // 1 when a device other than *id has that Address and Port.
    int isAddressUsed(const qint64* id, const QString& address, int port) const;

    // 0 added, -2 refused as duplicate or not stored.
    int addDevice(KVDevice* device, bool announce);
    // 0 when at least one was added (announced together), -2 when none was.
    int addDevices(QList<KVDevice*> devices);
    // Applies an edited copy to the stored device with the same ID; the caller keeps the copy.
    // 0 applied or nothing to apply, -1 refused by the user or not stored (the device is then
    // unchanged).
    int modifyDevice(KVDevice* edited);
    // Removes the devices without asking (virtual-device dialog). The removed ones are deleted
    // and taken out of *devices; what could not be removed stays in it (all of them when the
    // deletion was not committed) and the user is told.
    void removeDevices(QList<KVDevice*>* devices, bool announce);
    // Deletes the devices of the selected rows (device page), asking first for every device in
    // use; a refused device is kept. The rows are deleted in one transaction; when that is not
    // committed every device stays and the user is told.
    void deleteDevices(QList<QModelIndex>* rows);
    // A member channel leaves a virtual device: its row and everything that shows it go.
    bool removeVirtualChannel(KVDevice* virtualDevice, KVVirtualChannel* channel);
    // What depends on a member channel whose row is already deleted (alarm actions, views,
    // local recording, tree items); for the distributor when a device removed marked members.
    void dropVirtualChannelItems(KVDevice* virtualDevice, KVVirtualChannel* channel);
    // Redraws the device's row and announces it as changed.
    void refreshDevice(KVDevice* device);
    void connectAll();

    // The client's start: device lists made from now on load their devices without starting
    // any connection, and wait for startConnections(). Starting thousands of connections
    // before the main window is up kept the window from showing (and the first events of those
    // connections were handled before it showed).
    static void setConnectionsStartLater(bool later);
    // Starts the connections that load() left waiting, perDevicesPass at a time, one batch
    // per pass of the event loop so that the window keeps painting and answering meanwhile.
    // A device that was connected, changed or removed in the meantime is left as it is.
    void startConnections(int perPass = 256);
    // Connections still waiting to be started.
    int waitingConnections() const { return int(m_waitingConnections.size()); }

signals:
    // flag: -2 added or changed, -3 removed (the objects are still readable while the signal
    // runs and deleted right after it), n > 0: the device now has n channels, fewer than before.
    void refresh(QList<KVDevice*> devices, int flag);
    // The user confirmed a change of a device that was in use.
    void modifyDev();

public slots:
    void updateChannelNumRes(int channelNum);

private:
    enum Column { StateColumn, NameColumn, AddressColumn, PortColumn, ChannelsColumn };

    void load();
    int addDeviceRecord(KVDevice* device);
    void redrawRow(KVDevice* device, bool wholeRow);
    bool confirm(int textNumber) const;
    // Takes the device out of the list, the group tree and everything else that holds it; the
    // caller deletes the object. Runs with its database row already deleted.
    void forgetDevice(KVDevice* device);
    void noteFailure(KVDevice* device, int textNumber) const;
    // Deletes the group-channel rows of the device's channels at or beyond its count, all or
    // none; false when they could not all be deleted and committed.
    bool removeChannelRowsBeyondCount(KVDevice* device);
    // Virtual-device members on such channels let go of the recorder.
    void clearMembersBeyondCount(KVDevice* device);
    void letGoOf(KVDevice* device);

    // deviceById's index; a device is entered once it has its stored ID.
    void indexDevice(KVDevice* device);
    void unindexDevice(KVDevice* device);
    // The row of a device of the list, -1 for any other object. Every device event redraws its
    // row: a search of the list made a start with thousands of devices quadratic.
    int rowOf(const KVDevice* device) const;

    QList<KVDevice*> deviceList;
    QHash<qint64, KVDevice*> m_devicesById;
    // rowOf's index, dropped whenever a row leaves and made again at the next question.
    mutable QHash<const KVDevice*, int> m_rowOfDevice;
    mutable bool m_rowIndexValid = false;
    QList<QPointer<KVDevice>> m_waitingConnections;
    qsizetype m_nextWaiting = 0;
    bool m_connectionsStarting = false;
    static inline bool s_connectionsStartLater = false;
    QStringList headers;
    QIcon m_loggedInIcon;
    QIcon m_offlineIcon;
    QIcon m_loggedOutIcon;
};
