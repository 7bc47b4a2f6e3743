#pragma once

#include "widgets/widget_dialogbase.h"

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for a recorder's password before a sensitive command and checks it against the one
// given. Ends with 1 on the right password; a wrong one only changes the prompt, and the
// user may try again or cancel (-1).
class Widget_Check_Password : public Widget_DialogBase
{
    Q_OBJECT

public:
    explicit Widget_Check_Password(const QString& expected, QWidget* parent = nullptr);

    void setPasswordFocus();

public Q_SLOTS:
    void loginResponse();
    void cancelResponse();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_expected;
    QLabel* m_pLabel = nullptr;
    QLineEdit* m_pEdtPassword = nullptr;
    QPushButton* m_pBtnLogin = nullptr;
    QPushButton* m_pBtnCancel = nullptr;
};
