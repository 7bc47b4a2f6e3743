/*
 * Holds the client behind a login form until a name and password are accepted. lockScreen puts the
 * body in a shell with closing switched off and runs it; login passes the entries to
 * KVAccountForm::logIn and ends the dialog only on success. The lock is logged by the constructor
 * and the unlock after the login, so creating a body without showing it still leaves a lock entry.
 */
#include "users/widget_account_lock.h"

#include "common/kvlanguage.h"
#include "log/kvlog.h"
#include "users/kvaccountform.h"
#include "users/kvlockcover.h"
#include "users/kvusertable.h"
#include "widgets/dialog_base.h"
#include "widgets/kvcombobox.h"
#include "widgets/kvdialogactivation.h"

#include <QKeyEvent>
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

    const KVAccountForm::LoginRows rows = KVAccountForm::addLoginRows(this, QStringLiteral("layoutWidget"),
        QRect(40, 23, 261, 82), QStringLiteral("m_pComboUserName"), TextUserName, TextPassword);
    m_pComboUserName = rows.userName;
    m_pComboUserName->setMinimumWidth(120);
    m_pEdtPassword = rows.password;
    m_pEdtPassword->setMinimumWidth(120);

    m_pBtnLogin = new QPushButton(KVLanguage::text(TextLogin), this);
    m_pBtnLogin->setGeometry(210, 100, 70, 23);

    m_pComboUserName->addItems(KVUserTable().getUserNamesByLastLogin());
    // Not editable, so the operator picks one of the listed names and cannot type another.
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
    // On a refusal no doneRequest is sent, so the dialog stays up for another try and no unlock is
    // logged.
    if (!KVAccountForm::logIn(m_pComboUserName->currentText(), m_pEdtPassword, m_pBtnLogin,
            { TextPasswordEmpty, TextPasswordShort, TextLoginRefused }))
        return;
    KVLog::writeUnlockLog();
    Q_EMIT doneRequest(Accept, nullptr);
}

void Widget_Account_Lock::keyPressEvent(QKeyEvent* event)
{
    if (!KVAccountForm::isSubmitKey(event)) {
        Widget_DialogBase::keyPressEvent(event);
        return;
    }
    login();
    event->ignore();
}

void Widget_Account_Lock::lockScreen(QWidget* parent)
{
    auto* body = new Widget_Account_Lock;
    Dialog_Base dialog(body, KVLanguage::text(TextLockTitle), parent);
    // Must be set before exec(). The body has no cancel button, so a successful login is the one
    // way out that it offers.
    dialog.m_bNoClose = true;
    dialog.setCloseButtonVisible(false);
    body->setPasswordFocus();
    dialog.setStayOnTop(true);
    // In front and taking the keys whatever was active.
    KvDialogActivation::activateWhenShown(&dialog);
    {
        // No live video and no popup shows while the client is locked.
        const KvLockCover cover(&dialog);
        // The cover lives only for this inner block: it is destroyed as soon as the dialog ends,
        // before closing is allowed again.
        dialog.exec();
    }
    dialog.m_bNoClose = false;
}
