/*
 * Builds a fixed-size form with a name, a password typed twice and an automatic-login check box,
 * and turns the entries into a super user record that is then logged in. Both buttons are
 * connected to slots, and Return or Enter takes the same path as the register button.
 * registerResponse checks the entries, hands a new record to the users model, logs in with the
 * same name and password and reports through doneRequest. The result object tells the outcomes
 * apart: both a failed login and a successful one end with Accept.
 */
#include "users/widget_account_addsupper.h"

#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "log/kvlog.h"
#include "users/kvaccountform.h"
#include "users/kvuser.h"
#include "users/kvusersmodel.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

Q_DECLARE_LOGGING_CATEGORY(lcUsers)

namespace {

// Ids for KVLanguage::text. TextHeading is also the message for a missing name, so changing that
// text shows in both places.
enum : int {
    TextHeading = 801,
    TextName = 802,
    TextRegister = 803,
    TextPassword = 804,
    TextPasswordShort = 805,
    TextConfirmDiffers = 806,
    TextPasswordEmpty = 807,
    TextAutoLogin = 808,
    TextCancel = 1488,
    TextConfirm = 1625,
};

} // namespace

Widget_Account_AddSupper::Widget_Account_AddSupper(QWidget* parent)
    : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("Widget_Account_AddSupper"));
    setFixedSize(340, 205);

    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));

    m_pHeading = new QLabel(this);
    m_pHeading->setObjectName(QStringLiteral("label"));
    // The translated text is escaped before it goes into the rich text, so a < or & in it shows as
    // itself.
    m_pHeading->setText(QStringLiteral(
        "<html><head/><body><p><span style=\" font-size:10pt; color:#467735;\">%1</span></p></body></html>")
                            .arg(KVLanguage::text(TextHeading).toHtmlEscaped()));
    layout->addWidget(m_pHeading);

    auto* form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));
    // Adds one labelled row and returns its edit. Label and edit get the dialog body as parent at
    // once, because the form layout joins the outer layout only later, at addLayout.
    auto addEdit = [this, form](const QString& labelName, int labelText, bool password) {
        auto* label = new QLabel(KVLanguage::text(labelText), this);
        label->setObjectName(labelName);
        auto* edit = new QLineEdit(this);
        edit->setMinimumHeight(25);
        if (password)
            edit->setEchoMode(QLineEdit::Password);
        form->addRow(label, edit);
        return edit;
    };
    m_pEdtUserName = addEdit(QStringLiteral("label_2"), TextName, false);
    m_pEdtPassword = addEdit(QStringLiteral("label_3"), TextPassword, true);
    m_pEdtConfirm = addEdit(QStringLiteral("label_4"), TextConfirm, true);
    m_pCkbAutoLogin = new QCheckBox(KVLanguage::text(TextAutoLogin), this);
    m_pCkbAutoLogin->setObjectName(QStringLiteral("m_pCkbAutoLogin"));
    m_pCkbAutoLogin->setChecked(false);
    form->addRow(QString(), m_pCkbAutoLogin);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addStretch();
    m_pBtnRegister = new QPushButton(KVLanguage::text(TextRegister), this);
    m_pBtnCancel = new QPushButton(KVLanguage::text(TextCancel), this);
    buttons->addWidget(m_pBtnRegister);
    buttons->addWidget(m_pBtnCancel);
    layout->addLayout(buttons);

    connect(m_pBtnRegister, &QPushButton::clicked, this, &Widget_Account_AddSupper::registerResponse);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &Widget_Account_AddSupper::cancelResponse);
    KVAccountForm::finishForm(this);
}

void Widget_Account_AddSupper::setUserNameFocus()
{
    m_pEdtUserName->setFocus();
}

void Widget_Account_AddSupper::registerResponse()
{
    // The name is used as typed: trimming serves only the emptiness test, so a name with a leading
    // space is stored and logged in with that space.
    const QString name = m_pEdtUserName->text();
    const QString password = m_pEdtPassword->text();
    // A name of spaces only counts as none.
    if (name.trimmed().isEmpty()) {
        KVAccountForm::refuse(m_pEdtUserName, KVLanguage::text(TextHeading));
        return;
    }
    if (password.isEmpty()) {
        KVAccountForm::refuse(m_pEdtPassword, KVLanguage::text(TextPasswordEmpty));
        return;
    }
    // An entry of exactly the minimum length passes. The empty case was taken out above, so it
    // gets its own message instead of this one.
    if (password.size() < KVAccountForm::MinimumPasswordLength) {
        KVAccountForm::refuse(m_pEdtPassword, KVLanguage::text(TextPasswordShort));
        return;
    }
    if (m_pEdtConfirm->text() != password) {
        KVAccountForm::refuse(m_pEdtConfirm, KVLanguage::text(TextConfirmDiffers));
        return;
    }

    KVUsersModel* users = Model_ServiceLocator::usersModel();
    // Without a model nothing is stored or logged in, and the null result object tells the caller
    // so.
    if (!users) {
        Q_EMIT doneRequest(Accept, nullptr);
        return;
    }
    KVAccountForm::storeAutomaticLogin(m_pCkbAutoLogin->isChecked(), name);

    auto* user = new KVUser;
    user->Name = name;
    user->Password = password;
    user->Type = KVUserType_Super;
    // The model owns (or deletes) the record from here on.
    const int added = users->addUser(user);
    // The returned value only goes to the log; what the dialog reports depends on the login below.
    qCDebug(lcUsers) << "super user added:" << added;

    // Takes the local strings and not the record's fields, since the model may already have
    // deleted the record.
    const bool loggedIn = users->login(name, password);
    // Cleared on both outcomes and before doneRequest, so the typed password is gone from the
    // edits when the receiver runs.
    m_pEdtPassword->clear();
    m_pEdtConfirm->clear();
    if (!loggedIn) {
        Q_EMIT doneRequest(Accept, nullptr);
        return;
    }
    KVLog::writeLoginLog();
    // Relies on the successful login having set the current user, which is copied here so that the
    // receiver gets an object of its own.
    Q_EMIT doneRequest(Accept, new KVUser(*Model_ServiceLocator::curUser()));
}

void Widget_Account_AddSupper::cancelResponse()
{
    Q_EMIT doneRequest(Cancel, nullptr);
}

void Widget_Account_AddSupper::keyPressEvent(QKeyEvent* event)
{
    // Key_Return is the main key and Key_Enter the one on the keypad. Ignoring the event
    // afterwards lets Qt offer it to the parent widget.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        registerResponse();
        event->ignore();
        return;
    }
    Widget_DialogBase::keyPressEvent(event);
}
