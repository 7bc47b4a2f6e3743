#pragma once

#include <QFrame>
#include <QString>

#include <memory>

class DevMsgDistributor;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabBar;
class QTabWidget;
class QTimer;
struct MainViewStatus;

namespace Ui {
class ScreenSwitchCtrlMenu;
}

// The popup with which the operator runs the screen tour of one live-view page: the page steps
// through its grid pages either on a countdown of its own or in step with the one global tour
// that the device message distributor counts down for the whole process. Each page owns one
// menu, created without parent; the menu tells the page when to show its next grid page and
// what countdown to display.
class ScreenSwitchCtrlMenu : public QFrame
{
    Q_OBJECT

public:
    // Interval indexes 1 (shortest) to 5.
    static constexpr int MinIntervalIndex = 1;
    static constexpr int MaxIntervalIndex = 5;

    explicit ScreenSwitchCtrlMenu(QWidget* parent = nullptr);
    ~ScreenSwitchCtrlMenu() override;

    // The seconds of an interval index; an index outside 1 to 5 (a hand-edited file) takes the
    // nearest end, so no interval outside the five is ever used.
    static int intervalSeconds(int index);

    void saveState(MainViewStatus& status) const;
    void restoreState(int intervalIndex, bool independent, bool running);

    int intervalIndex() const { return m_intervalIndex; }
    bool isIndependent() const { return m_independent; }
    bool isRunning() const { return m_running; }
    int remaining() const { return m_remaining; }

    // The values shared by every menu of the process.
    static int globalIntervalIndex();
    static bool isForceSync();
    static bool isGlobalOn();

Q_SIGNALS:
    void autoSwitchScreenRequest();
    void updateRemainTicksRequest(const QString& text);

public Q_SLOTS:
    void processGlobalScreenSwitch();
    void doSyncWithGlobal();
    void processGlobalRemainTicks(int remain);
    void processSoleScreenSwitch();
    void doSoleApplyBtnClicked();
    void doSoleStopBtnClicked();
    void doGlobalApplyBtnClicked();
    void doGlobalStopBtnClicked();
    void setIndependent(bool on);
    void setSyncWithGlobal(bool on);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startSoleTour();
    void writeGlobalSettings() const;
    void showGlobalButtons();
    void retranslate();

    std::unique_ptr<Ui::ScreenSwitchCtrlMenu> ui;
    DevMsgDistributor* m_distributor = nullptr;
    QTabBar* m_tabBar = nullptr;
    QTimer* m_timer = nullptr;
    bool m_independent = true;
    int m_intervalIndex = MinIntervalIndex;
    bool m_running = false;
    int m_remaining = 0;
    int m_intervalSeconds = 0;
};
