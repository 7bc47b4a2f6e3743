#pragma once

#include <QString>

class KvComboBox;
class QFormLayout;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QRect;
class QWidget;

// What the account dialogs share: how a wrong entry is reported and the password rule.
class KVAccountForm
{
public:
    // Minimum length of a client user's password.
    static constexpr int MinimumPasswordLength = 6;

    // Focuses the field and shows the text as a tool tip at its top-left corner.
    static void refuse(QWidget* field, const QString& text);

    // The rule of the login and lock dialogs: the password must be given and be at least six
    // characters long, except for "admin" under the automatically created super user, which
    // goes to the login as it is. Reports a breach at the edit (texts by number).
    static bool passwordRuleAllows(
        const QString& name, QLineEdit* passwordEdit, int emptyText, int shortText);

    // Reports a login the users model refused, at the password edit (which is cleared): the
    // dialog's own refusal text for a wrong pair, a text of its own when the user table could
    // not be read or when repeated failures must wait first. While such a wait runs the login
    // button is disabled.
    static void reportLoginFailure(QPushButton* loginButton, QLineEdit* passwordEdit, int refusedText);

    // The user name and password rows the login and lock dialogs open with, in a form laid out
    // on a container of the form at the given place (its object name for the style sheet). The
    // name box and the password edit are the caller's to finish.
    struct LoginRows
    {
        QFormLayout* form;
        KvComboBox* userName;
        QLineEdit* password;
    };
    static LoginRows addLoginRows(QWidget* form, const QString& containerName, const QRect& geometry,
        const QString& userNameBoxName, int userNameText, int passwordText);

    // The texts, by number, a login form reports a refused entry with.
    struct LoginTexts
    {
        int passwordEmpty;
        int passwordShort;
        int refused;
    };

    // The login and lock dialogs' step: the password rule, then the users model's login; a
    // breach or refusal is reported at the form, an accepted login clears the password edit.
    static bool logIn(
        const QString& name, QLineEdit* passwordEdit, QPushButton* loginButton, const LoginTexts& texts);

    // Return and Enter submit the login forms.
    static bool isSubmitKey(const QKeyEvent* event);

    // What the "log in automatically" box stores: the switch start-up reads, and the name it
    // logs in (empty when off).
    static void storeAutomaticLogin(bool on, const QString& name);

    // Last step of building a dialog body: push buttons and line edits get the object names
    // the application style sheet styles, the body fills its own background, and no button
    // is a default button (the bodies handle Return themselves, once).
    static void finishForm(QWidget* form);
};
