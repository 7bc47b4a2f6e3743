#pragma once

#include <QFrame>
#include <QItemSelection>
#include <QList>
#include <QModelIndex>
#include <QPointer>

class GroupView;
class KVDevice;
class KvComboBox;
class QItemSelectionModel;
class QLabel;
class QPushButton;
class QScrollArea;
class Widget_Device_Items;

// Where the user adds devices and puts them, or single channels of them, into groups: the
// devices as cards on the left, the group tree on the right, Import and Import All between.
// It is the main window's "import" page and the wizard's import step; every instance works
// alone on the shared device list and group tree, which store every change at once. The page
// only runs the dialogs, decides what the current user may do and keeps its cards in step
// with the device list's announcements.
class Widget_Wizard_ImportGroup : public QFrame
{
    Q_OBJECT

public:
    explicit Widget_Wizard_ImportGroup(QWidget* parent = nullptr);
    ~Widget_Wizard_ImportGroup() override;

    QWidget* parentWindow() const { return m_parentWindow; }
    void setParentWindow(QWidget* window) { m_parentWindow = window; }

    Widget_Device_Items* deviceItems() const { return m_deviceItems; }
    GroupView* groupView() const { return m_groupView; }
    bool isModifyingVirtualDevice() const { return modifyVirtualDevice; }

public Q_SLOTS:
    void addVirtualDevice();
    void addDevice();
    void showOnlineDev();
    void showall();
    void hideall();
    void currentIndexChangedResponse(int index);
    void import();
    void importAll();
    void selectionChangedResponse(const QItemSelection& selected, const QItemSelection& deselected);
    void refresh(QList<KVDevice*> devices, int flag);
    void curuserChangeRes();
    void treeItemGroupDevMapToRealDev(const QModelIndex& index);
    void modifyVirtualDeviceRequest();

private:
    void buildForm();
    void fillDeviceComboBox();
    void applyRights();
    static bool canDeviceOP();
    static bool canGroupOP();

    QPointer<QWidget> m_parentWindow;
    Widget_Device_Items* m_deviceItems = nullptr;
    GroupView* m_groupView = nullptr;
    QItemSelectionModel* m_selectionModel = nullptr;
    bool modifyVirtualDevice = false;

    QLabel* m_devicesLabel = nullptr;
    QLabel* m_groupsLabel = nullptr;
    KvComboBox* m_deviceComboBox = nullptr;
    QPushButton* m_addVirtualDevButton = nullptr;
    QPushButton* m_addDevButton = nullptr;
    QPushButton* m_showOnlineDevButton = nullptr;
    QPushButton* m_allShowButton = nullptr;
    QPushButton* m_allHideButton = nullptr;
    QScrollArea* m_deviceScrollArea = nullptr;
    QPushButton* m_importButton = nullptr;
    QPushButton* m_importAllButton = nullptr;
    QPushButton* m_addGroupButton = nullptr;
    QPushButton* m_modifyGroupButton = nullptr;
    QPushButton* m_deleteGroupButton = nullptr;
};
