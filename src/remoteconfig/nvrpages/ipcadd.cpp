#include "remoteconfig/nvrpages/ipcadd.h"

#include "common/kvlanguage.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/nvrpages/ipcchannelrecord.h"
#include "widgets/model_msghelper.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* formLabel(QWidget* parent, const char* name, int text)
{
    auto* label = new QLabel(KVLanguage::text(text), parent);
    label->setObjectName(QLatin1String(name));
    label->setMinimumSize(150, 23);
    return label;
}

template <typename Field> Field* formField(QWidget* parent, const char* name)
{
    auto* field = new Field(parent);
    field->setObjectName(QLatin1String(name));
    field->setMinimumSize(180, 23);
    return field;
}

} // namespace

IPCAdd::IPCAdd(QWidget* parent)
    : Widget_DialogBase(parent)
{
    setFixedSize(364, 217);
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setVerticalSpacing(10);
    m_pLabIP = formLabel(this, "m_pLabIP", 175);
    m_pEditIP = formField<QLineEdit>(this, "m_pEditIP");
    m_pLabPort = formLabel(this, "m_pLabPort", 176);
    m_pEditPort = formField<QLineEdit>(this, "m_pEditPort");
    m_pEditPort->setValidator(new QIntValidator(0, 65535, m_pEditPort));
    m_pLabProtocol = formLabel(this, "m_pLabProtocol", 184);
    m_pComProtocol = formField<QComboBox>(this, "m_pComProtocol");
    m_pComProtocol->addItem(KVLanguage::text(1698));
    m_pComProtocol->addItem(KVLanguage::text(1699));
    m_pLabName = formLabel(this, "m_pLabName", 45);
    m_pEditName = formField<QLineEdit>(this, "m_pEditName");
    m_pEditName->setMaxLength(32);
    m_pLabPwd = formLabel(this, "m_pLabPwd", 46);
    m_pEditPwd = formField<QLineEdit>(this, "m_pEditPwd");
    m_pEditPwd->setMaxLength(32);
    m_pEditPwd->setEchoMode(QLineEdit::Password);
    form->addRow(m_pLabIP, m_pEditIP);
    form->addRow(m_pLabPort, m_pEditPort);
    form->addRow(m_pLabProtocol, m_pComProtocol);
    form->addRow(m_pLabName, m_pEditName);
    form->addRow(m_pLabPwd, m_pEditPwd);
    outer->addLayout(form);
    auto* buttons = new QHBoxLayout;
    m_pBtnOK = new QPushButton(KVLanguage::text(1487), this);
    m_pBtnOK->setObjectName(QStringLiteral("m_pBtnOK"));
    m_pBtnOK->setFixedSize(135, 23);
    m_pBtnCancel = new QPushButton(KVLanguage::text(1488), this);
    m_pBtnCancel->setObjectName(QStringLiteral("m_pBtnCancel"));
    m_pBtnCancel->setFixedSize(135, 23);
    buttons->addStretch();
    buttons->addWidget(m_pBtnOK);
    buttons->addStretch();
    buttons->addWidget(m_pBtnCancel);
    buttons->addStretch();
    outer->addLayout(buttons);
    connect(m_pBtnOK, &QPushButton::clicked, this, &IPCAdd::OnClickOk);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &IPCAdd::OnClickCancel);
}

void IPCAdd::setRecordList(const QList<QByteArray>& records, int channel)
{
    m_records = records;
    m_channel = channel;
}

void IPCAdd::OnClickOk()
{
    const QString problem
        = ipcEntryProblem(m_pEditIP->text(), nullptr, m_pEditPort->text(), m_records, m_channel);
    if (!problem.isEmpty()) {
        Model_MsgHelper::instance()->showMessage(problem);
        return;
    }
    QByteArray record = IpcChannelRecord::blank();
    RecordFields::setText(record, IpcChannelRecord::OffsetAddress, IpcChannelRecord::AddressWidth,
        normalizedAddress(m_pEditIP->text().trimmed()));
    RecordFields::setI32(record, IpcChannelRecord::OffsetPort, m_pEditPort->text().trimmed().toInt());
    RecordFields::setU8(
        record, IpcChannelRecord::OffsetProtocol, quint8(qMax(0, m_pComProtocol->currentIndex())));
    RecordFields::setText(
        record, IpcChannelRecord::OffsetUser, IpcChannelRecord::CredentialWidth, m_pEditName->text());
    RecordFields::setText(
        record, IpcChannelRecord::OffsetPassword, IpcChannelRecord::CredentialWidth, m_pEditPwd->text());
    Q_EMIT doneRequest(Accept, new IpcRecordResult(record));
}

void IPCAdd::OnClickCancel()
{
    Q_EMIT doneRequest(Cancel, nullptr);
}
