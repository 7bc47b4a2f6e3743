#pragma once

#include "widgets/widget_dialogbase.h"

class QLineEdit;
class QPushButton;

// Collects the current password of a recorder account; the caller compares it. After exec()
// returned 1, typedPassword() holds the text; the dialog hands back no result object.
class CheckCurrentPassword : public Widget_DialogBase
{
    Q_OBJECT

public:
    explicit CheckCurrentPassword(QWidget* parent = nullptr);

    QString typedPassword() const { return m_typed; }
    // How many characters the field takes; 8 unless the recorder holds longer passwords.
    void setPasswordLength(int length);

public Q_SLOTS:
    void OnBtnOkClicked();
    void OnBtnCancelClicked();

private:
    QLineEdit* m_pLineEdit = nullptr;
    QPushButton* m_pBtnOK = nullptr;
    QPushButton* m_pBtnCancel = nullptr;
    QString m_typed;
};
