/*
 * Searches the LAN for recorders, lists them in a table and lets the user pick some or change the
 * network settings of one. startSearch() empties the old results and starts the library's search,
 * whose answers arrive in customEvent(): one per recorder, then one without payload that ends the
 * search. A found recorder is kept twice, as a full record in m_records and as a row of the online
 * model, and findRecord() leads from the row back to the record. select() leaves the picked rows
 * in chosenDevices and closes with Accept; a double click opens the settings form, and a
 * successful change starts a new search.
 */
#include "devicemanagement/widget_device_online.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "devicemanagement/widget_device_modify.h"
#include "devices/kvdevice.h"
#include "devices/kvdevicesmodel.h"
#include "devices/kvonlinedevicesmodel.h"
#include "platform/adapter/kvdeviceevent.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvadapterrecords.h"
#include "platform/adapter/qkvosadapter.h"
#include "widgets/dialog_base.h"
#include "widgets/kvtableview.h"
#include "widgets/model_msghelper.h"
#include "widgets/qlinedelegate.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>

Q_LOGGING_CATEGORY(lcLanSearch, "kv.devicemanagement.lansearch")

namespace {
constexpr int kTextSettingsTitle = 933;
constexpr int kTextHeading = 985;
constexpr int kTextRefresh = 986;
constexpr int kTextExit = 987;
constexpr int kTextSelect = 988;
constexpr int kTextAddress = 990;
constexpr int kTextPort = 991;
constexpr int kTextNetMask = 992;
constexpr int kTextMac = 993;
constexpr int kTextWebPort = 994;
constexpr int kTextName = 995;
constexpr int kTextChannels = 996;
constexpr int kTextVersion = 997;
constexpr int kTextSecondName = 998;
constexpr int kTextAllHeld = 999;
constexpr int kTextNothingSelected = 1000;
constexpr int kTextApplied = 645;
constexpr int kTextApplyFailed = 1768;

void showNote(int textNumber)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(textNumber));
}

// False also when there are no settings. It selects both the label in buildForm() and the name
// shown for a clicked row, so the two agree.
bool isObrant()
{
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    return settings && settings->isObrant;
}
} // namespace

Widget_Device_Online::Widget_Device_Online(QWidget* parent)
    : Widget_DialogBase(parent)
{
    buildForm();
    connect(m_btnRefresh, &QPushButton::clicked, this, &Widget_Device_Online::refresh);
    connect(m_btnExit, &QPushButton::clicked, this, &Widget_Device_Online::exitOnLineDevice);
    connect(m_btnSelect, &QPushButton::clicked, this, &Widget_Device_Online::select);
    connect(m_table, &QAbstractItemView::clicked, this, &Widget_Device_Online::selectionChangedResponse);
    connect(m_table, &QAbstractItemView::doubleClicked, this, &Widget_Device_Online::ModifyDeviceInfo);
    // The first search starts at once. It needs the finished form, since it clears fields and
    // disables buttons.
    refresh();
}

Widget_Device_Online::~Widget_Device_Online()
{
    // The search was given this widget's address, so it has to end before the widget does.
    stopSearch();
    clearRecords();
}

void Widget_Device_Online::buildForm()
{
    setObjectName(QStringLiteral("Widget_Device_Online"));
    setFixedSize(770, 486);

    m_table = new KvTableView(this);
    m_table->setAccessibleName(QStringLiteral("OnlineTableView"));
    m_table->setObjectName(QStringLiteral("OnlineTableView"));
    m_table->setGeometry(13, 7, 500, 427);
    m_table->setFixedSize(500, 427);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setShowGrid(false);
    m_table->horizontalHeader()->setDefaultSectionSize(100);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setStretchLastSection(true);

    m_heading = new QLabel(KVLanguage::text(kTextHeading), this);
    m_heading->setObjectName(QStringLiteral("label_5"));
    m_heading->setGeometry(520, 10, 131, 16);

    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("layoutWidget"));
    area->setGeometry(530, 31, 213, 387);
    auto* form = new QFormLayout(area);
    form->setObjectName(QStringLiteral("formLayout"));
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setVerticalSpacing(24);
    form->setContentsMargins(0, 0, 0, 0);
    auto row = [area, form](int textNumber, const char* editName, QLabel** label = nullptr) {
        auto* text = new QLabel(KVLanguage::text(textNumber), area);
        auto* edit = new QLineEdit(area);
        edit->setEnabled(false);
        edit->setAccessibleName(QLatin1String(editName));
        edit->setObjectName(QStringLiteral("lineedit"));
        form->addRow(text, edit);
        if (label)
            *label = text;
        return edit;
    };
    m_edtIP = row(kTextAddress, "m_pEdtIP");
    m_port = row(kTextPort, "m_pPort");
    m_netMask = row(kTextNetMask, "m_pNetMask");
    m_mac = row(kTextMac, "m_pMac");
    m_iePort = row(kTextWebPort, "m_pIEPort");
    m_devName = row(isObrant() ? kTextSecondName : kTextName, "m_pDevName", &m_nameLabel);
    m_channelNum = row(kTextChannels, "m_pChannelNum");
    m_version = row(kTextVersion, "m_pVersion");

    m_btnRefresh = new QPushButton(KVLanguage::text(kTextRefresh), this);
    m_btnRefresh->setGeometry(15, 450, 501, 25);
    m_btnRefresh->setAccessibleName(QStringLiteral("m_pBtnRefresh"));
    m_btnSelect = new QPushButton(KVLanguage::text(kTextSelect), this);
    m_btnSelect->setGeometry(520, 450, 141, 25);
    m_btnSelect->setAccessibleName(QStringLiteral("m_pBtnSelect"));
    m_btnExit = new QPushButton(KVLanguage::text(kTextExit), this);
    m_btnExit->setGeometry(667, 450, 91, 25);
    m_btnExit->setAccessibleName(QStringLiteral("m_pBtnExit"));
    for (QPushButton* button : { m_btnRefresh, m_btnSelect, m_btnExit }) {
        button->setObjectName(QStringLiteral("pushbutton"));
        button->setAutoDefault(false);
    }
}

