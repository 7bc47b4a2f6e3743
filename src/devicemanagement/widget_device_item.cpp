/*
 * Draws one device as a card: a title bar with name, state icon and three buttons, above a list of
 * its channels that folds in and out. The title bar handles the mouse and keeps the selection
 * consistent through the owning page, which knows the current card; the card does the work on the
 * device itself. Rows of a real device stand for its channels in order, while rows of a virtual
 * device stand for members that each point at a channel of some real device, so a virtual device's
 * online state is worked out from its members. Dialogs opened here run their own event loop,
 * during which the device or the card can disappear, so pointers are checked again after each one.
 * Once detach() has run, the card holds neither device nor owner, and its methods have to cope
 * with null.
 */
#include "devicemanagement/widget_device_item.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devicemanagement/widget_device_add.h"
#include "devicemanagement/widget_device_items.h"
#include "devicemanagement/widget_devicemanagement.h"
#include "devices/kvchangepwdopener.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicelistrouter.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvgroupchannel.h"
#include "devices/kvvirtualchannel.h"
#include "users/kvcuruserright.h"
#include "users/kvusersmodel.h"
#include "widgets/dialog_base.h"
#include "widgets/kvitemdelegate.h"
#include "widgets/model_msghelper.h"
#include "widgets/widget_confirmbox.h"

#include <QEnterEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

namespace {
constexpr int kTextDeleteQuestion = 971;
constexpr int kTextDeleteTitle = 972;
constexpr int kTextNoDevice = 973;
constexpr int kTextNoOwner = 974;
constexpr int kTextDeleteBusy = 975;
constexpr int kTextModifyTitle = 976;
constexpr int kTextNotLoggedIn = 977;
constexpr int kTextRemote = 981;
constexpr int kTextChannel = 1481;
constexpr int kTextModify = 1620;
constexpr int kTextDelete = 1621;
constexpr int kTextPrompt = 1622;
constexpr int kTextChangeNotStored = 9531;

void showNote(int textNumber)
{
    // Without a helper instance the note is dropped silently; callers must not rely on the user
    // having seen it.
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(textNumber));
}

// Blocks in a nested event loop until the box is answered. Any ending other than Yes counts as a
// refusal, and callers must recheck their pointers afterwards.
bool confirmed(int textNumber, int titleNumber, QWidget* parent)
{
    auto* box = new Widget_ConfirmBox(KVLanguage::text(textNumber));
    Dialog_Base shell(box, KVLanguage::text(titleNumber), parent);
    shell.activateWindow();
    return shell.exec() == Yes;
}

QString iconPath(const char* name)
{
    return Model_ServiceLocator::iconPath(QLatin1String(name));
}

// Channel `number` of a real device is online: by its state table on a kind-3 device that
// has one, else by the device's login.
bool channelOnline(const KVDevice* device, int number)
{
    if (!device)
        return false;
    // The state table outranks the login: on such a device a channel without an entry, or with a
    // connectionState other than 2, is offline even while the device itself is logged in.
    if (device->deviceType == 3 && device->hasStatusTable()) {
        const KVChannelStatusEntry* entry = device->statusEntry(number);
        return entry && entry->connectionState == 2;
    }
    return device->status() == DEV_LOGIN;
}

// channelNo counts from 0 and is shown from 1: channel 0 of a device named Hall gives the word for
// channel followed by "(Hall_1)".
QString memberText(const KVDevice* realDevice, int channelNo)
{
    // A member whose recorder no longer exists has no device name to show.
    if (!realDevice)
        return KVLanguage::text(kTextChannel) + QString::number(channelNo + 1);
    return QStringLiteral("%1(%2_%3)")
        .arg(KVLanguage::text(kTextChannel), 0, QLatin1Char(' '))
        .arg(realDevice->Name, 0, QLatin1Char(' '))
        .arg(channelNo + 1, 0, 10, QLatin1Char(' '));
}

// The icon name rides along in the item so that what a channel shows can be read back.
void setChannelIcon(QListWidgetItem* item, bool online)
{
    const char* name = online ? "channel" : "channel-disconnect";
    item->setIcon(QIcon(iconPath(name)));
    item->setData(Qt::UserRole, QLatin1String(name));
}

