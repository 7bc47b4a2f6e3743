#pragma once

#include "widgets/widget_dialogbase.h"

class KVUser;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The first-run body that registers the super user and logs it in. Ends with 1 and a new
// copy of the logged-in user as result object (the caller owns it); 1 without a result
// object when the final login failed; -1 when cancelled.
class Widget_Account_AddSupper : public Widget_DialogBase
{
    Q_OBJECT

public:
    explicit Widget_Account_AddSupper(QWidget* parent = nullptr);

    void setUserNameFocus();

public Q_SLOTS:
    void registerResponse();
    void cancelResponse();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_pHeading = nullptr;
    QLineEdit* m_pEdtUserName = nullptr;
    QLineEdit* m_pEdtPassword = nullptr;
    QLineEdit* m_pEdtConfirm = nullptr;
    QCheckBox* m_pCkbAutoLogin = nullptr;
    QPushButton* m_pBtnRegister = nullptr;
    QPushButton* m_pBtnCancel = nullptr;
};