void Widget_Device_Online::clearRecords()
{
    // Pointers returned by findRecord(), m_edited among them, are dead after this.
    qDeleteAll(m_records);
    m_records.clear();
}

void Widget_Device_Online::clearDetails()
{
    for (QLineEdit* edit :
        { m_edtIP, m_port, m_netMask, m_mac, m_iePort, m_devName, m_channelNum, m_version })
        edit->clear();
}

void Widget_Device_Online::stopSearch()
{
    // This check and the reset below let the destructor, startSearch() and searchFinished() call
    // this whether or not a search is held.
    if (!m_handle)
        return;
    QKVAdapterStopSearch(m_handle);
    m_handle = nullptr;
}

void Widget_Device_Online::startSearch()
{
    clearDetails();
    clearRecords();
    // The list points to devices of the online model, so it is emptied before the model is.
    chosenDevices.clear();
    if (KVOnlineDevicesModel* model = Model_ServiceLocator::onlineDevicesModelRetranslated())
        model->clear();
    // Both stay off until searchFinished(), so the user can neither restart the search nor choose
    // while rows still come in.
    m_btnRefresh->setEnabled(false);
    m_btnSelect->setEnabled(false);
    // A search still held would go on adding its rows to the list of the new one.
    stopSearch();
    KVSearchDevRequest request { this, this };
    m_handle = QKVAdapterSearchDev(&request);
}

void Widget_Device_Online::refresh()
{
    startSearch();
}

void Widget_Device_Online::exitOnLineDevice()
{
    Q_EMIT doneRequest(Yes, nullptr);
}

void Widget_Device_Online::customEvent(QEvent* event)
{
    // Only the library's search answers; any other event is nobody's found device.
    if (event->type() != QEvent::Type(KVEventLanSearch))
        return Widget_DialogBase::customEvent(event);
    auto* answer = dynamic_cast<KVDeviceEvent*>(event);
    if (!answer)
        return;
    if (!answer->payload()) {
        searchFinished();
        return;
    }
    const FoundDeviceInfo* found = answer->payloadAs<FoundDeviceInfo>();
    // A record too short to be read as FoundDeviceInfo is logged and dropped; the search goes on.
    if (!found) {
        qCDebug(lcLanSearch) << "found-device record too short:" << answer->length();
        return;
    }
    // Devices that report no channels are left out of both the records and the model.
    if (found->channelCount == 0)
        return;
    m_btnRefresh->setEnabled(false);
    m_btnSelect->setEnabled(false);
    m_records.append(new OnlineDeviceInfo(OnlineDeviceInfo::fromFound(*found)));
    if (KVOnlineDevicesModel* model = Model_ServiceLocator::onlineDevicesModelRetranslated())
        model->addFoundDevice(found);
}

