/*
 * Checks the edited network settings of a found recorder and writes them into its record. The
 * constructor fills the fields from the record; Modify() tests addresses and ports in turn, stops
 * at the first bad one, and stores the values and emits ModifyClicked when all have passed. The
 * form closes through cancel(), used by the Cancel button and by the search dialog after a
 * successful apply. The record belongs to the caller and must live as long as the form can be
 * used.
 */
#include "devicemanagement/widget_device_modify.h"

#include "common/kvlanguage.h"
#include "devicemanagement/onlinedeviceinfo.h"
#include "widgets/model_msghelper.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolTip>
#include <QVBoxLayout>

namespace {
constexpr int kTextAddress = 943;
constexpr int kTextGateway = 357;
constexpr int kTextNetMask = 356;
constexpr int kTextWebPort = 354;
constexpr int kTextMediaPort = 353;
constexpr int kTextUser = 945;
constexpr int kTextPassword = 946;
constexpr int kTextModify = 1620;
constexpr int kTextCancel = 1488;
constexpr int kTextBadAddress = 1769;
constexpr int kTextBadGateway = 1770;
constexpr int kTextBadNetMask = 1771;
constexpr int kTextBadPort = 9741;

bool isDottedAddress(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        "(0*([0-9]{1,2}|1[0-9]{2}|2[0-4][0-9]|25[0-5])\\.){3}0*([0-9]{1,2}|1[0-9]{2}|2[0-4][0-9]|25[0-5])")));
    return pattern.match(text).hasMatch();
}

void showNote(int textNumber)
{
    if (Model_MsgHelper* helper = Model_MsgHelper::instance())
        helper->showMessage(KVLanguage::text(textNumber));
}
} // namespace

widget_device_modify::widget_device_modify(QWidget* parent, OnlineDeviceInfo* info)
    : Widget_DialogBase(parent)
    , m_info(info)
{
    setObjectName(QStringLiteral("widget_device_modify"));
    setMinimumSize(288, 341);
    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout_4"));
    auto* form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));
    QMargins margins = form->contentsMargins();
    margins.setTop(5);
    form->setContentsMargins(margins);
    vertical->addLayout(form);

    // The edits share one object name, so the accessible name is what tells them apart.
    auto row = [this, form](const char* labelName, int textNumber, const char* editName) {
        auto* label = new QLabel(KVLanguage::text(textNumber), this);
        label->setObjectName(QLatin1String(labelName));
        auto* edit = new QLineEdit(this);
        edit->setAccessibleName(QLatin1String(editName));
        edit->setObjectName(QStringLiteral("lineedit"));
        form->addRow(label, edit);
        return edit;
    };
    m_editIP = row("m_LabelIP", kTextAddress, "m_EditIP");
    m_editGateWay = row("m_LabelGateWay", kTextGateway, "m_EditGateWay");
    m_editNetMask = row("m_LableNetMask", kTextNetMask, "m_EditNetMask");
    m_editWebPort = row("m_LabelWebPort", kTextWebPort, "m_EditWebPort");
    m_editMediaPort = row("m_LabelMediaPort", kTextMediaPort, "m_EditMediaPort");
    m_editName = row("m_LabelName", kTextUser, "m_EditName");
    m_editPwd = row("m_LabelPwd", kTextPassword, "m_EditPwd");
    m_editPwd->setEchoMode(QLineEdit::Password);

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
    buttons->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnModify = new QPushButton(KVLanguage::text(kTextModify), this);
    m_btnCancel = new QPushButton(KVLanguage::text(kTextCancel), this);
    m_btnModify->setAccessibleName(QStringLiteral("m_btnModify"));
    m_btnCancel->setAccessibleName(QStringLiteral("m_btnCancel"));
    for (QPushButton* button : { m_btnModify, m_btnCancel }) {
        button->setMinimumSize(80, 20);
        // In a dialog, an auto-default button would be pressed by Enter typed in a field.
        button->setAutoDefault(false);
        button->setObjectName(QStringLiteral("pushbutton"));
        buttons->addWidget(button);
    }
    vertical->addLayout(buttons);

    // Without a record the form stays empty and Modify() does nothing. User name and password are
    // not filled in from the record, and the address can be edited only in mode 2.
    if (m_info) {
        m_editIP->setText(m_info->address);
        m_editGateWay->setText(m_info->gateway);
        m_editNetMask->setText(m_info->netMask);
        m_editWebPort->setText(m_info->webPort);
        m_editMediaPort->setText(QString::number(m_info->port));
        m_editIP->setEnabled(m_info->mode == 2);
    }
    m_editGateWay->setEnabled(false);
    m_editNetMask->setEnabled(false);

    connect(m_btnModify, &QPushButton::clicked, this, &widget_device_modify::Modify);
    connect(m_btnCancel, &QPushButton::clicked, this, &widget_device_modify::cancel);
}

bool widget_device_modify::isUsablePort(const QString& text)
{
    bool ok = false;
    // toUInt() clears ok for empty text, letters, a minus sign or overflow. So " 8000 " passes as
    // 8000, while 0 and 65536 parse but fail the range.
    const uint port = text.trimmed().toUInt(&ok);
    return ok && port >= 1 && port <= 65535;
}

void widget_device_modify::refuse(QLineEdit* field, const QString& message)
{
    field->setFocus(Qt::OtherFocusReason);
    QToolTip::showText(field->mapToGlobal(QPoint(0, 0)), message, field);
}

void widget_device_modify::Modify()
{
    if (!m_info)
        return;
    // Every entry is checked before any reaches the record: a refused entry, or a Cancel after
    // it, leaves the found device exactly as it was.
    if (!isDottedAddress(m_editIP->text())) {
        showNote(kTextBadAddress);
        refuse(m_editIP, KVLanguage::text(kTextBadAddress));
        return;
    }
    if (!isDottedAddress(m_editGateWay->text())) {
        showNote(kTextBadGateway);
        refuse(m_editGateWay, KVLanguage::text(kTextBadGateway));
        return;
    }
    if (!isDottedAddress(m_editNetMask->text())) {
        showNote(kTextBadNetMask);
        refuse(m_editNetMask, KVLanguage::text(kTextBadNetMask));
        return;
    }
    // A port of 0, or one the request's 16 bits would cut, leaves the recorder unreachable.
    for (QLineEdit* field : { m_editWebPort, m_editMediaPort }) {
        if (!isUsablePort(field->text())) {
            refuse(field, KVLanguage::text(kTextBadPort));
            return;
        }
    }
    m_info->address = m_editIP->text();
    m_info->gateway = m_editGateWay->text();
    m_info->netMask = m_editNetMask->text();
    // Rewriting the number drops spaces and leading zeros: " 0080" is stored as 80. The cast of
    // the media port to 16 bits loses nothing, because isUsablePort() has passed both texts.
    m_info->webPort = QString::number(m_editWebPort->text().trimmed().toUInt());
    m_info->port = quint16(m_editMediaPort->text().trimmed().toUInt());
    m_info->userName = m_editName->text();
    m_info->password = m_editPwd->text();
    // Must stay the last statement: on success the search dialog starts a new search within this
    // call, which deletes the record m_info points to. The record already holds the new address
    // here, so the receiver has to have kept the old one.
    Q_EMIT ModifyClicked(m_info);
}

void widget_device_modify::cancel()
{
    // The search dialog also calls this after a successful apply, so a Cancel result does not mean
    // that nothing was changed.
    Q_EMIT doneRequest(Cancel, nullptr);
}
