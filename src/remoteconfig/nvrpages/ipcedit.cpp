/*
 * Edits one channel record in a dialog and hands the changed bytes back. The constructor builds
 * the widgets and showRecord() fills them, remembering the shown texts in m_shown. On OK the
 * entries are compared with those texts, a changed address is checked, and only then are the edits
 * written into m_record, the dialog's own copy. The result leaves through doneRequest with Accept,
 * or with Cancel and no record. Fields without an edit keep the bytes they came with.
 */
#include "remoteconfig/nvrpages/ipcedit.h"

#include "common/kvlanguage.h"
#include "remoteconfig/common/recordfields.h"
#include "remoteconfig/nvrpages/alarmpagecontrols.h"
#include "remoteconfig/nvrpages/ipcchannelrecord.h"
#include "remoteconfig/nvrpages/ipcdialogform.h"
#include "widgets/model_msghelper.h"

#include <QComboBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

IPCEdit::IPCEdit(const QByteArray& record, QWidget* parent)
    : Widget_DialogBase(parent)
    , m_record(record)
{
    // The fixed offsets used below reach far into the record, so a short one is padded with zeros
    // and a long one cut before anything reads it.
    if (m_record.size() != IpcChannelRecord::Size)
        m_record.resize(IpcChannelRecord::Size, '\0');
    setFixedSize(358, 355);
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setVerticalSpacing(10);
    m_pLabChannel = ipcFormLabel(this, "m_pLabChannel", 1481);
    m_pEditChannel = ipcFormField<QLineEdit>(this, "m_pEditChannel");
    m_pEditChannel->setReadOnly(true);
    // The alias and its position pass through unchanged: kept, hidden, out of the form.
    m_pLabChAlias = ipcFormLabel(this, "m_pLabChAlias", 189);
    m_pEditChAlias = ipcFormField<QLineEdit>(this, "m_pEditChAlias");
    // One character less than the 36-byte field, as for user and password below.
    m_pEditChAlias->setMaxLength(35);
    m_pLabAliasPos = ipcFormLabel(this, "m_pLabAliasPos", 190);
    m_pComAliasPos = ipcFormField<QComboBox>(this, "m_pComAliasPos");
    for (int text : { 197, 198, 199, 200, 201 })
        m_pComAliasPos->addItem(KVLanguage::text(text));
    for (QWidget* hidden : { static_cast<QWidget*>(m_pLabChAlias), static_cast<QWidget*>(m_pEditChAlias),
             static_cast<QWidget*>(m_pLabAliasPos), static_cast<QWidget*>(m_pComAliasPos) })
        hidden->hide();
    m_pLabIP = ipcFormLabel(this, "m_pLabIP", 175);
    m_pEditIP = ipcFormField<QLineEdit>(this, "m_pEditIP");
    m_pLabNetmask = ipcFormLabel(this, "m_pLabNetmask", 181);
    m_pEditNetmask = ipcFormField<QLineEdit>(this, "m_pEditNetmask");
    m_pLabPort = ipcFormLabel(this, "m_pLabPort", 176);
    m_pEditPort = ipcFormField<QLineEdit>(this, "m_pEditPort");
    m_pEditPort->setValidator(new QIntValidator(0, 65535, m_pEditPort));
    m_pLabProtocol = ipcFormLabel(this, "m_pLabProtocol", 184);
    m_pComProtocol = ipcFormField<QComboBox>(this, "m_pComProtocol");
    const QList<int> protocols = ipcProtocolTextNumbers();
    // Each entry carries its protocol code as item data, and lookups go by that code rather than
    // by the text shown. Code 4, for instance, shows text 195.
    for (int code = 0; code < protocols.size(); ++code)
        m_pComProtocol->addItem(KVLanguage::text(protocols.at(code)), code);
    m_pLabName = ipcFormLabel(this, "m_pLabName", 45);
    m_pEditUser = ipcFormField<QLineEdit>(this, "m_pEditUser");
    m_pEditUser->setMaxLength(35);
    m_pLabPwd = ipcFormLabel(this, "m_pLabPwd", 46);
    m_pEditPwd = ipcFormField<QLineEdit>(this, "m_pEditPwd");
    m_pEditPwd->setMaxLength(35);
    m_pEditPwd->setEchoMode(QLineEdit::Password);
    form->addRow(m_pLabChannel, m_pEditChannel);
    form->addRow(m_pLabIP, m_pEditIP);
    form->addRow(m_pLabNetmask, m_pEditNetmask);
    form->addRow(m_pLabPort, m_pEditPort);
    form->addRow(m_pLabProtocol, m_pComProtocol);
    form->addRow(m_pLabName, m_pEditUser);
    form->addRow(m_pLabPwd, m_pEditPwd);
    outer->addLayout(form);
    outer->addLayout(ipcDialogButtons(this, m_pBtnOK, m_pBtnCancel));
    // activated fires for the operator's choice only, not for setCurrentIndex(), so filling the
    // form leaves the flag alone. It also fires when the entry already shown is picked again,
    // which is how the first entry can be confirmed for a record with an unlisted protocol.
    connect(m_pComProtocol, &QComboBox::activated, this, [this] { m_protocolPicked = true; });
    connect(m_pBtnOK, &QPushButton::clicked, this, &IPCEdit::OnClickOk);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &IPCEdit::OnClickCancel);
    // Comes last because it fills widgets created above, the hidden ones included.
    showRecord();
}

