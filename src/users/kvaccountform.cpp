/*
 * Carries the entry step of the account dialogs without keeping any state: the functions work on
 * the widgets passed in and on the settings and users model from the service locator. logIn()
 * checks the password rule, then asks the users model, and a failure at either point ends in
 * refuse(), which focuses the field and shows a tool tip kept within the window. A body calls
 * addLoginRows() while it is being built and finishForm() last, because finishForm() reaches only
 * widgets that already exist.
 */
#include "users/kvaccountform.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"
#include "users/kvusersmodel.h"
#include "widgets/kvcombobox.h"

#include <QApplication>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

namespace {

// The tool tip's distance from the window's edges.
constexpr int TipInset = 4;

// The label that shows the current tool tip, or null.
QLabel* shownToolTip()
{
    // Qt offers no public access to its tool tip label, so it is searched by class name among the
    // visible top-level widgets.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->inherits("QTipLabel"))
            return qobject_cast<QLabel*>(widget);
    }
    return nullptr;
}

// Moves the shown tool tip into the window it speaks about; a text wider than the window
// breaks into lines.
void keepToolTipInside(const QWidget* window)
{
    QLabel* tip = shownToolTip();
    if (!tip)
        return;
    const QRect area = window->frameGeometry().adjusted(TipInset, TipInset, -TipInset, -TipInset);
    // Word wrap has to be on before heightForWidth() is asked, or the height would not allow for
    // the extra lines. Narrowing the tip also keeps the horizontal bounds below in order.
    if (tip->width() > area.width()) {
        tip->setWordWrap(true);
        tip->resize(area.width(), tip->heightForWidth(area.width()));
    }
    QPoint place = tip->pos();
    // QRect::right() is the last column inside, hence the + 1. A window frame from x 100 to 499
    // gives an area from 104 to 495; a tip 100 wide may then start at 396 at most and ends exactly
    // at 495.
    place.setX(qBound(area.left(), place.x(), area.right() + 1 - tip->width()));
    place.setY(qBound(area.top(), place.y(), area.bottom() + 1 - tip->height()));
    tip->move(place);
}

} // namespace

void KVAccountForm::refuse(QWidget* field, const QString& text)
{
    field->setFocus();
    // The tip must be shown first, since keepToolTipInside() finds it only once it is visible.
    QToolTip::showText(field->mapToGlobal(QPoint(0, 0)), text, field);
    keepToolTipInside(field->window());
}

void KVAccountForm::storeAutomaticLogin(bool on, const QString& name)
{
    // Start-up logs the stored name in only while the switch is on: the box sets both.
    KVAppSettings* settings = Model_ServiceLocator::appSettings();
    settings->autoLogin.setBoolValue(on);
    settings->autoLoginUserName.setStringValue(on ? name : QString());
}

bool KVAccountForm::passwordRuleAllows(
    const QString& name, QLineEdit* passwordEdit, int emptyText, int shortText)
{
    // The comparison is case-sensitive, so "Admin" still has to meet the rule. For "admin" with
    // the setting on, even an empty password passes.
    if (Model_ServiceLocator::appSettings()->autoCreateSuper.boolValue() && name == QLatin1String("admin"))
        return true;
    const QString password = passwordEdit->text();
    // Tested before the length, because an empty text is also too short and would otherwise get
    // the wrong message.
    if (password.isEmpty()) {
        refuse(passwordEdit, KVLanguage::text(emptyText));
        return false;
    }
    // Five characters are refused, six pass.
    if (password.size() < MinimumPasswordLength) {
        refuse(passwordEdit, KVLanguage::text(shortText));
        return false;
    }
    return true;
}

namespace {

enum : int {
    TextDatabaseUnavailable = 9504,
    TextWaitAfterFailedLogins = 9505,
};

} // namespace

