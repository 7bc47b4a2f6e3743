#pragma once

#include <QItemSelection>
#include <QPointer>
#include <QWidget>

#include <functional>

class KVDevice;
class KvTableView;
class QPushButton;
class QSortFilterProxyModel;

// The main window's "device" page: every device of the device list in a table, with adding
// by hand, adding recorders found on the LAN, modifying, deleting and the remote configuration
// of a logged-in device. The page only runs the dialogs and decides what the current user may
// do; the device list stores, connects, disconnects and logs.
//
// The table sorts through a proxy; every action maps the rows it works on back to the device
// list.
class Widget_DeviceManagement : public QWidget
{
    Q_OBJECT

public:
    // Opens the modal remote configuration of a logged-in device.
    using RemoteConfigOpener = std::function<void(KVDevice*)>;

    explicit Widget_DeviceManagement(QWidget* parent = nullptr);
    ~Widget_DeviceManagement() override;

    QWidget* parentWindow() const { return m_parentWindow; }
    void setParentWindow(QWidget* window) { m_parentWindow = window; }

    // Installed by the application once the remote configuration dialog exists; until then
    // the button does nothing for a logged-in device.
    static void setRemoteConfigOpener(RemoteConfigOpener opener);
    // Runs the installed opener on the device (the device cards use the same one).
    static void openRemoteConfig(KVDevice* device);

    KvTableView* deviceTable() const { return m_table; }
    // The device list rows of the selected table rows, in table order.
    QList<int> selectedDeviceRows() const;
    // The device of the table's current row; null without one.
    KVDevice* currentDevice() const;

public Q_SLOTS:
    void addDevice();
    void showOnlineDevice();
    void modifyDevice();
    void deleteDevice();
    void remoteConfiguration();
    void selectionChangedResponse(const QItemSelection& selected, const QItemSelection& deselected);
    void curuserChangeRes();
    void deviceLoginStatus(bool b);

private:
    void buildForm();
    void applyDeviceRight();
    bool canDeviceOP() const;
    bool canConfigure(KVDevice* device) const;
    void watchLogin(KVDevice* device);

    QPointer<QWidget> m_parentWindow;
    KvTableView* m_table = nullptr;
    QSortFilterProxyModel* m_proxy = nullptr;
    QPushButton* m_pBtnAdd = nullptr;
    QPushButton* m_pBtnOnlineDevice = nullptr;
    QPushButton* m_pBtnModify = nullptr;
    QPushButton* m_pBtnDelete = nullptr;
    QPushButton* m_pBtnRemote = nullptr;
};
