#pragma once

#include <QFrame>
#include <QList>
#include <QWidget>

class KVDevice;
class KVGroupChannel;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QVBoxLayout;
class Widget_Device_Item;
class Widget_Device_Items;

// The title bar of a device card: the login-state icon, the name with the channel count, and
// modify, delete and remote-configuration buttons that show while the mouse is over it. A
// press makes its card the list's current card; a double click expands or collapses it.
class Widget_Device_Item_TitleBar : public QFrame
{
    Q_OBJECT

public:
    Widget_Device_Item_TitleBar(Widget_Device_Items* owner, QWidget* card);

    void selectItem();
    void setDeviceState(KVDevice* device);
    void updateToolTip();
    void setOwner(Widget_Device_Items* owner) { m_owner = owner; }

    QLabel* m_pInfo = nullptr;
    QLabel* m_pName = nullptr;
    QPushButton* M_pModity = nullptr;
    QPushButton* M_pDelete = nullptr;
    QPushButton* m_pControl = nullptr;

public Q_SLOTS:
    void itemClickedResponse(QListWidgetItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Widget_Device_Items* m_owner = nullptr;
    Widget_Device_Item* m_card = nullptr;
};

// One device of the device list as a card: the title bar above the list of the device's
// channels, each online or offline. A virtual device's card lists its member channels, named
// after their recorders, and derives the virtual device's login state from theirs.
//
// The owner list creates and deletes cards; a card never deletes itself.
class Widget_Device_Item : public QWidget
{
    Q_OBJECT

public:
    // The list's rows are this high; a card's channel list is ChannelNum rows high.
    static constexpr int RowHeight = 20;
    static constexpr int TitleHeight = 28;
    static constexpr int Margin = 2;

    Widget_Device_Item(KVDevice* device, Widget_Device_Items* owner, QWidget* parent = nullptr);
    ~Widget_Device_Item() override;

    KVDevice* device() const { return m_device; }
    bool isExpanded() const { return expanded; }
    Widget_Device_Item_TitleBar* titleBar() const { return m_titleBar; }
    QListWidget* channelList() const { return m_channelList; }
    QPushButton* remoteButton() const { return m_pControl; }

    // A new channel for the channel list's current row, owned by the caller; null without one.
    KVGroupChannel* selectedChannel() const;
    void refresh();
    void refreshVirtualChannels(KVDevice* realDevice);
    void applyVirtualDevice(KVDevice* editedCopy);
    // Marks the members served by the removed devices. True: all of them are, and the owner
    // deletes the whole virtual device. Otherwise the marked members are removed here.
    bool dropChannelsOf(const QList<KVDevice*>& removed);

    void select();
    void clearChannelSelection();
    void unselectTitle();
    void updateRights();
    void fillChannels(KVDevice* device, bool create);

    // The card leaves its list: it forgets its device and owner and hears nothing more, so
    // that it may outlive both until the event loop deletes it.
    void detach();

    // The steps of applying an edited copy of a stored virtual device that need no card.
    static void applyVirtualDeviceEdits(KVDevice* device, KVDevice* editedCopy);

Q_SIGNALS:
    void deleteVirtualDeviceRequest(KVDevice* device);
    void modifyVirtualDeviceRequest();

public Q_SLOTS:
    void showDevice();
    void show();
    void hide();
    void deleteDevice();
    void modifyDevice();
    void deviceRemoteConfig();
    void curuserChangeRes();
    void deviceLoginStatus(bool loggedIn);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool remoteAllowed() const;
    void showName();
    int collapsedHeight() const;

    bool expanded = false;
    QVBoxLayout* m_layout = nullptr;
    QListWidget* m_channelList = nullptr;
    KVDevice* m_device = nullptr;
    Widget_Device_Items* m_owner = nullptr;
    Widget_Device_Item_TitleBar* m_titleBar = nullptr;
    QPushButton* M_pModity = nullptr;
    QPushButton* M_pDelete = nullptr;
    QPushButton* m_pControl = nullptr;
    QLabel* m_pName = nullptr;
};
