#pragma once

#include "devicemanagement/onlinedeviceinfo.h"
#include "platform/adapter/qkvadapterglobal.h"
#include "widgets/widget_dialogbase.h"

#include <QList>
#include <QModelIndex>
#include <QPointer>

#include <memory>

class Dialog_Base;
class KVDevice;
class KvTableView;
class QItemSelectionModel;
class QLabel;
class QLineEdit;
class QPushButton;

// The body that searches the LAN for recorders, lists them in the shared online-device model,
// shows a clicked row's network details and hands the chosen rows to its caller (end 1; the
// caller reads chosenDevices and adds them). In the Galvo edition a double-click opens the
// network settings of the found recorder. Callers run stopSearch() once exec() returned.
class Widget_Device_Online : public Widget_DialogBase
{
    Q_OBJECT

public:
    explicit Widget_Device_Online(QWidget* parent = nullptr);
    ~Widget_Device_Online() override;

    // Row objects of the online-device model, valid until its next search clears it.
    QList<KVDevice*> chosenDevices;

    void stopSearch();
    // The record of a row: the first found device with the row's address, port and channel
    // count (two identical announcements share the first record); null when none.
    OnlineDeviceInfo* findRecord(const QModelIndex& index) const;

    KvTableView* tableView() const { return m_table; }
    bool isSearching() const { return m_handle != nullptr; }
    int recordCount() const { return int(m_records.size()); }

public Q_SLOTS:
    void refresh();
    void exitOnLineDevice();
    void select();
    void selectionChangedResponse(const QModelIndex& index);
    void ModifyDeviceInfo(const QModelIndex& index);
    void sendModifyInfo(void* RspInfo);

protected:
    void customEvent(QEvent* event) override;

private:
    void buildForm();
    void clearRecords();
    void clearDetails();
    void startSearch();
    void searchFinished();

    KvTableView* m_table = nullptr;
    QItemSelectionModel* m_selection = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_edtIP = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_netMask = nullptr;
    QLineEdit* m_mac = nullptr;
    QLineEdit* m_iePort = nullptr;
    QLineEdit* m_devName = nullptr;
    QLineEdit* m_channelNum = nullptr;
    QLineEdit* m_version = nullptr;
    QPushButton* m_btnRefresh = nullptr;
    QPushButton* m_btnSelect = nullptr;
    QPushButton* m_btnExit = nullptr;

    QList<OnlineDeviceInfo*> m_records;
    KVAdapterHandle m_handle = nullptr;

    // The settings dialog of one found recorder (while it is open).
    QString m_currentAddress;
    OnlineDeviceInfo* m_edited = nullptr;
    OnlineDeviceInfo m_backup;
    QPointer<Dialog_Base> m_modifyShell;
    bool m_applyFailed = false;
};
