/*
 * Builds the form for a recorder's connection data, checks what was typed and hands the outcome
 * over as a new device. The constructor fills a private working device; the add button or Enter
 * runs validateInput, which writes the entries into it, and addDevice then releases it through
 * doneRequest. A caller runs the form in a Dialog_Base and collects the device with takeDevice.
 * addFoundDevices does this for rows of a LAN search, but uses only the typed texts and adds
 * copies of the rows. severalDevices decides which checks apply, so it must be right before the
 * form is accepted.
 */
#include "devicemanagement/widget_device_add.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicesmodel.h"
#include "widgets/dialog_base.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {
// Keys for KVLanguage::text. Those from kTextNameEmpty on are the messages that refuse() shows
// beside a field.
constexpr int kTextName = 942;
constexpr int kTextAddress = 964;
constexpr int kTextPort = 944;
constexpr int kTextUser = 945;
constexpr int kTextPassword = 946;
constexpr int kTextChannels = 947;
constexpr int kTextAdd = 952;
constexpr int kTextModify = 1620;
constexpr int kTextCancel = 1488;
constexpr int kTextNameEmpty = 953;
constexpr int kTextNameUsed = 954;
constexpr int kTextAddressUsed = 955;
constexpr int kTextAddressEmpty = 957;
constexpr int kTextPortEmpty = 958;
constexpr int kTextUserEmpty = 959;

QLineEdit* makeEdit(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setAccessibleName(name);
    edit->setMinimumSize(180, 25);
    return edit;
}

QLabel* makeLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Starts from the label's own font and changes only the family, so that the size and weight it
    // already has are kept.
    QFont font = label->font();
    font.setFamily(QStringLiteral("Arial Unicode MS"));
    label->setFont(font);
    return label;
}
} // namespace

// A given device is copied and never written to, so the caller's object stays as it was even when
// the form is accepted. Whether one was given also picks the button's text and the ID used in the
// duplicate checks. buildForm has to run before any field is filled, because it creates them.
Widget_Device_Add::Widget_Device_Add(KVDevice* device, QWidget* parent, bool several)
    : Widget_DialogBase(device, parent)
    , severalDevices(several)
    , m_modify(device != nullptr)
    , m_device(std::make_unique<KVDevice>())
{
    buildForm();
    if (device) {
        *m_device = *device;
        m_addressEdit->setText(device->Address);
        m_nameEdit->setText(device->Name);
        // validateInput stores port 0 for these two kinds whatever is typed, so the field is left
        // empty instead of showing a number that has no effect.
        if (device->IDType != SerialNumber && device->IDType != CloudAddress)
            m_portEdit->setText(QString::number(device->Port));
        m_userEdit->setText(device->User);
        m_passwordEdit->setText(device->Password);
        m_channelsEdit->setText(QString::number(unsigned(device->ChannelNum)));
    }
}

Widget_Device_Add::~Widget_Device_Add() = default;

