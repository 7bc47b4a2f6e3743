#include "users/widget_account_lock.h"

#include "common/kvlanguage.h"
#include "common/kvusertable.h"
#include "common/model_servicelocator.h"
#include "log/kvlog.h"
#include "users/kvaccountform.h"
#include "users/kvusersmodel.h"
#include "widgets/dialog_base.h"
#include "widgets/kvcombobox.h"
#include "widgets/kvdialogactivation.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

enum : int {
    TextUserName = 810,
    TextPasswordShort = 811,
    TextPasswordEmpty = 812,
    TextPassword = 813,
    TextLogin = 814,
    TextLoginRefused = 815,
    TextLockTitle = 1295,
};

} // namespace

Widget_Account_Lock::Widget_Account_Lock(QWidget* parent)
    : Widget_DialogBase(parent)
{
    // Booked when the screen locks, whether or not anybody unlocks it.
    KVLog::writeLockLog();

    setObjectName(QStringLiteral("Widget_Account_Lock"));
    setFixedSize(340, 140);

    auto* formContainer = new QWidget(this);
    formContainer->setObjectName(QStringLiteral("layoutWidget"));
    formContainer->setGeometry(40, 23, 261, 82);
    auto* form = new QFormLayout(formContainer);
    form->setObjectName(QStringLiteral("formLayout"));
    form->setHorizontalSpacing(20);
    form->setContentsMargins(0, 0, 0, 0);

    auto* nameLabel = new QLabel(KVLanguage::text(TextUserName), formContainer);
    nameLabel->setObjectName(QStringLiteral("label"));
    m_pComboUserName = new KvComboBox(formContainer);
    m_pComboUserName->setObjectName(QStringLiteral("m_pComboUserName"));
    m_pComboUserName->setMinimumWidth(120);
    m_pComboUserName->setFixedHeight(25);
    form->addRow(nameLabel, m_pComboUserName);

    auto* passwordLabel = new QLabel(KVLanguage::text(TextPassword), formContainer);
    passwordLabel->setObjectName(QStringLiteral("label_2"));
    m_pEdtPassword = new QLineEdit(formContainer);
    m_pEdtPassword->setEchoMode(QLineEdit::Password);
    m_pEdtPassword->setMinimumWidth(120);
    m_pEdtPassword->setFixedHeight(25);
    form->addRow(passwordLabel, m_pEdtPassword);

    m_pBtnLogin = new QPushButton(KVLanguage::text(TextLogin), this);
    m_pBtnLogin->setGeometry(210, 100, 70, 23);

    m_pComboUserName->addItems(KVUserTable().getUserNamesByLastLogin());
    m_pComboUserName->setEditable(false);

    connect(m_pBtnLogin, &QPushButton::clicked, this, &Widget_Account_Lock::login);
    KVAccountForm::finishForm(this);
}

void Widget_Account_Lock::setPasswordFocus()
{
    m_pEdtPassword->setFocus();
}

void Widget_Account_Lock::login()
{
    const QString name = m_pComboUserName->currentText();
    if (!KVAccountForm::passwordRuleAllows(name, m_pEdtPassword, TextPasswordEmpty, TextPasswordShort))
        return;
    KVUsersModel* users = Model_ServiceLocator::usersModel();
    if (!users || !users->login(name, m_pEdtPassword->text())) {
        KVAccountForm::reportLoginFailure(m_pBtnLogin, m_pEdtPassword, TextLoginRefused);
        return;
    }
    m_pEdtPassword->clear();
    KVLog::writeUnlockLog();
    Q_EMIT doneRequest(Accept, nullptr);
}

void Widget_Account_Lock::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        login();
        event->ignore();
        return;
    }
    Widget_DialogBase::keyPressEvent(event);
}

void Widget_Account_Lock::lockScreen(QWidget* parent)
{
    auto* body = new Widget_Account_Lock;
    Dialog_Base dialog(body, KVLanguage::text(TextLockTitle), parent);
    dialog.m_bNoClose = true;
    dialog.setCloseButtonVisible(false);
    body->setPasswordFocus();
    dialog.setStayOnTop(true);
    // In front and taking the keys whatever was active.
    KvDialogActivation::activateWhenShown(&dialog);
    dialog.exec();
    dialog.m_bNoClose = false;
}