// Has to be called before OK is clicked for the address check to see what the channels hold. The
// edited channel's own record counts among them.
void IPCEdit::setRecordList(const QList<QByteArray>& records)
{
    m_records = records;
}

void IPCEdit::showRecord()
{
    // Channels count from 0 in the mask and from 1 on screen: mask 0x4 is channel 2 and shows as
    // 3. An empty mask shows as 1.
    m_pEditChannel->setText(
        KVLanguage::text(1479) + QString::number(IpcChannelRecord::channelOf(m_record) + 1));
    m_pEditChAlias->setText(
        RecordFields::text(m_record, IpcChannelRecord::OffsetAlias, IpcChannelRecord::TextWidth));
    const int position = RecordFields::u8(m_record, IpcChannelRecord::OffsetAliasPosition);
    // A position the list lacks shows blank and goes back as it came.
    m_pComAliasPos->setCurrentIndex(position < m_pComAliasPos->count() ? position : -1);
    m_pEditIP->setText(IpcChannelRecord::address(m_record));
    m_pEditNetmask->setText(IpcChannelRecord::netmaskText(m_record));
    m_pEditPort->setText(QString::number(RecordFields::i32(m_record, IpcChannelRecord::OffsetPort)));
    const int entry
        = m_pComProtocol->findData(int(RecordFields::u8(m_record, IpcChannelRecord::OffsetProtocol)));
    m_pComProtocol->setCurrentIndex(entry < 0 ? 0 : entry);
    m_pEditUser->setText(
        RecordFields::text(m_record, IpcChannelRecord::OffsetUser, IpcChannelRecord::CredentialWidth));
    m_pEditPwd->setText(
        RecordFields::text(m_record, IpcChannelRecord::OffsetPassword, IpcChannelRecord::CredentialWidth));
    // Taken from the widgets rather than the record, so what a widget does to a text is not
    // mistaken for an edit: a 36-character user name cut to 35 by the length limit still compares
    // equal on OK. The order must match the members of m_shown.
    m_shown = { m_pEditChAlias->text(), m_pEditIP->text(), m_pEditNetmask->text(), m_pEditPort->text(),
        m_pEditUser->text(), m_pEditPwd->text() };
}

// Checks first and writes afterwards, so a refused address leaves m_record untouched and the
// dialog open with its entries for another try.
void IPCEdit::OnClickOk()
{
    const QString address = m_pEditIP->text();
    const QString netmask = m_pEditNetmask->text();
    const QString port = m_pEditPort->text();
    const bool addressEdited = address != m_shown.address;
    const bool netmaskEdited = netmask != m_shown.netmask;
    const bool portEdited = port != m_shown.port;
    // Only what the operator changed is checked and written.
    const QString problem = ipcEntryProblem(addressEdited ? &address : nullptr, m_records);
    if (!problem.isEmpty()) {
        Model_MsgHelper::instance()->showMessage(problem);
        return;
    }
    if (m_pEditChAlias->text() != m_shown.alias)
        RecordFields::setText(
            m_record, IpcChannelRecord::OffsetAlias, IpcChannelRecord::TextWidth, m_pEditChAlias->text());
    RecordFields::setU8(m_record, IpcChannelRecord::OffsetAliasPosition,
        AlarmControls::entryOf(
            m_pComAliasPos, RecordFields::u8(m_record, IpcChannelRecord::OffsetAliasPosition)));
    if (addressEdited)
        RecordFields::setText(m_record, IpcChannelRecord::OffsetAddress, IpcChannelRecord::AddressWidth,
            normalizedAddress(address.trimmed()));
    if (netmaskEdited)
        IpcChannelRecord::setNetmask(m_record, netmask.trimmed());
    // An emptied port field is an edit too and stores 0.
    if (portEdited)
        RecordFields::setI32(m_record, IpcChannelRecord::OffsetPort, port.trimmed().toInt());
    if (m_pEditUser->text() != m_shown.user)
        RecordFields::setText(
            m_record, IpcChannelRecord::OffsetUser, IpcChannelRecord::CredentialWidth, m_pEditUser->text());
    // An untouched password is not written back, so its bytes stay exactly as they came.
    if (m_pEditPwd->text() != m_shown.password)
        RecordFields::setText(m_record, IpcChannelRecord::OffsetPassword, IpcChannelRecord::CredentialWidth,
            m_pEditPwd->text());
    // A protocol the list lacks shows the first entry, yet goes back as it came until the
    // operator picks an entry.
    const int served = RecordFields::u8(m_record, IpcChannelRecord::OffsetProtocol);
    // Served code 12 without a pick stays 12; after a pick the chosen entry's code replaces it.
    // Served code 3 has an entry, so the current one is written, which is 3 again if nothing was
    // changed.
    if (m_protocolPicked || m_pComProtocol->findData(served) >= 0)
        RecordFields::setU8(
            m_record, IpcChannelRecord::OffsetProtocol, quint8(m_pComProtocol->currentData().toInt()));
    // Mask and configured byte are still those of the incoming record; IpcChannelRecord::prepare()
    // is what sets them for a write.
    Q_EMIT doneRequest(Accept, new IpcRecordResult(m_record));
}

void IPCEdit::OnClickCancel()
{
    // No record comes with Cancel, so a receiver has to look at the code before using the pointer.
    Q_EMIT doneRequest(Cancel, nullptr);
}
