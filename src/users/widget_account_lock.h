#pragma once

#include "widgets/widget_dialogbase.h"

class KvComboBox;
class QLineEdit;
class QPushButton;

// The lock dialog body: the client stays locked until somebody logs in. Every user is
// offered, the current one included; choosing another one is a user switch.
class Widget_Account_Lock : public Widget_DialogBase
{
    Q_OBJECT

public:
    explicit Widget_Account_Lock(QWidget* parent = nullptr);

    void setPasswordFocus();

    // The window frame's lock button: runs the lock dialog in a shell that cannot be closed
    // until a login succeeds.
    static void lockScreen(QWidget* parent);

public Q_SLOTS:
    void login();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    KvComboBox* m_pComboUserName = nullptr;
    QLineEdit* m_pEdtPassword = nullptr;
    QPushButton* m_pBtnLogin = nullptr;
};
