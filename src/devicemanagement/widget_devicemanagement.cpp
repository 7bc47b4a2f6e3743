/*
 * Builds a table of devices with its row of buttons and runs a dialog for each action. Selection
 * changes, user changes and login signals decide which buttons are enabled, while the methods that
 * open dialogs read the selection or current row when they run. Rows on screen belong to the sort
 * proxy, so they are mapped to the device list before a device is looked up. Changes go to the
 * shared device list, and the page keeps no copy of them. Without a device list the table has no
 * proxy, and the lookups return nothing.
 */
#include "devicemanagement/widget_devicemanagement.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devicemanagement/widget_device_add.h"
#include "devicemanagement/widget_device_online.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicesmodel.h"
#include "users/kvcuruserright.h"
#include "users/kvusersmodel.h"
#include "widgets/dialog_base.h"
#include "widgets/kvtableview.h"
#include "widgets/model_msghelper.h"
#include "widgets/qlinedelegate.h"
#include "widgets/widget_confirmbox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcDevicePage, "kv.devicemanagement")

namespace {
constexpr int kTextAdd = 933;
constexpr int kTextAddOnline = 934;
constexpr int kTextRemote = 935;
constexpr int kTextNoRight = 937;
constexpr int kTextModifyTitle = 938;
constexpr int kTextDeleteQuestion = 939;
constexpr int kTextQuestionTitle = 940;
constexpr int kTextNotLoggedIn = 941;
constexpr int kTextModify = 1620;
constexpr int kTextDelete = 1621;

// The function-local static is created on first use, so an opener can be installed before a page
// exists. All pages share it.
Widget_DeviceManagement::RemoteConfigOpener& remoteConfigOpener()
{
    static Widget_DeviceManagement::RemoteConfigOpener opener;
    return opener;
}

void showNote(int textNumber)
{
    // Without a message helper the note is dropped silently.
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(textNumber));
}
} // namespace

Widget_DeviceManagement::Widget_DeviceManagement(QWidget* parent)
    : QWidget(parent)
    , m_parentWindow(parent)
{
    // The widgets must exist before the connections below, and the table gets its selection model
    // only when buildForm sets a model on it.
    buildForm();
    connect(m_pBtnAdd, &QPushButton::clicked, this, &Widget_DeviceManagement::addDevice);
    connect(m_pBtnOnlineDevice, &QPushButton::clicked, this, &Widget_DeviceManagement::showOnlineDevice);
    connect(m_pBtnModify, &QPushButton::clicked, this, &Widget_DeviceManagement::modifyDevice);
    connect(m_pBtnDelete, &QPushButton::clicked, this, &Widget_DeviceManagement::deleteDevice);
    connect(m_pBtnRemote, &QPushButton::clicked, this, &Widget_DeviceManagement::remoteConfiguration);
    // A double-click does not pass through the Modify button, so its disabled state gives no
    // protection here; modifyDevice checks the right itself.
    connect(m_table, &QAbstractItemView::doubleClicked, this, &Widget_DeviceManagement::modifyDevice);
    if (m_table->selectionModel()) {
        connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Widget_DeviceManagement::selectionChangedResponse);
    }
    if (KVUsersModel* users = Model_ServiceLocator::usersModel())
        connect(users, &KVUsersModel::curUserChangeSingal, this, &Widget_DeviceManagement::curuserChangeRes);
    applyDeviceRight();
}

Widget_DeviceManagement::~Widget_DeviceManagement() = default;

void Widget_DeviceManagement::setRemoteConfigOpener(RemoteConfigOpener opener)
{
    remoteConfigOpener() = std::move(opener);
}

// Checks only for a null device and an installed opener; calling an empty std::function would
// throw. The login state is left to the caller, as remoteConfiguration does it.
void Widget_DeviceManagement::openRemoteConfig(KVDevice* device)
{
    if (device && remoteConfigOpener())
        remoteConfigOpener()(device);
    else
        qCDebug(lcDevicePage) << "no remote configuration dialog installed";
}

