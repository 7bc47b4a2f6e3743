#pragma once

#include "widgets/widget_dialogbase.h"

#include <QList>
#include <QTreeWidget>

#include <functional>

class KVDevice;
class KVVirtualChannel;
class QLabel;
class QPushButton;

// The real devices that have channels, each with its channels: where the channels of a
// virtual device are taken from. A child's index is its channel number.
class KVRealDeviceTree : public QTreeWidget
{
    Q_OBJECT

public:
    explicit KVRealDeviceTree(QWidget* parent = nullptr);

    void load();
    // The device and channel chosen for Import: a device item means all its channels (-1).
    // Null without a current item.
    KVDevice* selectedSource(int* channel) const;
    QList<KVDevice*> devices() const;
};

// The virtual devices being edited. It works on a list of its own: copies of the stored
// virtual devices and the devices created here. What happens to stored devices is only
// marked on them (rename, delete, channels to remove); after Yes the caller applies the marks,
// on any other ending this tree clears them and deletes its working devices.
class KVVirtualDeviceTree : public QTreeWidget
{
    Q_OBJECT

public:
    explicit KVVirtualDeviceTree(QWidget* parent = nullptr);
    ~KVVirtualDeviceTree() override;

    void load();
    int importChannels(KVDevice* realDevice, int channel, bool loud);
    void importAll(const QList<KVDevice*>& devices);
    QList<KVDevice*> devices() const { return m_devices; }
    // Yes: the working devices and the marks now belong to the caller.
    void handOver() { ownsDevices = false; }

    // Whether a stored virtual device, or one member channel of it, is previewed or played
    // back. The device message distributor answers unless a test installs its own answers.
    using DeviceBusy = std::function<bool(qint64 deviceId)>;
    using ChannelBusy = std::function<bool(qint64 deviceId, qint64 realDeviceId, int channel)>;
    static void setBusyChecks(DeviceBusy device, ChannelBusy channel);

    bool ownsDevices = true;

public Q_SLOTS:
    void OnAddDev();
    void OnModify();
    void OnDelete();

private:
    // The working device of a top-level item, and the stored device it stands for (null for
    // a new one).
    KVDevice* workingDevice(QTreeWidgetItem* deviceItem) const;
    static KVDevice* storedDevice(QTreeWidgetItem* deviceItem);
    QTreeWidgetItem* addDeviceItem(const QString& name, KVDevice* data, bool online);
    void addChannelItem(QTreeWidgetItem* deviceItem, const KVVirtualChannel* member, bool virtualOnline);
    void removeDeviceItem(QTreeWidgetItem* deviceItem);
    bool nameTaken(const QString& name) const;
    void clearMarks();

    QList<KVDevice*> m_devices;
    // Stored devices and channels this tree marked, to unmark on an ending other than Yes.
    QList<KVDevice*> m_markedDevices;
};

// The dialog in which the user creates, renames and deletes virtual devices and fills them
// with channels of real devices. Yes ends with 1 and a new QList<KVDevice*>* (see takeDevices);
// Cancel with -1.
class Widget_Device_Add_Virtual : public Widget_DialogBase
{
    Q_OBJECT

public:
    explicit Widget_Device_Add_Virtual(QWidget* parent = nullptr);
    ~Widget_Device_Add_Virtual() override;

    KVRealDeviceTree* realTree() const { return m_pTreeRealDev; }
    KVVirtualDeviceTree* virtualTree() const { return m_pTreeVirtualDev; }

    // The list a shell ended with 1 carries; the caller owns it and its devices.
    static std::unique_ptr<QList<KVDevice*>> takeDevices(class Dialog_Base& shell);

public Q_SLOTS:
    void OnImport();
    void OnImportAll();
    void OnRightTreeItemClicked(QTreeWidgetItem* item, int column);
    void OnYes();
    void OnCancel();

private:
    void buildForm();

    KVRealDeviceTree* m_pTreeRealDev = nullptr;
    KVVirtualDeviceTree* m_pTreeVirtualDev = nullptr;
    QPushButton* m_pBtnImport = nullptr;
    QPushButton* m_pBtnImportAll = nullptr;
    QPushButton* m_pBtnAdd = nullptr;
    QPushButton* m_pBtnModify = nullptr;
    QPushButton* m_pBtnDelete = nullptr;
    QPushButton* m_pBtnOk = nullptr;
    QPushButton* m_pBtnCancel = nullptr;
};