void Widget_Device_Add::buildForm()
{
    setObjectName(QStringLiteral("Widget_Device_Add"));
    setMinimumSize(330, 293);
    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    auto* form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));
    form->setHorizontalSpacing(30);
    form->setVerticalSpacing(10);
    vertical->addLayout(form);

    m_nameLabel = makeLabel(QStringLiteral("label"), this);
    m_addressLabel = makeLabel(QStringLiteral("IPAddressLabel"), this);
    m_portLabel = makeLabel(QStringLiteral("PortLabel"), this);
    m_userLabel = makeLabel(QStringLiteral("label_5"), this);
    m_passwordLabel = makeLabel(QStringLiteral("label_8"), this);
    m_channelsLabel = makeLabel(QStringLiteral("label_9"), this);
    m_nameEdit = makeEdit(QStringLiteral("NknlineEdit"), this);
    m_addressEdit = makeEdit(QStringLiteral("IpAddresslineEdit"), this);
    m_portEdit = makeEdit(QStringLiteral("PortlineEdit"), this);
    // Limits typing to what fits the 16-bit Port. A validator does not check texts set by code,
    // and an empty field is still possible, which validateInput handles itself.
    m_portEdit->setValidator(new QIntValidator(0, 65535, m_portEdit));
    m_userEdit = makeEdit(QStringLiteral("UserNamelineEdit"), this);
    m_passwordEdit = makeEdit(QStringLiteral("PassWordlineEdit"), this);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_channelsEdit = makeEdit(QStringLiteral("ChanelsEdit"), this);
    // The user cannot type here, yet validateInput reads the count back from this field. What
    // setChannelCount or the constructor puts in is therefore what gets stored, and an empty field
    // stores 0.
    m_channelsEdit->setEnabled(false);
    form->addRow(m_nameLabel, m_nameEdit);
    form->addRow(m_addressLabel, m_addressEdit);
    form->addRow(m_portLabel, m_portEdit);
    form->addRow(m_userLabel, m_userEdit);
    form->addRow(m_passwordLabel, m_passwordEdit);
    form->addRow(m_channelsLabel, m_channelsEdit);
    // The style sheet selects the edits by this name; the accessible name keeps their own.
    for (QLineEdit* edit :
        { m_nameEdit, m_addressEdit, m_portEdit, m_userEdit, m_passwordEdit, m_channelsEdit })
        edit->setObjectName(QStringLiteral("lineedit"));

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("formLayout_2"));
    buttons->addStretch();
    m_addButton = new QPushButton(this);
    m_cancelButton = new QPushButton(this);
    for (QPushButton* button : { m_addButton, m_cancelButton }) {
        button->setFixedHeight(25);
        // Keeps a button from becoming the automatic default of a surrounding QDialog, so that
        // Enter is left to keyPressEvent.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    m_addButton->setAccessibleName(QStringLiteral("m_pBtnAdd"));
    m_cancelButton->setAccessibleName(QStringLiteral("m_pBtnCancel"));
    m_addButton->setObjectName(QStringLiteral("pushbutton"));
    m_cancelButton->setObjectName(QStringLiteral("pushbutton"));
    vertical->addLayout(buttons);

    m_nameLabel->setText(KVLanguage::text(kTextName));
    m_addressLabel->setText(KVLanguage::text(kTextAddress));
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    // These editions name the port the same way in every language.
    if (settings && (settings->isPexa || settings->isNimbi))
        m_portLabel->setText(QStringLiteral("Client Port"));
    else
        m_portLabel->setText(KVLanguage::text(kTextPort));
    m_userLabel->setText(KVLanguage::text(kTextUser));
    m_passwordLabel->setText(KVLanguage::text(kTextPassword));
    m_channelsLabel->setText(KVLanguage::text(kTextChannels));
    m_addButton->setText(KVLanguage::text(m_modify ? kTextModify : kTextAdd));
    m_cancelButton->setText(KVLanguage::text(kTextCancel));

    connect(m_addButton, &QPushButton::clicked, this, &Widget_Device_Add::addDevice);
    connect(m_cancelButton, &QPushButton::clicked, this, &Widget_Device_Add::cancel);
}

int Widget_Device_Add::addressKind(const QString& address)
{
    // Tested first, so a text with a dot is dotted whatever it starts with: "sn1.2" gives
    // DottedAddress, while "SN12" goes on and gives SerialNumber.
    if (address.contains(QLatin1Char('.')))
        return DottedAddress;
    if (address.left(2).compare(QLatin1String("sn"), Qt::CaseInsensitive) == 0)
        return SerialNumber;
    if (address.left(2).compare(QLatin1String("ai"), Qt::CaseInsensitive) == 0)
        return CloudAddress;
    if (address.left(3).compare(QLatin1String("CHA"), Qt::CaseInsensitive) == 0)
        return ChannelAddress;
    // A plain host name such as "recorder" ends here, and so does an empty text. validateInput
    // demands a port for this kind as it does for a dotted one.
    return OtherAddress;
}

void Widget_Device_Add::setAddressText(const QString& text)
{
    m_addressEdit->setText(text);
}

