#pragma once

#include <QString>

class QLineEdit;
class QPushButton;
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

    // What the "log in automatically" box stores: the switch start-up reads, and the name it
    // logs in (empty when off).
    static void storeAutomaticLogin(bool on, const QString& name);

    // Last step of building a dialog body: push buttons and line edits get the object names
    // the application style sheet styles, the body fills its own background, and no button
    // is a default button (the bodies handle Return themselves, once).
    static void finishForm(QWidget* form);
};