void Widget_DeviceManagement::buildForm()
{
    setObjectName(QStringLiteral("Widget_DeviceManagement"));
    resize(921, 510);
    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setSpacing(6);
    vertical->setContentsMargins(6, 10, 6, 4);
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    vertical->addLayout(buttons);

    auto button = [this, buttons](const char* name, int textNumber, const char* icon) {
        auto* b = new QPushButton(KVLanguage::text(textNumber), this);
        // The buttons share one object name, so the accessible name is what distinguishes them.
        b->setAccessibleName(QLatin1String(name));
        b->setObjectName(QStringLiteral("pushbutton"));
        b->setFixedHeight(25);
        b->setIconSize(QSize(18, 18));
        b->setIcon(QIcon(Model_ServiceLocator::iconPath(QLatin1String(icon))));
        buttons->addWidget(b);
        return b;
    };
    m_pBtnAdd = button("m_pBtnAdd", kTextAdd, "add");
    m_pBtnOnlineDevice = button("m_pBtnOnlineDevice", kTextAddOnline, "add-online-device");
    m_pBtnModify = button("m_pBtnModify", kTextModify, "modify");
    m_pBtnDelete = button("m_pBtnDelete", kTextDelete, "delete");
    m_pBtnRemote = button("m_pBtnRemote", kTextRemote, "remote-config");
    buttons->addSpacerItem(new QSpacerItem(18, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_table = new KvTableView(this);
    m_table->setObjectName(QStringLiteral("m_pDeviceTable"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(28);
    m_table->setIconSize(QSize(25, 25));
    // A view does not take ownership of its delegate, so the table is passed as parent to have it
    // deleted along with the table.
    m_table->setItemDelegate(new QLineDelegate(m_table));
    vertical->addWidget(m_table);

    if (KVDevicesModel* devices = Model_ServiceLocator::devicesModel()) {
        m_proxy = new QSortFilterProxyModel(this);
        m_proxy->setSourceModel(devices);
        m_table->setModel(m_proxy);
        // Sorting starts off: the rows keep the device list's order until a header is clicked.
        m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        // Enabling sorting sorts at once by the header's current indicator, so the indicator has
        // to be cleared to -1 before this call.
        m_table->setSortingEnabled(true);
        const int widths[] = { 70, 220, 130, 90, 50 };
        // The column count limits the loop as well: a model with three columns gets 70, 220 and
        // 130. The last column stretches, so its width follows the space left over.
        for (int column = 0; column < 5 && column < m_proxy->columnCount(); ++column)
            m_table->setColumnWidth(column, widths[column]);
    }
    m_pBtnModify->setEnabled(false);
    m_pBtnDelete->setEnabled(false);
    m_pBtnRemote->setEnabled(false);
}

bool Widget_DeviceManagement::canDeviceOP() const
{
    // A missing rights object counts as no permission, here and in canConfigure.
    KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    return right && right->canDeviceOP();
}

bool Widget_DeviceManagement::canConfigure(KVDevice* device) const
{
    KVCurUserRight* right = Model_ServiceLocator::curUserRight();
    return device && right && right->canDeviceConfig(device);
}

void Widget_DeviceManagement::applyDeviceRight()
{
    const bool allowed = canDeviceOP();
    m_pBtnAdd->setEnabled(allowed);
    m_pBtnOnlineDevice->setEnabled(allowed);
    // Modify and Delete are only switched off here. Switching them on also needs a selection,
    // which selectionChangedResponse handles.
    if (!allowed) {
        m_pBtnModify->setEnabled(false);
        m_pBtnDelete->setEnabled(false);
    }
}

// Maps each selected row through the proxy. If sorting shows device list row 4 at the top,
// selecting the top row yields 4, not 0.
QList<int> Widget_DeviceManagement::selectedDeviceRows() const
{
    QList<int> rows;
    if (!m_proxy || !m_table->selectionModel())
        return rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows.append(m_proxy->mapToSource(index).row());
    return rows;
}

KVDevice* Widget_DeviceManagement::currentDevice() const
{
    KVDevicesModel* devices = Model_ServiceLocator::devicesModel();
    if (!m_proxy || !devices)
        return nullptr;
    // Without a current row the index is invalid and maps to an invalid source index, which the
    // next check turns into null.
    const QModelIndex source = m_proxy->mapToSource(m_table->currentIndex());
    if (!source.isValid() || source.row() >= devices->rowCount())
        return nullptr;
    return devices->deviceAt(source.row());
}

void Widget_DeviceManagement::selectionChangedResponse(const QItemSelection&, const QItemSelection&)
{
    const int selected
        = m_table->selectionModel() ? int(m_table->selectionModel()->selectedRows().size()) : 0;
    // Modify and Remote work on one device, so they need exactly one selected row, while Delete
    // accepts several. With three rows selected only Delete stays enabled.
    if (selected == 1) {
        m_pBtnModify->setEnabled(true);
        m_pBtnDelete->setEnabled(true);
        KVDevice* device = currentDevice();
        // Remote needs the configuration right for this device and a logged-in state; it does not
        // depend on canDeviceOP.
        m_pBtnRemote->setEnabled(device && canConfigure(device) && device->status() == DEV_LOGIN);
    } else {
        m_pBtnDelete->setEnabled(selected > 0);
        m_pBtnModify->setEnabled(false);
        m_pBtnRemote->setEnabled(false);
    }
    // Runs last so that a missing right overrides whatever the selection enabled above.
    if (!canDeviceOP()) {
        m_pBtnDelete->setEnabled(false);
        m_pBtnModify->setEnabled(false);
    }
}

void Widget_DeviceManagement::curuserChangeRes()
{
    m_table->clearSelection();
    applyDeviceRight();
    // Clearing an empty selection emits no signal, so the buttons are also switched off directly
    // rather than relying on selectionChangedResponse.
    m_pBtnDelete->setEnabled(false);
    m_pBtnModify->setEnabled(false);
}

void Widget_DeviceManagement::watchLogin(KVDevice* device)
{
    // The same device can be watched repeatedly, for example after two password changes. The
    // unique connection keeps the slot from running several times per signal.
    connect(device, &KVDevice::loginSuccessful, this, &Widget_DeviceManagement::deviceLoginStatus,
        Qt::UniqueConnection);
}

void Widget_DeviceManagement::addDevice()
{
    auto* body = new Widget_Device_Add(nullptr);
    Dialog_Base shell(body, KVLanguage::text(kTextAdd), this);
    shell.activateWindow();
    shell.raise();
    body->focusName();
    if (shell.exec() != Accept)
        return;
    KVDevice* added = Widget_Device_Add::addToList(Widget_Device_Add::takeDevice(shell));
    if (!added)
        return;
    // Remote stays off after adding until the new device reports its login through watchLogin.
    m_pBtnRemote->setEnabled(false);
    if (canConfigure(added))
        watchLogin(added);
}

void Widget_DeviceManagement::modifyDevice()
{
    if (!canDeviceOP()) {
        showNote(kTextNoRight);
        return;
    }
    KVDevice* device = currentDevice();
    KVDevicesModel* devices = Model_ServiceLocator::devicesModel();
    if (!device || !devices)
        return;
    // Taken before the dialog opens, since the state may change while it is running.
    const bool wasLoggedIn = device->status() == DEV_LOGIN;
    auto* body = new Widget_Device_Add(device);
    Dialog_Base shell(body, KVLanguage::text(kTextModifyTitle), this);
    shell.raise();
    shell.activateWindow();
    body->focusName();
    // The device may be deleted while the dialog is open (a device event, another window).
    QPointer<KVDevice> guard(device);
    if (shell.exec() != Accept)
        return;
    std::unique_ptr<KVDevice> copy = Widget_Device_Add::takeDevice(shell);
    // The guard turns null if the device was deleted during exec; the raw pointer must not be used
    // before this check.
    if (!copy || !guard)
        return;
    if (canConfigure(device)) {
        m_pBtnRemote->setEnabled(true);
        // A logged-in device keeps Remote enabled when, say, only its name changed. With a new
        // user or password, or without a login beforehand, the button waits for the login signal.
        if (!wasLoggedIn || copy->User != device->User || copy->Password != device->Password) {
            m_pBtnRemote->setEnabled(false);
            watchLogin(device);
        }
    } else {
        m_pBtnRemote->setEnabled(false);
    }
    // Comes last because the comparison above needs the device's old user and password, and the
    // login signal should be connected before the change is applied.
    devices->modifyDevice(copy.get());
}

void Widget_DeviceManagement::deleteDevice()
{
    KVDevicesModel* devices = Model_ServiceLocator::devicesModel();
    if (!devices || !m_proxy)
        return;
    auto* box = new Widget_ConfirmBox(KVLanguage::text(kTextDeleteQuestion));
    Dialog_Base shell(box, KVLanguage::text(kTextQuestionTitle), this);
    shell.activateWindow();
    if (shell.exec() != Yes)
        return;
    // The selection is read after the confirmation, so it is the one in force when the user
    // agreed. The indexes are built on the device list, not on the proxy.
    QList<QModelIndex> rows;
    for (int row : selectedDeviceRows())
        rows.append(devices->index(row, 0));
    devices->deleteDevices(&rows);
}

void Widget_DeviceManagement::remoteConfiguration()
{
    KVDevice* device = currentDevice();
    if (!device)
        return;
    // Checked again on the click, because the device may have logged out since the button was
    // enabled.
    if (device->status() != DEV_LOGIN) {
        showNote(kTextNotLoggedIn);
        return;
    }
    if (remoteConfigOpener())
        remoteConfigOpener()(device);
    else
        qCDebug(lcDevicePage) << "no remote configuration dialog installed";
}

void Widget_DeviceManagement::showOnlineDevice()
{
    auto* search = new Widget_Device_Online;
    Dialog_Base searchShell(search, KVLanguage::text(kTextQuestionTitle), this);
    searchShell.activateWindow();
    if (searchShell.exec() == Accept)
        Widget_Device_Add::addFoundDevices(search->chosenDevices, KVLanguage::text(kTextAdd), this);
    // Runs after a cancelled dialog too, and only once the chosen devices have been handled, as
    // they are row objects of the search's model.
    search->stopSearch();
}

void Widget_DeviceManagement::deviceLoginStatus(bool b)
{
    m_pBtnRemote->setEnabled(b);
}
