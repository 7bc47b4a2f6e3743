/*
 * Asks for a password and compares it with the text given to the constructor. A match ends the
 * dialog with Accept; a mismatch keeps it open, empties the edit and shows the wrong-password text
 * in place of the prompt.
 */
#include "users/widget_check_password.h"

#include "common/kvlanguage.h"
#include "users/kvaccountform.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

enum : int {
    TextPrompt = 308,
    TextWrongPassword = 309,
    TextOK = 1487,
    TextCancel = 1488,
};

} // namespace

Widget_Check_Password::Widget_Check_Password(const QString& expected, QWidget* parent)
    : Widget_DialogBase(parent)
    , m_expected(expected)
{
    setObjectName(QStringLiteral("Widget_Check_Password"));
    resize(391, 186);
    // The dialog may grow but not shrink, as its children sit at fixed coordinates: the label
    // reaches 40 + 291 = 331 across and the buttons 120 + 23 = 143 down.
    setMinimumSize(391, 186);

    m_pLabel = new QLabel(KVLanguage::text(TextPrompt), this);
    m_pLabel->setObjectName(QStringLiteral("label"));
    m_pLabel->setGeometry(40, 20, 291, 20);
    m_pLabel->setAlignment(Qt::AlignCenter);

    // No length limit: a recorder password of any length must be enterable.
    m_pEdtPassword = new QLineEdit(this);
    m_pEdtPassword->setGeometry(110, 70, 159, 20);
    m_pEdtPassword->setEchoMode(QLineEdit::Password);

    m_pBtnLogin = new QPushButton(KVLanguage::text(TextOK), this);
    m_pBtnLogin->setGeometry(80, 120, 75, 23);
    m_pBtnCancel = new QPushButton(KVLanguage::text(TextCancel), this);
    m_pBtnCancel->setGeometry(210, 120, 75, 23);

    connect(m_pBtnLogin, &QPushButton::clicked, this, &Widget_Check_Password::loginResponse);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &Widget_Check_Password::cancelResponse);
    KVAccountForm::finishForm(this);
}

void Widget_Check_Password::setPasswordFocus()
{
    m_pEdtPassword->setFocus();
}

void Widget_Check_Password::loginResponse()
{
    // An exact, case-sensitive comparison without trimming. The edit is cleared before
    // doneRequest, so the typed text is gone when the receiver runs.
    if (m_pEdtPassword->text() == m_expected) {
        m_pEdtPassword->clear();
        Q_EMIT doneRequest(Accept, nullptr);
        return;
    }
    m_pEdtPassword->clear();
    m_pEdtPassword->setFocus();
    // The prompt is not put back, so this text stays through further tries.
    m_pLabel->setText(KVLanguage::text(TextWrongPassword));
}

void Widget_Check_Password::cancelResponse()
{
    Q_EMIT doneRequest(Cancel, nullptr);
}

void Widget_Check_Password::keyPressEvent(QKeyEvent* event)
{
    // Either Enter key counts as a click on OK.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        loginResponse();
        event->ignore();
        return;
    }
    Widget_DialogBase::keyPressEvent(event);
}