void Widget_Device_Add::setPortValue(int port)
{
    m_portEdit->setText(QString::number(port));
}

void Widget_Device_Add::setChannelCount(int count)
{
    m_channelsEdit->setText(QString::number(count));
}

void Widget_Device_Add::disableAddress()
{
    m_addressEdit->setEnabled(false);
}

void Widget_Device_Add::disablePort()
{
    m_portEdit->setEnabled(false);
}

void Widget_Device_Add::disableName()
{
    m_nameEdit->setEnabled(false);
}

void Widget_Device_Add::focusName()
{
    m_nameEdit->setFocus(Qt::OtherFocusReason);
}

// Reads the flag at the moment of the call, so a change of severalDevices has to come before it.
// In the several-devices mode the name field is disabled and could not take the focus.
void Widget_Device_Add::focusFirstField()
{
    (severalDevices ? m_userEdit : m_nameEdit)->setFocus(Qt::OtherFocusReason);
}

QString Widget_Device_Add::name() const
{
    return m_nameEdit->text();
}

QString Widget_Device_Add::userName() const
{
    return m_userEdit->text();
}

QString Widget_Device_Add::password() const
{
    return m_passwordEdit->text();
}

void Widget_Device_Add::refuse(QLineEdit* field, int textNumber)
{
    // The focus moves before the tip is shown, because Qt hides a visible tooltip when the focus
    // changes.
    field->setFocus(Qt::OtherFocusReason);
    QToolTip::showText(field->mapToGlobal(QPoint(0, 0)), KVLanguage::text(textNumber), field);
}

bool Widget_Device_Add::validateInput()
{
    const QString name = m_nameEdit->text();
    QString address = m_addressEdit->text();
    // Blanks go before the kind is decided, the duplicates are looked up and the address is
    // stored, so "sn 12" and "sn12" are one and the same address.
    address.remove(QLatin1Char(' '));
    const QString user = m_userEdit->text();
    const QString password = m_passwordEdit->text();
    const unsigned channels = m_channelsEdit->text().toUInt();
    int port = m_portEdit->text().toInt();

    const int kind = addressKind(address);
    // Done before the duplicate check and before the write, so that both work with 0 and not with
    // a typed port.
    if (kind == SerialNumber || kind == CloudAddress)
        port = 0;

    // The ID handed to the duplicate checks, so that a modified device can be told from the
    // others; -1 stands for a device being added.
    const qint64 self = m_modify ? m_device->ID : -1;
    KVDevicesModel* devices = Model_ServiceLocator::devicesModel();
    // The first failing check ends the run, so the user sees one message at a time, in this order.
    // In the several-devices mode the name and address fields are disabled and the rows supply
    // both, so none of these checks apply. Without a device list the two duplicate checks are
    // skipped.
    if (!severalDevices) {
        if (name.isEmpty()) {
            refuse(m_nameEdit, kTextNameEmpty);
            return false;
        }
        if (address.isEmpty()) {
            refuse(m_addressEdit, kTextAddressEmpty);
            return false;
        }
        if (devices && devices->isNameOrIdUsed(&self, name, true)) {
            refuse(m_nameEdit, kTextNameUsed);
            return false;
        }
        if (devices && devices->isAddressUsed(&self, address, port)) {
            refuse(m_addressEdit, kTextAddressUsed);
            return false;
        }
        // A ChannelAddress may come without a port, which stores 0, but a port typed for it is
        // kept. The text is tested rather than the number, so a typed 0 passes.
        if ((kind == DottedAddress || kind == OtherAddress) && m_portEdit->text().isEmpty()) {
            refuse(m_portEdit, kTextPortEmpty);
            return false;
        }
    }
    if (user.isEmpty()) {
        refuse(m_userEdit, kTextUserEmpty);
        return false;
    }

    // Reached only after the checks have passed, so a refusal leaves the working device unchanged.
    // When modifying, members not assigned here keep what the constructor copied.
    m_device->Name = name;
    m_device->User = user;
    m_device->Password = password;
    m_device->ChannelNum = channels;
    m_device->Address = address;
    m_device->Port = quint16(port);
    m_device->IDType = kind;
    m_device->DeviceID.clear();
    return true;
}

