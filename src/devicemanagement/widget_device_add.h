#pragma once

#include "widgets/widget_dialogbase.h"

#include <QString>

#include <memory>

class KVDevice;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The body in which the user types a recorder's connection data, to add a device (no device
// given) or to modify one (a device given as context). On Add it decides the kind of address,
// checks the entries and ends with 1 and a new KVDevice holding them, which the caller owns;
// the device list is never touched here. In the several-devices mode only a user name (and
// password) is asked, for the caller to give to several found recorders.
class Widget_Device_Add : public Widget_DialogBase
{
    Q_OBJECT

public:
    // Values of IDType.
    enum AddressKind {
        DottedAddress = 0,
        SerialNumber = 1,
        OtherAddress = 2,
        CloudAddress = 3,
        ChannelAddress = 5
    };

    Widget_Device_Add(KVDevice* device, QWidget* parent = nullptr, bool severalDevices = false);
    ~Widget_Device_Add() override;

    // The kind of an address already freed of blanks.
    static int addressKind(const QString& address);

    bool severalDevices = false;

    void setAddressText(const QString& text);
    void setPortValue(int port);
    void setChannelCount(int count);
    void disableAddress();
    void disablePort();
    void disableName();
    void focusName();
    void focusFirstField();
    QString name() const;
    QString userName() const;
    QString password() const;

    // Checks the entries and, when they pass, writes them into the working device. A refused
    // entry gets the focus and its message; nothing is written then.
    bool validateInput();

    // The result device a shell ended with 1 carries, now the caller's; null when none.
    static std::unique_ptr<KVDevice> takeDevice(class Dialog_Base& shell);

    // Gives the device list a new device; one it refuses (already held) is deleted here. The
    // device added, or null.
    static KVDevice* addToList(std::unique_ptr<KVDevice> device);

    // Asks, in a dialog titled `title`, for what the devices chosen in a LAN search still need
    // and adds copies of them to the device list: one device keeps its found address and port
    // and takes the typed name and credential; several take the credential and are named by
    // their found name, address and port. The chosen rows are updated as the copies are.
    static void addFoundDevices(const QList<KVDevice*>& chosen, const QString& title, QWidget* parent);

public Q_SLOTS:
    void addDevice();
    void cancel();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildForm();
    void refuse(QLineEdit* field, int textNumber);

    bool m_modify = false;
    // Ours until it is handed over with an accepted end.
    std::unique_ptr<KVDevice> m_device;

    QLabel* m_nameLabel = nullptr;
    QLabel* m_addressLabel = nullptr;
    QLabel* m_portLabel = nullptr;
    QLabel* m_userLabel = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLabel* m_channelsLabel = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_addressEdit = nullptr;
    QLineEdit* m_portEdit = nullptr;
    QLineEdit* m_userEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLineEdit* m_channelsEdit = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
