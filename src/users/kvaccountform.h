#pragma once

#include <QString>

class QLineEdit;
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

    // Last step of building a dialog body: push buttons and line edits get the object names
    // the application style sheet styles, the body fills its own background, and no button
    // is a default button (the bodies handle Return themselves, once).
    static void finishForm(QWidget* form);
};