void KVAccountForm::reportLoginFailure(QPushButton* loginButton, QLineEdit* passwordEdit, int refusedText)
{
    KVUsersModel* users = Model_ServiceLocator::usersModel();
    // Without a users model the failure counts as a plain refusal, so there is still a text to
    // show.
    const KVUsersModel::LoginFailure failure
        = users ? users->lastLoginFailure() : KVUsersModel::LoginFailure::Refused;
    int text = refusedText;
    if (failure == KVUsersModel::LoginFailure::DatabaseUnavailable)
        text = TextDatabaseUnavailable;
    else if (failure == KVUsersModel::LoginFailure::TooSoon)
        text = TextWaitAfterFailedLogins;
    passwordEdit->clear();
    refuse(passwordEdit, KVLanguage::text(text));

    // The wait is in milliseconds; at zero the button stays enabled and the user can retry at
    // once.
    const qint64 wait = users ? users->loginDelayRemaining() : 0;
    if (wait > 0 && loginButton) {
        loginButton->setEnabled(false);
        // A precise timer is used because a coarse one may fire about 5% early, for example after
        // 950 ms of a 1000 ms wait. With the button as context object, Qt drops the call if the
        // button is destroyed first, so the lambda never touches a dead pointer.
        QTimer::singleShot(std::chrono::milliseconds(wait), Qt::PreciseTimer, loginButton,
            [loginButton] { loginButton->setEnabled(true); });
    }
}

KVAccountForm::LoginRows KVAccountForm::addLoginRows(QWidget* form, const QString& containerName,
    const QRect& geometry, const QString& userNameBoxName, int userNameText, int passwordText)
{
    auto* container = new QWidget(form);
    container->setObjectName(containerName);
    container->setGeometry(geometry);
    auto* layout = new QFormLayout(container);
    layout->setObjectName(QStringLiteral("formLayout"));
    layout->setHorizontalSpacing(20);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* nameLabel = new QLabel(KVLanguage::text(userNameText), container);
    nameLabel->setObjectName(QStringLiteral("label"));
    auto* userName = new KvComboBox(container);
    userName->setObjectName(userNameBoxName);
    userName->setFixedHeight(25);
    layout->addRow(nameLabel, userName);

    auto* passwordLabel = new QLabel(KVLanguage::text(passwordText), container);
    passwordLabel->setObjectName(QStringLiteral("label_2"));
    auto* password = new QLineEdit(container);
    password->setEchoMode(QLineEdit::Password);
    password->setFixedHeight(25);
    layout->addRow(passwordLabel, password);
    // All three objects belong to the form through their parents; the caller must not delete them.
    return { layout, userName, password };
}

bool KVAccountForm::logIn(
    const QString& name, QLineEdit* passwordEdit, QPushButton* loginButton, const LoginTexts& texts)
{
    // A breach has already been reported at the edit here, and the users model is not asked.
    if (!passwordRuleAllows(name, passwordEdit, texts.passwordEmpty, texts.passwordShort))
        return false;
    KVUsersModel* users = Model_ServiceLocator::usersModel();
    // A missing users model takes the same path as a refused login.
    if (!users || !users->login(name, passwordEdit->text())) {
        reportLoginFailure(loginButton, passwordEdit, texts.refused);
        return false;
    }
    passwordEdit->clear();
    return true;
}

bool KVAccountForm::isSubmitKey(const QKeyEvent* event)
{
    // Qt reports the main key as Key_Return and the keypad key as Key_Enter.
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

void KVAccountForm::finishForm(QWidget* form)
{
    // The search covers nested children too and replaces any object name a button had, so look
    // buttons up by pointer afterwards.
    const auto buttons = form->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        button->setObjectName(QStringLiteral("pushbutton"));
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    const auto edits = form->findChildren<QLineEdit*>();
    for (QLineEdit* edit : edits) {
        // The edit inside an editable combo box is the combo's, styled with it.
        if (!edit->parentWidget() || !edit->parentWidget()->inherits("QComboBox"))
            edit->setObjectName(QStringLiteral("lineedit"));
    }
    // A plain QWidget subclass paints a style sheet background only with this attribute set.
    form->setAttribute(Qt::WA_StyledBackground);
    form->setAutoFillBackground(true);
}
