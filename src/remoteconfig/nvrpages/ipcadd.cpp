/*
 * Builds the form for entering a camera by hand and turns its fields into one channel record. OK
 * passes the typed address to ipcEntryProblem; if that returns a text, the text is shown and the
 * slot returns without ending the dialog. Otherwise a blank record is filled from the fields and
 * leaves through doneRequest with Accept, to be written by the page that opened the dialog.
 */
#include "remoteconfig/nvrpages/ipcadd.h"

#include "common/kvlanguage.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/nvrpages/ipcchannelrecord.h"
#include "remoteconfig/nvrpages/ipcdialogform.h"
#include "widgets/model_msghelper.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

IPCAdd::IPCAdd(QWidget* parent)
    : Widget_DialogBase(parent)
{
    setFixedSize(364, 217);
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setVerticalSpacing(10);
    m_pLabIP = ipcFormLabel(this, "m_pLabIP", 175);
    m_pEditIP = ipcFormField<QLineEdit>(this, "m_pEditIP");
    m_pLabPort = ipcFormLabel(this, "m_pLabPort", 176);
    m_pEditPort = ipcFormField<QLineEdit>(this, "m_pEditPort");
    m_pLabProtocol = ipcFormLabel(this, "m_pLabProtocol", 184);
    m_pComProtocol = ipcFormField<QComboBox>(this, "m_pComProtocol");
    // The order of the two items matters: OnClickOk stores the combo's index as the protocol byte,
    // so the first item writes 0 and the second 1.
    m_pComProtocol->addItem(KVLanguage::text(1698));
    m_pComProtocol->addItem(KVLanguage::text(1699));
    m_pLabName = ipcFormLabel(this, "m_pLabName", 45);
    m_pEditName = ipcFormField<QLineEdit>(this, "m_pEditName");
    m_pEditName->setMaxLength(32);
    m_pLabPwd = ipcFormLabel(this, "m_pLabPwd", 46);
    m_pEditPwd = ipcFormField<QLineEdit>(this, "m_pEditPwd");
    m_pEditPwd->setMaxLength(32);
    m_pEditPwd->setEchoMode(QLineEdit::Password);
    form->addRow(m_pLabIP, m_pEditIP);
    form->addRow(m_pLabPort, m_pEditPort);
    form->addRow(m_pLabProtocol, m_pComProtocol);
    form->addRow(m_pLabName, m_pEditName);
    form->addRow(m_pLabPwd, m_pEditPwd);
    outer->addLayout(form);
    outer->addLayout(ipcDialogButtons(this, m_pBtnOK, m_pBtnCancel));
    connect(m_pBtnOK, &QPushButton::clicked, this, &IPCAdd::OnClickOk);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &IPCAdd::OnClickCancel);
}

void IPCAdd::OnClickOk()
{
    const QString address = m_pEditIP->text();
    const QString problem = ipcEntryProblem(&address, {});
    if (!problem.isEmpty()) {
        Model_MsgHelper::instance()->showMessage(problem);
        return;
    }
    QByteArray record = IpcChannelRecord::blank();
    RecordFields::setText(record, IpcChannelRecord::OffsetAddress, IpcChannelRecord::AddressWidth,
        normalizedAddress(m_pEditIP->text().trimmed()));
    // toInt gives 0 for empty or non-numeric text, so such a port is stored as 0.
    RecordFields::setI32(record, IpcChannelRecord::OffsetPort, m_pEditPort->text().trimmed().toInt());
    // currentIndex is -1 when nothing is selected; without qMax the cast would turn that into 255.
    RecordFields::setU8(
        record, IpcChannelRecord::OffsetProtocol, quint8(qMax(0, m_pComProtocol->currentIndex())));
    RecordFields::setText(
        record, IpcChannelRecord::OffsetUser, IpcChannelRecord::CredentialWidth, m_pEditName->text());
    RecordFields::setText(
        record, IpcChannelRecord::OffsetPassword, IpcChannelRecord::CredentialWidth, m_pEditPwd->text());
    // The result object is handed over with the signal; IPCamera::runRecordDialog takes it from
    // the shell and deletes it.
    Q_EMIT doneRequest(Accept, new IpcRecordResult(record));
}

void IPCAdd::OnClickCancel()
{
    Q_EMIT doneRequest(Cancel, nullptr);
}
