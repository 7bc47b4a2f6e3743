#pragma once

#include "remoteconfig/frame/paramdlg.h"
#include "remoteconfig/frame/remotetest.h"

#include <QByteArray>

class QLabel;
class QPushButton;
class QWidget;
namespace ParamTracking {
class ComboBox;
class TimeEdit;
} // namespace ParamTracking

// The recorder's automatic maintenance reboot (on or off, daily, weekly or monthly at a time of
// day, optionally under a chosen name) and the instant reboot, which runs as remote test 303
// behind the password prompt and a confirmation.
class MaintainPage : public ParamDlg, public RemoteTestPage
{
    Q_OBJECT

public:
    static void install();

    explicit MaintainPage(QWidget* parent = nullptr);

    int loadParams() override;
    int saveParams() override;
    void initPage() override;

    RemoteTestState* remoteTestState(int testType) override;
    int startRemoteTest(int testType) override;
    void stopRemoteTest(int testType) override;
    QAbstractButton* remoteTestButton(int testType) override;

    // For the page's readers and tests.
    const QByteArray& record() const { return m_record; }
    ParamTracking::ComboBox* enableList() const { return m_pEnableList; }
    ParamTracking::ComboBox* periodList() const { return m_pPeriodList; }
    ParamTracking::ComboBox* dayList() const { return m_pDayList; }
    ParamTracking::TimeEdit* timeEdit() const { return m_pTimeEdit; }
    ParamTracking::ComboBox* amPmList() const { return m_pAmPmList; }
    ParamTracking::ComboBox* nameList() const { return m_pNameList; }
    QPushButton* rebootButton() const { return m_pRebootButton; }
    const RemoteTestState& rebootTest() const { return m_reboot; }

public Q_SLOTS:
    void disableChose(int index);
    void timeChose(int index);
    // 2 when the operator cancelled, else the library's result of the reboot request.
    int OnBtnInstantReboot();

protected:
    void customEvent(QEvent* event) override;

private:
    static void recordCallback(const void* record, void* user);
    void fillNameList();
    bool twelveHourClock() const;

    QByteArray m_record;
    QLabel* m_pEnableLabel = nullptr;
    ParamTracking::ComboBox* m_pEnableList = nullptr;
    QLabel* m_pScheduleLabel = nullptr;
    ParamTracking::ComboBox* m_pPeriodList = nullptr;
    QWidget* m_pDayHolder = nullptr;
    ParamTracking::ComboBox* m_pDayList = nullptr;
    ParamTracking::TimeEdit* m_pTimeEdit = nullptr;
    ParamTracking::ComboBox* m_pAmPmList = nullptr;
    QLabel* m_pNameLabel = nullptr;
    ParamTracking::ComboBox* m_pNameList = nullptr;
    QPushButton* m_pRebootButton = nullptr;
    // testAwaited is the reboot-pending flag (loads are refused while it is set); testStarted
    // drives the stop when the dialog closes.
    RemoteTestState m_reboot;
};
