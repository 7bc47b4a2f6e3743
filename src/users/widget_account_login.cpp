#include "users/widget_account_login.h"

#include "common/kvlanguage.h"
#include "common/kvusertable.h"
#include "common/model_servicelocator.h"
#include "log/kvlog.h"
#include "users/kvaccountform.h"
#include "users/kvuser.h"
#include "users/kvusersmodel.h"
#include "widgets/dialog_base.h"
#include "widgets/kvcombobox.h"
#include "widgets/kvdialogactivation.h"
#include "widgets/model_msghelper.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

enum : int {
    TextUserName = 816,
    TextPassword = 817,
    TextPasswordShort = 818,
    TextPasswordEmpty = 819,
    TextLogin = 820,
    TextLoginRefused = 821,
    TextAutoLogin = 822,
    TextSwitchTitle = 1321,
    TextNobodyToSwitchTo = 1336,
    TextCancel = 1488,
};

} // namespace

Widget_Account_Login::Widget_Account_Login(QWidget* parent)
    : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("Widget_Account_Login"));
    setFixedSize(340, 195);

    auto* formContainer = new QWidget(this);
    formContainer->setObjectName(QStringLiteral("formLayoutWidget"));
    formContainer->setGeometry(30, 40, 281, 99);
    auto* form = new QFormLayout(formContainer);
    form->setObjectName(QStringLiteral("formLayout"));
    form->setHorizontalSpacing(20);
    form->setContentsMargins(0, 0, 0, 0);

    auto* nameLabel = new QLabel(KVLanguage::text(TextUserName), formContainer);
    nameLabel->setObjectName(QStringLiteral("label"));
    m_CbUserName = new KvComboBox(formContainer);
    m_CbUserName->setObjectName(QStringLiteral("m_CbUserName"));
    m_CbUserName->setEditable(true);
    m_CbUserName->setInsertPolicy(QComboBox::NoInsert);
    m_CbUserName->setFixedHeight(25);
    form->addRow(nameLabel, m_CbUserName);

    auto* passwordLabel = new QLabel(KVLanguage::text(TextPassword), formContainer);
    passwordLabel->setObjectName(QStringLiteral("label_2"));
    m_pEdtPassword = new QLineEdit(formContainer);
    m_pEdtPassword->setEchoMode(QLineEdit::Password);
    m_pEdtPassword->setFixedHeight(25);
    form->addRow(passwordLabel, m_pEdtPassword);

    m_pCbAuto = new QCheckBox(KVLanguage::text(TextAutoLogin), formContainer);
    m_pCbAuto->setObjectName(QStringLiteral("m_pCbAuto"));
    m_pCbAuto->setChecked(false);
    form->addRow(QString(), m_pCbAuto);

    m_pBtnLogin = new QPushButton(KVLanguage::text(TextLogin), this);
    m_pBtnLogin->setGeometry(130, 150, 75, 25);
    m_pBtnCancel = new QPushButton(KVLanguage::text(TextCancel), this);
    m_pBtnCancel->setGeometry(230, 150, 75, 25);

    const QString currentName
        = Model_ServiceLocator::curUser() ? Model_ServiceLocator::curUser()->Name : QString();
    const QStringList names = KVUserTable().getUserNamesByLastLogin();
    for (const QString& name : names) {
        if (currentName.isEmpty() || name != currentName)
            m_CbUserName->addItem(name);
    }

    connect(m_pBtnLogin, &QPushButton::clicked, this, &Widget_Account_Login::loginResponse);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &Widget_Account_Login::cancelResponse);

    KVAccountForm::finishForm(this);
}

void Widget_Account_Login::setUserNameFocus()
{
    m_CbUserName->setFocus();
}

void Widget_Account_Login::loginResponse()
{
    const QString name = m_CbUserName->currentText();
    if (!KVAccountForm::passwordRuleAllows(name, m_pEdtPassword, TextPasswordEmpty, TextPasswordShort))
        return;

    KVUsersModel* users = Model_ServiceLocator::usersModel();
    if (!users || !users->login(name, m_pEdtPassword->text())) {
        KVAccountForm::reportLoginFailure(m_pBtnLogin, m_pEdtPassword, TextLoginRefused);
        return;
    }
    m_pEdtPassword->clear();
    KVAccountForm::storeAutomaticLogin(m_pCbAuto->isChecked(), name);
    KVLog::writeLoginLog();
    Q_EMIT doneRequest(Accept, nullptr);
}

void Widget_Account_Login::cancelResponse()
{
    Q_EMIT doneRequest(Cancel, nullptr);
}

void Widget_Account_Login::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        loginResponse();
        event->ignore();
        return;
    }
    Widget_DialogBase::keyPressEvent(event);
}

void Widget_Account_Login::switchUser(QWidget* parent)
{
    if (KVUserTable().userCount() <= 1) {
        if (Model_MsgHelper* helper = Model_MsgHelper::instance())
            helper->showMessage(KVLanguage::text(TextNobodyToSwitchTo));
        return;
    }
    auto* body = new Widget_Account_Login;
    Dialog_Base dialog(body, KVLanguage::text(TextSwitchTitle), parent);
    KvDialogActivation::activateWhenShown(&dialog);
    body->setUserNameFocus();
    dialog.setStayOnTop(true);
    dialog.exec();
}
