#pragma once

#include <QFrame>
#include <QPointer>

class QPushButton;
class Widget_local_record_RunningInfo;
class Widget_local_record_schedule;

// The local record page: two buttons switch between the Record Management tab and the Record
// Schedule tab; both live as long as the page. It remembers the window whose tab shows it.
class Widhet_Local_record_ScheAndMng : public QFrame
{
    Q_OBJECT

public:
    explicit Widhet_Local_record_ScheAndMng(QWidget* parent = nullptr);
    ~Widhet_Local_record_ScheAndMng() override;

    void setParentWindow(QWidget* window);
    QWidget* parentWindow() const { return m_hostWindow; }

    Widget_local_record_RunningInfo* managementTab() const { return m_pRunningInfo; }
    Widget_local_record_schedule* schedulePage() const { return m_pSchedule; }
    QPushButton* managementButton() const { return m_recordMngShow; }
    QPushButton* scheduleButton() const { return m_recordScheShow; }

public Q_SLOTS:
    void RecoedmanagerShow();
    void ReocrdSCheduleShow();

private:
    QPushButton* m_recordMngShow = nullptr;
    QPushButton* m_recordScheShow = nullptr;
    Widget_local_record_RunningInfo* m_pRunningInfo = nullptr;
    Widget_local_record_schedule* m_pSchedule = nullptr;
    QPointer<QWidget> m_hostWindow;
};
