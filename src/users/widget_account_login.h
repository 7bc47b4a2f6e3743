#pragma once

#include "widgets/widget_dialogbase.h"

class QCheckBox;
class KvComboBox;
class QLineEdit;
class QPushButton;

// The login dialog body: at start-up, and for switching users from the main window. When
// somebody is logged in, that user's own name is not offered.
class Widget_Account_Login : public Widget_DialogBase
{
    Q_OBJECT

public:
    explicit Widget_Account_Login(QWidget* parent = nullptr);

    void setUserNameFocus();

    // The main window's switch-user command: with a single user there is nobody to switch to
    // and a message says so; otherwise the login dialog opens above the window.
    static void switchUser(QWidget* parent);

public Q_SLOTS:
    void loginResponse();
    void cancelResponse();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    KvComboBox* m_CbUserName = nullptr;
    QLineEdit* m_pEdtPassword = nullptr;
    QCheckBox* m_pCbAuto = nullptr;
    QPushButton* m_pBtnLogin = nullptr;
    QPushButton* m_pBtnCancel = nullptr;
};
