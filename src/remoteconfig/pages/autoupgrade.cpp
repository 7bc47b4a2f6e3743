/*
 * Edits two settings bytes of a recorder's firmware check record and lets the operator start a
 * check by hand. loadParams and saveParams share m_record, where the bytes not shown travel back
 * unchanged. Detect runs separately: the click registers the page with its device and sends a
 * command, and the answer arrives later through showDetectResult, which may hand the device to the
 * router's upgrade list.
 */
#include "remoteconfig/pages/autoupgrade.h"

#include "devices/kvdevice.h"
#include "devices/kvdevicerouter.h"
#include "platform/adapter/qkvadapterconstants.h"
#include "platform/adapter/qkvosadapter.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/common/servedvalue.h"
#include "remoteconfig/frame/paramtracking.h"
#include "remoteconfig/frame/remoteconfigpage.h"
#include "remoteconfig/frame/remotesetwidget.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int AnswerNewFirmware = 1;
constexpr int AnswerUpgrading = 2;

} // namespace

void AutoUpgrade::install()
{
    // Replaces whatever factory was set for this index. The factory reads the device from the
    // frame, so it needs a frame that is not null.
    RemoteSetWidget::setPageFactory(RemoteConfigPage::AutoUpgrade, [](RemoteSetWidget* frame) -> ParamDlg* {
        auto* page = new AutoUpgrade(frame);
        page->setDevice(frame->device());
        return page;
    });
}

AutoUpgrade::AutoUpgrade(QWidget* parent)
    : ParamDlg(parent)
    , m_record(RecordSize, '\0')
{
    setObjectName(QStringLiteral("pageWidget"));
    m_pInfoLabel->setText(QStringLiteral("Auto-Upgrade"));

    auto* label = new QLabel(QStringLiteral("AutoUpgrade"), this);
    label->setFixedSize(115, 23);
    m_pModeList = new ParamTracking::ComboBox(this);
    m_pModeList->setFixedSize(135, 23);
    m_pCheckBox = new ParamTracking::CheckBox(this);
    m_pCheckBox->setText(QStringLiteral("check for update"));
    m_pDetectButton = new QPushButton(QStringLiteral("Detect"), this);
    m_pDetectButton->setFixedSize(120, 23);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(m_pInfoLabel);
    page->addSpacing(20);
    auto* row = new QHBoxLayout;
    row->addSpacing(8);
    row->addWidget(label);
    row->addSpacing(20);
    row->addWidget(m_pModeList);
    row->addStretch();
    page->addLayout(row);
    page->addSpacing(20);
    page->addWidget(m_pCheckBox);
    page->addSpacing(20);
    page->addWidget(m_pDetectButton);
    page->addStretch();

    connect(m_pDetectButton, &QPushButton::clicked, this, &AutoUpgrade::OnDetectBtnClicked);
}

AutoUpgrade::~AutoUpgrade() = default;

void AutoUpgrade::initPage()
{
    m_pModeList->clear();
    m_pModeList->addItem(QStringLiteral("Disable"));
    m_pModeList->addItem(QStringLiteral("Enable"));
    m_pCheckBox->setChecked(false);
}

int AutoUpgrade::loadParams()
{
    // Only a load that succeeded replaces the record.
    QByteArray served(RecordSize, '\0');
    // The record's first four bytes carry its own size, set before the query because this buffer
    // goes to the recorder as well as coming back.
    RecordFields::setU32(served, 0, RecordSize);
    const int result = ParamRequests::query(
        m_handle, ParamIdAutoUpgrade, nullptr, served.data(), RecordSize, nullptr, 0, 0);
    if (result != 0)
        return result;
    m_record = served;
    ServedValue::showChoice(m_pModeList, RecordFields::u8(m_record, ModeByte));
    // The raw byte is passed along with the checked state derived from it, and only the value 1
    // counts as checked: a served 2 shows an unchecked box.
    ServedValue::showSwitch(
        m_pCheckBox, RecordFields::u8(m_record, CheckByte), RecordFields::u8(m_record, CheckByte) == 1);
    // Set after the widgets have been filled, so the values put in by the load precede tracking.
    paramTrackingState().tracking = 1;
    setEnabled(true);
    return 0;
}

int AutoUpgrade::saveParams()
{
    // Refused before m_record is touched, so the record still holds what was loaded.
    if (!m_handle || !m_pContext)
        return 1;
    // Of the 88 bytes only 4 and 5 take the operator's choice and 0 to 3 the size; bytes 6 to 87
    // go back as the last successful load left them.
    RecordFields::setU8(m_record, ModeByte, quint8(ServedValue::choice(m_pModeList)));
    RecordFields::setU8(m_record, CheckByte, quint8(ServedValue::switchValue(m_pCheckBox)));
    RecordFields::setU32(m_record, 0, RecordSize);
    return ParamRequests::set(m_handle, ParamIdAutoUpgrade, m_record.constData(), nullptr, 0);
}

void AutoUpgrade::OnDetectBtnClicked()
{
    // Registered before the command goes out, so the device already knows the page when an answer
    // comes in.
    if (m_pDevice)
        m_pDevice->upgradePage = this;
    QKVAdapterSimpleCmd(m_handle, DetectCode, KVSimpleCmdSubscribeValue, 0, 0);
}

void AutoUpgrade::showDetectResult(int result)
{
    QString message;
    if (result == AnswerNewFirmware)
        message = QStringLiteral("New firmware update is available ! Do you want to upgrade?");
    else if (result == AnswerUpgrading)
        message = QStringLiteral("Remote upgrading...");
    else
        message = QStringLiteral("The current version is the latest.");
    auto* box = new Widget_ConfirmBox(message);
    Dialog_Base shell(box, QStringLiteral("Inform"), this);
    const int answer = shell.exec();
    // Only an offer of new firmware that was answered with 0 goes on. The device is tested after
    // exec() because the dialog runs its own event loop, in which the device may have been
    // destroyed; the QPointer is null then.
    if (result != AnswerNewFirmware || answer != 0 || !m_pDevice)
        return;
    if (KVDeviceRouter* router = KVDeviceRouter::instance())
        router->addUpgradeDevice(m_pDevice);
}
