#pragma once

#include "remoteconfig/frame/paramdlg.h"
#include "remoteconfig/frame/remotetest.h"
#include "remoteconfig/nvrpages/pageremotetest.h"

#include <QByteArray>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ParamTracking {
class ComboBox;
class LineEdit;
} // namespace ParamTracking

// The SMTP settings with which the recorder sends the e-mail of its cloud storage, and the
// recorder's test e-mail. Lives inside the cloud holder page; the record's form follows the
// cloud type. Mode 2 (Tamsel edition only) uses the edition's own SMTP service.
class CloudEmailPage : public ParamDlg
{
    Q_OBJECT

public:
    explicit CloudEmailPage(QWidget* parent = nullptr);
    ~CloudEmailPage() override;

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    // Where the test's receiver comes from when the page has no receiver row of its own.
    void setStorageAddressEdit(QLineEdit* edit) { m_pStorageAddress = edit; }
    void stopEmailTest();

    int cloudType() const { return m_cloudType; }
    RemoteTestState& emailTest() { return m_emailTest.state(); }

    ParamTracking::ComboBox* modeList() const { return m_pModeList; }
    ParamTracking::ComboBox* sslList() const { return m_pSslList; }
    ParamTracking::LineEdit* portEdit() const { return m_pPortEdit; }
    ParamTracking::LineEdit* serverEdit() const { return m_pServerEdit; }
    ParamTracking::LineEdit* accountEdit() const { return m_pAccountEdit; }
    ParamTracking::LineEdit* passwordEdit() const { return m_pPasswordEdit; }
    ParamTracking::LineEdit* receiverEdit() const { return m_pReceiverEdit; }
    QPushButton* testButton() const { return m_pTestButton; }
    QPushButton* returnButton() const { return m_pReturnButton; }
    const QByteArray& record() const;

public Q_SLOTS:
    void OnComboxChangedEmailEnable(int index);
    int OnBtnCloudEmailTest();

protected:
    void customEvent(QEvent* event) override;

private:
    bool longForm() const { return m_cloudType == 3; }
    bool receiverShown() const;

    ParamTracking::ComboBox* m_pModeList = nullptr;
    ParamTracking::ComboBox* m_pSslList = nullptr;
    ParamTracking::LineEdit* m_pPortEdit = nullptr;
    ParamTracking::LineEdit* m_pServerEdit = nullptr;
    ParamTracking::LineEdit* m_pAccountEdit = nullptr;
    ParamTracking::LineEdit* m_pPasswordEdit = nullptr;
    QLabel* m_pReceiverLabel = nullptr;
    ParamTracking::LineEdit* m_pReceiverEdit = nullptr;
    QPushButton* m_pTestButton = nullptr;
    QPushButton* m_pReturnButton = nullptr;
    QPointer<QLineEdit> m_pStorageAddress;
    int m_cloudType = 0;
    // What the operator had before the edition's own service filled in its values, put back
    // when another mode is chosen.
    int m_modeShown = 0;
    int m_sslBefore = 0;
    QString m_portBefore;
    QString m_serverBefore;
    PageRemoteTest m_emailTest;
    QByteArray m_longRecord;
    QByteArray m_basicRecord;
};