void Widget_Device_Online::searchFinished()
{
    m_btnRefresh->setEnabled(true);
    m_btnSelect->setEnabled(true);
    stopSearch();
    KVOnlineDevicesModel* model = Model_ServiceLocator::onlineDevicesModelRetranslated();
    if (!model)
        return;
    // The table gets its model at the first finished search. Later searches reuse it and do not
    // pile up delegates.
    if (m_table->model() != model) {
        m_table->setModel(model);
        m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_table->setItemDelegate(new QLineDelegate(m_table));
        m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    // setModel() gives the table a new selection model, so the pointer is read after it. select()
    // takes a null pointer as nothing selected.
    m_selection = m_table->selectionModel();
}

OnlineDeviceInfo* Widget_Device_Online::findRecord(const QModelIndex& index) const
{
    KVOnlineDevicesModel* model = Model_ServiceLocator::onlineDevicesModel();
    KVDevice* row = model ? model->deviceAt(index) : nullptr;
    if (!row)
        return nullptr;
    // Matched by content, not by row number, so the order of records and rows does not matter.
    // Address, port and channel count must all agree; of two equal records the first is returned.
    for (OnlineDeviceInfo* record : m_records) {
        if (record->address == row->Address && record->port == row->Port
            && record->channelCount == qint32(unsigned(row->ChannelNum)))
            return record;
    }
    return nullptr;
}

void Widget_Device_Online::selectionChangedResponse(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const OnlineDeviceInfo* record = findRecord(index);
    if (!record)
        return;
    m_channelNum->setText(QString::number(quint32(record->channelCount)));
    m_devName->setText(isObrant() ? record->altName : record->name);
    m_edtIP->setText(record->address);
    m_iePort->setText(record->webPort);
    m_mac->setText(record->mac);
    m_netMask->setText(record->netMask);
    m_port->setText(QString::number(record->port));
    m_version->setText(record->version);
    // setText leaves the cursor at the end, and a field narrower than its text then shows only
    // the tail: a version string reads from its start.
    for (QLineEdit* edit :
        { m_edtIP, m_port, m_netMask, m_mac, m_iePort, m_devName, m_channelNum, m_version })
        edit->setCursorPosition(0);
}

void Widget_Device_Online::select()
{
    KVOnlineDevicesModel* model = Model_ServiceLocator::onlineDevicesModel();
    // Rows can be found only with a model, so the loops below use it without a check.
    const QModelIndexList rows = m_selection && model ? m_selection->selectedRows() : QModelIndexList();
    if (rows.isEmpty()) {
        showNote(kTextNothingSelected);
        return;
    }
    KVDevicesModel* devices = Model_ServiceLocator::devicesModel();
    int held = 0;
    for (const QModelIndex& index : rows) {
        KVDevice* row = model->deviceAt(index);
        if (row && devices && devices->isDuplicate(row, false))
            ++held;
    }
    // Refused only if all selected rows are already held. With three rows and two of them held,
    // the dialog closes and chosenDevices gets all three, so sorting out the duplicates is left to
    // the receiver.
    if (held == rows.size()) {
        showNote(kTextAllHeld);
        return;
    }
    chosenDevices.clear();
    for (const QModelIndex& index : rows) {
        // These are the pointers the online model returns, not copies made here, and the next
        // search empties the list.
        if (KVDevice* row = model->deviceAt(index))
            chosenDevices.append(row);
    }
    Q_EMIT doneRequest(Accept, nullptr);
}

void Widget_Device_Online::ModifyDeviceInfo(const QModelIndex& index)
{
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    if (!index.isValid() || !settings || !settings->isGalvo)
        return;
    OnlineDeviceInfo* record = findRecord(index);
    if (!record)
        return;
    m_edited = record;
    // The form writes into the record itself, so the old values are saved first. The old address
    // is also kept apart, because the request needs it at a time when the record already holds the
    // new one.
    m_backup = *record;
    m_currentAddress = record->address;
    m_applyFailed = false;

    auto* body = new widget_device_modify(nullptr, record);
    Dialog_Base shell(body, KVLanguage::text(kTextSettingsTitle), this);
    // The shell lives on the stack, so this pointer is valid only while exec() runs;
    // sendModifyInfo() uses it to close the form.
    m_modifyShell = &shell;
    connect(body, &widget_device_modify::ModifyClicked, this, &Widget_Device_Online::sendModifyInfo);
    shell.activateWindow();
    shell.raise();
    const int result = shell.exec();
    m_modifyShell = nullptr;
    // The record is gone when a successful apply started a new search.
    if (result == Cancel && m_applyFailed && m_records.contains(m_edited))
        *m_edited = m_backup;
    m_edited = nullptr;
}

void Widget_Device_Online::sendModifyInfo(void* RspInfo)
{
    if (!RspInfo)
        return;
    const auto* info = static_cast<const OnlineDeviceInfo*>(RspInfo);
    const KVNewDevInfoRequest request = packNewDevInfoRequest(*info, m_currentAddress);
    const int result = QKVAdapterSetNewDevInfo(&request);
    // Only the low byte of the result decides: 1 is a success, 0x100 a failure. On failure the
    // form stays open, and another try uses the same m_currentAddress.
    if ((result & 0xff) == 0) {
        m_applyFailed = true;
        showNote(kTextApplyFailed);
        return;
    }
    // Clears the mark of an earlier failed try, so that ModifyDeviceInfo() does not put the backup
    // back when the form closes.
    m_applyFailed = false;
    m_edited = nullptr;
    // This deletes the record, so info must not be read from here on.
    startSearch();
    showNote(kTextApplied);
    if (m_modifyShell) {
        // The form's Modify() is still running further up the call stack. The shell outlives this
        // call, because ModifyDeviceInfo() leaves its scope only after exec() has returned.
        if (auto* body = m_modifyShell->findChild<widget_device_modify*>())
            body->cancel();
    }
}
