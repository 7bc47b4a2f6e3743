#pragma once

#include <QFrame>
#include <QList>

class KVToolButton;
class QLabel;
class ToolButton;

// The client's home panel: one large button per main page and a line below them describing
// the button under the mouse. A click only emits a request; the main window opens the page
// and checks the user's rights.
class Widget_ControlPanel : public QFrame
{
    Q_OBJECT

public:
    explicit Widget_ControlPanel(QWidget* parent = nullptr);

    // The twelve buttons in creation order (live view first, alarm configuration last).
    QList<KVToolButton*> buttons() const;
    QLabel* infoLabel() const { return m_info; }

Q_SIGNALS:
    void mainviewRequest();
    void playbackRequest();
    void logRequest();
    void accountRequest();
    void deviceRequest();
    void systemRequest();
    void importRequest();
    void fileRequest();
    void eMapRequest();
    void localPlayBackRequest();
    void localRecordScheduleReq();
    void AlarmConfigReq();

public Q_SLOTS:
    void showInfo(ToolButton* const button);

private:
    KVToolButton* m_mainview = nullptr;
    KVToolButton* m_playback = nullptr;
    KVToolButton* m_log = nullptr;
    KVToolButton* m_account = nullptr;
    KVToolButton* m_device = nullptr;
    KVToolButton* m_system = nullptr;
    KVToolButton* m_importGroup = nullptr;
    KVToolButton* m_fileManagement = nullptr;
    KVToolButton* m_eMap = nullptr;
    KVToolButton* m_localPlayback = nullptr;
    KVToolButton* m_localRecordSchedule = nullptr;
    KVToolButton* m_alarmConfig = nullptr;
    QLabel* m_info = nullptr;
};
