#pragma once

#include "widgets/widget_dialogbase.h"

class QLineEdit;
class QPushButton;

// Asks an account that still has no password (the automatically created super user) for one
// of six or more characters, typed twice. Ends with 1 when both entries agree; the caller
// takes the text from password() and stores it.
class Widget_Account_SetPassword : public Widget_DialogBase
{
    Q_OBJECT

public:
    enum : int {
        TitleText = 9501,
        HeadingText = 9502,
        NotSavedText = 9503,
    };

    explicit Widget_Account_SetPassword(const QString& userName, QWidget* parent = nullptr);

    QString password() const;
    void setPasswordFocus();

public Q_SLOTS:
    void okResponse();
    void cancelResponse();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_pEdtPassword = nullptr;
    QLineEdit* m_pEdtConfirm = nullptr;
    QPushButton* m_pBtnOK = nullptr;
    QPushButton* m_pBtnCancel = nullptr;
};
