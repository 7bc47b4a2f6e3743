#pragma once

#include "widgets/widget_dialogbase.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Describes a new camera for a free channel of the IP-camera page. Ends with Accept and an
// IpcRecordResult on a valid OK, with Cancel otherwise; it never talks to the recorder.
class IPCAdd : public Widget_DialogBase
{
    Q_OBJECT

public:
    explicit IPCAdd(QWidget* parent = nullptr);

public Q_SLOTS:
    void OnClickOk();
    void OnClickCancel();

public:
    QLabel* m_pLabIP = nullptr;
    QLineEdit* m_pEditIP = nullptr;
    QLabel* m_pLabPort = nullptr;
    QLineEdit* m_pEditPort = nullptr;
    QLabel* m_pLabProtocol = nullptr;
    QComboBox* m_pComProtocol = nullptr;
    QLabel* m_pLabName = nullptr;
    QLineEdit* m_pEditName = nullptr;
    QLabel* m_pLabPwd = nullptr;
    QLineEdit* m_pEditPwd = nullptr;
    QPushButton* m_pBtnOK = nullptr;
    QPushButton* m_pBtnCancel = nullptr;
};