void Widget_Device_Add::addDevice()
{
    if (!validateInput())
        return;
    // release() leaves m_device null and makes the receiver the owner. This has to be the form's
    // last act, since validateInput writes through that pointer.
    Q_EMIT doneRequest(Accept, m_device.release());
}

void Widget_Device_Add::cancel()
{
    Q_EMIT doneRequest(Cancel, nullptr);
}

void Widget_Device_Add::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        addDevice();
    // Left unaccepted so that the shell still sees Escape.
    event->ignore();
}

std::unique_ptr<KVDevice> Widget_Device_Add::takeDevice(Dialog_Base& shell)
{
    QObject* result = shell.m_pResult;
    // Cleared so that the device has a single owner from here on. A result that is not a KVDevice
    // comes back as null.
    shell.m_pResult = nullptr;
    return std::unique_ptr<KVDevice>(qobject_cast<KVDevice*>(result));
}

KVDevice* Widget_Device_Add::addToList(std::unique_ptr<KVDevice> device)
{
    KVDevicesModel* devices = Model_ServiceLocator::devicesModel();
    // Only a return of 0 means the list took the pointer, and release() then gives up ours. On the
    // other paths the unique_ptr deletes the device as the function returns; a missing list counts
    // as a refusal.
    if (!device || !devices || devices->addDevice(device.get(), true) != 0)
        return nullptr;
    return device.release();
}

// The caller's rows are changed but never deleted or given to the list; the list gets separate
// copies. Cancelling returns before any row is touched.
void Widget_Device_Add::addFoundDevices(const QList<KVDevice*>& chosen, const QString& title, QWidget* parent)
{
    KVDevicesModel* devices = Model_ServiceLocator::devicesModel();
    if (chosen.isEmpty() || !devices)
        return;
    // Its fields are read after exec() has returned, so the body must live as long as the shell.
    auto* body = new Widget_Device_Add(nullptr, nullptr, true);
    Dialog_Base shell(body, title, parent);
    shell.raise();
    shell.activateWindow();
    if (chosen.size() == 1) {
        KVDevice* row = chosen.first();
        // The body was built in the several-devices mode. Switching the flag off makes
        // validateInput check the name, address and port as well, and it makes focusFirstField
        // choose the name.
        body->severalDevices = false;
        body->focusFirstField();
        body->setAddressText(row->Address);
        body->setPortValue(row->Port);
        body->setChannelCount(int(unsigned(row->ChannelNum)));
        body->disableAddress();
        body->disablePort();
        body->focusName();
        if (shell.exec() != Accept)
            return;
        // The dialog's own device is not wanted: the found row carries the address.
        takeDevice(shell);
        row->Name = body->name();
        row->User = body->userName();
        row->Password = body->password();
        auto device = std::make_unique<KVDevice>();
        *device = *row;
        addToList(std::move(device));
        return;
    }
    body->disableAddress();
    body->disableName();
    body->disablePort();
    body->focusFirstField();
    if (shell.exec() != Accept)
        return;
    // The returned pointer is dropped at once, which deletes the form's own device. In this mode
    // it holds no name or address and serves only as the sign of an accepted form.
    takeDevice(shell);
    QList<KVDevice*> copies;
    for (KVDevice* row : chosen) {
        row->User = body->userName();
        row->Password = body->password();
        // Gives each device a name of its own, as no name was typed: the name "Cam", the address
        // "A" and the port 8000 become "CamA:8000".
        row->Name = row->Name + row->Address + QLatin1Char(':') + QString::number(row->Port);
        auto* device = new KVDevice;
        *device = *row;
        copies.append(device);
    }
    devices->addDevices(copies);
    // The list keeps what it added; those it refused (already held) are ours.
    const QList<KVDevice*> held = devices->devices();
    for (KVDevice* device : std::as_const(copies)) {
        if (!held.contains(device))
            delete device;
    }
}
