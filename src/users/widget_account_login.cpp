/*
 * Asks for a user name and password, logs that user in and stores the automatic-login choice. The
 * constructor fills the name box from the user table, leaving out the current user; loginResponse
 * passes the entries to KVAccountForm::logIn and ends the dialog only on success. switchUser is
 * the way in from a running client: it checks the number of users first and then runs the same
 * body in a shell that stays on top.
 */
#include "users/widget_account_login.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "log/kvlog.h"
#include "users/kvaccountform.h"
#include "users/kvuser.h"
#include "users/kvusertable.h"
#include "widgets/dialog_base.h"
#include "widgets/kvcombobox.h"
#include "widgets/kvdialogactivation.h"
#include "widgets/model_msghelper.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QKeyEvent>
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

    const KVAccountForm::LoginRows rows
        = KVAccountForm::addLoginRows(this, QStringLiteral("formLayoutWidget"), QRect(30, 40, 281, 99),
            QStringLiteral("m_CbUserName"), TextUserName, TextPassword);
    m_CbUserName = rows.userName;
    // A name can be typed as well as picked, so one that is not listed, such as the current
    // user's, can still be entered. NoInsert keeps typed text out of the list.
    m_CbUserName->setEditable(true);
    m_CbUserName->setInsertPolicy(QComboBox::NoInsert);
    m_pEdtPassword = rows.password;

    // Its parent is the widget that carries the form and not this body, since a layout places the
    // children of its own widget.
    m_pCbAuto = new QCheckBox(KVLanguage::text(TextAutoLogin), rows.form->parentWidget());
    m_pCbAuto->setObjectName(QStringLiteral("m_pCbAuto"));
    m_pCbAuto->setChecked(false);
    rows.form->addRow(QString(), m_pCbAuto);

    m_pBtnLogin = new QPushButton(KVLanguage::text(TextLogin), this);
    // The login rows end at 40 + 99 = 139, so buttons at 150 stay clear of them. Move both
    // together.
    m_pBtnLogin->setGeometry(130, 150, 75, 25);
    m_pBtnCancel = new QPushButton(KVLanguage::text(TextCancel), this);
    m_pBtnCancel->setGeometry(230, 150, 75, 25);

    // Empty when nobody is logged in, and then every name is listed. With anna logged in, a table
    // of anna, ben and carl gives ben and carl.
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
    // A remembered name is there already: what the operator types next is the password, and
    // it must never land in the name box in clear text.
    if (!m_CbUserName->currentText().isEmpty())
        m_pEdtPassword->setFocus();
    else
        m_CbUserName->setFocus();
}

void Widget_Account_Login::loginResponse()
{
    // Read once, so the name that logs in is also the one stored for automatic login.
    const QString name = m_CbUserName->currentText();
    if (!KVAccountForm::logIn(
            name, m_pEdtPassword, m_pBtnLogin, { TextPasswordEmpty, TextPasswordShort, TextLoginRefused }))
        return;
    // Reached only after a successful login, so a refused attempt leaves the stored setting alone.
    // An unchecked box is passed on too.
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
    if (!KVAccountForm::isSubmitKey(event)) {
        Widget_DialogBase::keyPressEvent(event);
        return;
    }
    loginResponse();
    event->ignore();
}

void Widget_Account_Login::switchUser(QWidget* parent)
{
    // Counts of 0 and 1 end here, from 2 on the dialog opens. Without a message helper the call
    // returns silently.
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
    // The result is not needed: loginResponse has done the login before the dialog ends, and
    // cancelResponse does nothing but end it.
    dialog.exec();
}
