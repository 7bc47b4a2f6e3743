#pragma once

#include <QMainWindow>

// Stand-in for the main window until the main-window area lands (then this file goes and
// main includes that area's header). It is a plain empty window: it carries the names start-up
// calls, starts and stops the log writer's thread as the real window does, and does nothing
// else but the application update. The wizard and the firmware-upgrade list are not part of it.
class Window_Main : public QMainWindow
{
    Q_OBJECT

public:
    explicit Window_Main(QWidget* parent = nullptr);
    ~Window_Main() override;

    // The one main window (null before it is made and after it is gone).
    static Window_Main* instance();

    // Would open the setup wizard; there is none yet, so nothing happens.
    void triggerWizard();
    // Would show the recorders' firmware-upgrade list; there is none yet.
    void showPendingFtpUpgrade();
    // Starts the application update on its own thread (editions that have one).
    void startUpdateCheck();
    // Locks the client until somebody logs in, as the window frame's lock button will; the
    // stand-in offers it on Ctrl+L.
    void lockScreen();

Q_SIGNALS:
    void quitSig();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createWorkers();
    void addUserListShortcut();
};