bool canDeviceConfig(KVDevice* device)
{
    // With no device or no current user's rights to ask, the answer is no, so the buttons that
    // depend on it stay disabled.
    KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    return device && right && right->canDeviceConfig(device);
}

bool canDeviceOP()
{
    KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    return right && right->canDeviceOP();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Widget_Device_Item_TitleBar

Widget_Device_Item_TitleBar::Widget_Device_Item_TitleBar(Widget_Device_Items* owner, QWidget* card)
    : QFrame(card)
    , m_owner(owner)
    , m_card(qobject_cast<Widget_Device_Item*>(card))
{
    // The card builds this bar inside its own constructor body, where qobject_cast already sees it
    // as a Widget_Device_Item; for any other parent m_card is null, and the methods that need the
    // card do nothing.
    setObjectName(QStringLiteral("Widget_Device_Item_TitleBar"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setFixedHeight(Widget_Device_Item::TitleHeight);
    setBaseSize(0, 30);
    auto* row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    m_pInfo = new QLabel(this);
    m_pInfo->setObjectName(QStringLiteral("m_pInfo"));
    m_pName = new QLabel(this);
    m_pName->setObjectName(QStringLiteral("m_pName"));
    row->addWidget(m_pInfo);
    row->addWidget(m_pName);
    row->addSpacerItem(new QSpacerItem(90, 21, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The buttons start hidden and appear only while the pointer is over the bar, see enterEvent()
    // and leaveEvent(). The card gives them their icons and connects them.
    auto button = [this, row](const char* name, int tipNumber) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(35, 25);
        b->setToolTip(KVLanguage::text(tipNumber));
        b->hide();
        row->addWidget(b);
        return b;
    };
    M_pModity = button("M_pModity", kTextModify);
    M_pDelete = button("M_pDelete", kTextDelete);
    m_pControl = button("m_pControl", kTextRemote);
    setProperty("selected", false);
    // The tip can be set this early because the card fills its m_device in the initialiser list,
    // before it creates the bar.
    updateToolTip();
}

void Widget_Device_Item_TitleBar::updateToolTip()
{
    KVDevice* device = m_card ? m_card->device() : nullptr;
    if (!device)
        return;
    // A device without an address, whatever its kind, is described by name and channel count
    // instead, such as "Hall(4)".
    if (!device->Address.isEmpty())
        setToolTip(device->Address + QLatin1Char(':') + QString::number(device->Port));
    else
        setToolTip(device->Name + QLatin1Char('(') + QString::number(unsigned(device->ChannelNum))
            + QLatin1Char(')'));
}

void Widget_Device_Item_TitleBar::setDeviceState(KVDevice* device)
{
    if (!device)
        return;
    // A status outside the three cases leaves name null, and the icon and stateIcon property then
    // keep their previous values; the tip is refreshed in any case.
    const char* name = nullptr;
    int height = 15;
    switch (device->status()) {
    case DEV_LOGIN:
        name = "device";
        height = 25;
        break;
    case DEV_LOGOUT:
        name = "device-logout";
        break;
    case DEV_OFFLINE:
        name = "device-offline";
        break;
    }
    if (name) {
        m_pInfo->setPixmap(QPixmap(iconPath(name)).scaledToHeight(height, Qt::SmoothTransformation));
        // A pixmap cannot tell which icon it came from, so the name is kept beside it.
        m_pInfo->setProperty("stateIcon", QLatin1String(name));
    }
    updateToolTip();
}

// Makes the card current by its title, with no channel chosen. The old current card is cleared
// first, and that may be this same card: clicking the title of a card with a highlighted channel
// drops that channel. The property must therefore be set to true after the clearing, not before.
void Widget_Device_Item_TitleBar::selectItem()
{
    if (!m_owner || !m_card)
        return;
    if (Widget_Device_Item* current = m_owner->currentItem()) {
        current->clearChannelSelection();
        current->unselectTitle();
    }
    m_owner->setCurrentItem(m_card);
    setProperty("selected", true);
    // Changing a dynamic property does not restyle a widget by itself; unpolish and polish make
    // the style evaluate property selectors again.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

// Makes the card current by one of its channels. The title highlight goes, and a different card
// that was current loses its channel too, so two cards do not both appear selected. This card's
// own list is left alone, as it holds the row just clicked.
void Widget_Device_Item_TitleBar::itemClickedResponse(QListWidgetItem* item)
{
    if (!m_owner || !m_card)
        return;
    if (Widget_Device_Item* current = m_owner->currentItem()) {
        current->unselectTitle();
        if (current != m_card)
            current->clearChannelSelection();
    }
    m_owner->setCurrentItem(m_card);
    if (item)
        m_card->channelList()->setCurrentItem(item);
}

void Widget_Device_Item_TitleBar::mousePressEvent(QMouseEvent* event)
{
    // Qt delivers a press before a double click, so a card is already selected by the time its
    // list is folded or unfolded.
    selectItem();
    QFrame::mousePressEvent(event);
}

void Widget_Device_Item_TitleBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_card)
        m_card->showDevice();
    QFrame::mouseDoubleClickEvent(event);
}

void Widget_Device_Item_TitleBar::enterEvent(QEnterEvent* event)
{
    M_pModity->show();
    M_pDelete->show();
    m_pControl->show();
    QFrame::enterEvent(event);
}

void Widget_Device_Item_TitleBar::leaveEvent(QEvent* event)
{
    M_pModity->hide();
    M_pDelete->hide();
    m_pControl->hide();
    QFrame::leaveEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Widget_Device_Item

Widget_Device_Item::Widget_Device_Item(KVDevice* device, Widget_Device_Items* owner, QWidget* parent)
    : QWidget(parent)
    , m_device(device)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("Widget_Device_Item"));
    setWindowTitle(QStringLiteral("Form"));
    // The bar must exist before fillChannels() runs, since that writes both the name label and the
    // state icon, which belong to the bar.
    m_titleBar = new Widget_Device_Item_TitleBar(owner, this);
    m_layout = new QVBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("verticalLayout"));
    m_layout->setSpacing(0);
    m_layout->insertWidget(0, m_titleBar);
    m_layout->setContentsMargins(Margin, Margin, Margin, Margin);
    // These are second pointers to the bar's own children, not further widgets; the bar stays
    // their parent.
    M_pModity = m_titleBar->M_pModity;
    M_pDelete = m_titleBar->M_pDelete;
    m_pControl = m_titleBar->m_pControl;
    m_pName = m_titleBar->m_pName;
    m_pControl->setEnabled(false);
    M_pModity->setIcon(QIcon(iconPath("modify")));
    M_pDelete->setIcon(QIcon(iconPath("delete")));
    // The icon set may lack "control"; the page's remote-configuration icon stands in then.
    const QString control = iconPath("control");
    m_pControl->setIcon(QIcon(QFile::exists(control) ? control : iconPath("remote-config")));

    m_channelList = new QListWidget(this);
    m_channelList->setObjectName(QStringLiteral("realDevChannelList"));
    m_channelList->setItemDelegate(new KvItemDelegate(m_channelList));
    m_channelList->setIconSize(QSize(25, 25));
    // The rows alone make up the list's height: no frame, no scroll bars.
    m_channelList->setFrameShape(QFrame::NoFrame);
    m_channelList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_channelList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fillChannels(m_device, true);
    const int channels = m_device ? int(unsigned(m_device->ChannelNum)) : 0;
    // The full list height is fixed even while the list is hidden, because show() adds it to the
    // collapsed height. Without a device it is 0.
    m_channelList->setFixedHeight(channels * RowHeight);
    m_layout->insertWidget(1, m_channelList);
    showName();
    m_channelList->setVisible(false);
    setFixedHeight(collapsedHeight());
    updateRights();

    // Rights belong to the logged-in user, so the buttons are evaluated again whenever that user
    // changes.
    if (KVUsersModel* users = Model_ServiceLocator::usersModel())
        connect(users, &KVUsersModel::curUserChangeSingal, this, &Widget_Device_Item::curuserChangeRes);
    connect(M_pDelete, &QPushButton::clicked, this, &Widget_Device_Item::deleteDevice);
    connect(M_pModity, &QPushButton::clicked, this, &Widget_Device_Item::modifyDevice);
    connect(m_pControl, &QPushButton::clicked, this, &Widget_Device_Item::deviceRemoteConfig);
    // Row clicks go to the title bar rather than the card because the bar holds the selection
    // logic that spans cards.
    connect(m_channelList, &QListWidget::itemClicked, m_titleBar,
        &Widget_Device_Item_TitleBar::itemClickedResponse);
}

Widget_Device_Item::~Widget_Device_Item() = default;

void Widget_Device_Item::detach()
{
    // Disconnecting needs the old pointer, so it comes before the fields are cleared. Afterwards
    // neither device nor user signals reach the card, and the bar, left without an owner, ignores
    // selection clicks.
    if (m_device)
        disconnect(m_device, nullptr, this, nullptr);
    if (KVUsersModel* users = Model_ServiceLocator::usersModel())
        disconnect(users, nullptr, this, nullptr);
    m_device = nullptr;
    m_owner = nullptr;
    m_titleBar->setOwner(nullptr);
}

int Widget_Device_Item::collapsedHeight() const
{
    return TitleHeight + 2 * Margin;
}

void Widget_Device_Item::showName()
{
    if (!m_device)
        return;
    m_pName->setText(m_device->Name + QLatin1Char('(') + QString::number(unsigned(m_device->ChannelNum))
        + QLatin1Char(')'));
}

void Widget_Device_Item::paintEvent(QPaintEvent*)
{
    // A QWidget subclass does not paint a style sheet's background or border by itself; drawing
    // PE_Widget makes them appear.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// A virtual device is excluded even when its status is DEV_LOGIN, because that status only says
// that some member is online.
bool Widget_Device_Item::remoteAllowed() const
{
    return m_device && !m_device->IsVirtualDevice && m_device->status() == DEV_LOGIN
        && canDeviceConfig(m_device);
}

void Widget_Device_Item::updateRights()
{
    // Modify and delete hang on the user's general device right, while remote configuration asks
    // for the right on this very device and for a login as well.
    const bool op = canDeviceOP();
    M_pModity->setEnabled(op);
    M_pDelete->setEnabled(op);
    m_pControl->setEnabled(remoteAllowed());
}

void Widget_Device_Item::curuserChangeRes()
{
    updateRights();
}

bool Widget_Device_Item::event(QEvent* event)
{
    // The status may have changed since the button was last set, so it is read afresh when the
    // pointer enters. Leaving ends the wait for a login result started by modifyDevice(); a login
    // that succeeds later is picked up by the next Enter.
    if (event->type() == QEvent::Enter)
        m_pControl->setEnabled(remoteAllowed());
    else if (event->type() == QEvent::Leave && m_device)
        disconnect(m_device, &KVDevice::loginSuccessful, this, &Widget_Device_Item::deviceLoginStatus);
    return QWidget::event(event);
}

void Widget_Device_Item::deviceLoginStatus(bool loggedIn)
{
    if (!m_device || m_device->IsVirtualDevice)
        return;
    // Uses the signal's own result rather than status(), and still asks for the right, which may
    // have changed since the connection was made.
    m_pControl->setEnabled(loggedIn && canDeviceConfig(m_device));
}

// With create set, a row is made for each channel and the list must be empty beforehand; otherwise
// the existing rows are rewritten in place, stopping at the first missing one. Row r is channel r
// of a real device, or member r of a virtual one.
void Widget_Device_Item::fillChannels(KVDevice* device, bool create)
{
    if (!device)
        return;
    const int channels = int(unsigned(device->ChannelNum));
    bool anyOnline = false;
    for (int r = 0; r < channels; ++r) {
        QListWidgetItem* item = create ? new QListWidgetItem : m_channelList->item(r);
        if (!item)
            break;
        bool online = false;
        QString text;
        if (device->IsVirtualDevice) {
            const KVVirtualChannel* member = device->virtualChannelAt(r);
            const KVDevice* real = member ? member->realDevice : nullptr;
            online = real && channelOnline(real, member->ChannelNo);
            // A missing member falls back to the row number: row 2 is then labelled as channel 3
            // and shown offline.
            text = memberText(real, member ? member->ChannelNo : r);
        } else {
            online = channelOnline(device, r);
            text = KVLanguage::text(kTextChannel) + QString::number(r + 1);
        }
        anyOnline = anyOnline || online;
        setChannelIcon(item, online);
        item->setText(text);
        item->setSizeHint(QSize(RowHeight, RowHeight));
        if (create)
            m_channelList->insertItem(r, item);
    }
    // This only ever raises a virtual device to DEV_LOGIN; going back to DEV_LOGOUT is left to
    // refreshVirtualChannels(). It has to precede setDeviceState(), which picks the icon from the
    // status.
    if (device->IsVirtualDevice && anyOnline)
        device->setStatus(DEV_LOGIN);
    showName();
    m_titleBar->setDeviceState(device);
}

// Takes the place of QWidget::show(), which is not virtual: called on a Widget_Device_Item it
// unfolds the list, called through a QWidget pointer it shows the widget. With 3 channels the
// height becomes TitleHeight + 2 * Margin + 3 * RowHeight.
void Widget_Device_Item::show()
{
    m_channelList->setVisible(true);
    setFixedHeight(collapsedHeight() + m_channelList->height());
    expanded = true;
}

// Also hides the QWidget method of the same name: the card itself stays visible and shrinks to its
// title.
void Widget_Device_Item::hide()
{
    m_channelList->setVisible(false);
    setFixedHeight(collapsedHeight());
    expanded = false;
}

void Widget_Device_Item::showDevice()
{
    if (expanded)
        hide();
    else
        show();
}

void Widget_Device_Item::select()
{
    m_titleBar->selectItem();
}

void Widget_Device_Item::clearChannelSelection()
{
    // Leaves the current row at -1, which selectedChannel() reports as no channel.
    m_channelList->setCurrentItem(nullptr);
    m_channelList->setCurrentRow(-1);
}

void Widget_Device_Item::unselectTitle()
{
    m_titleBar->setProperty("selected", false);
    m_titleBar->style()->unpolish(m_titleBar);
    m_titleBar->style()->polish(m_titleBar);
    m_titleBar->update();
}

void Widget_Device_Item::modifyDevice()
{
    if (!m_device)
        return;
    // Virtual devices are not edited in this dialog; whoever listens to the signal opens theirs.
    if (m_device->IsVirtualDevice) {
        Q_EMIT modifyVirtualDeviceRequest();
        return;
    }
    KVDevicesModel* devices = Model_ServiceLocator::devicesModel();
    // Read before the dialog runs, since the login state can change while it is open.
    const bool wasLoggedIn = m_device->status() == DEV_LOGIN;
    auto* body = new Widget_Device_Add(m_device);
    Dialog_Base shell(body, KVLanguage::text(kTextModifyTitle), this);
    shell.raise();
    shell.activateWindow();
    body->focusName();
    // The device, or this card, may go while the dialog is open (a device event, another page).
    QPointer<KVDevice> guard(m_device);
    QPointer<Widget_Device_Item> self(this);
    if (shell.exec() != Accept)
        return;
    std::unique_ptr<KVDevice> copy = Widget_Device_Add::takeDevice(shell);
    // guard covers a deleted device, self a deleted card, and m_device a card that was detached
    // while both still exist.
    if (!copy || !guard || !self || !m_device || !devices)
        return;
    KVDevice* device = m_device;
    // Decides whether remote configuration stays usable. A device that was logged in and keeps its
    // user and password stays enabled; after a changed password, for example, the button is off
    // until loginSuccessful reports true.
    if (!canDeviceConfig(device)) {
        m_pControl->setEnabled(false);
    } else if (wasLoggedIn && copy->User == device->User && copy->Password == device->Password) {
        m_pControl->setEnabled(true);
    } else {
        m_pControl->setEnabled(false);
        // Connected before modifyDevice() is called, so that a login result arriving during that
        // call is not missed.
        connect(device, &KVDevice::loginSuccessful, this, &Widget_Device_Item::deviceLoginStatus);
    }
    // The edited copy is only lent: it is destroyed when this method returns.
    devices->modifyDevice(copy.get());
}

void Widget_Device_Item::deleteDevice()
{
    // As with editing, removal of a virtual device is left to the listener of the signal, and no
    // question is asked here.
    if (m_device && m_device->IsVirtualDevice) {
        Q_EMIT deleteVirtualDeviceRequest(m_device);
        return;
    }
    QPointer<Widget_Device_Item> self(this);
    if (!confirmed(kTextDeleteQuestion, kTextDeleteTitle, this) || !self)
        return;
    // detach() may have run while the question was open, so m_device is examined only after the
    // answer.
    if (!m_device) {
        showNote(kTextNoDevice);
        return;
    }
    KVDevice* device = m_device;
    QPointer<KVDevice> guard(device);
    KVDeviceListRouter* views = KVDeviceListRouter::instance();
    // A device in use costs a second confirmation, whose event loop again makes it necessary to
    // check both card and device.
    if (views && views->isDeviceBusy(device)) {
        if (!confirmed(kTextDeleteBusy, kTextPrompt, this) || !self || !guard)
            return;
    }
    if (!m_owner) {
        showNote(kTextNoOwner);
        return;
    }
    // The owner takes this card away (it is deleted from the event loop, after this slot);
    // nothing of the card is used from here on.
    m_owner->deleteDeviceResponse(device);
    if (KVDevicesModel* devices = Model_ServiceLocator::devicesModel()) {
        // Uses the local pointer, because the card's own fields are off limits after the owner's
        // response.
        QList<KVDevice*> list { device };
        devices->removeDevices(&list, true);
    }
}

void Widget_Device_Item::deviceRemoteConfig()
{
    if (!m_device)
        return;
    // The button's state can lag behind the device, so the login is checked again at the click.
    if (m_device->status() != DEV_LOGIN) {
        showNote(kTextNotLoggedIn);
        return;
    }
    if (!KVChangePwdOpener::clearToOpen(m_device, KVChangePwdOpener::DeviceCardTexts))
        return;
    Widget_DeviceManagement::openRemoteConfig(m_device);
}

void Widget_Device_Item::refresh()
{
    if (!m_device)
        return;
    m_titleBar->setDeviceState(m_device);
    const int channels = int(unsigned(m_device->ChannelNum));
    // Rows are rebuilt only when their number is wrong: with 4 rows and a ChannelNum of 6 the list
    // is emptied and filled with 6. With equal numbers the rows are updated in place, which keeps
    // the current row. A ChannelNum of 0 does not trigger a rebuild.
    if (channels > 0 && m_channelList->count() != channels) {
        const bool wasExpanded = expanded;
        m_channelList->setVisible(false);
        m_channelList->clear();
        m_channelList->setIconSize(QSize(25, 25));
        fillChannels(m_device, true);
        m_channelList->setFixedHeight(channels * RowHeight);
        m_layout->removeWidget(m_channelList);
        m_layout->insertWidget(1, m_channelList);
        showName();
        // Either call recomputes the card's fixed height, which would otherwise still match the
        // old number of rows.
        if (wasExpanded)
            show();
        else
            hide();
        return;
    }
    fillChannels(m_device, false);
}

// Called with the real device whose state changed. Only its rows are rewritten, but all members
// are examined, because the status depends on them together: if recorder A drops while a member on
// B is online, A's rows go offline and the virtual device stays DEV_LOGIN. A null realDevice
// recomputes the status alone.
void Widget_Device_Item::refreshVirtualChannels(KVDevice* realDevice)
{
    if (!m_device || !m_device->IsVirtualDevice)
        return;
    bool anyOnline = false;
    const QList<KVVirtualChannel*> members = m_device->virtualChannels();
    for (int r = 0; r < members.size(); ++r) {
        const KVVirtualChannel* member = members.at(r);
        const bool online = member->realDevice && channelOnline(member->realDevice, member->ChannelNo);
        anyOnline = anyOnline || online;
        if (realDevice && member->realDevice == realDevice) {
            if (QListWidgetItem* item = m_channelList->item(r)) {
                setChannelIcon(item, online);
                item->setText(memberText(realDevice, member->ChannelNo));
            }
        }
    }
    m_device->setStatus(anyOnline ? DEV_LOGIN : DEV_LOGOUT);
    m_titleBar->setDeviceState(m_device);
}

void Widget_Device_Item::applyVirtualDeviceEdits(KVDevice* device, KVDevice* editedCopy)
{
    if (!device || !editedCopy)
        return;
    // Works only on its two arguments and touches none of the card's widgets; applyVirtualDevice()
    // brings the card up to date afterwards.
    const bool stored = device->applyVirtualEdits(editedCopy);
    // Stored or not, the dialog's edit is over: its marks and name must not ride along with a
    // later removal (a real device's channels dropped) or the next edit.
    device->renamePending = false;
    for (KVVirtualChannel* member : device->virtualChannels())
        member->markedForRemoval = false;
    if (!stored) {
        // Nothing of the edit was stored, so the device keeps its members and name.
        if (Model_MsgHelper* helper = Model_MsgHelper::instance())
            helper->showMessage(device->Name + KVLanguage::text(kTextChangeNotStored));
    }
}

void Widget_Device_Item::applyVirtualDevice(KVDevice* editedCopy)
{
    if (!m_device || !editedCopy)
        return;
    // Must be read before the edits are applied, since applyVirtualDeviceEdits() resets the flag
    // whether or not the change was stored.
    const bool rename = m_device->renamePending;
    applyVirtualDeviceEdits(m_device, editedCopy);
    // The name that was stored: a refused rename leaves the old one.
    if (rename)
        m_pName->setText(QStringLiteral("%1(%2)")
                             .arg(m_device->Name, 0, QLatin1Char(' '))
                             .arg(unsigned(m_device->ChannelNum), 0, 10, QLatin1Char(' ')));
    refresh();
}

// Returns true when the matches equal ChannelNum, meaning the virtual device would be left empty;
// nothing is removed then, the marks stay set, and the caller has to deal with the device. With 2
// of 4 channels matching, those 2 are removed, the card is refreshed and the result is false. The
// devices in the list are dereferenced, so they must not be deleted yet.
bool Widget_Device_Item::dropChannelsOf(const QList<KVDevice*>& removed)
{
    if (!m_device || !m_device->IsVirtualDevice)
        return false;
    // The device list has already unhooked the members of a device it removed (their
    // realDevice is null by then), so members are matched by the device's ID as well.
    int matches = 0;
    for (KVVirtualChannel* member : m_device->virtualChannels()) {
        for (const KVDevice* device : removed) {
            if (!device)
                continue;
            // An ID of -1 is never compared, as unrelated devices and members could share it.
            if (member->realDevice == device || (device->ID != -1 && member->RealDeviceID == device->ID)) {
                member->markedForRemoval = true;
                ++matches;
            }
        }
    }
    if (matches == 0)
        return false;
    if (matches == int(unsigned(m_device->ChannelNum)))
        return true;
    m_device->removeMarkedVirtualChannels();
    refresh();
    return false;
}

KVGroupChannel* Widget_Device_Item::selectedChannel() const
{
    // Builds a new object on each call that nothing here keeps, so the caller must take it over.
    // Null means that no row is current or that a virtual row has no member.
    const int row = m_channelList->currentRow();
    if (!m_device || row < 0 || !m_channelList->currentItem())
        return nullptr;
    if (!m_device->IsVirtualDevice) {
        auto* channel = new KVGroupChannel;
        channel->NO = ushort(row);
        channel->device = m_device;
        return channel;
    }
    const KVVirtualChannel* member = m_device->virtualChannelAt(row);
    if (!member)
        return nullptr;
    auto* channel = new KVGroupChannel;
    // The number is the channel on the real device, not the row: if row 0 holds channel 6 of Hall,
    // NO is 6 and device is Hall. device is null when the member's real device is gone, so callers
    // must check it.
    channel->NO = ushort(member->ChannelNo);
    channel->VirtualChID = member->ID;
    channel->device = member->realDevice;
    channel->virtualDevice = m_device;
    channel->inVirtualDevice = true;
    return channel;
}
