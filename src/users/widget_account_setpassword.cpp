/*
 * Collects a new password, typed twice, for a user whose name is shown but cannot be edited.
 * okResponse lets the dialog end with Accept only when the entry is filled, long enough and the
 * same in both edits. Nothing is stored here: the caller reads password() after Accept, while the
 * body still exists.
 */
#include "users/widget_account_setpassword.h"

#include "common/kvlanguage.h"
#include "users/kvaccountform.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Apart from TextOK these are the same ids as in the super user form, so a changed translation
// shows in both.
enum : int {
    TextPassword = 804,
    TextPasswordShort = 805,
    TextConfirmDiffers = 806,
    TextPasswordEmpty = 807,
    TextName = 802,
    TextOK = 1487,
    TextCancel = 1488,
    TextConfirm = 1625,
};

} // namespace

Widget_Account_SetPassword::Widget_Account_SetPassword(const QString& userName, QWidget* parent)
    : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("Widget_Account_SetPassword"));
    setFixedSize(340, 205);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(KVLanguage::text(HeadingText), this);
    heading->setObjectName(QStringLiteral("label"));
    heading->setWordWrap(true);
    layout->addWidget(heading);

    auto* form = new QFormLayout;
    auto* nameLabel = new QLabel(KVLanguage::text(TextName), this);
    auto* name = new QLabel(this);
    // The name is user data: with the default AutoText format, a name that contains tags would be
    // drawn as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setText(userName);
    form->addRow(nameLabel, name);
    m_pEdtPassword = new QLineEdit(this);
    m_pEdtPassword->setEchoMode(QLineEdit::Password);
    m_pEdtPassword->setMinimumHeight(25);
    form->addRow(new QLabel(KVLanguage::text(TextPassword), this), m_pEdtPassword);
    m_pEdtConfirm = new QLineEdit(this);
    m_pEdtConfirm->setEchoMode(QLineEdit::Password);
    m_pEdtConfirm->setMinimumHeight(25);
    form->addRow(new QLabel(KVLanguage::text(TextConfirm), this), m_pEdtConfirm);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_pBtnOK = new QPushButton(KVLanguage::text(TextOK), this);
    m_pBtnCancel = new QPushButton(KVLanguage::text(TextCancel), this);
    buttons->addWidget(m_pBtnOK);
    buttons->addWidget(m_pBtnCancel);
    layout->addLayout(buttons);

    connect(m_pBtnOK, &QPushButton::clicked, this, &Widget_Account_SetPassword::okResponse);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &Widget_Account_SetPassword::cancelResponse);
    KVAccountForm::finishForm(this);
}

QString Widget_Account_SetPassword::password() const
{
    // Returns what the edit holds at the moment, checked or not, so it counts only after Accept.
    // For the same reason okResponse must not clear the edit.
    return m_pEdtPassword->text();
}

void Widget_Account_SetPassword::setPasswordFocus()
{
    m_pEdtPassword->setFocus();
}

void Widget_Account_SetPassword::okResponse()
{
    const QString password = m_pEdtPassword->text();
    // Tested before the length, because an empty entry is also too short and would otherwise get
    // the wrong message.
    if (password.isEmpty()) {
        KVAccountForm::refuse(m_pEdtPassword, KVLanguage::text(TextPasswordEmpty));
        return;
    }
    if (password.size() < KVAccountForm::MinimumPasswordLength) {
        KVAccountForm::refuse(m_pEdtPassword, KVLanguage::text(TextPasswordShort));
        return;
    }
    // An exact comparison without trimming: a trailing space in just one of the edits is refused.
    // The refusal goes to the confirmation edit, and the first entry stays as typed.
    if (m_pEdtConfirm->text() != password) {
        KVAccountForm::refuse(m_pEdtConfirm, KVLanguage::text(TextConfirmDiffers));
        return;
    }
    Q_EMIT doneRequest(Accept, nullptr);
}

void Widget_Account_SetPassword::cancelResponse()
{
    Q_EMIT doneRequest(Cancel, nullptr);
}

void Widget_Account_SetPassword::keyPressEvent(QKeyEvent* event)
{
    // Both Enter keys run the same checks as the OK button; other keys go to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        okResponse();
        event->ignore();
        return;
    }
    Widget_DialogBase::keyPressEvent(event);
}
