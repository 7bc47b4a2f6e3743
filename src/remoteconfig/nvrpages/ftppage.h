#pragma once

#include "remoteconfig/frame/paramdlg.h"
#include "remoteconfig/frame/remotetest.h"
#include "remoteconfig/nvrpages/pageremotetest.h"

#include <QByteArray>

class QLabel;
class QPushButton;

namespace ParamTracking {
class ComboBox;
class LineEdit;
} // namespace ParamTracking

// The FTP server the recorder uploads to (parameter 549), and the recorder's check of its
// account. A save rebuilds the whole record from the form, so bytes the form does not show go
// back as zero; the hidden numeric setting goes back as loaded.
class FTPPage : public ParamDlg, public RemoteTestPage
{
    Q_OBJECT

public:
    explicit FTPPage(QWidget* parent = nullptr);
    ~FTPPage() override;

    static void install();

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    // The account check: 1 when a server, user or password is missing or longer than the
    // check carries, else the library's result.
    int startFtpTest();
    void stopFtpTest();

    RemoteTestState* remoteTestState(int testType) override;
    int startRemoteTest(int testType) override;
    void stopRemoteTest(int testType) override;
    QAbstractButton* remoteTestButton(int testType) override;
    const RemoteTestState& ftpTest() const { return m_ftpTest.state(); }

    ParamTracking::ComboBox* enableList() const { return m_pEnableList; }
    ParamTracking::LineEdit* serverEdit() const { return m_pServerEdit; }
    ParamTracking::LineEdit* portEdit() const { return m_pPortEdit; }
    ParamTracking::LineEdit* userEdit() const { return m_pUserEdit; }
    ParamTracking::LineEdit* passwordEdit() const { return m_pPasswordEdit; }
    ParamTracking::LineEdit* numberEdit() const { return m_pNumberEdit; }
    ParamTracking::LineEdit* textEdit() const { return m_pTextEdit; }
    QPushButton* testButton() const { return m_pTestButton; }
    const QByteArray& record() const { return m_record; }

public Q_SLOTS:
    void OnCurrentIndexChanged(int index);

protected:
    void customEvent(QEvent* event) override;

private:
    ParamTracking::ComboBox* m_pEnableList = nullptr;
    ParamTracking::LineEdit* m_pServerEdit = nullptr;
    ParamTracking::LineEdit* m_pPortEdit = nullptr;
    ParamTracking::LineEdit* m_pUserEdit = nullptr;
    ParamTracking::LineEdit* m_pPasswordEdit = nullptr;
    ParamTracking::LineEdit* m_pNumberEdit = nullptr;
    ParamTracking::LineEdit* m_pTextEdit = nullptr;
    QLabel* m_pNumberLabel = nullptr;
    QLabel* m_pNumberUnit = nullptr;
    QPushButton* m_pTestButton = nullptr;
    PageRemoteTest m_ftpTest;
    QByteArray m_record;
};
