#include "users/kvaccountform.h"

#include "common/kvappsettings.h"
#include "common/kvlanguage.h"
#include "common/model_servicelocator.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>

void KVAccountForm::refuse(QWidget* field, const QString& text)
{
    field->setFocus();
    QToolTip::showText(field->mapToGlobal(QPoint(0, 0)), text, field);
}

bool KVAccountForm::passwordRuleAllows(
    const QString& name, QLineEdit* passwordEdit, int emptyText, int shortText)
{
    if (Model_ServiceLocator::appSettings()->autoCreateSuper.boolValue() && name == QLatin1String("admin"))
        return true;
    const QString password = passwordEdit->text();
    if (password.isEmpty()) {
        refuse(passwordEdit, KVLanguage::text(emptyText));
        return false;
    }
    if (password.size() < MinimumPasswordLength) {
        refuse(passwordEdit, KVLanguage::text(shortText));
        return false;
    }
    return true;
}

void KVAccountForm::finishForm(QWidget* form)
{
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
    form->setAttribute(Qt::WA_StyledBackground);
    form->setAutoFillBackground(true);
}
